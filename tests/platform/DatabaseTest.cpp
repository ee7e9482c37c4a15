/*
 * Exercises the database layer end to end against real SQLite files. The fixture gives a test its
 * own temporary directory and a path in it, and most tests open a DatabaseQueue there, pass
 * lambdas to write() or read(), and compare what comes back with literal records. Two small record
 * types turn themselves into a Row and back, and two table definitions supply the schema that
 * openWithTables() creates before those records are stored. Expectations inside a lambda use
 * EXPECT and return a Status or Result, which the test then asserts outside. Later tests alter the
 * file's bytes, make the file system fail, or hand the file to the sqlite3 program, and there the
 * order of closing, altering and reopening matters.
 */
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::db {
namespace {

// A key/integer record, and a record with a composite key, a date and an optional blob.
struct DbKeyValueRecord {
    // Calls such as deleteAll<DbKeyValueRecord>(db) pass no table name, so it has to come from
    // here and must agree with the name in dbKeyValueTable().
    static constexpr std::string_view TABLE = "kv";
    std::string key;
    int64_t value = 0;

    Row row() const { return Row().set("key", key).set("value", value); }
    // Decoding stops at the first column that does not convert and hands that column's error up,
    // so a caller gets either a whole record or the reason there is none.
    static Result<DbKeyValueRecord> fromRow(const Row& row) {
        auto key = row.text("key");
        if (!key)
            return key.error();
        auto value = row.integer("value");
        if (!value)
            return value.error();
        return DbKeyValueRecord{*key, *value};
    }
    // Member-wise equality lets the tests compare whole vectors of records with one EXPECT_EQ.
    bool operator==(const DbKeyValueRecord&) const = default;
};

struct DbOwnerRecord {
    static constexpr std::string_view TABLE = "owners";
    std::string ownerId;
    int64_t ownerType = 0;
    Date modified;
    std::optional<Blob> data;

    Row row() const {
        Row row;
        // The date is stored under the column name lMD, not under the member's name; fromRow() and
        // dbOwnerTable() have to use the same spelling.
        row.set("ownerId", ownerId).set("ownerType", ownerType).setDate("lMD", modified);
        // A missing blob is still named in the row, with a NULL value, so that updating a record
        // can clear data stored earlier. A blob that is present but empty goes in as zero bytes
        // and remains distinct from NULL.
        row.set("data", data ? Value(*data) : Value());
        return row;
    }
    static Result<DbOwnerRecord> fromRow(const Row& row) {
        DbOwnerRecord record;
        auto id = row.text("ownerId");
        if (!id)
            return id.error();
        record.ownerId = *id;
        auto type = row.integer("ownerType");
        if (!type)
            return type.error();
        record.ownerType = *type;
        auto date = row.date("lMD");
        if (!date)
            return date.error();
        record.modified = *date;
        // There are two levels here: the Result tells whether the column could be read, and the
        // optional inside it tells whether it held bytes. NULL therefore gives nullopt and no
        // error.
        auto data = row.optionalBlob("data");
        if (!data)
            return data.error();
        record.data = *data;
        return record;
    }
    bool operator==(const DbOwnerRecord&) const = default;
};

const TableDefinition& dbKeyValueTable() {
    // The two flags after the type are primary key, then NOT NULL: key is true, true and value is
    // false, true, which createStatement() turns into "PRIMARY KEY NOT NULL" and plain "NOT NULL".
    static const TableDefinition table{"kv",
                                       {{"key", ColumnType::text, true, true}, {"value", ColumnType::integer, false, true}}};
    return table;
}

const TableDefinition& dbOwnerTable() {
    // Marking two columns as key gives one composite key in the order listed, so ownerId comes
    // first and ownerType second. Lookups by key pass their values in that order too. Only data
    // has both flags false and may hold NULL.
    static const TableDefinition table{"owners",
                                       {{"ownerId", ColumnType::text, true, true},
                                        {"ownerType", ColumnType::integer, true, true},
                                        {"lMD", ColumnType::datetime, false, true},
                                        {"data", ColumnType::blob, false, false}}};
    return table;
}

// SQLite's codes, as the library documents them.
constexpr int32_t DB_READONLY = 8;
// This is an extended code: its low byte is the general constraint code 19, and 6 * 256 + 19 =
// 1555. It is compared with libraryCode directly, not with the reduced result of
// primaryResultCode().
constexpr int32_t DB_CONSTRAINT_PRIMARYKEY = 1555;

// Copies the characters without a terminating zero, so dbBytes("new") is exactly three bytes.
Blob dbBytes(std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

class DatabaseTest : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure and yields a null pointer instead of stopping
    // the test, because a function that returns a value cannot use ASSERT. Tests that expect
    // trouble with the open follow it with ASSERT_TRUE(queue).
    std::unique_ptr<DatabaseQueue> openQueue(Configuration configuration = {}) {
        auto queue = DatabaseQueue::open(mPath, std::move(configuration));
        EXPECT_TRUE(queue.ok()) << (queue.ok() ? "" : queue.error().message);
        return queue.ok() ? std::move(*queue) : nullptr;
    }
    std::unique_ptr<DatabaseQueue> openWithTables() {
        auto queue = openQueue();
        // Both tables are created within one write, so an error from either creation makes the
        // whole write fail.
        EXPECT_TRUE(queue->write([](Database& db) -> Status {
            PEMLARK_TRY(db.create(dbKeyValueTable()));
            return db.create(dbOwnerTable());
        }).ok());
        return queue;
    }

    // Must stay declared before mPath, whose initializer calls path() on it; members are
    // initialized in order of declaration.
    testing::TempDirectory mDirectory;
    std::filesystem::path mPath = mDirectory.path() / "data";
};

TEST_F(DatabaseTest, CreatesTablesAsDefinedAndDescribesThem) {
    auto queue = openWithTables();
    auto result = queue->read([](Database& db) -> Result<std::vector<std::string>> {
        std::vector<std::string> out;
        for (const char* name : {"kv", "owners", "absent"}) {
            // An absent table is an ordinary answer of false here, while columns() on the same
            // name, further down, is an error.
            auto exists = db.tableExists(name);
            if (!exists)
                return exists.error();
            out.push_back(*exists ? "yes" : "no");
        }
        // SQLite keeps the text of the CREATE statement in sqlite_master, so the comparison covers
        // quoting, column order and the key clause, not just the resulting structure.
        auto sql = db.fetchRow("SELECT sql FROM sqlite_master WHERE name = 'owners'");
        if (!sql)
            return sql.error();
        out.push_back((*sql)->text("sql").valueOr(std::string()));
        auto columns = db.columns("owners");
        if (!columns)
            return columns.error();
        // The key index is the column's position within the primary key counted from 1, and 0
        // means it is not part of the key: ownerType gives "pk2" and lMD gives "pk0".
        for (const auto& c : *columns)
            out.push_back(c.name + " " + c.type + (c.notNull ? " nn" : "") + " pk" + std::to_string(c.primaryKeyIndex));
        return out;
    });
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, (std::vector<std::string>{
                           "yes", "yes", "no",
                           R"(CREATE TABLE "owners" ("ownerId" TEXT NOT NULL, "ownerType" INTEGER NOT NULL, )"
                           R"("lMD" DATETIME NOT NULL, "data" BLOB, PRIMARY KEY ("ownerId", "ownerType")))",
                           "ownerId TEXT nn pk1", "ownerType INTEGER nn pk2", "lMD DATETIME nn pk0", "data BLOB pk0"}));
    // A single key column carries PRIMARY KEY beside its type, whereas the two-column key of
    // owners becomes a separate clause at the end of the statement.
    EXPECT_EQ(dbKeyValueTable().createStatement(),
              R"(CREATE TABLE "kv" ("key" TEXT PRIMARY KEY NOT NULL, "value" INTEGER NOT NULL))");

    auto missing = queue->read([](Database& db) { return db.columns("absent"); });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(primaryResultCode(missing.error()), RESULT_ERROR);
}

TEST_F(DatabaseTest, InsertMeetsAnExistingKeyByItsConflictResolution) {
    auto queue = openWithTables();
    struct Case {
        Conflict conflict;
        bool fails;
        int64_t stored;
    };
    // The first insert stores 1 and the second offers 2 under the same key. With none the second
    // fails and 1 stays, with ignore it succeeds but 1 stays, and with replace it succeeds and 2
    // is stored.
    for (const Case c : {Case{Conflict::none, true, 1}, Case{Conflict::ignore, false, 1}, Case{Conflict::replace, false, 2}}) {
        auto result = queue->write([&](Database& db) -> Result<std::vector<DbKeyValueRecord>> {
            // Empties the table first, because the row committed by the previous case would
            // otherwise make the first insert collide.
            PEMLARK_TRY(deleteAll<DbKeyValueRecord>(db));
            PEMLARK_TRY(insert(db, DbKeyValueRecord{"v", 1}));
            // The status is kept rather than passed to PEMLARK_TRY, since an expected refusal must
            // not end the body and roll back the first insert. The fetch below then shows that a
            // refused statement leaves the rest of the transaction usable.
            const Status second = insert(db, DbKeyValueRecord{"v", 2}, c.conflict);
            EXPECT_EQ(second.ok(), !c.fails);
            if (!second) {
                EXPECT_EQ(second.error().code, ErrorCode::database);
                EXPECT_EQ(second.error().libraryCode, DB_CONSTRAINT_PRIMARYKEY);
                EXPECT_NE(second.error().statement.find("INSERT INTO \"kv\""), std::string::npos);
            }
            return fetchAll<DbKeyValueRecord>(db);
        });
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, (std::vector<DbKeyValueRecord>{{"v", c.stored}})) << static_cast<int>(c.conflict);
    }
}

// Inserts of one table share a prepared statement per column list: rows that name their columns in
// another order, or fewer of them, still land in the columns they name, and a row that fails
// leaves the next one its own values.
TEST_F(DatabaseTest, RowsOfOneTableGoInByTheirColumnNamesWhateverTheirOrder) {
    auto queue = openWithTables();
    auto rows = queue->write([](Database& db) -> Result<std::vector<DbOwnerRecord>> {
        PEMLARK_TRY(insert(db, DbOwnerRecord{"a", 1, Date{10}, dbBytes("first")}));
        // Names all four columns in the reverse of the order that row() uses; binding by position
        // alone would put the blob into ownerId.
        PEMLARK_TRY(db.insert("owners", Row().set("data", dbBytes("second")).setDate("lMD", Date{20}).set("ownerType", 2)
                                            .set("ownerId", "b")));
        // Leaves data out altogether, so the column takes NULL and the record reads back with
        // nullopt.
        PEMLARK_TRY(db.insert("owners", Row().set("ownerId", "c").set("ownerType", 3).setDate("lMD", Date{30})));
        // Repeats the key (a, 1) and is refused after its values were bound. The insert of d that
        // follows uses the same column list, so values left over from this row would show up
        // there.
        EXPECT_FALSE(insert(db, DbOwnerRecord{"a", 1, Date{40}, dbBytes("refused")}).ok());
        PEMLARK_TRY(insert(db, DbOwnerRecord{"d", 4, Date{50}, dbBytes("fourth")}));
        auto stored = fetchAll<DbOwnerRecord>(db);
        // The query promises no order, so the rows are sorted by ownerId, which is unique among
        // these four, before they are compared.
        if (stored)
            std::sort(stored->begin(), stored->end(), [](const auto& x, const auto& y) { return x.ownerId < y.ownerId; });
        return stored;
    });
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ(*rows, (std::vector<DbOwnerRecord>{{"a", 1, Date{10}, dbBytes("first")},
                                                 {"b", 2, Date{20}, dbBytes("second")},
                                                 {"c", 3, Date{30}, std::nullopt},
                                                 {"d", 4, Date{50}, dbBytes("fourth")}}));
}

TEST_F(DatabaseTest, UpdatesAndDeletesByPrimaryKey) {
    auto queue = openWithTables();
    // The two records share ownerId and differ in ownerType, so an update or delete that matched
    // on only part of the key would touch both. The quarter second has an exact binary form and
    // can be compared for equality.
    const DbOwnerRecord a{"a", 1, Date{1700000000.25}, dbBytes("x")};
    const DbOwnerRecord b{"a", 2, Date{12}, std::nullopt};
    auto result = queue->write([&](Database& db) -> Status {
        PEMLARK_TRY(insert(db, a));
        PEMLARK_TRY(insert(db, b));
        DbOwnerRecord changed = b;
        changed.data = Blob();  // empty bytes are stored as bytes, not NULL
        PEMLARK_TRY(update(db, changed));
        auto fetched = fetchOne<DbOwnerRecord>(db, {Value("a"), Value(int64_t{2})});
        EXPECT_TRUE(fetched.ok() && *fetched && **fetched == changed);

        // Updating a key that is not stored is an error of the record kind, not a silent success
        // that changed nothing.
        const Status missing = update(db, DbOwnerRecord{"a", 3, Date{}, std::nullopt});
        EXPECT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, ErrorCode::record);
        EXPECT_NE(missing.error().message.find("record not found"), std::string::npos);

        auto deleted = deleteRecord(db, a);
        EXPECT_TRUE(deleted.ok() && *deleted);
        // Deleting a row that is already gone succeeds and reports false, in contrast to update().
        auto again = deleteRecord(db, a);
        EXPECT_TRUE(again.ok() && !*again);
        auto none = fetchOne<DbOwnerRecord>(db, {Value("a"), Value(int64_t{1})});
        EXPECT_TRUE(none.ok() && !*none);
        auto all = fetchAll<DbOwnerRecord>(db);
        // Only the changed second record remains, which proves that the delete matched both key
        // columns.
        EXPECT_TRUE(all.ok() && *all == std::vector<DbOwnerRecord>{changed});

        // One value for a two-column key is refused rather than treated as a partial match. If the
        // call did succeed, the conditional yields ErrorCode::general, which differs from the
        // expected code, so the check fails without asking a successful result for its error.
        auto wrongKey = fetchOne<DbOwnerRecord>(db, {Value("a")});
        EXPECT_EQ(wrongKey.ok() ? ErrorCode::general : wrongKey.error().code, ErrorCode::record);
        // The row carries ownerId but no ownerType, so there is no complete key to find a row by.
        const Status keyless = db.update("owners", Row().set("ownerId", "a"));
        EXPECT_EQ(keyless.ok() ? ErrorCode::general : keyless.error().code, ErrorCode::record);
        return {};
    });
    ASSERT_TRUE(result.ok()) << result.error().message;
}

TEST_F(DatabaseTest, AFailedWriteRollsBackEverything) {
    auto queue = openWithTables();
    ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"kept", 1}); }).ok());
    // Both statements in the body succeed, so only the returned error causes the rollback. It has
    // to undo the insert of "lost" and also bring back "kept", which the delete had removed.
    const Status failed = queue->write([](Database& db) -> Status {
        PEMLARK_TRY(insert(db, DbKeyValueRecord{"lost", 2}));
        PEMLARK_TRY(db.deleteAll("kv"));
        return Error::invalid("the body gave up");
    });
    ASSERT_FALSE(failed.ok());
    // The caller gets the body's own error back unchanged, not one about the rollback.
    EXPECT_EQ(failed.error(), Error::invalid("the body gave up"));
    // Ends the first connection, so the reopened one cannot answer from state the old one held.
    queue.reset();

    // A fresh connection sees only what committed.
    auto reopened = openQueue();
    auto rows = reopened->read([](Database& db) { return fetchAll<DbKeyValueRecord>(db); });
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, (std::vector<DbKeyValueRecord>{{"kept", 1}}));
}

TEST_F(DatabaseTest, ReadAccessIsReadOnly) {
    auto queue = openWithTables();
    // The same insert that works under write() is refused here by SQLite itself, with its
    // read-only code.
    const Status write = queue->read([](Database& db) { return insert(db, DbKeyValueRecord{"k", 1}); });
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(primaryResultCode(write.error()), DB_READONLY);
    // The connection writes again afterwards, and the read wrote nothing.
    ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"k", 2}); }).ok());
    auto rows = queue->read([](Database& db) { return fetchAll<DbKeyValueRecord>(db); });
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, (std::vector<DbKeyValueRecord>{{"k", 2}}));
    ASSERT_TRUE(queue->close().ok());

    Configuration readOnly;
    readOnly.readOnly = true;
    auto reader = openQueue(readOnly);
    EXPECT_FALSE(reader->write([](Database& db) { return db.deleteAll("kv"); }).ok());
    // Opening read-only must not create a missing file: the open fails, and the next line checks
    // that nothing appeared on disk.
    EXPECT_FALSE(DatabaseQueue::open(mDirectory.path() / "absent", readOnly).ok());
    EXPECT_FALSE(std::filesystem::exists(mDirectory.path() / "absent"));
}

TEST_F(DatabaseTest, OpeningTellsNotADatabaseFromCorruptAndErrors) {
    // Text is no database: the open itself fails.
    const auto text = mDirectory.write("text", "{\"id\": \"a project document, not a database\"}\n");
    auto notDatabase = DatabaseQueue::open(text);
    ASSERT_FALSE(notDatabase.ok());
    EXPECT_EQ(primaryResultCode(notDatabase.error()), RESULT_NOTADB);
    EXPECT_EQ(resultCodeText(RESULT_NOTADB), "file is not a database");

    // A database whose table pages are overwritten reads as corrupt.
    {
        auto queue = openWithTables();
        ASSERT_TRUE(queue->write([](Database& db) -> Status {
            // The padding makes the keys 45 to 47 bytes long, 18690 bytes in all, so the tables
            // reach well past the region overwritten below.
            for (int i = 0; i < 400; ++i)
                PEMLARK_TRY(insert(db, DbKeyValueRecord{"key " + std::to_string(i) + std::string(40, 'x'), i}));
            return {};
        }).ok());
        // Closed before the bytes are changed, so the connection opened later has to read the
        // altered pages from the file.
        ASSERT_TRUE(queue->close().ok());
    }
    {
        std::fstream file(mPath, std::ios::in | std::ios::out | std::ios::binary);
        // Starts at 4096 and overwrites 12288 bytes, up to offset 16383. The file header at the
        // very start is untouched, so the file still identifies itself as a database and the
        // result is corruption rather than "not a database".
        file.seekp(4096);
        const std::string garbage(4096 * 3, '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    auto queue = DatabaseQueue::open(mPath);
    Error error;
    // The damage may be noticed while opening or only when the rows are read; either is accepted
    // as long as the code is the one for corruption.
    if (!queue.ok()) {
        error = queue.error();
    } else {
        auto rows = (*queue)->read([](Database& db) { return db.fetchAll("kv"); });
        ASSERT_FALSE(rows.ok());
        error = rows.error();
    }
    EXPECT_EQ(primaryResultCode(error), RESULT_CORRUPT) << error.message;
    // An error that did not come from SQLite has no result code and gives 0.
    EXPECT_EQ(primaryResultCode(Error::invalid("not a database error")), 0);
}

TEST_F(DatabaseTest, ValuesAreBoundNeverSpliced) {
    auto queue = openWithTables();
    // Pasted into a statement as text, this would close the literal and drop the table; as a bound
    // value it is only a string.
    const std::string hostile = "x'); DROP TABLE kv; --";
    // Names cannot be bound like values, so a double quote inside a table or column name has to be
    // escaped when the statement is built.
    const TableDefinition quotedTable{"odd \"name\"", {{"k\"ey", ColumnType::text, true, true}}};
    auto result = queue->write([&](Database& db) -> Result<std::vector<Row>> {
        PEMLARK_TRY(insert(db, DbKeyValueRecord{hostile, 7}));
        PEMLARK_TRY(db.create(quotedTable));
        PEMLARK_TRY(db.insert(quotedTable.name, Row().set("k\"ey", hostile)));
        // Bound values go to one statement; text after it is refused, not dropped.
        const Value id{std::string("a")};
        const Status twoStatements = db.execute("INSERT INTO kv VALUES (?, 1); DELETE FROM kv", {&id, 1});
        EXPECT_EQ(twoStatements.ok() ? ErrorCode::general : twoStatements.error().code, ErrorCode::database);
        auto one = fetchOne<DbKeyValueRecord>(db, {Value(hostile)});
        // Finding the value 7 under this key shows that the string was stored unchanged, that kv
        // still exists, and that the DELETE in the refused text did not run.
        EXPECT_TRUE(one.ok() && *one && (*one)->value == 7);
        return db.fetchAll(quotedTable.name);
    });
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0].text("k\"ey").valueOr(std::string()), hostile);
}

TEST_F(DatabaseTest, RowsReportColumnsThatDoNotDecode) {
    auto queue = openWithTables();
    auto result = queue->write([](Database& db) -> Result<std::vector<Row>> {
        // SQLite accepts these values because a column type is only a preference: text that does
        // not look like a number stays text, even in an INTEGER column. The mismatch therefore
        // surfaces on reading.
        PEMLARK_TRY(db.execute("INSERT INTO owners VALUES ('a', 'text in an integer', 'not a date', NULL)"));
        return db.fetchAll("owners");
    });
    ASSERT_TRUE(result.ok());
    const Row& row = (*result)[0];
    EXPECT_EQ(row.table(), "owners");
    // Covers three causes, a value of the wrong type, text that is no date, and a column the row
    // does not have. All three give a record error that names the table.
    for (const Error& error : {row.integer("ownerType").error(), row.date("lMD").error(), row.integer("absent").error()}) {
        EXPECT_EQ(error.code, ErrorCode::record);
        EXPECT_NE(error.message.find("\"owners\""), std::string::npos) << error.message;
    }
    EXPECT_EQ(row.text("ownerType").valueOr(std::string()), "text in an integer");
    EXPECT_TRUE(row.isNull("data"));
    // One undecodable row fails the whole fetch: the error from fromRow() is returned instead of a
    // shorter list.
    auto decoded = queue->read([](Database& db) { return fetchAll<DbOwnerRecord>(db); });
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().code, ErrorCode::record);
}

TEST(DatabaseDateTest, StoredDatesReadBackAsTheSameDate) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The fraction is written without trailing zeros and left out when it is zero. It always
    // counts forward from the whole second below, so -0.5 is second -1 plus 0.5 and reads
    // 23:59:59.5 on the last day of 1969. The other cases cover a leap day and the first and last
    // moments of four-digit years.
    for (const Case c : {Case{0, "1970-01-01 00:00:00"}, Case{1700000000.25, "2023-11-14 22:13:20.25"},
                         Case{1700000000.123456, "2023-11-14 22:13:20.123456"}, Case{-0.5, "1969-12-31 23:59:59.5"},
                         Case{951782400, "2000-02-29 00:00:00"}, Case{253402300799, "9999-12-31 23:59:59"},
                         Case{-62167219200, "0000-01-01 00:00:00"}}) {
        EXPECT_EQ(dateText(Date{c.seconds}), c.text);
        auto back = dateFromText(c.text);
        ASSERT_TRUE(back.ok()) << c.text;
        EXPECT_EQ(back->timeIntervalSince1970, c.seconds) << c.text;
    }
    // These values have no short decimal form or a very small fraction, so the text must carry
    // enough digits to restore exactly the same double; the comparison allows no tolerance.
    for (const double seconds : {0.1, 1e-7, 1234567890.987654321, 1700000000.0 + 1.0 / 3.0, -86400.75}) {
        auto back = dateFromText(dateText(Date{seconds}));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->timeIntervalSince1970, seconds) << dateText(Date{seconds});
    }
    // The form with T and Z is read as well, though dateText() writes a space and no zone.
    EXPECT_EQ(dateFromText("2023-11-14T22:13:20Z").valueOr(Date{}).timeIntervalSince1970, 1700000000);
    // Refused are empty text, month 13, a point with no digits after it, a stray character after
    // the fraction, and plain words. Parsing must consume the whole string.
    for (const char* bad : {"", "2023-13-14 22:13:20", "2023-11-14 22:13:20.", "2023-11-14 22:13:20.5x", "yesterday"})
        EXPECT_FALSE(dateFromText(bad).ok()) << bad;
}

TEST_F(DatabaseTest, PreparationRunsOnOpenAndItsFailureFailsTheOpen) {
    int preparations = 0;
    Configuration secure;
    // The lambda holds a reference to the counter, which is declared earlier and so outlives the
    // queue. The count of 1 checked below means that one open prepares the database once.
    secure.prepareDatabase = [&](Database& db) {
        ++preparations;
        return db.execute("PRAGMA secure_delete;");
    };
    auto queue = openQueue(secure);
    ASSERT_TRUE(queue);
    EXPECT_EQ(preparations, 1);
    ASSERT_TRUE(queue->close().ok());
    // Closing twice is allowed, but using the queue after that gives a database error, as the read
    // below shows.
    EXPECT_TRUE(queue->close().ok());
    const Status afterClose = queue->read([](Database& db) { return db.execute("SELECT 1"); });
    EXPECT_EQ(afterClose.ok() ? ErrorCode::general : afterClose.error().code, ErrorCode::database);

    Configuration failing;
    failing.prepareDatabase = [](Database& db) { return db.execute("PRAGMA no_such_thing = ; nonsense"); };
    auto refused = DatabaseQueue::open(mPath, failing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(primaryResultCode(refused.error()), RESULT_ERROR);
    // The error carries the failing statement, so a bad preparation step can be told from a
    // problem with the file.
    EXPECT_NE(refused.error().statement.find("nonsense"), std::string::npos);
}

TEST_F(DatabaseTest, VacuumGivesBackFreePages) {
    auto queue = openWithTables();
    ASSERT_TRUE(queue->write([](Database& db) -> Status {
        // The keys alone take more than 400000 bytes, so the pages freed later make up nearly the
        // whole file.
        for (int i = 0; i < 2000; ++i)
            PEMLARK_TRY(insert(db, DbKeyValueRecord{std::to_string(i) + std::string(200, 'v'), i}));
        return {};
    }).ok());
    ASSERT_TRUE(queue->write([](Database& db) { return db.deleteAll("kv"); }).ok());
    // Measured after the delete: SQLite keeps emptied pages in the file for reuse, and it is
    // vacuum() that must shrink it to under a quarter.
    const auto before = std::filesystem::file_size(mPath);
    ASSERT_TRUE(queue->vacuum().ok());
    EXPECT_LT(std::filesystem::file_size(mPath), before / 4);
    // SQLite refuses VACUUM inside a transaction, and write() runs its body in one; this is why
    // the queue has its own vacuum().
    const Status inTransaction = queue->write([](Database& db) { return db.vacuum(); });
    EXPECT_EQ(primaryResultCode(inTransaction.error()), RESULT_ERROR);
}

// The sqlite3 program, for checks by an independent reader and writer of the file.
std::string dbRunSqliteProgram(const std::filesystem::path& database, const std::filesystem::path& script) {
    // Error output is merged into standard output, so comparing with an empty string also proves
    // that the script ran without complaint.
    const std::string command = "sqlite3 '" + database.string() + "' < '" + script.string() + "' 2>&1";
    return test::standardOutput(command);
}

TEST_F(DatabaseTest, FilesAgreeWithTheSqliteProgram) {
    // Here the program creates the table, not the library, with unquoted names and dates in both
    // accepted forms, so reading must not depend on the library's own way of writing.
    const auto script = mDirectory.write("build.sql",
                                         "CREATE TABLE owners (ownerId TEXT NOT NULL, ownerType INTEGER NOT NULL, lMD DATETIME "
                                         "NOT NULL, data BLOB, PRIMARY KEY (ownerId, ownerType));\n"
                                         "INSERT INTO owners VALUES ('b', 1, '2023-11-14 22:13:20.5', X'0102');\n"
                                         "INSERT INTO owners VALUES ('a', 3, '2023-11-14T22:13:20Z', NULL);\n");
    ASSERT_EQ(dbRunSqliteProgram(mPath, script), "");
    {
        auto queue = openQueue();
        auto rows = queue->write([](Database& db) -> Result<std::vector<DbOwnerRecord>> {
            PEMLARK_TRY(update(db, DbOwnerRecord{"a", 3, Date{5}, dbBytes("new")}));
            return fetchAll<DbOwnerRecord>(db);
        });
        ASSERT_TRUE(rows.ok()) << rows.error().message;
        EXPECT_EQ(*rows, (std::vector<DbOwnerRecord>{{"b", 1, Date{1700000000.5}, Blob{std::byte{1}, std::byte{2}}},
                                                     {"a", 3, Date{5}, dbBytes("new")}}));
        // Closed before the program opens the file, so the check reads what was committed to disk.
        ASSERT_TRUE(queue->close().ok());
    }
    const auto check = mDirectory.write("check.sql", "PRAGMA integrity_check;\nSELECT lMD, hex(data) FROM owners WHERE ownerId = 'a';\n");
    // Date{5} is five seconds after the epoch, and 6E 65 77 are the bytes of "new".
    EXPECT_EQ(dbRunSqliteProgram(mPath, check), "ok\n1970-01-01 00:00:05|6E6577\n");
}

// Header bytes of the file changed in place: byte 18 is the format's write version (past 2 the
// library takes no writes), byte 20 the bytes each page keeps unused (a wrong count makes every
// page misread).
TEST_F(DatabaseTest, TheCheckFindsAFileThatReadsButTakesNoWritesAndWritesNothing) {
    {
        auto queue = openWithTables();
        ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"a", 1}); }).ok());
        EXPECT_TRUE(queue->check(true).ok());
        ASSERT_TRUE(queue->close().ok());
    }
    // An unaltered copy is kept aside and restored at the top of the loop, so that the second case
    // does not inherit the first one's change.
    const std::filesystem::path whole = mDirectory.path() / "whole";
    std::filesystem::copy_file(mPath, whole);
    for (const std::streamoff offset : {18, 20}) {
        SCOPED_TRACE("byte " + std::to_string(offset));
        std::filesystem::copy_file(whole, mPath, std::filesystem::copy_options::overwrite_existing);
        testkit::flipByte(mPath, offset, 0xff);
        // Taken after the alteration and before the open, so the comparison at the end covers
        // everything the open, the read, both checks and the close did.
        const std::string before = testkit::fileBytes(mPath);
        auto queue = openQueue();
        ASSERT_TRUE(queue);
        // Its rows still read.
        auto rows = queue->read([](Database& db) { return fetchAll<DbKeyValueRecord>(db); });
        ASSERT_TRUE(rows.ok()) << rows.error().message;
        EXPECT_EQ(*rows, (std::vector<DbKeyValueRecord>{{"a", 1}}));
        const Status probed = queue->check(true);
        ASSERT_FALSE(probed.ok());
        EXPECT_NE(probed.error().message.find(mPath.string()), std::string::npos) << probed.error().message;
        // With byte 18 altered the pages are sound and only writing is barred, so the fault shows
        // up with check(true), which probes for writing, and not with check(false). With byte 20
        // altered the pages are misread, so both report it.
        if (offset == 18) {
            EXPECT_EQ(probed.error().libraryCode & 0xff, DB_READONLY) << probed.error().message;
            EXPECT_TRUE(queue->check(false).ok()) << "the quick check alone passes a header that forbids writes";
        } else {
            EXPECT_NE(probed.error().message.find("damaged"), std::string::npos) << probed.error().message;
            EXPECT_FALSE(queue->check(false).ok());
        }
        ASSERT_TRUE(queue->close().ok());
        EXPECT_EQ(testkit::fileBytes(mPath), before) << "the check writes nothing";
        EXPECT_FALSE(std::filesystem::exists(mPath.string() + "-journal"));
    }
}

TEST_F(DatabaseTest, OnAFullDiskAWholeFilePassesTheCheckAndAFileThatForbidsWritesDoesNot) {
    {
        auto queue = openWithTables();
        ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"a", 1}); }).ok());
        ASSERT_TRUE(queue->close().ok());
    }
    {
        testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(mDirectory.path()));
        auto queue = openQueue();
        ASSERT_TRUE(queue);
        const Status status = queue->check(true);
        EXPECT_TRUE(status.ok()) << status.error().message;
        // Without this the passing check would prove little: at least one fault shows that the
        // probe did try to write and that its failure was put down to the disk, not to the file.
        EXPECT_GT(full.faultsMade(), 0) << "the probe met the full disk";
        ASSERT_TRUE(queue->close().ok());
    }
    testkit::flipByte(mPath, 18, 0xff);
    testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(mDirectory.path()));
    auto queue = openQueue();
    ASSERT_TRUE(queue);
    const Status status = queue->check(true);
    ASSERT_FALSE(status.ok());
    // The disk is full here as well, yet the answer must be the read-only code, because the file's
    // own refusal may not be hidden by the lack of space.
    EXPECT_EQ(status.error().libraryCode, DB_READONLY) << status.error().message;
    ASSERT_TRUE(queue->close().ok());
}

// A write the disk refuses (its journal not made, a page not written, a flush refused, the file
// opened only for reading) ends with the system's reason, whatever code SQLite gives it: a full
// disk's journal is "unable to open database file", a full disk's flush a "disk I/O error".
TEST_F(DatabaseTest, AWriteTheDiskRefusesEndsWithTheSystemsReason) {
    {
        auto queue = openWithTables();
        ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"a", 1}); }).ok());
        ASSERT_TRUE(queue->close().ok());
    }
    for (const int cause : {ENOSPC, EROFS, EIO}) {
        // The words are built from strerror(), as in ": " plus the system's text for ENOSPC, and
        // the message has to end with them, whatever SQLite's own text before them says.
        const std::string words = std::string(": ") + std::strerror(cause);
        for (const bool fromOpen : {false, true}) {
            SCOPED_TRACE(words + (fromOpen ? ", the file refused from its opening" : ", the write refused"));
            std::unique_ptr<DatabaseQueue> queue;
            // Optional, so that the faults can begin either before the queue opens or after it. In
            // both cases the open itself must succeed and only the write may fail.
            std::optional<testkit::FaultyFileSystem> refusing;
            if (fromOpen) refusing.emplace(testkit::FaultyFileSystem::failingUnder(mDirectory.path(), cause));
            queue = openQueue();
            ASSERT_TRUE(queue);
            if (!fromOpen) refusing.emplace(testkit::FaultyFileSystem::failingUnder(mDirectory.path(), cause));
            const Status status = queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"b", 2}); });
            ASSERT_FALSE(status.ok());
            EXPECT_TRUE(status.error().message.ends_with(words)) << status.error().message;
            // The faults end before the close, so it runs on a working disk and the next round
            // starts from the same file, still without "b".
            refusing.reset();
            ASSERT_TRUE(queue->close().ok());
        }
    }
}

TEST_F(DatabaseTest, OperationsFromSeveralThreadsRunOneAtATime) {
    auto queue = openWithTables();
    ASSERT_TRUE(queue->write([](Database& db) { return insert(db, DbKeyValueRecord{"count", 0}); }).ok());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Reading and updating happen in one write. If two threads could interleave
                // between the steps, both would read the same number and one increment would be
                // lost.
                const Status status = queue->write([](Database& db) -> Status {
                    auto row = fetchOne<DbKeyValueRecord>(db, {Value("count")});
                    if (!row)
                        return row.error();
                    // Relies on the row "count" inserted before the threads start; nothing deletes
                    // it, so the optional is filled.
                    return update(db, DbKeyValueRecord{"count", (*row)->value + 1});
                });
                EXPECT_TRUE(status.ok());
            }
        });
    // The threads use the queue by reference, so all of them must finish before it is read here or
    // goes out of scope.
    for (auto& thread : threads)
        thread.join();
    auto count = queue->read([](Database& db) { return fetchOne<DbKeyValueRecord>(db, {Value("count")}); });
    ASSERT_TRUE(count.ok() && *count);
    // Four threads with 50 increments each, starting from 0, give 200 only if none was lost.
    EXPECT_EQ((*count)->value, 200);
}

}  // namespace
}  // namespace pemlark::db
