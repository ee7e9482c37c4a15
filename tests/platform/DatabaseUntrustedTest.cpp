// Database files from outside, opened under the untrusted guards: hostile schemas and damaged
// files fail the open, a runaway query is interrupted, and a file of our own tables reads as usual.
#include "platform/db/DatabaseQueue.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark::db {
namespace {

constexpr int32_t DB_INTERRUPT = 9;  // SQLite's code, as the library documents it

// TEXT PRIMARY KEY and UNIQUE make SQLite add two automatic indexes to items. ourFile() does not
// list them, and the file is still expected to open.
const char* const OUR_SCHEMA =
    "CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT UNIQUE, data BLOB);"
    "CREATE INDEX itemsByName ON items (name);"
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
    "INSERT INTO items VALUES ('a', 'first', x'0102'), ('b', 'second', NULL);";

// Tables first, then indexes, named as in OUR_SCHEMA. If a name differs between the two, the first
// test fails to open, and the hostile cases below would be refused for the wrong reason.
UntrustedFile ourFile() { return UntrustedFile{{"items", "notes"}, {"itemsByName"}}; }

class DatabaseUntrustedTest : public ::testing::Test {
protected:
    // A file made by an ordinary connection, as anyone could make one.
    void makeFile(const std::string& sql) {
        // The ASSERTs need a void function, and a failure ends this helper but not the calling
        // test.
        auto queue = DatabaseQueue::open(mPath);
        ASSERT_TRUE(queue.ok()) << queue.error().message;
        const Status made = (*queue)->inDatabase([&](Database& db) { return db.execute(sql); });
        ASSERT_TRUE(made.ok()) << made.error().message;
        // Closed before the tests reopen the file or overwrite its bytes.
        ASSERT_TRUE((*queue)->close().ok());
    }

    testing::TempDirectory mDirectory;
    // Built from mDirectory, so it must stay declared after it.
    std::filesystem::path mPath = mDirectory.path() / "package.db";
};

TEST_F(DatabaseUntrustedTest, OurTablesOpenAndReadButTakeNoWrites) {
    makeFile(OUR_SCHEMA);
    auto queue = DatabaseQueue::open(mPath, {.untrusted = ourFile()});
    ASSERT_TRUE(queue.ok()) << queue.error().message;
    auto rows = (*queue)->read([](Database& db) { return db.fetchRows("SELECT id FROM items ORDER BY id"); });
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].text("id").valueOr(std::string()), "b");
    // The options do not set readOnly, so the refusal has to come from the untrusted open itself.
    const Status write = (*queue)->inDatabase([](Database& db) { return db.execute("DELETE FROM items"); });
    EXPECT_FALSE(write.ok());
}

TEST_F(DatabaseUntrustedTest, RefusesEverySchemaObjectThatIsNotOurs) {
    struct Case {
        const char* what;
        std::string sql;
    };
    // Each case is added to the full OUR_SCHEMA, so the extra object is the sole reason to refuse.
    // The two cases that replace notes keep a permitted name, which shows that the kind of object
    // counts and not just its name.
    const std::vector<Case> cases = {
        {"a view", "CREATE VIEW items2 AS SELECT * FROM items;"},
        {"a view named as our table", "DROP TABLE notes; CREATE VIEW notes AS SELECT 1 AS id, 'x' AS body;"},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON items BEGIN DELETE FROM notes; END;"},
        {"a virtual table", "CREATE VIRTUAL TABLE search USING fts5(body);"},
        {"a virtual table named as our table", "DROP TABLE notes; CREATE VIRTUAL TABLE notes USING fts5(body);"},
        {"a table not ours", "CREATE TABLE extra (x);"},
        {"an index not ours", "CREATE INDEX sneaky ON items (data);"},
        {"an index on a table not ours", "CREATE TABLE extra (x); CREATE INDEX itemsByName2 ON extra (x);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the second case would fail in makeFile, as items would already exist.
        std::filesystem::remove(mPath);
        makeFile(std::string(OUR_SCHEMA) + c.sql);
        auto queue = DatabaseQueue::open(mPath, {.untrusted = ourFile()});
        EXPECT_FALSE(queue.ok());
    }
}

TEST_F(DatabaseUntrustedTest, InterruptsAQueryPastTheStepBudget) {
    makeFile(OUR_SCHEMA);
    UntrustedFile file = ourFile();
    // The recursive query below has no end condition and count(*) gives no row until it ends, so
    // only the budget can stop it.
    file.stepBudget = 2'000'000;
    auto queue = DatabaseQueue::open(mPath, {.untrusted = file});
    ASSERT_TRUE(queue.ok()) << queue.error().message;
    auto endless = (*queue)->read([](Database& db) {
        return db.fetchRows("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n");
    });
    ASSERT_FALSE(endless.ok());
    // SQLite's extended codes keep the primary code in the low byte, so 266 & 0xff gives 10, for
    // example. The mask accepts an extended form of the interrupt too.
    EXPECT_EQ(endless.error().libraryCode & 0xff, DB_INTERRUPT);
}

TEST_F(DatabaseUntrustedTest, RefusesADamagedFile) {
    std::string rows;
    // 400 bodies of 200 characters make about 80,000 bytes, enough to spread the table over many
    // pages.
    for (int i = 0; i < 400; ++i)
        rows += "INSERT INTO notes (body) VALUES ('" + std::string(200, char('a' + i % 26)) + "');";
    makeFile(std::string(OUR_SCHEMA) + rows);
    // More than four pages of 4096 bytes, so the write below lands inside the file and does not
    // extend it.
    ASSERT_GT(std::filesystem::file_size(mPath), 16384u);
    {
        // Scribbles over the third page, inside the notes table's tree.
        std::fstream bytes(mPath, std::ios::in | std::ios::out | std::ios::binary);
        // With 4096-byte pages the third starts at 8192, so the junk covers bytes 8200 to 8799.
        // The stream is opened for both in and out because out alone would empty the file.
        bytes.seekp(4096 * 2 + 8);
        const std::string junk(600, '\xa5');
        bytes.write(junk.data(), std::streamsize(junk.size()));
    }
    EXPECT_FALSE(DatabaseQueue::open(mPath, {.untrusted = ourFile()}).ok());
    // The same file opens when trusted: the check is the untrusted open's.
    EXPECT_TRUE(DatabaseQueue::open(mPath, {.readOnly = true}).ok());
}

TEST_F(DatabaseUntrustedTest, RefusesAFileThatIsNotADatabase) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the open. The file must not be empty, since SQLite takes an empty file as a new database.
    std::ofstream(mPath, std::ios::binary) << std::string(5000, 'x');
    EXPECT_FALSE(DatabaseQueue::open(mPath, {.untrusted = ourFile()}).ok());
}

}  // namespace
}  // namespace pemlark::db
