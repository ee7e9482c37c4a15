/*
 * Checks how a database file is set aside after a failure and how fatal errors are worded, then
 * exercises change flags and metadata rows against real SQLite tables. The flag tests make seeded
 * random edits to a model in memory, save just what the flags list, and compare the whole table
 * with the model after each save. Each save applies removals before additions and clears the flags
 * afterwards, an order the next round depends on. The last test covers fetching, inserting and
 * updating metadata rows inside one write.
 */
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/model/values/ChangeFlags.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace pemlark {
namespace {

std::string recoveryFileText(const std::filesystem::path& path) {
    // Opened as binary so that the bytes compare unchanged. A file that cannot be opened reads as
    // empty text, so the comparisons with non-empty contents fail for it as they should.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

db::Blob recoveryBytes(std::string_view text) {
    db::Blob bytes;
    for (char c : text) bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

TEST(DatabaseRecoveryTest, PreservingKeepsACopyAndItsJournalAndLeavesTheFile) {
    testing::TempDirectory dir;
    // The contents are plain text and not a database, so preserving has to copy bytes without
    // opening the file through SQLite.
    const auto clip = dir.write("clips/A.clip", "clip bytes");
    dir.write("clips/A.clip-journal", "journal bytes");
    SQLiteUtils::preserveDatabaseForRecovery(clip);
    EXPECT_EQ(recoveryFileText(dir.path() / "clips/A.clip._recover"), "clip bytes");
    // The suffix goes before -journal, because SQLite looks for a rollback journal under the
    // database's name plus -journal. Named this way, the copy is paired with its own journal.
    EXPECT_EQ(recoveryFileText(dir.path() / "clips/A.clip._recover-journal"), "journal bytes");
    EXPECT_EQ(recoveryFileText(clip), "clip bytes");

    // A second failure keeps the first copy.
    dir.write("clips/A.clip", "changed");
    SQLiteUtils::preserveDatabaseForRecovery(clip);
    EXPECT_EQ(recoveryFileText(dir.path() / "clips/A.clip._recover"), "clip bytes");
}

TEST(DatabaseRecoveryTest, PreservingWithoutJournalCopiesOnlyTheFile) {
    testing::TempDirectory dir;
    const auto data = dir.write("data", "x");
    SQLiteUtils::preserveDatabaseForRecovery(data);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data._recover"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data._recover-journal"));
}

// Neither folder exists beforehand, so both have to be created for the marker. The marker records
// that there was nothing to copy, and the missing file itself must not come into being.
TEST(DatabaseRecoveryTest, PreservingAMissingFileWritesAnEmptyMarkerAndItsFolder) {
    testing::TempDirectory dir;
    const auto missing = dir.path() / "new/folder/data";
    SQLiteUtils::preserveDatabaseForRecovery(missing);
    const auto marker = dir.path() / "new/folder/data._missing";
    ASSERT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(std::filesystem::file_size(marker), 0u);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(DatabaseRecoveryTest, FatalMessageNamesCodeTextMessageAndStatement) {
    // The 1 is SQLite's general error code, whose standard text, SQL logic error, appears in the
    // message. An error without a code or statement, such as the io one below, gives its bare
    // message.
    const Error error(ErrorCode::database, "no such table: scenes", 1, "SELECT * FROM \"scenes\"");
    EXPECT_EQ(SQLiteUtils::fatalMessage(error),
              "sqlite err 1 ext SQL logic error - no such table: scenes SELECT * FROM \"scenes\"");
    EXPECT_EQ(SQLiteUtils::fatalMessage(Error::io("disk full")), "disk full");
}

// Rows of a real table written by the flags against the rows a model keeps in memory: after each
// save the table equals the model, and no write ever updates a missing row or inserts one twice.
struct ChangeFlagRow {
    static constexpr std::string_view TABLE = "items";
    int64_t id = 0;
    int64_t value = 0;
    // The same row serves to insert, update and delete. Deletes pass 0 as the value, so a row has
    // to be found by its id alone.
    db::Row row() const { return db::Row(std::string(TABLE)).set("id", id).set("value", value); }
    static Result<ChangeFlagRow> fromRow(const db::Row& row) {
        auto id = row.integer("id");
        if (!id) return id.error();
        auto value = row.integer("value");
        if (!value) return value.error();
        return ChangeFlagRow{*id, *value};
    }
};

TEST(DatabaseRecoveryTest, SeededRandomEditsSavedByChangeFlagsKeepTheTableEqualToTheModel) {
    testing::TempDirectory dir;
    auto queue = db::DatabaseQueue::open(dir.path() / "flags.sqlite");
    ASSERT_TRUE(queue.ok());
    ASSERT_TRUE((*queue)->write([](db::Database& d) -> Status {
        // The id is the table's key, so a second insert of the same id is refused and not stored
        // twice.
        return d.create({"items", {{"id", db::ColumnType::integer, true, true}, {"value", db::ColumnType::integer, false, true}}});
    }).ok());

    // The generator yields the same numbers for a seed on every platform, so a failing seed and
    // round can be repeated exactly. Table, model and flags all start empty for each seed.
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE((*queue)->write([](db::Database& d) { return d.deleteAll("items"); }).ok());
        std::mt19937 random(seed);
        std::map<int64_t, int64_t> model;
        ChangeFlags<int64_t> flags;
        for (int round = 0; round < 40; ++round) {
            for (int edit = 0; edit < 12; ++edit) {
                // With 16 ids and 12 edits a round, the same id is often added, changed and
                // removed between two saves, which is where the flags have to combine marks
                // correctly.
                const int64_t id = static_cast<int64_t>(random() % 16);
                switch (random() % 3) {
                    case 0:
                        if (!model.contains(id)) {
                            model[id] = static_cast<int64_t>(random());
                            flags.markAdded(id);
                        }
                        break;
                    case 1:
                        if (model.contains(id)) {
                            model[id] = static_cast<int64_t>(random());
                            flags.markUpdated(id);
                        }
                        break;
                    default:
                        if (model.erase(id) > 0) flags.markRemoved(id);
                }
            }
            const Status saved = (*queue)->write([&](db::Database& d) -> Status {
                // Removals go first, so that an id listed as both removed and added is taken out
                // before it goes in again.
                for (int64_t id : flags.removedSinceLastSerialization) {
                    auto deleted = d.deleteRow("items", ChangeFlagRow{id, 0}.row());
                    if (!deleted) return deleted.error();
                    // An id that was added and removed between two saves was not stored, so the
                    // flags must not list it as removed; if they did, the save would fail here.
                    if (!*deleted) return Error::general("removed a row that was not there");
                }
                // Reading with at makes a flag for an id the model no longer holds throw, where
                // the index operator would quietly add a zero entry to the model.
                for (int64_t id : flags.addedSinceLastSerialization)
                    PEMLARK_TRY(db::insert(d, ChangeFlagRow{id, model.at(id)}));
                for (int64_t id : flags.updatedSinceLastSerialization)
                    PEMLARK_TRY(db::update(d, ChangeFlagRow{id, model.at(id)}));
                return {};
            });
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            // Flags cover the edits since the last save. Left in place, they would insert the same
            // rows again in the next round and be refused.
            flags.clear();
            auto rows = (*queue)->read([](db::Database& d) { return db::fetchAll<ChangeFlagRow>(d); });
            ASSERT_TRUE(rows.ok());
            std::map<int64_t, int64_t> stored;
            for (const auto& r : *rows) stored[r.id] = r.value;
            ASSERT_EQ(stored, model) << "round " << round;
        }
    }
}


// Values written whole: a save deletes the removed rows, then inserts the added ones without
// replacing, so an add that should have cancelled a removal (or a row inserted twice) fails.
TEST(DatabaseRecoveryTest, SeededRandomAddsAndRemovesSavedWholeKeepTheTableEqualToTheModel) {
    testing::TempDirectory dir;
    auto queue = db::DatabaseQueue::open(dir.path() / "values.sqlite");
    ASSERT_TRUE(queue.ok());
    ASSERT_TRUE((*queue)->write([](db::Database& d) -> Status {
        return d.create({"items", {{"id", db::ColumnType::integer, true, true}, {"value", db::ColumnType::integer, false, true}}});
    }).ok());
    for (bool both : {false, true}) {
        SCOPED_TRACE(both);
        ASSERT_TRUE((*queue)->write([](db::Database& d) { return d.deleteAll("items"); }).ok());
        std::mt19937 random(both ? 99u : 5u);
        std::set<int64_t> model;
        AddOrRemoveChangeFlags<int64_t> flags{both, {}, {}};
        for (int round = 0; round < 40; ++round) {
            for (int edit = 0; edit < 10; ++edit) {
                const int64_t value = static_cast<int64_t>(random() % 12);
                // A value that is absent is added; one that is present is removed about half the
                // time and otherwise left alone, without a mark.
                if (model.insert(value).second)
                    flags.markAdded(value);
                else if (random() % 2 == 0 && model.erase(value) > 0)
                    flags.markRemoved(value);
            }
            const Status saved = (*queue)->write([&](db::Database& d) -> Status {
                // Unlike in the test above, deleting a row that is not there is accepted here;
                // only a database error stops the save.
                for (int64_t value : flags.removedSinceLastSerialization) {
                    auto deleted = d.deleteRow("items", ChangeFlagRow{value, 0}.row());
                    if (!deleted) return deleted.error();
                }
                for (int64_t value : flags.addedSinceLastSerialization) PEMLARK_TRY(db::insert(d, ChangeFlagRow{value, value}));
                return {};
            });
            ASSERT_TRUE(saved.ok()) << saved.error().message;
            flags.clear();
            auto rows = (*queue)->read([](db::Database& d) { return db::fetchAll<ChangeFlagRow>(d); });
            ASSERT_TRUE(rows.ok());
            std::set<int64_t> stored;
            for (const auto& r : *rows) stored.insert(r.id);
            ASSERT_EQ(stored, model) << "round " << round;
        }
    }
}

TEST(DatabaseRecoveryTest, MetaRowsFetchUpdateAndInsert) {
    testing::TempDirectory dir;
    auto queue = db::DatabaseQueue::open(dir.path() / "meta.sqlite");
    ASSERT_TRUE(queue.ok());
    const Status status = (*queue)->write([](db::Database& d) -> Status {
        PEMLARK_TRY(d.create(MetaIRecord::table()));
        PEMLARK_TRY(d.create(MetaDRecord::table()));
        // A missing row is no error: the fetch succeeds and holds an empty optional, so both parts
        // are checked.
        auto noInt = fetchMetaInt(d, "v");
        auto noBlob = fetchMetaBlob(d, "me");
        EXPECT_TRUE(noInt.ok() && !*noInt);
        EXPECT_TRUE(noBlob.ok() && !*noBlob);

        // Updating does not fall back to inserting. With no row for the key it fails with the
        // record code, and the row has to be inserted first, as happens further down.
        const Status missing = updateMetaDRecord(d, "me", recoveryBytes("{}"));
        EXPECT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, ErrorCode::record);
        EXPECT_TRUE(d.fetchAll("meta_d")->empty()) << "a failed update inserts nothing";

        PEMLARK_TRY(db::insert(d, MetaIRecord{"v", 1}));
        // The refused insert fails by itself and leaves the write usable: the replace that follows
        // succeeds, and one row with value 3 remains.
        const Status twice = db::insert(d, MetaIRecord{"v", 2});
        EXPECT_FALSE(twice.ok()) << "the default handling refuses a second row of the key";
        PEMLARK_TRY(db::insert(d, MetaIRecord{"v", 3}, db::Conflict::replace));
        EXPECT_EQ(d.fetchAll("meta_i")->size(), 1u);
        EXPECT_EQ(fetchMetaInt(d, "v")->value().value, 3);

        PEMLARK_TRY(db::insert(d, MetaDRecord{"me", recoveryBytes("{\"a\":1}")}));
        PEMLARK_TRY(updateMetaDRecord(d, "me", recoveryBytes("{\"a\":2}")));
        EXPECT_EQ(fetchMetaBlob(d, "me")->value().value, recoveryBytes("{\"a\":2}"));
        return {};
    });
    // A failed step inside the block returns early and skips the checks after it, so the status
    // must be asserted for the test to notice.
    ASSERT_TRUE(status.ok()) << status.error().message;
}

}  // namespace
}  // namespace pemlark
