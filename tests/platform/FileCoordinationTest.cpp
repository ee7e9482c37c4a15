/*
 * Checks atomic file replacement, per-path locking and the clearing of leftover temporary files
 * against a real folder made afresh by TempDirectory. The tests change the folder through the
 * calls under test, then read the target back with contents() and compare the folder's names using
 * strays(), so a write must give the right bytes and also leave nothing beside them. Cases that
 * need a lowered process limit, a fresh name counter or a writer killed part way run in a child
 * process, which keeps the test process unchanged. Threaded cases join their threads before they
 * read the final file.
 */
#include "platform/foundation/FileCoordination.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/WaitableCount.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::byte>;

Bytes text(std::string_view s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

// A missing file gives a marker text, not an empty string, so that a test expecting an empty file
// cannot pass when the file is absent.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names in the folder other than the expected ones (left-over temporary files).
std::vector<std::string> strays(const std::filesystem::path& dir, std::initializer_list<std::string_view> expected) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The iterator skips only "." and "..", so hidden names such as ".drawing.tmp-4242-7" are
        // counted as strays too.
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
    }
    return out;
}

TEST(FileCoordination, AtomicWriteCreatesFoldersAndReplaces) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "a" / "b" / "file";
    ASSERT_TRUE(writeFileAtomically(path, text("first")));
    EXPECT_EQ(contents(path), "first");
    ASSERT_TRUE(writeFileAtomically(path, text("second, longer")));
    EXPECT_EQ(contents(path), "second, longer");
    // Writing no bytes is a valid write that leaves an empty file. contents() would return
    // "<missing>" had the target been removed instead.
    ASSERT_TRUE(writeFileAtomically(path, {}));
    EXPECT_EQ(contents(path), "");
    EXPECT_TRUE(strays(path.parent_path(), {"file"}).empty());

    // The path goes through ".." and still reaches the file written above. Its last content was
    // empty, so a read that succeeds with no bytes is told apart from the notFound error of an
    // absent file.
    Result<Bytes> read = readFileCoordinated(dir.path() / "a" / "b" / ".." / "b" / "file");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->empty());
    Result<Bytes> missing = readFileCoordinated(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::notFound);
}

TEST(FileCoordination, FailedWritesLeaveTheFolderAsItWas) {
    testing::TempDirectory dir;
    const auto blocker = dir.write("blocker", "a file where a folder should be");
    Status status = writeFileAtomically(blocker / "inside" / "file", text("x"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::io);
    EXPECT_NE(status.error().message.find("creating its folder"), std::string::npos);
    EXPECT_EQ(contents(blocker), "a file where a folder should be");

    // A folder at the target's place cannot be replaced by a file.
    std::filesystem::create_directories(dir.path() / "target" / "kept");
    status = writeFileAtomically(dir.path() / "target", text("x"));
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message.find("replacing the file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "target" / "kept"));
    // Both failed writes must have cleared up after themselves: only the two names the test made
    // may stand in the folder.
    EXPECT_TRUE(strays(dir.path(), {"blocker", "target"}).empty());

    EXPECT_FALSE(writeFileAtomically(dir.path() / "folder" / "", text("x")));  // no file name
}

// A full disk: files may not grow past 1 KiB. In a child process, whose exit code counts the
// failed checks.
void writeOnAFullDisk(const std::filesystem::path& dir) {
    int failures = 0;
    const auto path = dir / "drawing";
    // The default action of SIGXFSZ ends the process when a write passes the size limit. With the
    // signal ignored, the write fails with EFBIG instead, whose text "File too large" is looked
    // for below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered; the hard limit keeps the value that getrlimit returned.
    limit.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The 100,000 bytes pass the 1,024 byte limit part way, so the failure comes from writing the
    // data and not from opening a file.
    Status status = writeFileAtomically(path, Bytes(100'000, std::byte{7}));
    if (status) ++failures;
    if (!status && status.error().message.find("File too large") == std::string::npos) ++failures;
    if (contents(path) != "the previous drawing") ++failures;
    if (!strays(dir, {"drawing"}).empty()) ++failures;
    std::exit(failures);
}

TEST(FileCoordinationDeathTest, AFullDiskKeepsThePreviousFile) {
    // The threadsafe style starts the test program again for the child, which runs this test from
    // its top to the EXPECT_EXIT. The lowered limit and ignored signal therefore end with that
    // child and do not reach later tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::TempDirectory dir;
    dir.write("drawing", "the previous drawing");
    EXPECT_EXIT(writeOnAFullDisk(dir.path()), ::testing::ExitedWithCode(0), "");
}

TEST(FileCoordination, AWriterKilledPartWayLeavesThePreviousFileReadable) {
    testing::TempDirectory dir;
    const auto path = dir.write("drawing", "the previous drawing");
    // 200u << 20 is 209,715,200 bytes, large enough that the parent has time to see a partly
    // written temporary file before the writer is done.
    constexpr size_t SIZE = 200u << 20;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so it neither returns into the rest of the test nor runs exit
    // handlers and flushes stream buffers copied from the parent.
    if (child == 0) {
        const Bytes data(SIZE, std::byte{'n'});
        (void)writeFileAtomically(path, data);
        ::_exit(0);
    }
    // Kill the writer once its temporary file has data in it.
    bool sawTemporary = false;
    // The deadline ends the polling if no temporary file ever shows up; the kill and the checks
    // below still run then.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!sawTemporary && std::chrono::steady_clock::now() < until) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::error_code ec;
            // The file can be renamed away between the listing and this call. file_size then
            // returns the largest uintmax_t, which also passes "> 0", so the test of ec is what
            // rules that case out.
            if (entry.path().filename() != "drawing" && std::filesystem::file_size(entry.path(), ec) > 0 && !ec)
                sawTemporary = true;
        }
        if (!sawTemporary) std::this_thread::yield();
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Read only after waitpid has returned: the writer is gone by then, and the file can no longer
    // change under the read.
    const std::string after = contents(path);
    if (WIFSIGNALED(status)) {
        // Killed before the rename, or after it: the old file or the whole new one, never a part.
        EXPECT_TRUE(after == "the previous drawing" || after.size() == SIZE) << after.size();
        EXPECT_TRUE(sawTemporary);
    } else {
        EXPECT_EQ(after.size(), SIZE);  // finished before the kill
    }
}

TEST(FileCoordination, ConcurrentWritersEachLandWhole) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "shared";
    constexpr int WRITERS = 8;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < WRITERS; ++w)
        threads.emplace_back([&, w] {
            // Length and letter both name the writer: w = 3 writes 65,539 bytes of 'd'. A file
            // mixed from two writers would break one of the checks below.
            const Bytes data(64 * 1024 + size_t(w), std::byte('a' + w));
            for (int i = 0; i < 10; ++i)
                if (!writeFileAtomically(path, data)) ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string after = contents(path);
    // Has to stop the test on failure, as after[0] below needs a file that is not empty.
    ASSERT_GE(after.size(), 64u * 1024);
    // Takes the writer back from the first letter, 'd' - 'a' = 3, and the next line expects that
    // writer's own length. Which of the eight wrote last is left open.
    const int writer = after[0] - 'a';
    EXPECT_EQ(after.size(), 64u * 1024 + size_t(writer));
    EXPECT_EQ(after.find_first_not_of(after[0]), std::string::npos);
    EXPECT_TRUE(strays(dir.path(), {"shared"}).empty());
}

TEST(FileCoordination, HoldersOfOnePathTakeTurns) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "file";
    waiting::WaitableCount written;
    std::thread writer;
    {
        FileCoordination holder(dir.path() / "." / "file");  // the same path, spelled otherwise
        // The write needs a thread of its own, because a lock is re-entrant on the thread that
        // holds it: made on this thread, the write would go straight through.
        writer = std::thread([&] {
            (void)writeFileAtomically(path, text("x"));
            written.add();
        });
        // While holder lives, the writer must not finish. The count staying unchanged for 50 ms is
        // taken as the sign that it is blocked.
        EXPECT_FALSE(written.changesWithin(50ms));
        FileCoordination other(dir.path() / "other");  // another path is free
    }
    // The join stands after the scope that releases holder. Inside that scope it would wait for a
    // writer that is itself waiting for the lock.
    writer.join();
    EXPECT_EQ(written.value(), 1);
    EXPECT_EQ(contents(path), "x");
}

TEST(FileCoordination, AtomicWritesInPiecesReplaceTheFileOnlyAtCommit) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "sub" / "file";
    ASSERT_TRUE(writeFileAtomically(path, text("old")).ok());
    {
        Result<AtomicFileWriter> writer = AtomicFileWriter::begin(path);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->append(text("ne")).ok());
        ASSERT_TRUE(writer->append(text("w")).ok());
        EXPECT_EQ(contents(path), "old");  // readers see the old file until the commit
        ASSERT_TRUE(writer->commit().ok());
        // A commit uses the writer up: later appends and commits are errors, and the file keeps
        // the committed "new".
        EXPECT_FALSE(writer->append(text("x")).ok());
        EXPECT_FALSE(writer->commit().ok());
    }
    EXPECT_EQ(contents(path), "new");
    {
        // This writer is destroyed without a commit, which must drop its data and its temporary
        // file and leave the target alone.
        Result<AtomicFileWriter> abandoned = AtomicFileWriter::begin(path);
        ASSERT_TRUE(abandoned.ok());
        ASSERT_TRUE(abandoned->append(text("lost")).ok());
    }
    EXPECT_EQ(contents(path), "new");
    EXPECT_TRUE(strays(dir.path() / "sub", {"file"}).empty());  // no temporary left
    // A path that ends in a separator has no file name to write to, so begin refuses it.
    EXPECT_FALSE(AtomicFileWriter::begin(dir.path() / "").ok());
}

TEST(FileCoordination, ReentrantOnItsThreadAndPairsTakenInOneOrder) {
    testing::TempDirectory dir;
    const auto a = dir.path() / "a", b = dir.path() / "b";
    {
        FileCoordination outer(a);
        FileCoordination inner(a);  // the same thread takes it again
        // The pair includes a path this thread already holds twice, and names it second; taking it
        // again must not block.
        FileCoordination both(b, a);
        // The write works under the held lock because it runs on the holding thread.
        EXPECT_TRUE(writeFileAtomically(a, text("held")).ok());
    }
    // Two threads locking the pair in crossed order take turns.
    std::atomic<int> inside{0}, most{0};
    // Each pass counts itself in and out while it holds both locks. Two threads inside together
    // would raise inside to 2, and most would keep that 2 after they had left.
    auto run = [&](const std::filesystem::path& x, const std::filesystem::path& y) {
        for (int i = 0; i < 2000; ++i) {
            FileCoordination pair(x, y);
            most = std::max(most.load(), ++inside);
            --inside;
        }
    };
    // If each constructor locked its arguments in the order given, one thread could hold a and
    // wait for b while the other held b and waited for a. That both joins return is part of the
    // check.
    std::thread one(run, a, b), two(run, b, a);
    one.join();
    two.join();
    EXPECT_EQ(most.load(), 1);
    FileCoordination same(a, dir.path() / "." / "a");  // one lock, taken once
}

// In a fresh process the counter of temporary names starts at 0, as at every start in a PID
// namespace; a writer killed there left the names this run makes first. The exit code counts the
// failed checks.
void writeOverTheNamesOfAKilledRun(const std::filesystem::path& dir) {
    int failures = 0;
    const auto path = dir / "drawing";
    // Takes numbers 0 to 4 under this process's own id, so the first write meets five used names
    // before it finds a free one. Being young and carrying a live id, they are not cleared as
    // stale either.
    for (int n = 0; n < 5; ++n) {
        std::ofstream(dir / (".drawing.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n))) << "left over";
    }
    for (const char* data : {"first", "second"}) {
        const Status status = writeFileAtomically(path, text(data));
        if (!status) ++failures;
        if (contents(path) != data) ++failures;
    }
    std::exit(failures);
}

TEST(FileCoordinationDeathTest, TemporaryNamesLeftByAKilledRunAreSkipped) {
    // The child has to be a newly started program. A plain fork would inherit a counter already
    // advanced by earlier tests, and the names made in advance would never be met.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::TempDirectory dir;
    EXPECT_EXIT(writeOverTheNamesOfAKilledRun(dir.path()), ::testing::ExitedWithCode(0), "");
}

TEST(FileCoordination, TheFirstWriteIntoAFolderRemovesStaleTemporaryFiles) {
    testing::TempDirectory dir;
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    struct Case {
        std::string name;
        bool old;
        bool locked;  // a writer at work holds its lock
        // Whether the file should still exist after the write.
        bool kept;
    };
    // A process that is gone: its files are left over however young.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, an ended child still occupies its process id and would look like a
    // running process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string alive = std::to_string(::getppid()), ours = std::to_string(::getpid());
    // Age decides first: two hours old and unlocked, a temporary goes whatever process it names
    // and whatever target it belongs to, while the locked one of the same age stays. A young one
    // goes only if its process has ended. Names that do not fit the full pattern stay at any age.
    const Case cases[] = {
        {".drawing.tmp-4242-7", true, false, false},
        {".preferences.tmp-1-0", true, false, false},
        {".drawing.tmp-" + alive + "-8", false, false, true},  // a writer may be at work
        {".drawing.tmp-" + ours + "-8", false, false, true},   // one of ours, maybe not locked yet
        {".drawing.tmp-" + std::to_string(gone) + "-8", false, false, false},
        {".data.tmp-" + std::to_string(gone) + "-3-journal", false, false, false},  // its database's journal
        {".data.tmp-" + alive + "-3-journal", false, false, true},
        {"data-journal", true, false, true},
        {".drawing.tmp-4242-9", true, true, true},
        {"drawing.tmp-4242-7", true, false, true},    // not our name: no leading dot
        {".drawing.tmp-x-7", true, false, true},
        {".drawing.tmp-4242-", true, false, true},
        {".notes", true, false, true},
        {"user file", true, false, true},
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        const auto path = dir.write(c.name, "contents");
        if (c.old) std::filesystem::last_write_time(path, old);
        if (c.locked) {
            // A flock lasts as long as its open file description, so the descriptors are kept in
            // locks and closed only after the checks.
            locks.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
    // Clearing happens on the first write into a folder, so every case has to be in place, aged
    // and locked before this call.
    ASSERT_TRUE(writeFileAtomically(dir.path() / "drawing", text("new")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), c.kept);
    }
    EXPECT_EQ(contents(dir.path() / "drawing"), "new");
    for (const int fd : locks) ::close(fd);
}

TEST(FileCoordination, RenamesWithoutReplacingNeverReplace) {
    testing::TempDirectory dir;
    const auto from = dir.write("damaged", "the damaged file");
    const auto taken = dir.write("kept copy", "an earlier copy");
    // A taken name is a normal outcome and not an error: the Result holds false, and both files
    // stay as they were.
    Result<bool> moved = renameWithoutReplacing(from, taken);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(*moved);
    EXPECT_EQ(contents(from), "the damaged file");
    EXPECT_EQ(contents(taken), "an earlier copy");

    moved = renameWithoutReplacing(from, dir.path() / "free name");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(*moved);
    EXPECT_EQ(contents(dir.path() / "free name"), "the damaged file");
    EXPECT_FALSE(std::filesystem::exists(from));

    // A source that does not exist is an error, unlike a taken destination, so callers can tell
    // the two apart.
    moved = renameWithoutReplacing(dir.path() / "missing", dir.path() / "elsewhere");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ErrorCode::notFound);
}

}  // namespace
}  // namespace pemlark
