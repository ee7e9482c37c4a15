// Unpacking through a staging folder beside the destination: the refusals made before anything is
// written (python3's zipfile reads the same facts from each archive), a destination left byte for
// byte as it was after any failure, a fault or a cancellation, and an archive merged into a folder
// that holds the user's own files.
#include "engine/storage/Zip.hpp"

#include "tests/storage/StorageTestSupport.hpp"
#include "engine/foundation/Progress.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TreeSnapshot.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace pemlark::zipunpacktest {
namespace {

using namespace storagetest;
using testing::TempDirectory;
using testkit::FaultyFileSystem;

// Writes an archive of name=text entries with python's zipfile ("*" texts repeated 1000 times,
// "0:<n>" texts n zero bytes). argv: archive, compression (stored|deflated), entries...
constexpr const char* PYTHON_WRITE = R"(
import sys, zipfile
methods = {'stored': zipfile.ZIP_STORED, 'deflated': zipfile.ZIP_DEFLATED}
archive, method = sys.argv[1], methods[sys.argv[2]]
with zipfile.ZipFile(archive, 'w', method) as z:
    for entry in sys.argv[3:]:
        name, _, text = entry.partition('=')
        if name.endswith('/'):
            z.writestr(zipfile.ZipInfo(name), b'')
        elif text.startswith('0:'):
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            with z.open(info, 'w', force_zip64=True) as f:
                left = int(text[2:])
                while left > 0:
                    n = min(left, 1 << 20)
                    f.write(bytes(n))
                    left -= n
        else:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, text.encode() * 1000 if text.startswith('*') else text.encode())
)";

// What python's zipfile reads from an archive, for a destination folder: the entry count, the
// entries' sizes together, whether an entry's bytes overlap the next entry (zipfile's own
// "Overlapped entries" from Python 3.12 on; before it, the same rule from the local headers
// zipfile reads), the free bytes of the destination's volume and whether an entry lies at or
// below a symbolic link in the destination.
constexpr const char* PYTHON_FACTS = R"(
import os, shutil, struct, sys, zipfile
archive, dest = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    infos = z.infolist()
    overlap = 0
    if sys.version_info >= (3, 12):
        for info in infos:
            try:
                with z.open(info) as f:
                    while f.read(1 << 20):
                        pass
            except zipfile.BadZipFile as error:
                if 'Overlapped' in str(error):
                    overlap = 1
    else:
        ordered = sorted(infos, key=lambda i: i.header_offset)
        with open(archive, 'rb') as f:
            for i, info in enumerate(ordered):
                f.seek(info.header_offset)
                header = struct.unpack(zipfile.structFileHeader, f.read(zipfile.sizeFileHeader))
                start = (info.header_offset + zipfile.sizeFileHeader + header[zipfile._FH_FILENAME_LENGTH] +
                         header[zipfile._FH_EXTRA_FIELD_LENGTH])
                end = ordered[i + 1].header_offset if i + 1 < len(ordered) else z.start_dir
                if start + info.compress_size > end:
                    overlap = 1
link = 0
for info in infos:
    at = dest
    for part in info.filename.rstrip('/').split('/'):
        at = os.path.join(at, part)
        if os.path.islink(at):
            link = 1
        if not os.path.lexists(at):
            break
parent = os.path.dirname(os.path.abspath(dest.rstrip('/')))
print(len(infos), sum(i.file_size for i in infos), overlap, shutil.disk_usage(parent).free, link)
)";

struct Facts {
    uint64_t entries = 0, bytes = 0;
    bool overlap = false;
    uint64_t free = 0;
    bool link = false;
};

Facts pythonFacts(const std::filesystem::path& archive, const std::filesystem::path& destination) {
    std::string out;
    EXPECT_EQ(python(PYTHON_FACTS, {archive.string(), destination.string()}, &out), 0) << out;
    Facts facts;
    int overlap = 0, link = 0;
    std::istringstream(out) >> facts.entries >> facts.bytes >> overlap >> facts.free >> link;
    facts.overlap = overlap != 0;
    facts.link = link != 0;
    return facts;
}

std::filesystem::path pythonArchive(const TempDirectory& dir, const std::string& name, const std::string& method,
                                    const std::vector<std::string>& entries) {
    const auto archive = dir.path() / name;
    std::vector<std::string> args{archive.string(), method};
    args.insert(args.end(), entries.begin(), entries.end());
    std::string out;
    EXPECT_EQ(python(PYTHON_WRITE, args, &out), 0) << out;
    return archive;
}

std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Sixteen entries of one body: every central record points at the first entry's local header.
std::filesystem::path overlappingArchive(const TempDirectory& dir) {
    std::vector<std::string> entries;
    for (int i = 0; i < 16; ++i) entries.push_back((i < 10 ? "e0" : "e") + std::to_string(i) + "=*the same body");
    const auto archive = pythonArchive(dir, "overlap.zip", "deflated", entries);
    std::string bytes = readText(archive);
    for (size_t at = bytes.find(le32(0x02014b50)); at != std::string::npos; at = bytes.find(le32(0x02014b50), at + 4))
        bytes.replace(at + 42, 4, le32(0));
    writeBytes(archive, bytes);
    return archive;
}

// The folders beside the destination: a failed unpack leaves no staging folder among them.
std::vector<std::string> besideOf(const std::filesystem::path& destination) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(destination.parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A destination that holds the user's files, some of which the archive names too.
class ZipUnpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        destination = dir.path() / "place" / "out";
        writeTree(destination, {{"mine.txt", "the user's own"}, {"a.txt", "older a"}, {"docs/notes", "kept"}, {"empty/", ""}});
        before = testkit::snapshotTree(destination);
        beside = besideOf(destination);
        archive = pythonArchive(dir, "good.zip", "deflated", {"a.txt=new a", "docs/new=*fresh", "more/deep/x=1", "f/"});
    }
    // The destination and its surroundings as they were.
    void expectUntouched(const std::string& label) {
        const testkit::TreeSnapshot now = testkit::snapshotTree(destination);
        EXPECT_TRUE(now == before) << label << ": the destination changed\n" << testkit::differences(before, now);
        EXPECT_EQ(besideOf(destination), beside) << label << ": nothing left beside the destination";
    }
    // The destination after the good archive merged into it.
    [[nodiscard]] Tree merged() const {
        Tree tree = readTree(destination);
        return tree;
    }
    static Tree expectedMerge() {
        std::string fresh;
        for (int i = 0; i < 1000; ++i) fresh += "*fresh";
        return {{"mine.txt", "the user's own"}, {"a.txt", "new a"},  {"docs/notes", "kept"}, {"docs/new", fresh},
                {"empty/", ""},                 {"more/deep/x", "1"}, {"f/", ""}};
    }

    TempDirectory dir;
    std::filesystem::path destination, archive;
    testkit::TreeSnapshot before;
    std::vector<std::string> beside;
};

TEST_F(ZipUnpackTest, AnArchiveMergesIntoAFolderAndMakesOneThatIsNotThere) {
    ASSERT_EQ(zipFailureOf(Zip::unzip(archive, destination, nullptr)), std::nullopt);
    EXPECT_EQ(readTree(destination), expectedMerge());
    EXPECT_EQ(besideOf(destination), beside);

    const auto fresh = dir.path() / "place" / "new";
    ASSERT_EQ(zipFailureOf(Zip::unzip(archive, fresh, nullptr)), std::nullopt);
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "*fresh";
    EXPECT_EQ(readTree(fresh), (Tree{{"a.txt", "new a"}, {"docs/new", body}, {"more/deep/x", "1"}, {"f/", ""}}));
}

// An unpack flushes what it wrote, each file and the folders that name them, and never the whole
// volume, whose other writers' dirty pages it would wait for.
TEST_F(ZipUnpackTest, AnUnpackFlushesItsOwnFilesAndNeverTheVolume) {
    struct Case { const char* label; std::filesystem::path into; };
    const Case cases[] = {{"merged into the user's folder", destination}, {"a new folder", dir.path() / "place" / "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FaultyFileSystem counting(FaultyFileSystem::counting());
        ASSERT_EQ(zipFailureOf(Zip::unzip(archive, c.into, nullptr)), std::nullopt);
        EXPECT_EQ(counting.volumeSyncsMade(), 0);
        // Three files, and at least their folders "more/deep", "more", "docs", the staging folder
        // and the destination's parent.
        EXPECT_GE(counting.fileSyncsMade(), 3 + 4);
    }
    EXPECT_EQ(readTree(destination), expectedMerge());
}

// Each refusal is made before anything is written, names its reason, and matches what python's
// zipfile reads from the archive.
TEST_F(ZipUnpackTest, RefusalsComeFirstAndPythonsZipfileAgrees) {
    // Overlapping entries: sixteen entries of one body.
    const auto overlap = overlappingArchive(dir);
    EXPECT_EQ(zipFailureOf(Zip::unzip(overlap, destination, nullptr)), ErrorCode::overlappingEntries);
    expectUntouched("overlap");
    EXPECT_TRUE(pythonFacts(overlap, destination).overlap);
    EXPECT_FALSE(pythonFacts(archive, destination).overlap);

    // More entries than allowed; exactly as many are allowed.
    const Facts facts = pythonFacts(archive, destination);
    EXPECT_EQ(facts.entries, 4u);
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, destination, nullptr, {.maxEntries = facts.entries - 1})), ErrorCode::tooManyEntries);
    expectUntouched("entries");

    // More bytes than allowed: a 64 MiB body of zeros in a small archive.
    const auto bomb = pythonArchive(dir, "bomb.zip", "deflated", {"zeros=0:67108864"});
    EXPECT_LT(std::filesystem::file_size(bomb), 1u << 20);
    const Facts bombFacts = pythonFacts(bomb, destination);
    EXPECT_EQ(bombFacts.bytes, 67108864u);
    EXPECT_EQ(zipFailureOf(Zip::unzip(bomb, destination, nullptr, {.maxBytes = bombFacts.bytes - 1})), ErrorCode::beyondSizeLimit);
    expectUntouched("bytes");

    // More bytes than the volume holds free: a declared size past it, in a Zip64 field.
    TempDirectory src;
    writeTree(src.path() / "P", {{"f", "data"}});
    const auto huge = dir.path() / "huge.zip";
    ASSERT_EQ(zipFailureOf(Zip::zip(src.path() / "P", huge, true, nullptr)), std::nullopt);
    {
        std::string bytes = readText(huge);
        const size_t record = bytes.rfind(le32(0x02014b50));  // "P/f"'s, whose Zip64 field follows its name
        const uint64_t declared = uint64_t(1) << 60;
        bytes.replace(record + 46 + 3 + 4, 8, std::string(reinterpret_cast<const char*>(&declared), 8));
        writeBytes(huge, bytes);
    }
    const Facts hugeFacts = pythonFacts(huge, destination);
    EXPECT_GT(hugeFacts.bytes, hugeFacts.free);
    EXPECT_EQ(zipFailureOf(Zip::unzip(huge, destination, nullptr)), ErrorCode::notEnoughSpace);
    expectUntouched("space");

    // An entry below a symbolic link that stands in the destination.
    const auto elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, destination / "link");
    before = testkit::snapshotTree(destination);
    const auto through = pythonArchive(dir, "through.zip", "stored", {"ok=1", "link/evil=x"});
    EXPECT_TRUE(pythonFacts(through, destination).link);
    EXPECT_FALSE(pythonFacts(archive, destination).link);
    EXPECT_EQ(zipFailureOf(Zip::unzip(through, destination, nullptr)), ErrorCode::underSymbolicLink);
    expectUntouched("link");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // At the link itself, too.
    const auto at = pythonArchive(dir, "at.zip", "stored", {"link=x"});
    EXPECT_TRUE(pythonFacts(at, destination).link);
    EXPECT_EQ(zipFailureOf(Zip::unzip(at, destination, nullptr)), ErrorCode::underSymbolicLink);
    expectUntouched("at the link");
    for (const ErrorCode error : {ErrorCode::overlappingEntries, ErrorCode::tooManyEntries, ErrorCode::beyondSizeLimit,
                                  ErrorCode::notEnoughSpace, ErrorCode::underSymbolicLink})
        EXPECT_NE(toString(error), "unknown");
}

// Damaged archives, a cancellation, a file where the archive has a folder: the destination stays.
TEST_F(ZipUnpackTest, AFailureLeavesTheDestinationByteForByte) {
    const std::string good = readText(archive);
    // A damaged byte in the last entry's data (its CRC-32 does not match), then every cut of the
    // archive (short entries, a missing directory).
    const auto damaged = pythonArchive(dir, "damaged.zip", "stored", {"a.txt=new a", "docs/new=fresh", "b=hello"});
    {
        std::string bytes = readText(damaged);
        bytes[bytes.find("hello")] = 'j';
        writeBytes(damaged, bytes);
    }
    EXPECT_EQ(zipFailureOf(Zip::unzip(damaged, destination, nullptr)), ErrorCode::invalid);
    expectUntouched("a damaged entry");
    for (size_t cut = 0; cut < good.size(); cut += 11) {
        writeBytes(dir.path() / "cut.zip", good.substr(0, cut));
        EXPECT_TRUE(zipFailureOf(Zip::unzip(dir.path() / "cut.zip", destination, nullptr)).has_value()) << cut;
        expectUntouched("cut at " + std::to_string(cut));
    }
    Progress cancelled;
    cancelled.cancel();
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, destination, &cancelled)), ErrorCode::cancelled);
    expectUntouched("cancelled");

    // A folder of the archive where the user has a file: refused before anything moves.
    std::filesystem::remove_all(destination / "more");
    writeBytes(destination / "more", "a file where the archive has a folder");
    before = testkit::snapshotTree(destination);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, destination, nullptr)), ErrorCode::io);
    (void)::testing::internal::GetCapturedStdout();
    expectUntouched("a file in the way");
}

// Each file-system call of an unpack fails in turn, into the user's folder and into a folder that
// is not there yet: the unpack succeeds whole or fails with the destination as it was (a folder
// that was not there is not there after it) and nothing beside it.
TEST_F(ZipUnpackTest, AFaultAtAnyCallLeavesTheDestinationWholeOrAsItWas) {
    const auto copyOf = dir.path() / "pristine";
    std::filesystem::copy(destination, copyOf, std::filesystem::copy_options::recursive);
    struct Case {
        const char* label;
        std::filesystem::path into;
        bool there;  // the destination stands before the unpack
    };
    const Case cases[] = {{"merged into the user's folder", destination, true},
                          {"a new folder", dir.path() / "place" / "new", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto reset = [&] {
            std::filesystem::remove_all(c.into);
            if (c.there) std::filesystem::copy(copyOf, c.into, std::filesystem::copy_options::recursive);
        };
        reset();
        const testkit::TreeSnapshot start = testkit::snapshotTree(destination);
        const std::vector<std::string> around = besideOf(c.into);
        int64_t calls = 0;
        {
            FaultyFileSystem counting(FaultyFileSystem::counting());
            ASSERT_EQ(zipFailureOf(Zip::unzip(archive, c.into, nullptr)), std::nullopt);
            calls = counting.callsMade();
        }
        const Tree whole = readTree(c.into);
        ASSERT_GT(calls, 10);
        int failed = 0, touched = 0;
        for (int64_t n = 0; n < calls; ++n)
            for (const int error : {EIO, ENOSPC, EROFS}) {
                SCOPED_TRACE("call " + std::to_string(n) + ": " + std::strerror(error));
                reset();
                std::optional<ErrorCode> result;
                ::testing::internal::CaptureStdout();
                {
                    FaultyFileSystem faulty(FaultyFileSystem::failingCall(n, error));
                    result = zipFailureOf(Zip::unzip(archive, c.into, nullptr));
                }
                (void)::testing::internal::GetCapturedStdout();
                if (result) {
                    ++failed;
                    const testkit::TreeSnapshot now = testkit::snapshotTree(destination);
                    const bool changed = now != start || (!c.there && std::filesystem::exists(c.into));
                    if (changed) ++touched;
                    EXPECT_TRUE(now == start) << testkit::differences(start, now);
                    EXPECT_EQ(std::filesystem::exists(c.into), c.there);
                    EXPECT_EQ(besideOf(c.into), around);
                } else {
                    EXPECT_TRUE(readTree(c.into) == whole) << "unpacked, but not whole";
                }
            }
        std::printf("a fault at each of %lld calls of an unpack (%s): %d failed, %d of them touched the destination\n",
                    static_cast<long long>(calls), c.label, failed, touched);
        EXPECT_GT(failed, 0);
        EXPECT_EQ(touched, 0);
    }
}

// As root, on a small real disk: an archive larger than the free space is refused before a byte
// is written, and one that fits unpacks.
TEST_F(ZipUnpackTest, OnASmallDiskAnArchivePastTheFreeSpaceIsRefused) {
    if (!testkit::runsHereInPrivateMounts()) return;
    const auto disk = dir.path() / "disk";
    std::filesystem::create_directories(disk);
    testkit::mountTmpfs(disk, 4 << 20);
    const auto target = disk / "out";
    writeTree(target, {{"mine.txt", "the user's own"}});
    const testkit::TreeSnapshot mine = testkit::snapshotTree(target);
    const auto big = pythonArchive(dir, "big.zip", "deflated", {"zeros=0:8388608"});
    const Facts facts = pythonFacts(big, target);
    EXPECT_GT(facts.bytes, facts.free);
    EXPECT_EQ(zipFailureOf(Zip::unzip(big, target, nullptr)), ErrorCode::notEnoughSpace);
    EXPECT_EQ(testkit::snapshotTree(target), mine);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), std::filesystem::directory_iterator()), 1);
    ASSERT_EQ(zipFailureOf(Zip::unzip(archive, target, nullptr)), std::nullopt);
    EXPECT_EQ(readTree(target).at("a.txt"), "new a");
    testkit::unmount(disk);
}

}  // namespace
}  // namespace pemlark::zipunpacktest
