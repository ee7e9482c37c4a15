/*
 * Saves the library's folder tree to one SQLite file, reads it back, and checks how both sides
 * behave when that file is damaged or refuses a write. The tests change the tree through
 * folders.update, save it, then look at the result as raw rows through sqlite() and as a tree
 * through readLibraryDatabase. The tree's change flags tie the steps together: a successful save
 * empties them, a refused one leaves them for the next try. Several tests edit the stored file
 * behind the library's back, so memory and disk differ on purpose.
 */
#include "engine/core/FileIO.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

using librarytest::sqlite;
using librarytest::testRoot;

// Equal folders; the created date is stored in a document, to the second.
void expectSameFolders(const std::unordered_map<GUID, Folder>& read, const std::unordered_map<GUID, Folder>& tree) {
    // Equal sizes, together with each id of tree being found in read, rule out an extra folder in
    // read as well.
    ASSERT_EQ(read.size(), tree.size());
    for (const auto& [id, folder] : tree) {
        SCOPED_TRACE(folder.name);
        // Leaves this helper before at() could throw on a missing id; the calling test still runs
        // on.
        ASSERT_TRUE(read.contains(id));
        const Folder& back = read.at(id);
        EXPECT_EQ(back.name, folder.name);
        EXPECT_EQ(back.children, folder.children);
        EXPECT_EQ(back.lastModifiedDate, folder.lastModifiedDate);
        // A date ending in .7 may come back without its fraction, 0.7 off, which the tolerance of
        // 1.0 accepts. The modified date above has to match exactly.
        EXPECT_NEAR(back.createdDate.timeIntervalSince1970, folder.createdDate.timeIntervalSince1970, 1.0);
    }
}

class ProjectLibraryDatabaseTest : public librarytest::LibraryFixture {
protected:
    const std::filesystem::path& file() const { return ProjectPaths::projectsLibraryMetadataURL(); }
    // One "id|name" line per folder. Sorting by name keeps the expected text independent of the
    // generated ids.
    std::string rows() const { return sqlite(file(), "SELECT id, name FROM folders ORDER BY name;"); }
    // Compared before and after a call, because the buffer may already hold earlier entries.
    size_t loggedErrors() const { return engine->errorOutputBuffer().value().size(); }
};

TEST_F(ProjectLibraryDatabaseTest, TheFirstSaveCreatesBothTablesWithEveryFolder) {
    // Nests PROJECT in B and B in A, so the parent links of a folder and of a project can both be
    // checked after reading.
    const auto [a, b] = library().folders.update([](Folders& tree) {
        const GUID a = tree.createFolder("A");
        const GUID b = tree.createFolder("B", a);
        tree.add(GUID("PROJECT"), b);
        return std::pair(a, b);
    });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    const Folders tree = library().folders.value();
    EXPECT_TRUE(librarytest::passesIntegrityCheck(file()));
    EXPECT_EQ(librarytest::schemaOf(file()), librarytest::LIBRARY_DATABASE_SCHEMA);
    // The version row. Other tests set its value to 2 to make the file unreadable while its folder
    // rows stay intact.
    EXPECT_EQ(sqlite(file(), "SELECT key, value FROM meta_i;"), "v|1\n");
    EXPECT_EQ(rows(), a.text() + "|A\n" + b.text() + "|B\n");
    EXPECT_TRUE(tree.changeFlags.isEmpty());

    const std::optional<Folders> read = ProjectLibrary::readLibraryDatabase(file(), &services());
    ASSERT_TRUE(read);
    expectSameFolders(read->folders, tree.folders);
    EXPECT_EQ(read->parentFolders.at(GUID("PROJECT")), b);
    EXPECT_EQ(read->parentFolders.at(b), a);
}

TEST_F(ProjectLibraryDatabaseTest, RenamingAFolderSavesAtOnce) {
    const GUID saved = library().folders.update([](Folders& tree) { return tree.createFolder("Saved"); });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    const GUID fresh = library().folders.update([](Folders& tree) {
        const GUID fresh = tree.createFolder("Fresh");
        tree.changeFlags.markAdded(fresh);
        return fresh;
    });
    // Fresh has no row in the file yet while Saved has one, so the two renames below cover a new
    // and an already stored folder.
    EXPECT_TRUE(library().folders.value().changeFlags.addedSinceLastSerialization.contains(fresh));

    library().renameFolder(fresh, "Renamed fresh");
    library().renameFolder(saved, "Renamed saved");
    // No save is called between the renames and this query, so renameFolder itself must have
    // written the file.
    EXPECT_EQ(rows(), fresh.text() + "|Renamed fresh\n" + saved.text() + "|Renamed saved\n");
    EXPECT_TRUE(library().folders.value().changeFlags.isEmpty());
}

TEST_F(ProjectLibraryDatabaseTest, ARenamedFolderThatWasAddedStaysAdded) {
    const GUID fresh = library().folders.update([](Folders& tree) {
        const GUID fresh = tree.createFolder("Fresh");
        // Rename without the save: the mark alone.
        tree.folders.at(fresh).name = "New name";
        tree.changeFlags.markUpdated(fresh);
        return fresh;
    });
    const Folders tree = library().folders.value();
    // The folder has no row yet, so its added mark must survive the later markUpdated, and the id
    // must not sit in both sets.
    EXPECT_TRUE(tree.changeFlags.addedSinceLastSerialization.contains(fresh));
    EXPECT_FALSE(tree.changeFlags.updatedSinceLastSerialization.contains(fresh));
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    EXPECT_EQ(rows(), fresh.text() + "|New name\n");
}

TEST_F(ProjectLibraryDatabaseTest, FilesThatCannotBeReadGiveNoTreeAndAreKeptAside) {
    library().folders.update([](Folders& tree) { tree.createFolder("A"); });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    struct Case {
        const char* label;
        const char* sql;
    };
    const Case cases[] = {
        {"a newer version", "UPDATE meta_i SET value = 2;"},
        {"no version row", "DELETE FROM meta_i;"},
        {"no folders table", "DROP TABLE folders;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case damages a new copy, so the library's own file stays good as the source for the
        // next round.
        const std::filesystem::path copy = testRoot() / "library";
        std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
        sqlite(copy, c.sql);
        const size_t before = loggedErrors();
        EXPECT_FALSE(ProjectLibrary::readLibraryDatabase(copy, &services()));
        EXPECT_EQ(loggedErrors(), before + 1);
        EXPECT_TRUE(FileIO::fileExists(copy));
        EXPECT_TRUE(FileIO::fileExists(SQLiteUtils::recoveryCopyPath(copy)));
        // Otherwise the next case could pass its check on the recovery copy left by this one.
        std::filesystem::remove(SQLiteUtils::recoveryCopyPath(copy));
    }
    EXPECT_FALSE(ProjectLibrary::readLibraryDatabase(testRoot() / "absent", &services()));
}

TEST_F(ProjectLibraryDatabaseTest, AListingKeepsTheTreeWhenTheFileCannotBeRead) {
    const GUID a = library().folders.update([](Folders& tree) { return tree.createFolder("A"); });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    // The listing now finds a file it must refuse, and may not replace the tree in memory with an
    // empty one.
    sqlite(file(), "UPDATE meta_i SET value = 2;");
    library().loadProjects();
    EXPECT_TRUE(library().folders.value().getFolder(a));
}

TEST_F(ProjectLibraryDatabaseTest, AFailedWriteKeepsItsChangesForTheNextSave) {
    library().folders.update([](Folders& tree) { tree.createFolder("A"); });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    // The file stays readable but each insert into folders aborts, so the save fails while
    // writing, not while opening.
    sqlite(file(), "CREATE TRIGGER refuse BEFORE INSERT ON folders BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::string stored = rows();
    const GUID b = library().folders.update([](Folders& tree) { return tree.createFolder("B"); });
    // Taken before the save, to show that a failed write neither drops nor adds a mark.
    const ChangeFlags<GUID> pending = library().folders.value().changeFlags;
    const size_t before = loggedErrors();

    EXPECT_FALSE(library().saveProjectsLibraryMetadata());
    EXPECT_EQ(loggedErrors(), before + 1);
    EXPECT_EQ(library().folders.value().changeFlags, pending);
    EXPECT_EQ(rows(), stored);

    sqlite(file(), "DROP TRIGGER refuse;");
    // Nothing was changed since the failure, so B can only reach the file through the marks that
    // were kept.
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    EXPECT_NE(rows().find(b.text() + "|B"), std::string::npos);
}

TEST_F(ProjectLibraryDatabaseTest, ABrokenOrEmptyFileIsWrittenAnewWithTheWholeTree) {
    struct Case {
        const char* label;
        const char* text;
    };
    const Case cases[] = {{"not a database", "scribbles"}, {"an empty file", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        library().folders.update([](Folders& tree) {
            // Starts each round from an empty tree. Without it the second round would hold 6
            // folders instead of 3.
            tree = Folders();
            const GUID a = tree.createFolder("A");
            tree.createFolder("B", a);
        });
        ASSERT_TRUE(library().saveProjectsLibraryMetadata());
        std::ofstream(file(), std::ios::trunc) << c.text;
        // A and B were saved before the file was ruined, so only C is pending. The count of 3
        // below shows that the whole tree is written, not just the pending change.
        library().folders.update([](Folders& tree) { tree.createFolder("C"); });
        ASSERT_TRUE(library().saveProjectsLibraryMetadata());
        EXPECT_EQ(librarytest::schemaOf(file()), librarytest::LIBRARY_DATABASE_SCHEMA);
        EXPECT_TRUE(librarytest::passesIntegrityCheck(file()));
        EXPECT_EQ(sqlite(file(), "SELECT count(*) FROM folders;"), "3\n");
    }
}

TEST_F(ProjectLibraryDatabaseTest, CopiesArePlacedIntoTheFoldersOfTheirOriginals) {
    const auto [films, other] = library().folders.update([](Folders& tree) {
        const GUID films = tree.createFolder("Films");
        const GUID other = tree.createFolder("Other");
        tree.add(GUID("P1"), films);
        tree.add(GUID("COPY2"), other);  // a copy already placed elsewhere moves
        return std::pair(films, other);
    });
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());

    // The lists run in parallel: each copy pairs with the folder and id of its original. The empty
    // third entry has no copy to place, so P3 adds nothing, and COPY4 has no folder to go to.
    // Films ends up with P1, COPY1 and COPY2.
    library().placeCopiesInFolders({GUID("COPY1"), GUID("COPY2"), std::nullopt, GUID("COPY4")},
                                   {{films, GUID("P1")}, {films, GUID("P2")}, {films, GUID("P3")}, {std::nullopt, GUID("P4")}});
    const Folders tree = library().folders.value();
    EXPECT_EQ(tree.folders.at(films).children, (std::unordered_set<GUID>{GUID("P1"), GUID("COPY1"), GUID("COPY2")}));
    EXPECT_TRUE(tree.folders.at(other).children.empty());
    EXPECT_EQ(tree.parentFolders.at(GUID("COPY1")), films);
    EXPECT_FALSE(tree.parentFolders.contains(GUID("COPY4"))) << "a copy of a top-level item stays at the top level";
    // Films gained children and Other lost COPY2, so both need the mark for the save below to
    // store the move.
    EXPECT_TRUE(tree.changeFlags.updatedSinceLastSerialization.contains(films));
    EXPECT_TRUE(tree.changeFlags.updatedSinceLastSerialization.contains(other));
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());
    const std::optional<Folders> read = ProjectLibrary::readLibraryDatabase(file(), &services());
    ASSERT_TRUE(read);
    expectSameFolders(read->folders, tree.folders);
}

}  // namespace
}  // namespace pemlark
