/*
 * Checks sequential and positioned file access through FileHandle, and the life of the hidden
 * partial files that writers make beside their target. Files are made in a TempDirectory, changed
 * through a handle and read back by contents() with an independent stream, so the checks do not
 * rest on the handle's own reading. The partial file tests depend on the writer's process id
 * inside the name: it decides which leftovers are cleared and which stay.
 */
#include "platform/foundation/FileHandle.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

using testing::TempDirectory;

std::vector<std::byte> bytesOf(std::string_view s) {
    return std::vector<std::byte>(reinterpret_cast<const std::byte*>(s.data()),
                                  reinterpret_cast<const std::byte*>(s.data()) + s.size());
}

// A file that cannot be opened gives an empty string here, so tests that care about absence ask
// std::filesystem::exists.
std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FileHandle, WritesWholeBlocksInOrder) {
    TempDirectory dir;
    const auto path = dir.path() / "out.bin";
    {
        auto handle = FileHandle::creatingForWriting(path);
        ASSERT_TRUE(handle.ok()) << handle.error().message;
        // One MiB with a different last byte: a write that stopped short would show in the size,
        // and a lost or shifted tail in the final 'y'.
        std::string big(1 << 20, 'x');
        big.back() = 'y';
        EXPECT_TRUE(handle->write(bytesOf("head:")).ok());
        EXPECT_TRUE(handle->write(bytesOf(big)).ok());
        // An empty block succeeds and adds nothing, which the exact size below confirms: 5 +
        // 1,048,576 = 1,048,581 bytes.
        EXPECT_TRUE(handle->write({}).ok());
    }
    const std::string text = contents(path);
    EXPECT_EQ(text.size(), 5u + (1u << 20));
    EXPECT_EQ(text.substr(0, 5), "head:");
    EXPECT_EQ(text.back(), 'y');
}

// Two writers of one target each get a file of their own, hidden beside it; a name that stands
// there already (left by an earlier process of this id) is passed over, never truncated, and what
// a writer that no longer runs left of the target goes.
TEST(FileHandle, PartialFilesOfOneTargetAreEachTheWritersOwn) {
    TempDirectory dir;
    const auto target = dir.path() / "Demo.mp4";
    // A process that has ended (reaped, so its id is free), and one that runs (init).
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::filesystem::path killed = dir.write(".Demo.mp4." + std::to_string(ended) + "-7.partial", "a kill's");
    const std::filesystem::path running = dir.write(".Demo.mp4.1-7.partial", "a live writer's");
    const std::filesystem::path otherTarget = dir.write(".Other.mp4." + std::to_string(ended) + "-7.partial", "other");
    // Making a partial file also clears those of the same target whose writer has ended, so the
    // three earlier files must be in place before this call.
    Result<PartialFile> first = createPartialFileBeside(target);
    ASSERT_TRUE(first) << first.error().message;
    const std::string name = first->path.filename().string();
    const std::string prefix = ".Demo.mp4." + std::to_string(::getpid()) + "-";
    // Must stop the test on failure, since the number is cut out of the name by the length of this
    // prefix.
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".partial")) << name;
    EXPECT_EQ(first->path.parent_path(), dir.path());
    // The next two names of the counter are taken already.
    const uint64_t n = std::stoull(name.substr(prefix.size()));
    for (const uint64_t taken : {n + 1, n + 2}) dir.write(prefix + std::to_string(taken) + ".partial", "left");
    Result<PartialFile> second = createPartialFileBeside(target);
    ASSERT_TRUE(second) << second.error().message;
    // With n = 7 the names 8 and 9 are taken, so the second file must get 10. The two files
    // written as "left" keep their content.
    EXPECT_EQ(second->path.filename().string(), prefix + std::to_string(n + 3) + ".partial");
    ASSERT_TRUE(first->handle.write(bytesOf("first")).ok());
    ASSERT_TRUE(second->handle.write(bytesOf("second")).ok());
    ASSERT_TRUE(first->handle.close().ok());
    ASSERT_TRUE(second->handle.close().ok());
    EXPECT_EQ(contents(first->path), "first");
    EXPECT_EQ(contents(second->path), "second");
    EXPECT_EQ(contents(dir.path() / (prefix + std::to_string(n + 1) + ".partial")), "left");
    // Only the partial files are made; the target's own name stays unused even after both handles
    // are closed.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(killed)) << "the ended writer's partial file went";
    EXPECT_EQ(contents(running), "a live writer's");
    EXPECT_EQ(contents(otherTarget), "other") << "another target's is left to its own writers";

    // The missing folder is not created on the way: the call fails, and its message names the
    // partial file it tried to make.
    const Result<PartialFile> nowhere = createPartialFileBeside(dir.path() / "missing" / "Demo.mp4");
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().message.find("missing/.Demo.mp4."), std::string::npos) << nowhere.error().message;
}

struct PartialNameCase {
    const char* label;
    const char* name;
    // Empty when the name is not that of a partial file with a readable writer id.
    std::optional<int64_t> writer;
};
// The accepted shape is a leading dot, a name that is not empty, a dot, the process id, a hyphen,
// a counter and ".partial". The name may contain dots itself, so ".a.b.c.12-3.partial" belongs to
// process 12. The largest counter shown is the highest 64-bit value, which a parser using 32 bits
// would refuse.
const PartialNameCase PARTIAL_NAME_CASES[] = {
    {"a movie's", ".ABC.mov.4242-0.partial", 4242},
    {"a counter past 32 bits", ".Demo.mp4.7-18446744073709551615.partial", 7},
    {"a name with dots", ".a.b.c.12-3.partial", 12},
    {"hidden, without a writer", ".notes.partial", std::nullopt},
    {"not hidden", "clip.12-3.partial", std::nullopt},
    {"no name before the writer", "..12-3.partial", std::nullopt},
    {"no counter", ".clip.12-.partial", std::nullopt},
    {"no process id", ".clip.-3.partial", std::nullopt},
    {"letters in the id", ".clip.1a-3.partial", std::nullopt},
    {"process id 0", ".clip.0-3.partial", std::nullopt},
    {"an id of eight digits", ".clip.12345678-3.partial", std::nullopt},
    {"another suffix", ".clip.12-3.part", std::nullopt},
    {"an atomic write's temporary", ".clip.tmp-12-3", std::nullopt},
};

TEST(FileHandle, PartialNamesTellTheirWriter) {
    for (const PartialNameCase& c : PARTIAL_NAME_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(partialFileWriter(c.name), c.writer);
    }
    // The temporary TempDirectory lives to the end of this statement, long enough for the file to
    // be made in it. Afterwards only the name is used, never the folder.
    Result<PartialFile> made = createPartialFileBeside(TempDirectory().path() / "Demo.mp4");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(partialFileWriter(made->path.filename().string()), int64_t(::getpid()));
}

// In a folder only this process writes in, a partial file of any other process is a killed
// writer's, also when its process id now names a running process; this process's own and
// everything else stay.
TEST(FileHandle, PartialFilesOfOtherProcessesAreRemovedAndNothingElse) {
    TempDirectory dir;
    const std::string self = std::to_string(::getpid());
    // Listed in sorted order, ".A" before ".B", because the result is sorted and then compared
    // with this list as a whole.
    const std::vector<std::filesystem::path> others{
        dir.write(".A.mov.1-0.partial", "init's id now"),
        dir.write(".B.mov." + std::to_string(::getppid()) + "-4.partial", "the parent's id now"),
    };
    const std::vector<std::filesystem::path> kept{
        dir.write(".C.mov." + self + "-0.partial", "a live writer's"),
        dir.write(".notes.partial", "the user's"),
        dir.write("clip.partial", "the user's"),
        dir.write("C.mov", "a movie"),
    };
    // This folder and the link after it carry names that fit a partial file of process 1, so only
    // their file type can save them from removal.
    std::filesystem::create_directory(dir.path() / ".D.mov.1-0.partial");
    std::filesystem::create_symlink(dir.path() / "C.mov", dir.path() / ".E.mov.1-0.partial");

    std::vector<std::filesystem::path> removed = removePartialFilesOfOtherProcesses(dir.path());
    // The order in which a folder lists its entries is not specified, so the result is sorted
    // before the comparison.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, others);
    for (const std::filesystem::path& file : others) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const std::filesystem::path& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".D.mov.1-0.partial")) << "a folder is no partial file";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / ".E.mov.1-0.partial")) << "nor is a link";
    // The link points to this movie; its content shows that nothing was removed or changed through
    // the link.
    EXPECT_EQ(contents(dir.path() / "C.mov"), "a movie");
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(removePartialFilesOfOtherProcesses(dir.path() / "missing").empty());
}

TEST(FileHandle, ForWritingOpensOnlyExistingFiles) {
    TempDirectory dir;
    auto missing = FileHandle::forWriting(dir.path() / "none");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::notFound);

    const auto path = dir.write("existing", "0123456789");
    auto handle = FileHandle::forWriting(path);
    ASSERT_TRUE(handle.ok());
    EXPECT_TRUE(handle->write(bytesOf("ab")).ok());
    ASSERT_TRUE(handle->close().ok());
    EXPECT_EQ(contents(path), "ab23456789");  // overwritten from the start, not truncated
}

TEST(FileHandle, FailuresAreErrors) {
    // On Linux, /dev/full opens normally but fails every write with "no space left", which gives a
    // write error without filling a disk.
    auto full = FileHandle::forWriting("/dev/full");
    ASSERT_TRUE(full.ok());
    const Status s = full->write(bytesOf("data"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, ErrorCode::io);
    EXPECT_NE(s.error().message.find("write failed"), std::string::npos);

    // The earlier failed write does not make closing fail. After the close, a write is an error
    // and not a crash.
    ASSERT_TRUE(full->close().ok());
    EXPECT_FALSE(full->write(bytesOf("x")).ok());
}

TEST(FileHandle, PositionedReadsAndWrites) {
    TempDirectory dir;
    const auto path = dir.write("file", "0123456789");
    auto handle = FileHandle::forReading(path);
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(*handle->size(), 10u);
    std::vector<std::byte> buffer(4);
    EXPECT_EQ(*handle->readAt(3, buffer), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "3456");
    // Only bytes 8 and 9 are left of the ten, so the read returns 2 although the buffer has room
    // for 4. Beyond the end it returns 0, which is not an error.
    EXPECT_EQ(*handle->readAt(8, buffer), 2u);  // shorter at the end
    EXPECT_EQ(*handle->readAt(100, buffer), 0u);
    // 2^63 is one more than the largest signed 64-bit file offset, so it is refused and not turned
    // into a negative position.
    EXPECT_FALSE(handle->readAt(uint64_t(1) << 63, buffer).ok());
    EXPECT_FALSE(FileHandle::forReading(dir.path() / "none").ok());

    auto writer = FileHandle::forWriting(path);
    ASSERT_TRUE(writer.ok());
    // Writing at 12 in a file of 10 bytes leaves a gap at 10 and 11, which reads back as two zero
    // bytes.
    EXPECT_TRUE(writer->writeAt(12, bytesOf("ab")).ok());
    EXPECT_TRUE(writer->write(bytesOf("x")).ok());  // pwrite moved no offset
    EXPECT_EQ(*writer->offset(), 1u);
    ASSERT_TRUE(writer->close().ok());
    // The length is given because the literal contains zero bytes, at which a plain conversion
    // would stop: "x", nine digits, two zeros and "ab" make 14.
    EXPECT_EQ(contents(path), std::string("x123456789\0\0ab", 14));
}

}  // namespace
}  // namespace pemlark
