/*
 * Packs small folder trees with Zip::zip and checks the archive from two sides: external readers
 * (unzip and Python's zipfile) and the raw record bytes at fixed offsets. The parameterised tests
 * run once with ZIP64 records and once without, and the remaining tests pick the mode they need.
 * Each test works in a temporary folder that holds both the source tree and the archive.
 * zipFailureOf turns a result into an optional error code, so std::nullopt stands for success
 * throughout.
 */
#include "engine/storage/Zip.hpp"

#include "tests/storage/StorageTestSupport.hpp"
#include "engine/foundation/Progress.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace pemlark {
namespace {

using namespace storagetest;
using testing::TempDirectory;

// Lists every entry as "name size crc" and checks each entry's bytes against the packed folder's
// parent; exits non-zero on any difference or damaged entry.
constexpr const char* PYTHON_READ_BACK = R"(
import sys, zipfile, zlib, os
archive, base = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    assert z.testzip() is None
    for i in z.infolist():
        data = z.read(i)
        assert zlib.crc32(data) == i.CRC, i.filename
        path = os.path.join(base, i.filename)
        if i.is_dir():
            assert os.path.isdir(path) and not os.listdir(path), i.filename
        else:
            assert open(path, 'rb').read() == data, i.filename
        print(i.filename, i.file_size, '%08x' % i.CRC, i.compress_type)
)";

// Reads two bytes in little-endian order and returns the value as decimal text, so expectations
// compare against strings: bytes 2D 00 give "45". The caller must keep at + 1 inside the string.
std::string uint16At(const std::string& b, size_t at) {
    return std::to_string(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
// Each byte passes through uint8_t first, because a signed char of 0x80 or more would otherwise
// sign-extend into the higher bytes. Widening to uint32_t before the shift keeps the top byte out
// of an int's sign bit.
uint32_t uint32At(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The bool parameter is handed to Zip::zip as its zip64 argument.
class ZipWriter : public ::testing::TestWithParam<bool> {};

// Covers a hidden file, an empty file, a non-ASCII UTF-8 name, a file longer than 65,535 bytes and
// an empty folder. Only the empty folder gets an entry of its own; Sub and Sub/Deeper appear just
// as parts of their files' names.
TEST_P(ZipWriter, ArchivesPassUnzipAndPython) {
    const bool zip64 = GetParam();
    TempDirectory dir;
    const auto pack = dir.path() / "Pack";
    writeTree(pack, {{"a.txt", "hello"},
                     {"empty", ""},
                     {".hidden", "h"},
                     {"Sub/x.png", std::string(70000, 'x')},
                     {"Sub/Deeper/\xC3\xA9t\xC3\xA9.json", "{}"},
                     {"Void/", ""}});
    const auto archive = dir.path() / "out.zip";
    Progress progress;
    EXPECT_EQ(zipFailureOf(Zip::zip(pack, archive, zip64, &progress)), std::nullopt);
    EXPECT_EQ(progress.value(), 1.0f);
    std::string out;
    EXPECT_EQ(run("unzip -t " + quoted(archive.string()), &out), 0) << out;
    // The base argument is the parent of Pack, since the script joins it with entry names that
    // already start with "Pack/".
    ASSERT_EQ(python(PYTHON_READ_BACK, {archive.string(), dir.path().string()}, &out), 0) << out;
    // Level by level, each in byte order of the names; every name begins with the packed folder's name.
    EXPECT_EQ(out,
              "Pack/.hidden 1 916b06e7 0\n"
              "Pack/Void/ 0 00000000 0\n"
              "Pack/a.txt 5 3610a686 0\n"
              "Pack/empty 0 00000000 0\n"
              "Pack/Sub/x.png 70000 " + [&] {
                  // Python works out the checksum of the large file here, so no constant is
                  // needed. The empty end argument matters: a newline would split the expected
                  // line before " 0".
                  std::string crc;
                  (void)python("import zlib; print('%08x' % zlib.crc32(b'x' * 70000), end='')", {}, &crc);
                  return crc;
              }() + " 0\n"
              "Pack/Sub/Deeper/\xC3\xA9t\xC3\xA9.json 2 a3a6bf43 0\n");
}

// Uses the smallest tree with one file and one empty folder, so that each record's offset can be
// added up by hand.
TEST_P(ZipWriter, RecordsHoldTheirFieldsAndZip64Values) {
    const bool zip64 = GetParam();
    TempDirectory dir;
    writeTree(dir.path() / "P", {{"f", "abc"}, {"g/", ""}});
    const auto archive = dir.path() / "p.zip";
    ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "P", archive, zip64, nullptr)), std::nullopt);
    const std::string b = readText(archive);
    // Local header of "P/f": version 45, UTF-8 flag, stored.
    EXPECT_EQ(uint32At(b, 0), 0x04034b50u);
    // Version 45 stands for 4.5, the ZIP version that introduced ZIP64; the expectation is the
    // same in both modes.
    EXPECT_EQ(uint16At(b, 4), "45");
    // 2048 is 0x0800, bit 11 of the general purpose flags, which declares the name to be UTF-8.
    EXPECT_EQ(uint16At(b, 6), "2048");
    EXPECT_EQ(uint16At(b, 8), "0");
    EXPECT_EQ(uint32At(b, 14), 0x352441c2u);  // CRC-32 of "abc"
    // With ZIP64 the 32-bit size field holds only the marker 0xFFFFFFFF, and the real size of 3
    // moves to the extra field.
    EXPECT_EQ(uint32At(b, 18), zip64 ? 0xFFFFFFFFu : 3u);
    // Length of the extra field: a 4-byte head plus three 8-byte values makes 28.
    EXPECT_EQ(uint16At(b, 28), zip64 ? "28" : "0");
    std::string out;
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, hex(i.external_attr), i.header_offset, i.extra.hex(), i.create_version, i.create_system)
)";
    ASSERT_EQ(python(script, {archive.string()}, &out), 0) << out;
    // Offset of the second local header: 30 fixed bytes, 3 for the name "P/f", the 28 extra bytes
    // if present, and 3 of data. That is 64 with ZIP64 and 36 without.
    const size_t second = zip64 ? 30 + 3 + 28 + 3 : 30 + 3 + 3;
    if (zip64) {
        // Writes the value as 16 hex digits, lowest byte first, to match Python's dump of the
        // little-endian extra field: 3 becomes "0300000000000000".
        const auto hex64 = [](uint64_t v) {
            std::string hex;
            for (int i = 0; i < 8; ++i) {
                char h[3];
                std::snprintf(h, sizeof h, "%02x", unsigned((v >> (8 * i)) & 0xFF));
                hex += h;
            }
            return hex;
        };
        // In the extra field 01001800 is tag 1 and length 24, followed by the size, the packed
        // size and the header offset. The folder's attributes 0x41ed0010 combine Unix mode 040755
        // in the upper half with the DOS directory bit 0x10 in the lower. The closing 3 names Unix
        // as the creating system.
        EXPECT_EQ(out, "P/f 0x0 0 01001800" + hex64(3) + hex64(3) + hex64(0) + " 45 3\n" +
                           "P/g/ 0x41ed0010 " + std::to_string(second) + " 01001800" + hex64(0) + hex64(0) +
                           hex64(second) + " 45 3\n");
        // The local and the central header carry the same 28 bytes.
        const size_t directory = second + 30 + 4 + 28;
        // The central directory begins right after the folder's local header, which has a 4-byte
        // name and no data: 64 + 30 + 4 + 28 = 126.
        EXPECT_EQ(uint32At(b, directory), 0x02014b50u);
        // A central header has 46 fixed bytes where a local one has 30; in both, the extra field
        // follows the 3-byte name.
        EXPECT_EQ(b.substr(directory + 46 + 3, 28), b.substr(30 + 3, 28));
        EXPECT_EQ(uint32At(b, directory + 42), 0xFFFFFFFFu);
    } else {
        // The two spaces in a row enclose an empty extra field.
        EXPECT_EQ(out, "P/f 0x0 0  45 3\nP/g/ 0x41ed0010 " + std::to_string(second) + "  45 3\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Zip64, ZipWriter, ::testing::Bool(), [](const auto& info) { return info.param ? "Zip64" : "Plain"; });

TEST(ZipWriterTest, AnEmptyFolderGivesAnArchiveWithoutEntries) {
    TempDirectory dir;
    std::filesystem::create_directories(dir.path() / "Empty");
    const auto archive = dir.path() / "e.zip";
    ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "Empty", archive, true, nullptr)), std::nullopt);
    const std::string b = readText(archive);
    // Without entries only the closing records remain: the ZIP64 end record (56 bytes), its
    // locator (20) and the classic end record (22).
    ASSERT_EQ(b.size(), 56u + 20u + 22u);
    EXPECT_EQ(uint32At(b, 0), 0x06064b50u);
    EXPECT_EQ(uint32At(b, 32), 0u);  // total entries
    EXPECT_EQ(uint32At(b, 56), 0x07064b50u);
    // The classic end record starts at 56 + 20 = 76. Its counts, directory size and offset all
    // hold markers even though the real values would fit, which sends readers to the ZIP64 record.
    EXPECT_EQ(uint16At(b, 76 + 8), "65535");
    EXPECT_EQ(uint16At(b, 76 + 10), "65535");
    EXPECT_EQ(uint32At(b, 76 + 12), 0xFFFFFFFFu);
    EXPECT_EQ(uint32At(b, 76 + 16), 0xFFFFFFFFu);
    std::string out;
    EXPECT_EQ(python("import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))", {archive.string()}, &out), 0);
    EXPECT_EQ(out, "0\n");
}

// A folder inside the tree repeats the base path. Removing that text wherever it occurs, rather
// than only at the front, would shorten the entry's name.
TEST(ZipWriterTest, NamesDropTheBasePathOnlyAsTheirPrefix) {
    TempDirectory dir;
    // The base path (the packed folder's parent) comes back inside the tree.
    const std::string base = dir.path().relative_path().string();
    writeTree(dir.path() / "Pack", {{"in/" + base + "/f", "x"}});
    const auto archive = dir.path() / "n.zip";
    ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack" / "", archive, true, nullptr)), std::nullopt);  // a folder path
    std::string out;
    ASSERT_EQ(python("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())", {archive.string()}, &out), 0);
    EXPECT_EQ(out, "['Pack/in/" + base + "/f']\n");
}

TEST(ZipWriterTest, FailuresAndCancellingLeaveNoArchive) {
    TempDirectory dir;
    writeTree(dir.path() / "Pack", {{"a", "1"}, {"b", "2"}});
    const auto archive = dir.path() / "x.zip";
    Progress progress;
    // A file in place of a folder: no archive at all.
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack" / "a", archive, true, &progress)), ErrorCode::invalid);
    // Progress reaches 1 on failure too, so a caller waiting for the end is not left hanging.
    EXPECT_EQ(progress.value(), 1.0f);
    EXPECT_FALSE(std::filesystem::exists(archive));
    // A file that cannot be read, after others were written.
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "Pack" / "c");
    ::testing::internal::CaptureStdout();
    // The dangling link sorts after "a" and "b", so the failure strikes once part of the archive
    // has been produced.
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, nullptr)), ErrorCode::unreadableSource);
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(archive));
    std::filesystem::remove(dir.path() / "Pack" / "c");
    // A pipe is no file, and packing never waits on it.
    ASSERT_EQ(::mkfifo((dir.path() / "Pack" / "pipe").c_str(), 0644), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, nullptr)), ErrorCode::unreadableSource);
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(archive));
    std::filesystem::remove(dir.path() / "Pack" / "pipe");
    // An archive that cannot be written.
    ::testing::internal::CaptureStdout();
    // The target's parent, Pack/a, is a regular file, so nothing can be created beneath it.
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", dir.path() / "Pack" / "a" / "x.zip", true, nullptr)),
              ErrorCode::io);
    (void)::testing::internal::GetCapturedStdout();
    // Cancelled: the partial archive goes, the progress ends at 1.
    Progress cancelled;
    cancelled.cancel();
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, &cancelled)), ErrorCode::cancelled);
    EXPECT_EQ(cancelled.value(), 1.0f);
    EXPECT_FALSE(std::filesystem::exists(archive));
    // An archive already there stays as it was until a new one is complete, and nothing else is
    // left beside it.
    ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, nullptr)), std::nullopt);
    const auto before = std::filesystem::file_size(archive);
    // The extra file would make a completed new archive larger, so an unchanged size shows that
    // the old one survived.
    writeTree(dir.path() / "Pack", {{"c", "33"}});
    Progress again;
    again.cancel();
    EXPECT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, &again)), ErrorCode::cancelled);
    EXPECT_EQ(std::filesystem::file_size(archive), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, hence the sort before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pack", "x.zip"}));
}

TEST(ZipWriterTest, CountsBeyondThePlainFieldsNeedZip64) {
    // 65,535 entries: in memory where the system offers a folder there, for speed.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable
    // string.
    std::string pattern = ((std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0
                                ? shm
                                : std::filesystem::temp_directory_path()) /
                           "pemlark-zip-XXXXXX")
                              .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Removes the tree when the test leaves by any path; the error_code overload keeps the
    // destructor from throwing. It is built only after mkdtemp succeeded, so it holds the final
    // name.
    struct Remove {
        std::filesystem::path path;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir{pattern};
    const auto pack = dir.path / "Many";
    for (int i = 0; i < 65535; ++i) std::filesystem::create_directories(pack / std::to_string(i));
    const auto archive = dir.path / "m.zip";
    // A plain archive counts entries in 16 bits, and 65,535 (0xFFFF) is itself the ZIP64 marker.
    // The largest usable count is therefore 65,534, and this tree is one over.
    EXPECT_EQ(zipFailureOf(Zip::zip(pack, archive, false, nullptr)), ErrorCode::invalid);
    EXPECT_FALSE(std::filesystem::exists(archive));
}

// The archive's own path lies in the tree being packed, yet only "Pack/a" may be listed.
TEST(ZipWriterTest, AnArchiveInsideThePackedFolderIsNoEntry) {
    TempDirectory dir;
    writeTree(dir.path() / "Pack", {{"a", "1"}});
    const auto archive = dir.path() / "Pack" / "self.zip";
    ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "Pack", archive, true, nullptr)), std::nullopt);
    std::string out;
    ASSERT_EQ(python("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())", {archive.string()}, &out), 0);
    EXPECT_EQ(out, "['Pack/a']\n");
}

}  // namespace
}  // namespace pemlark
