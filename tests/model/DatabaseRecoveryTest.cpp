#include "engine/model/MetaTables.hpp"
#include "engine/model/SQLiteUtils.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"

#include "tests/platform/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace pemlark {
namespace {

std::string recoveryFileText(const std::filesystem::path& path) {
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
    const auto clip = dir.write("clips/A.clip", "clip bytes");
    dir.write("clips/A.clip-journal", "journal bytes");
    SQLiteUtils::preserveDatabaseForRecovery(clip);
    EXPECT_EQ(recoveryFileText(dir.path() / "clips/A.clip._recover"), "clip bytes");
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
    const Error error(ErrorCode::database, "no such table: scenes", 1, "SELECT * FROM \"scenes\"");
    EXPECT_EQ(SQLiteUtils::fatalMessage(error),
              "sqlite err 1 ext SQL logic error - no such table: scenes SELECT * FROM \"scenes\"");
    EXPECT_EQ(SQLiteUtils::fatalMessage(Error::io("disk full")), "disk full");
}

TEST(DatabaseRecoveryTest, MetaRowsFetchUpdateAndInsert) {
    testing::TempDirectory dir;
    auto queue = db::DatabaseQueue::open(dir.path() / "meta.sqlite");
    ASSERT_TRUE(queue.ok());
    const Status status = (*queue)->write([](db::Database& d) -> Status {
        PEMLARK_TRY(d.create(MetaIRecord::table()));
        PEMLARK_TRY(d.create(MetaDRecord::table()));
        auto noInt = fetchMetaInt(d, "v");
        auto noBlob = fetchMetaBlob(d, "me");
        EXPECT_TRUE(noInt.ok() && !*noInt);
        EXPECT_TRUE(noBlob.ok() && !*noBlob);

        const Status missing = updateMetaDRecord(d, "me", recoveryBytes("{}"));
        EXPECT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, ErrorCode::record);
        EXPECT_TRUE(d.fetchAll("meta_d")->empty()) << "a failed update inserts nothing";

        PEMLARK_TRY(db::insert(d, MetaIRecord{"v", 1}));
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
    ASSERT_TRUE(status.ok()) << status.error().message;
}

}  // namespace
}  // namespace pemlark
