/*
 * Builds small folder trees, edits them, and checks the resulting contents together with the
 * change flags that decide what the next save writes. The in-memory tests start from a tree whose
 * flags are already cleared, so that what an edit marks stands out. The database tests save and
 * reload such trees through a file in a temporary directory. There the flags have to survive until
 * the transaction has committed, because a failed save must leave the same work pending for the
 * next attempt. Loading can set flags as well, when a stored row needs to be rewritten.
 */
#include "engine/model/project/Folders.hpp"

#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark::folders_test {
namespace {

using test::g;
using Ids = std::unordered_set<GUID>;

// The id doubles as the name. The fixed dates, 1000 for the last modification and 900 for the
// creation, let a test tell whether an edit touched the folder: a changed date is far later than
// 1000.
Folder plainFolder(const char* id, Ids children = {}) {
    return Folder{g(id), id, Date{1000}, Date{900}, std::move(children)};
}

// A tree whose folders count as saved: the change flags are empty.
Folders savedTree(std::initializer_list<Folder> folders) {
    Folders tree;
    for (const Folder& folder : folders)
        tree.add(folder);
    // Adding marks each folder as added. Without this reset a later update would stay hidden
    // behind the added mark, and a removal would cancel out instead of being recorded.
    tree.didCommitSave();
    return tree;
}

// The sets are in the order added, updated, removed, so {{}, {a}, {}} expects one update, and {}
// expects a tree with nothing to save.
struct FlagSets {
    Ids added, updated, removed;
};

// Compares whole sets rather than testing for membership, so an id marked without need fails as
// well as a missing one.
void expectFlags(const Folders& tree, const FlagSets& expected) {
    EXPECT_EQ(tree.changeFlags.addedSinceLastSerialization, expected.added);
    EXPECT_EQ(tree.changeFlags.updatedSinceLastSerialization, expected.updated);
    EXPECT_EQ(tree.changeFlags.removedSinceLastSerialization, expected.removed);
}

// Runs short sequences of marks on one id and checks which single set it ends in. What matters is
// whether the database already holds a row: an add undone by a removal needs no write, but a
// removal undone by an add needs an update, since the row is still there.
TEST(Folders, ChangeMarkingFollowsTheSaveRules) {
    struct Case {
        const char* label;
        std::vector<char> steps;  // a: add, u: update, r: remove of one id
        FlagSets expected;
    };
    // The last case goes through three states: the first removal puts x in removed, the add moves
    // it to updated, and the second removal takes it back to removed, with nothing left in
    // updated.
    const Case cases[] = {
        {"add then remove: never stored", {'a', 'r'}, {}},
        {"remove then add: the row is written again", {'r', 'a'}, {{}, {g("x")}, {}}},
        {"update of an added id", {'a', 'u'}, {{g("x")}, {}, {}}},
        {"update then remove", {'u', 'r'}, {{}, {}, {g("x")}}},
        {"remove, add, remove", {'r', 'a', 'r'}, {{}, {}, {g("x")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChangeFlags<GUID> flags;
        for (char step : c.steps) {
            if (step == 'a')
                flags.markAdded(g("x"));
            else if (step == 'u')
                flags.markUpdated(g("x"));
            else
                flags.markRemoved(g("x"));
        }
        EXPECT_EQ(flags.addedSinceLastSerialization, c.expected.added);
        EXPECT_EQ(flags.updatedSinceLastSerialization, c.expected.updated);
        EXPECT_EQ(flags.removedSinceLastSerialization, c.expected.removed);
    }
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "simultaneous" : "cancelling");
        // The first member decides whether a removal followed by an add keeps both marks or drops
        // both. With false, id 1 ends in neither set; with true it is in both.
        AddOrRemoveChangeFlags<int> flags{both, {}, {}};
        flags.markRemoved(1);
        flags.markAdded(1);
        EXPECT_EQ(flags.removedSinceLastSerialization.contains(1), both);
        EXPECT_EQ(flags.addedSinceLastSerialization.contains(1), both);
        flags.clear();
        // In the opposite order the marks cancel in either mode, as an item added and removed
        // between two saves was never stored. The last check shows that clear() empties the sets
        // but keeps the mode.
        flags.markAdded(2);
        flags.markRemoved(2);
        EXPECT_TRUE(flags.isEmpty());
        EXPECT_EQ(flags.allowSimultaneousDeletedAndAdded, both);
    }
}

TEST(Folders, CreatesNamedAndUnnamedFolders) {
    Folders tree = savedTree({plainFolder("parent")});
    // Taken before the folder is made, as a lower bound for its creation date; the exact time
    // cannot be known here.
    const Date before = Date::now();
    const GUID id = tree.createFolder(std::nullopt, g("parent"));
    const Folder* folder = tree.getFolder(id);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name, "Unnamed");
    EXPECT_GE(folder->createdDate, before);
    EXPECT_EQ(folder->createdDate, folder->lastModifiedDate);
    EXPECT_TRUE(folder->children.empty());
    EXPECT_EQ(tree.parentFolders.at(id), g("parent"));
    EXPECT_TRUE(tree.getFolder(g("parent"))->children.contains(id));
    // The parent counts as updated because its set of children changed, and that set is part of
    // its row.
    expectFlags(tree, {{id}, {g("parent")}, {}});

    // A new parent stays only added.
    const GUID child = tree.createFolder("Named", id);
    // Folder id has gained a child but has no row yet, so it stays in added alone; marking it as
    // updated too would ask for an update of a row that does not exist.
    EXPECT_EQ(tree.getFolder(child)->name, "Named");
    expectFlags(tree, {{id, child}, {g("parent")}, {}});
}

// Follows removals of an unsaved folder, a saved one, a saved one with contents, and an id the
// tree does not hold.
TEST(Folders, RemovalMarksOnlyWhatWasStored) {
    Folders tree;
    const GUID fresh = tree.createFolder("new");
    tree.remove(fresh);
    expectFlags(tree, {});
    EXPECT_EQ(tree.getFolder(fresh), nullptr);

    tree = savedTree({plainFolder("a")});
    tree.remove(g("a"));
    expectFlags(tree, {{}, {}, {g("a")}});
    tree.add(plainFolder("a"));
    expectFlags(tree, {{}, {g("a")}, {}});

    // A saved folder holding a saved sub-folder with two clips.
    tree = savedTree({plainFolder("outer", {g("inner")}), plainFolder("inner", {g("clip1"), g("clip2")})});
    // The removal goes down through inner. The clips lose their parent entries but are not listed
    // as removed, because they are items and not folders with rows of their own.
    tree.remove(g("outer"));
    EXPECT_TRUE(tree.folders.empty());
    EXPECT_TRUE(tree.parentFolders.empty());
    expectFlags(tree, {{}, {}, {g("outer"), g("inner")}});

    // An id that is not in the tree only loses its parent entry.
    tree = savedTree({plainFolder("f", {g("x")})});
    // Written straight into the map, past the marking methods, so the flags are still empty when
    // remove() is called and must be empty after it.
    tree.parentFolders[g("stray")] = g("gone");
    tree.remove(g("stray"));
    EXPECT_FALSE(tree.parentFolders.contains(g("stray")));
    EXPECT_EQ(tree.folders.size(), 1u);
    expectFlags(tree, {});
}

TEST(Folders, RemovingAFolderCycleEnds) {
    // A damaged tree whose folders hold each other.
    Folders tree = savedTree({plainFolder("a", {g("b")}), plainFolder("b", {g("a"), g("x")})});
    // Going down from a leads to b and from there to a again. The walk has to end there, with both
    // folders marked as removed once and the entry of x gone as well.
    tree.remove(g("a"));
    EXPECT_TRUE(tree.folders.empty());
    EXPECT_TRUE(tree.parentFolders.empty());
    expectFlags(tree, {{}, {}, {g("a"), g("b")}});
}

TEST(Folders, MovesAndAddsItems) {
    Folders tree = savedTree({plainFolder("A", {g("x")}), plainFolder("B"), plainFolder("C")});
    // A is asked to move into itself and is left where it is, while B still moves. B is not
    // flagged: its row does not hold its parent, so the new place is recorded through the children
    // of A.
    tree.move({g("A"), g("B")}, g("A"));
    EXPECT_FALSE(tree.parentFolders.contains(g("A")));
    EXPECT_EQ(tree.parentFolders.at(g("B")), g("A"));
    EXPECT_EQ(tree.getFolder(g("A"))->children, (Ids{g("x"), g("B")}));
    expectFlags(tree, {{}, {g("A")}, {}});

    tree.move({g("x")}, g("C"));
    EXPECT_EQ(tree.getFolder(g("A"))->children, (Ids{g("B")}));
    EXPECT_EQ(tree.getFolder(g("C"))->children, (Ids{g("x")}));
    // A target of nullopt is the top level, which is expressed by having no entry in parentFolders
    // at all.
    tree.move({g("x"), g("B")}, std::nullopt);
    EXPECT_TRUE(tree.parentFolders.empty());
    EXPECT_TRUE(tree.getFolder(g("C"))->children.empty());
    expectFlags(tree, {{}, {g("A"), g("C")}, {}});

    // A target that is not a folder: the item leaves its folder and records that id.
    tree = savedTree({plainFolder("A", {g("x")})});
    // The fixed date 1000 from plainFolder; losing a child has to move it forward even though the
    // target gained nothing.
    const Date dated = tree.getFolder(g("A"))->lastModifiedDate;
    tree.add(g("x"), g("nowhere"));
    EXPECT_EQ(tree.parentFolders.at(g("x")), g("nowhere"));
    EXPECT_EQ(tree.folders.size(), 1u);
    EXPECT_TRUE(tree.getFolder(g("A"))->children.empty());
    EXPECT_GT(tree.getFolder(g("A"))->lastModifiedDate, dated);
}

TEST(Folders, StackRootsAndUnknownItems) {
    FolderStack stack{{g("A"), g("B"), g("C")}};
    // Opening a folder already on the stack goes back to it and drops what lay above, here C. An
    // id that is not on the stack is pushed on top, as with D below.
    stack.open(g("B"));
    EXPECT_EQ(stack.openFolders, (std::vector<GUID>{g("A"), g("B")}));
    stack = FolderStack{{g("A"), g("B"), g("C")}};
    stack.open(g("D"));
    EXPECT_EQ(stack.openFolders, (std::vector<GUID>{g("A"), g("B"), g("C"), g("D")}));

    Folders tree = savedTree({plainFolder("A", {g("B")}), plainFolder("B", {g("X")}), plainFolder("C")});
    // The top of the stack is D, which this tree does not hold, so there is no current folder.
    // Opening C cuts the stack back to A, B, C and gives one again.
    EXPECT_EQ(stack.currentFolder(tree), nullptr);
    stack.open(g("C"));
    ASSERT_NE(stack.currentFolder(tree), nullptr);
    EXPECT_EQ(stack.currentFolder(tree)->id, g("C"));
    EXPECT_EQ(FolderStack{}.currentFolder(tree), nullptr);

    const auto [roots, contained] = tree.rootFoldersAndContainedItems();
    EXPECT_EQ(roots, (Ids{g("A"), g("C")}));
    EXPECT_EQ(contained, (Ids{g("B"), g("X")}));

    // The set of known items is empty, so X goes. B is also missing from that set but stays in A
    // because it is a folder of the tree. B is flagged for saving, yet its modification date stays
    // at 1000.
    tree.removeUnknownItems({});
    EXPECT_EQ(tree.getFolder(g("A"))->children, (Ids{g("B")}));
    EXPECT_TRUE(tree.getFolder(g("B"))->children.empty());
    EXPECT_FALSE(tree.parentFolders.contains(g("X")));
    EXPECT_EQ(tree.getFolder(g("B"))->lastModifiedDate, Date{1000});
    expectFlags(tree, {{}, {g("B")}, {}});
}

TEST(Folders, ReplaceContentsRecordsTheDifference) {
    Folders tree = savedTree({plainFolder("keep"), plainFolder("drop")});
    Folders other;
    other.add(plainFolder("keep", {g("x")}));
    other.add(plainFolder("new"));
    // The flags come from comparing the two contents, not from the flags of other, where both
    // folders are marked as added. Here keep is in both trees with different children and becomes
    // an update.
    tree.replaceContents(other);
    EXPECT_EQ(tree.folders, other.folders);
    EXPECT_EQ(tree.parentFolders, other.parentFolders);
    expectFlags(tree, {{g("new")}, {g("keep")}, {g("drop")}});
}

// Saving and loading through real database files.
class FoldersDatabase : public ::testing::Test {
protected:
    // Can be called again in a test to reopen the same file. It returns a value, so it cannot use
    // ASSERT; on failure it records the error and returns null.
    std::unique_ptr<db::DatabaseQueue> open() {
        auto queue = db::DatabaseQueue::open(mDir.path() / "project.db");
        EXPECT_TRUE(queue.ok()) << (queue.ok() ? "" : queue.error().message);
        return queue.ok() ? std::move(*queue) : nullptr;
    }
    // A save inside one transaction; the flags clear only once it committed.
    static Status save(db::DatabaseQueue& queue, Folders& tree) {
        // The flags must not be cleared inside this callback: the transaction could still fail
        // afterwards, and the changes would then be lost to the next save.
        Status status = queue.write([&](db::Database& database) { return tree.saveToDatabase(database); });
        if (status)
            tree.didCommitSave();
        return status;
    }
    // A failed load is recorded as a test failure and gives an empty tree, so the checks after it
    // still have something to compare.
    static Folders load(db::DatabaseQueue& queue) {
        auto tree = queue.read([](db::Database& database) { return Folders::loadFromDatabase(database); });
        EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error().message);
        return tree.ok() ? std::move(*tree) : Folders{};
    }
    // Googletest makes a new fixture object for every test, so no test finds the database of
    // another.
    testing::TempDirectory mDir;
};

TEST_F(FoldersDatabase, FirstSaveCreatesTheTableAndLaterSavesWriteChanges) {
    auto queue = open();
    // With empty flags nothing is marked for writing. Both folders can only reach the file because
    // the save that creates the table writes the whole tree.
    Folders tree = savedTree({plainFolder("A", {g("B"), g("clip")}), plainFolder("B")});  // flags empty
    ASSERT_TRUE(save(*queue, tree));
    Folders loaded = load(*queue);
    EXPECT_EQ(loaded.folders, tree.folders);
    EXPECT_EQ(loaded.parentFolders, tree.parentFolders);
    expectFlags(loaded, {});

    // The second save now has one write of each kind: B is deleted, A is updated for its changed
    // children, and C is inserted.
    tree.remove(g("B"));
    const GUID created = tree.createFolder("C", g("A"));
    ASSERT_TRUE(save(*queue, tree));
    expectFlags(tree, {});
    loaded = load(*queue);
    ASSERT_EQ(loaded.folders.size(), 2u);
    EXPECT_EQ(loaded.folders.at(g("A")), tree.folders.at(g("A")));
    EXPECT_EQ(loaded.folders.at(created).name, "C");
    // The creation date is kept as text inside "otherData" and may differ by up to a second after
    // loading, while the modification date has its own column and must come back equal.
    EXPECT_NEAR(loaded.folders.at(created).createdDate.timeIntervalSince1970,
                tree.folders.at(created).createdDate.timeIntervalSince1970, 1.0);
    EXPECT_EQ(loaded.folders.at(created).lastModifiedDate, tree.folders.at(created).lastModifiedDate);
}

// Loads rows that each have one thing wrong. Unreadable children become an empty set and a missing
// creation date gets a substitute, but no row makes the load fail.
TEST_F(FoldersDatabase, DamagedRowsLoadAsTheyCanAndAreRepaired) {
    auto queue = open();
    ASSERT_TRUE(queue->write([](db::Database& database) -> Status {
        PEMLARK_TRY(database.execute(
            "CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT, lMD DATETIME, children BLOB, otherData BLOB)"));
        return database.execute(
            "INSERT INTO folders VALUES "
            "('nullOther', 'n', '2024-03-05 14:07:09', '[\"x\"]', NULL),"
            "('badOther', 'b', '2024-03-05 14:07:09', '[]', 'not json'),"
            "('noCD', 'c', '2024-03-05 14:07:09', '[]', '{}'),"
            "('notJson', 'j', '2024-03-05 14:07:09', '[', '{\"cD\":\"2020-01-01T00:00:00Z\"}'),"
            "('object', 'o', '2024-03-05 14:07:09', '{\"a\":1}', '{\"cD\":\"2020-01-01T00:00:00Z\"}'),"
            "('numbers', 'm', '2024-03-05 14:07:09', '[\"y\", 3]', '{\"cD\":\"2020-01-01T00:00:00Z\"}'),"
            "('nullChildren', 'u', '2024-03-05 14:07:09', NULL, '{\"cD\":\"2020-01-01T00:00:00Z\"}')");
    }));
    const Date stored = *db::dateFromText("2024-03-05 14:07:09");
    // Row noCD has readable "otherData" without a creation date and gets the time of loading, so
    // the bound must be taken before the load. The rows nullOther and badOther fall back to their
    // modification date instead.
    const Date before = Date::now();
    Folders tree = load(*queue);
    ASSERT_EQ(tree.folders.size(), 7u);
    EXPECT_EQ(tree.folders.at(g("nullOther")).createdDate, stored);
    EXPECT_EQ(tree.folders.at(g("nullOther")).children, (Ids{g("x")}));
    EXPECT_EQ(tree.folders.at(g("badOther")).createdDate, stored);
    EXPECT_GE(tree.folders.at(g("noCD")).createdDate, before);
    for (const char* id : {"notJson", "object", "numbers", "nullChildren"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(tree.folders.at(g(id)).children.empty());
        EXPECT_EQ(tree.folders.at(g(id)).createdDate, *Date::fromISO8601("2020-01-01T00:00:00Z"));
    }
    // One entry that is not a string discards the whole array of row numbers, so y is no child and
    // gets no parent entry either.
    EXPECT_FALSE(tree.parentFolders.contains(g("y")));
    expectFlags(tree, {{}, {g("nullOther"), g("badOther")}, {}});

    // The next save writes the missing "otherData"; afterwards nothing is flagged.
    ASSERT_TRUE(save(*queue, tree));
    Folders again = load(*queue);
    expectFlags(again, {});
    EXPECT_EQ(again.folders.at(g("nullOther")).createdDate, stored);
}

TEST_F(FoldersDatabase, FailedSavesKeepTheFlagsAndTheStoredRows) {
    auto queue = open();
    Folders tree = savedTree({plainFolder("A")});
    // Stores A by hand, without children, so that the tree can go on to hold changes the file has
    // not seen.
    ASSERT_TRUE(queue->write([](db::Database& database) -> Status {
        PEMLARK_TRY(database.create(FolderRecord::table()));
        return db::insert(database, plainFolder("A").record().value());
    }));
    tree.add(plainFolder("B"));
    tree.add(g("item"), g("A"));
    // Pending are the insert of B and the update of A. Each case below blocks one of them, and the
    // save must then undo the other if it went through.
    const ChangeFlags<GUID> pending = tree.changeFlags;
    const Folders before = load(*queue);

    struct Case {
        const char* label;
        const char* sql;  // makes one kind of write fail
    };
    const Case cases[] = {
        {"insert refused", "CREATE TRIGGER refuse BEFORE INSERT ON folders BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"update refused", "CREATE TRIGGER refuse BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'no'); END"},
        {"row missing", "DELETE FROM folders WHERE id = 'A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(queue->write([&](db::Database& database) { return database.execute(c.sql); }));
        // Read after the statement of the case, since the missing-row case has itself changed what
        // is stored: an update that finds no row must count as a failure, not as done.
        const Folders stored = load(*queue);
        EXPECT_FALSE(save(*queue, tree));
        EXPECT_EQ(tree.changeFlags, pending);
        EXPECT_EQ(load(*queue).folders, stored.folders);  // rolled back
        // Puts the single row of A back for the next case. The trigger has to go first, as the one
        // on inserts would refuse this insert too.
        ASSERT_TRUE(queue->write([](db::Database& database) -> Status {
            PEMLARK_TRY(database.execute("DROP TRIGGER IF EXISTS refuse"));
            PEMLARK_TRY(database.execute("DELETE FROM folders"));
            return db::insert(database, plainFolder("A").record().value());
        }));
        EXPECT_EQ(load(*queue).folders, before.folders);
    }
    // Once the table takes the rows, the same flags save.
    ASSERT_TRUE(save(*queue, tree));
    expectFlags(tree, {});
    EXPECT_EQ(load(*queue).folders, tree.folders);
}

TEST_F(FoldersDatabase, AReadOnlyDatabaseRefusesTheSave) {
    {
        // The block closes the writing queue before the file is opened again, and leaves a
        // database behind for the read-only open to find.
        auto queue = open();
        Folders tree;
        ASSERT_TRUE(save(*queue, tree));
    }
    auto readOnly = db::DatabaseQueue::open(mDir.path() / "project.db", {.readOnly = true});
    ASSERT_TRUE(readOnly.ok());
    Folders tree;
    // Gives the save something to write, so that there are flags to keep when it is refused.
    tree.createFolder("A");
    const ChangeFlags<GUID> pending = tree.changeFlags;
    EXPECT_FALSE(save(**readOnly, tree));
    EXPECT_EQ(tree.changeFlags, pending);
}

}  // namespace
}  // namespace pemlark::folders_test
