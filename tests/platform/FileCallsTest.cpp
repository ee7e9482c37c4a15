// The file-system seam: every change the file layers and SQLite make goes through the installed
// FileCalls, so that a faulty one fails each of them where it is meant to, and a failed change
// leaves the files old or new and no temporary behind.
#include "platform/db/Database.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TreeSnapshot.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace pemlark {
namespace {

using testkit::FaultyFileSystem;
using Bytes = std::vector<std::byte>;

// Copies the characters without a terminator: "new" becomes three bytes.
Bytes seamBytes(std::string_view s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

std::string seamContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives a marker and an empty one gives "", so neither can pass for "old" or
    // "new" in the checks.
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small database with one table of one row holding value.
Status writeRow(const std::filesystem::path& file, const std::string& value) {
    // Opens and closes the database on each call, so the faults and counts of a test cover its
    // whole use, not just the statements.
    auto queue = db::DatabaseQueue::open(file);
    if (!queue) return queue.error();
    Status status = (*queue)->write([&](db::Database& database) -> Status {
        PEMLARK_TRY(database.execute("CREATE TABLE IF NOT EXISTS t (k INTEGER PRIMARY KEY, v TEXT)"));
        // The fixed key keeps the table at one row: a second call replaces the value instead of
        // adding another.
        return database.execute("INSERT OR REPLACE INTO t VALUES (1, '" + value + "')");
    });
    // Closes in either case, but the error of the write wins; a failed close is reported only when
    // the write had succeeded.
    if (Status closed = (*queue)->close(); status && !closed) status = closed;
    return status;
}

// Each failure has a marker of its own, none equal to a value the tests write, so a check for
// "old" or "new" also rejects a database that cannot be opened or is damaged.
std::string readRow(const std::filesystem::path& file) {
    auto queue = db::DatabaseQueue::open(file);
    if (!queue) return "<unreadable>";
    std::string value = "<none>";
    // SQLite rolls back a journal left by an interrupted write when it next reads, so the check
    // and the row below see the recovered database.
    const Status read = (*queue)->read([&](db::Database& database) -> Status {
        auto check = database.fetchRow("PRAGMA integrity_check");
        if (!check || !*check || (*check)->text("integrity_check").valueOr(std::string()) != "ok")
            return Error::invalid("integrity check failed");
        auto row = database.fetchRow("SELECT v FROM t WHERE k = 1");
        if (row && *row) value = (*row)->text("v").valueOr(std::string("<bad>"));
        return {};
    });
    (void)(*queue)->close();
    return read ? value : "<damaged>";
}

// The label is more than a trace text: the tests compare it to choose which checks apply, so
// renaming a case can silently change what is checked. A label starting with "atomic write" also
// has to fail on a full volume.
struct SeamCase {
    const char* label;
    std::function<Status(const std::filesystem::path& folder)> change;
};

// Each change the file layers make, all inside folder (which holds "old" with "old" in it).
std::vector<SeamCase> seamCases() {
    // The database case also needs old.db with a row in it, which the tests create beside "old".
    return {
        {"atomic write", [](const auto& f) { return writeFileAtomically(f / "old", seamBytes("new")); }},
        {"atomic write into new folders", [](const auto& f) { return writeFileAtomically(f / "a" / "b" / "c", seamBytes("new")); }},
        {"make folders", [](const auto& f) { return fs::makeFolders(f / "x" / "y"); }},
        {"copy", [](const auto& f) { return fs::copyItem(f / "old", f / "copy"); }},
        {"synced copy", [](const auto& f) { return fs::copyItem(f / "old", f / "copy", true); }},
        {"move", [](const auto& f) { return fs::moveItem(f / "old", f / "moved"); }},
        {"remove", [](const auto& f) { return fs::removeItem(f / "old"); }},
        {"sync", [](const auto& f) { return fs::syncFile(f / "old"); }},
        {"sync the volume", [](const auto& f) { return fs::syncVolume(f / "old"); }},
        {"rename without replacing",
         [](const auto& f) -> Status {
             // The result carries more than a Status, so only its error is passed on. The lambda
             // names its return type because the two returns could not agree on one.
             auto renamed = renameWithoutReplacing(f / "old", f / "renamed");
             if (!renamed) return renamed.error();
             return {};
         }},
        {"file handle",
         [](const auto& f) -> Status {
             auto handle = FileHandle::creatingForWriting(f / "handle");
             if (!handle) return handle.error();
             return handle->write(seamBytes("new"));
         }},
        {"database", [](const auto& f) { return writeRow(f / "old.db", "new"); }},
    };
}

TEST(FileCalls, EveryChangeOfTheFileLayersAndOfSQLiteGoesThroughTheSeam) {
    for (const SeamCase& c : seamCases()) {
        SCOPED_TRACE(c.label);
        testing::TempDirectory dir;
        dir.write("old", "old");
        ASSERT_TRUE(writeRow(dir.path() / "old.db", "old"));
        {
            // A change that went round the seam would succeed here with a count of 0. The scope
            // ends before the next folder is set up, so that work is not counted.
            FaultyFileSystem counting(FaultyFileSystem::counting());
            EXPECT_TRUE(c.change(dir.path()));
            EXPECT_GT(counting.callsMade(), 0);
        }
        // Every call under the folder refused, as on a read-only volume: the change fails with the
        // system's reason and the folder is as it was.
        testing::TempDirectory refused;
        refused.write("old", "old");
        ASSERT_TRUE(writeRow(refused.path() / "old.db", "old"));
        const testkit::TreeSnapshot before = testkit::snapshotTree(refused.path());
        // Installed only after the files and the snapshot are made. Being declared after refused,
        // it is destroyed before it, so the folder outlives the faults.
        FaultyFileSystem readOnly(FaultyFileSystem::failingUnder(refused.path(), EROFS));
        const Status status = c.change(refused.path());
        ASSERT_FALSE(status);
        // The database only has to fail; its message is not held against the system's text.
        if (std::string_view(c.label) != "database") {
            EXPECT_NE(status.error().message.find(std::strerror(EROFS)), std::string::npos) << status.error().message;
        }
        EXPECT_EQ(testkit::differences(before, testkit::snapshotTree(refused.path())), "");
    }
}

// The same changes on real volumes: a folder bound read-only, and a tmpfs with no room left.
TEST(FileCalls, ReadOnlyAndFullVolumesFailTheSameChangesAndKeepTheFolder) {
    if (!testkit::runsAsRoot()) GTEST_SKIP() << "skipped: needs root";
    // The first pass only runs this test again inside private mounts and takes over its result.
    // The rerun finds itself inside them and goes on to the loop, so the mounts below are made
    // there.
    if (!testkit::inPrivateMounts()) {
        EXPECT_EQ(testkit::rerunCurrentTestInPrivateMounts(), 0);
        return;
    }
    for (const SeamCase& c : seamCases()) {
        SCOPED_TRACE(c.label);
        testing::TempDirectory readOnly;
        readOnly.write("old", "old");
        ASSERT_TRUE(writeRow(readOnly.path() / "old.db", "old"));
        const testkit::TreeSnapshot before = testkit::snapshotTree(readOnly.path());
        // Bound after the files are written, and undone before the second snapshot is taken.
        testkit::bindReadOnly(readOnly.path());
        const Status status = c.change(readOnly.path());
        testkit::unmount(readOnly.path());
        // Only the flushes change nothing, and a read-only volume lets them pass.
        if (std::string_view(c.label) != "sync" && std::string_view(c.label) != "sync the volume") {
            EXPECT_FALSE(status);
        }
        EXPECT_EQ(testkit::differences(before, testkit::snapshotTree(readOnly.path())), "");

        testing::TempDirectory full;
        // Mounted before anything is written, as a mount hides what the folder held. The 262144
        // bytes have to hold the starting files, database included, before the filler takes the
        // rest.
        testkit::mountTmpfs(full.path(), 256 * 1024);
        full.write("old", "old");
        ASSERT_TRUE(writeRow(full.path() / "old.db", "old"));
        const std::filesystem::path filler = testkit::fillLeaving(full.path(), 0);
        // Taken after filling, so the filler counts as part of the expected state.
        const testkit::TreeSnapshot filled = testkit::snapshotTree(full.path());
        const Status written = c.change(full.path());
        // Whatever succeeds on a full volume has no data to write; what fails leaves no trace but
        // the folders it made (a plain file handle keeps the file it created).
        if (!written && std::string_view(c.label) != "file handle") {
            testkit::TreeSnapshot after = testkit::snapshotTree(full.path());
            // Drops folders that were not there before: for a failed write to a/b/c, a and a/b may
            // stay, but a file in them would still show as a difference.
            std::erase_if(after, [&](const auto& entry) { return entry.second == "d" && !filled.contains(entry.first); });
            EXPECT_EQ(testkit::differences(filled, after), "") << written.error().message;
        }
        // Both atomic writes and the database bring new data and must fail; for the other cases
        // either result is accepted.
        if (std::string_view(c.label).starts_with("atomic write") || std::string_view(c.label) == "database") {
            EXPECT_FALSE(written);
        }
        testkit::unmount(full.path());
    }
}

TEST(FileCalls, AnAtomicWriteFailingAtAnyCallLeavesTheOldFileOrTheNewAndNoTemporary) {
    int calls = 0;
    {
        testing::TempDirectory dir;
        dir.write("file", "old");
        FaultyFileSystem counting(FaultyFileSystem::counting());
        ASSERT_TRUE(writeFileAtomically(dir.path() / "file", seamBytes("new")));
        // A faultless run gives the number of calls, so the loops below reach each of them without
        // a fixed count.
        calls = int(counting.callsMade());
    }
    ASSERT_GE(calls, 5);  // create, write, flush, rename, flush the folder
    for (const int error : {ENOSPC, EIO, EROFS}) {
        // Calls are numbered from 0: with five of them, n runs from 0 to 4.
        for (int n = 0; n < calls; ++n) {
            SCOPED_TRACE(::testing::Message() << std::strerror(error) << " at call " << n);
            testing::TempDirectory dir;
            dir.write("file", "old");
            Status status;
            {
                // Limited to the write itself, so that reading and listing the folder afterwards
                // meet no fault.
                FaultyFileSystem faulty(FaultyFileSystem::failingCall(n, error));
                status = writeFileAtomically(dir.path() / "file", seamBytes("new"));
                // Exactly one fault shows that call n was reached and that the calls after it,
                // such as those clearing up, went through.
                EXPECT_EQ(faulty.faultsMade(), 1);
            }
            ASSERT_FALSE(status);
            EXPECT_NE(status.error().message.find(std::strerror(error)), std::string::npos);
            const std::string now = seamContents(dir.path() / "file");
            // Both are right: a fault before the rename leaves "old", while one in flushing the
            // folder after it reports failure with "new" already in place.
            EXPECT_TRUE(now == "old" || now == "new") << now;
            // A leftover temporary would be a second name. A failed listing gives an empty list,
            // which does not match either.
            EXPECT_EQ(fs::listFolder(dir.path()).valueOr(std::vector<std::string>()), std::vector<std::string>{"file"});
        }
    }
}

TEST(FileCalls, ADatabaseWriteFailingAtAnyCallLeavesTheOldRowOrTheNew) {
    int calls = 0;
    {
        testing::TempDirectory dir;
        ASSERT_TRUE(writeRow(dir.path() / "db", "old"));
        // Installed after the old row is written, so only the calls of the update are counted, its
        // open and close included.
        FaultyFileSystem counting(FaultyFileSystem::counting());
        ASSERT_TRUE(writeRow(dir.path() / "db", "new"));
        calls = int(counting.callsMade());
    }
    ASSERT_GE(calls, 4);  // the journal, its flush, the database, its flush, the journal's removal
    for (const int error : {ENOSPC, EIO}) {
        for (int n = 0; n < calls; ++n) {
            SCOPED_TRACE(::testing::Message() << std::strerror(error) << " at call " << n);
            testing::TempDirectory dir;
            ASSERT_TRUE(writeRow(dir.path() / "db", "old"));
            {
                // The status is dropped because only the row left behind matters. The scope ends
                // first, so readRow can recover and read without faults.
                FaultyFileSystem faulty(FaultyFileSystem::failingCall(n, error, true));
                (void)writeRow(dir.path() / "db", "new");
            }
            const std::string now = readRow(dir.path() / "db");
            EXPECT_TRUE(now == "old" || now == "new") << now;
        }
    }
}

// The kill point stops a forked child at its Nth call: what the child wrote is old or new.
TEST(FileCalls, AKillPointStopsTheChildAtTheNthCall) {
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(::testing::Message() << "killed at call " << n);
        testing::TempDirectory dir;
        dir.write("file", "old");
        const pid_t child = ::fork();
        // The child leaves through _exit, so neither the test framework nor the destructor of dir
        // runs in it; the folder stays the parent's to remove.
        if (child == 0) {
            FaultyFileSystem kill(FaultyFileSystem::killingAt(n));
            (void)writeFileAtomically(dir.path() / "file", seamBytes("new"));
            (void)writeFileAtomically(dir.path() / "file", seamBytes("newer"));
            ::_exit(0);
        }
        int status = 0;
        // Waits for the child to end, so nothing is still writing when the file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that got through both writes would exit normally and fail here, so this also
        // proves that call n was reached.
        ASSERT_TRUE(WIFSIGNALED(status));
        // SIGKILL cannot be caught and no clearing up follows it, which is why only the file's
        // contents are checked, not the folder for temporaries.
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        const std::string now = seamContents(dir.path() / "file");
        // "newer" is not accepted: one write makes at least five calls, 0 to 4, so n = 5 stops the
        // child at the latest on the first call of the second write.
        EXPECT_TRUE(now == "old" || now == "new") << now;
    }
}

}  // namespace
}  // namespace pemlark
