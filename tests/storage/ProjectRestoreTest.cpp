/*
 * Exercises the restore of a damaged project from a backup archive, against real folders and an
 * engine that is restarted to reread them. The fixture makes a project, backs it up, overwrites
 * its database and reloads, so a test starts from a project listed as corrupted. Restores run
 * asynchronously: a test drains the main queue until the completion has run, then compares the
 * files on disk, the library's view and the alerts and screens the presenter recorded. The tests
 * go from finding a backup, through success and refused archives, to injected file-system faults,
 * a stop midway and a screen that has gone.
 */
#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/TreeSnapshot.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <future>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessProjectEditor;
using librarytest::HeadlessScreenPresenter;
using librarytest::setModifiedDate;

// Reads the raw bytes. A missing file gives an empty string, not an error, so a comparison with a
// non-empty text fails for a lost file as well as for a changed one.
std::string restoreFileText(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders first, since an ofstream creates none, and replaces what an existing
// file held. The temporary stream closes at the end of its statement, so the text is on disk for
// whatever runs next.
void restoreWriteFile(const std::filesystem::path& url, const std::string& text) {
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << text;
}

class ProjectRestoreTest : public librarytest::LibraryFixture {
protected:
    // The base fixture is set up before anything of this class.
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
    }

    // A project with a real backup, whose package is then damaged; listed as damaged.
    struct Damaged {
        // The id outlives the Project object, which goes with the engine when the helper restarts
        // it; tests look the project up again by this id.
        GUID id;
        std::string name;
        std::filesystem::path backup;
    };
    // The order matters: the backup is taken while the package is still good, then the database is
    // overwritten, then a new engine finds the damage. Calling it twice in a test is fine, since
    // the first project is still on disk when the second engine loads.
    Damaged makeDamagedProjectWithBackup(const std::string& name) {
        const auto project = library().createProject(
            ProjectConfig{name, {32, 32}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            false, services());
        auto editor = std::make_shared<HeadlessProjectEditor>(presenter);
        // The backup reports its end with an alert, so the wait is for the count to grow past this
        // value; taking it before the call means an alert that arrives quickly is still seen.
        const size_t alerts = presenter->alerts.size();
        backups().backupProject(project, editor);
        EXPECT_TRUE(drainUntil([&] { return presenter->alerts.size() > alerts; }));
        const Damaged damaged{project->id(), name,
                              ProjectPaths::projectBackupFolderPath(project->id(), name) / "Backup 1.fmproj"};
        EXPECT_TRUE(FileIO::fileExists(damaged.backup));
        restoreWriteFile(ProjectPaths::projectFolderPath(damaged.id) / "data", "damaged beyond reading");
        engine.reset();  // a listed project keeps its object: the damage shows on the next start
        engine = Engine::make();
        library().loadProjects();
        EXPECT_TRUE(library().isCorruptedProject(damaged.id));
        // The backup's own alert and screens are dropped, so that a test can expect exactly one
        // alert, or none, from its restore.
        presenter->alerts.clear();
        presenter->screens.clear();
        return damaged;
    }

    // Restores and waits for the completion.
    void restore(const GUID& id, const std::filesystem::path& archive) {
        // The library is reloaded inside the completion, so what a test asks it afterwards
        // reflects the disk. The ASSERT on the wait returns from this helper alone: the calling
        // test goes on after a timeout.
        bool completed = false;
        backups().restoreCorruptedProjectFromBackup(id, archive, presenter, [&] {
            completed = true;
            library().loadProjects();
        });
        ASSERT_TRUE(drainUntil([&] { return completed; }));
    }

    // Shared by the backup's editor and the restores. Alerts and screens pile up in it until a
    // test clears them.
    std::shared_ptr<HeadlessScreenPresenter> presenter;
};

TEST_F(ProjectRestoreTest, TheLatestBackupIsFoundByTheIdAtTheEndOfTheFolderName) {
    // Taken once for the whole table, so that equal ages become identical dates: two entries of
    // age 7 both get now - 7, which the tie case needs.
    const Date now = Date::now();
    struct Entry {
        std::string path;  // below rootBackupDir; a trailing "/" makes a folder
        double age;        // seconds before now
    };
    struct Case {
        const char* label;
        std::vector<Entry> entries;
        // Relative to the backup root; nullopt means that no backup may be found.
        std::optional<std::string> latest;
    };
    const Case cases[] = {
        {"only the long-term backup", {{"Film (ID)/Backup LT.fmproj", 50}}, "Film (ID)/Backup LT.fmproj"},
        {"the newest date wins over the number",
         {{"Film (ID)/Backup 1.fmproj", 10}, {"Film (ID)/Backup 5.fmproj", 20}, {"Film (ID)/Backup LT.fmproj", 30}},
         "Film (ID)/Backup 1.fmproj"},
        {"any name or extension", {{"Film (ID)/Backup 2.fmproj", 30}, {"Film (ID)/notes.txt", 5}}, "Film (ID)/notes.txt"},
        {"equal dates: the one listed last", {{"Film (ID)/a", 7}, {"Film (ID)/b", 7}}, "Film (ID)/b"},
        {"an empty folder", {{"Film (ID)/", 0}}, std::nullopt},
        {"no folder of the id", {{"Film (OTHER)/Backup 1.fmproj", 0}, {"Film (ID)x/Backup 1.fmproj", 0}}, std::nullopt},
        {"a plain file is no folder", {{"Plain (ID)", 0}, {"Real (ID)/Backup 1.fmproj", 3}}, "Real (ID)/Backup 1.fmproj"},
        {"two folders of the id: the first listed",
         {{"A (ID)/Backup 1.fmproj", 100}, {"B (ID)/Backup 9.fmproj", 1}}, "A (ID)/Backup 1.fmproj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts without the folders of the one before, which carry the same id and
        // would be found too.
        std::filesystem::remove_all(ProjectPaths::rootBackupDir());
        for (const Entry& e : c.entries) {
            const std::filesystem::path url = ProjectPaths::rootBackupDir() / e.path;
            // A folder entry is made empty and its age is not applied.
            if (e.path.ends_with('/')) {
                std::filesystem::create_directories(url);
                continue;
            }
            restoreWriteFile(url, "zip");
            // Set after the write, which would itself stamp the file with the current time. A
            // smaller age is a later date: ages 10, 20 and 30 make the first entry the newest,
            // though its number is lower than 5.
            setModifiedDate(url, Date{now.timeIntervalSince1970 - e.age});
        }
        // The id is the literal text ID, so "Film (ID)" matches, while "Film (OTHER)" and "Film
        // (ID)x" do not: the parenthesised id has to end the folder's name.
        const auto latest = ProjectBackups::tryToFindLatestBackupURLOfCorruptedProject(GUID("ID"));
        EXPECT_EQ(latest, c.latest ? std::optional(ProjectPaths::rootBackupDir() / *c.latest) : std::nullopt);
    }
}

TEST_F(ProjectRestoreTest, RestoringPutsTheArchivedPackageInPlaceOfTheDamagedOne) {
    const Damaged damaged = makeDamagedProjectWithBackup("Recovered");
    // Ties the search to the restore: the archive restored below is the one the search picks for
    // this id.
    ASSERT_EQ(ProjectBackups::tryToFindLatestBackupURLOfCorruptedProject(damaged.id), damaged.backup);
    // Left over from an earlier attempt.
    restoreWriteFile(ProjectPaths::tempProjectImportDir() / damaged.id.text() / "stale", "stale");
    // A drawing's picture cached while the damaged package was read: the restored drawing of that
    // id holds the backup's content, which the picture does not show.
    const std::filesystem::path cachedPicture = ProjectPaths::pathForDrawingThumbnail(GUID("drawing"), 0, damaged.id);
    restoreWriteFile(cachedPicture, "png");

    restore(damaged.id, damaged.backup);
    EXPECT_TRUE(presenter->alerts.empty());
    // An ASSERT, because the lines below index the first screen.
    ASSERT_EQ(presenter->screens.size(), 1u);
    EXPECT_EQ(presenter->screens[0]->options.taskName, localized("progress.restoring_from_backup"));
    EXPECT_FALSE(presenter->screens[0]->options.autoDismiss);
    EXPECT_FALSE(presenter->screens[0]->animated);
    EXPECT_TRUE(presenter->screens[0]->dismissed);
    EXPECT_EQ(presenter->screens[0]->dismissedAnimated, false);

    EXPECT_FALSE(library().isCorruptedProject(damaged.id));
    const auto project = library().getProject(damaged.id);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name(), "Recovered");
    // The database was plain text before the restore, so passing the check means that its content
    // came from the archive.
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectPaths::projectFolderPath(damaged.id) / "data"));
    // The stale file lay in the import folder under this project's id; finding it here would mean
    // that the unpacking had merged with old leftovers.
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::projectFolderPath(damaged.id) / "stale"));
    EXPECT_TRUE(FileIO::getURLs(ProjectPaths::tempProjectImportDir()).empty()) << "nothing set aside remains";
    EXPECT_FALSE(FileIO::fileExists(cachedPicture)) << "the damaged package's cached pictures go with it";
}

TEST_F(ProjectRestoreTest, ARestoreThatCannotCompleteLeavesTheDamagedPackageInPlace) {
    const Damaged damaged = makeDamagedProjectWithBackup("Still damaged");
    const Damaged other = makeDamagedProjectWithBackup("Another");
    // Read as bytes so that the truncated case can keep the first half of a real archive: a file
    // of 1001 bytes is cut to 500.
    const std::string archive = restoreFileText(damaged.backup);
    const std::filesystem::path scratch = librarytest::testRoot() / "archives";
    struct Case {
        const char* label;
        std::filesystem::path archive;
        std::string contents;  // written first, unless empty
    };
    const Case cases[] = {
        {"a truncated archive", scratch / "truncated.fmproj", archive.substr(0, archive.size() / 2)},
        {"a file that is no archive", scratch / "text.fmproj", "just some text"},
        {"a missing archive", scratch / "missing.fmproj", ""},
        {"another project's archive", other.backup, ""},
        {"an archive of junk that deflates a thousandfold", scratch / "junk.fmproj", ""},
    };
    std::filesystem::create_directories(scratch);
    // Writes one entry of 64 << 20 = 67,108,864 zero bytes, which deflate to a tiny archive. The
    // entry lies under this project's id, so the folder name gives no reason to refuse it. Needs
    // python3 on the path.
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted("import sys, zipfile\n"
                                                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                              "    z.writestr(sys.argv[2] + '/junk', bytes(64 << 20))\n") +
                             " " + test::shellQuoted((scratch / "junk.fmproj").string()) + " " + damaged.id.text()),
              0);
    const std::filesystem::path data = ProjectPaths::projectFolderPath(damaged.id) / "data";
    const std::filesystem::path cachedPicture = ProjectPaths::pathForDrawingThumbnail(GUID("drawing"), 0, damaged.id);
    // Written once, before the loop: a case that removed the picture would fail its own check and
    // those of the cases after it.
    restoreWriteFile(cachedPicture, "png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Empty contents leave the path alone: the missing archive stays missing, and the other
        // project's backup and the junk archive are not overwritten.
        if (!c.contents.empty()) restoreWriteFile(c.archive, c.contents);
        presenter->alerts.clear();
        restore(damaged.id, c.archive);
        EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.failed_to_restore")});
        EXPECT_EQ(presenter->alerts.back().autoDismissAfter, 2.0);
        // Counts the screens still showing. The list of screens is not cleared between cases, so
        // its size would not do.
        EXPECT_EQ(presenter->screensOnScreen(), 0u);
        EXPECT_EQ(restoreFileText(data), "damaged beyond reading");
        EXPECT_TRUE(library().isCorruptedProject(damaged.id));
        // The name under which the damaged package would sit in the import folder while set aside;
        // left there, the project would be missing from its own place.
        EXPECT_FALSE(FileIO::fileExists(ProjectPaths::tempProjectImportDir() / (damaged.id.text() + " - corrupted")));
        EXPECT_TRUE(FileIO::fileExists(cachedPicture)) << "the cached pictures stay with the package they show";
        if (std::string(c.label).find("junk") != std::string::npos) {
            EXPECT_NE(presenter->alerts.back().description.find("beyondSizeLimit"), std::string::npos)
                << "refused before anything is unpacked: " << presenter->alerts.back().description;
        }
    }
    // Nothing unpacked stays in the import folder.
    EXPECT_TRUE(FileIO::getURLs(ProjectPaths::tempProjectImportDir()).empty());
}

// Backups that unpack but hold no package that opens as the project: a damaged database (garbage,
// empty, a symbolic link), another project's package under this project's name, a package nested
// inside the project's folder. Each is refused with an alert, the damaged package stays in place
// byte for byte, and no folder is left under Projects.
TEST_F(ProjectRestoreTest, ABackupWhosePackageDoesNotOpenAsTheProjectIsRefused) {
    const Damaged damaged = makeDamagedProjectWithBackup("Damaged");
    const Damaged other = makeDamagedProjectWithBackup("Other");
    // The other project restored, so that its package is one that opens.
    restore(other.id, other.backup);
    ASSERT_FALSE(library().isCorruptedProject(other.id));
    // The folder path ends in a separator, so parent_path() drops just that and gives the package
    // folder itself, not the folder of all projects.
    const std::filesystem::path package = ProjectPaths::projectFolderPath(damaged.id).parent_path();
    const std::filesystem::path otherPackage = ProjectPaths::projectFolderPath(other.id).parent_path();
    const std::filesystem::path scratch = librarytest::testRoot() / "made";
    struct Case {
        const char* label;
        // Builds the folder that is then zipped. It is named by the damaged project's id, so that
        // the refusal has to come from what the folder holds.
        std::function<void(const std::filesystem::path& folder)> make;  // the archive's package folder
    };
    const Case cases[] = {
        {"garbage data", [](const auto& f) { restoreWriteFile(f / "data", "garbage garbage garbage"); }},
        {"empty data", [](const auto& f) { restoreWriteFile(f / "data", ""); }},
        {"the data a symbolic link",
         [](const auto& f) {
             std::filesystem::create_directories(f);
             std::filesystem::create_symlink("/etc/hostname", f / "data");
         }},
        {"another project's package under this one's name",
         [&](const auto& f) {
             // Only the parent is made: the recursive copy creates the package folder itself. The
             // nested case below makes the folder too and copies one level deeper.
             std::filesystem::create_directories(f.parent_path());
             std::filesystem::copy(otherPackage, f, std::filesystem::copy_options::recursive);
         }},
        {"another project's package inside this one's folder",
         [&](const auto& f) {
             std::filesystem::create_directories(f);
             std::filesystem::copy(otherPackage, f / other.id.text(), std::filesystem::copy_options::recursive);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous case's package; its data file would otherwise mix with the next one,
        // and a symbolic link cannot be made where a file exists.
        std::filesystem::remove_all(scratch);
        c.make(scratch / damaged.id.text());
        const std::filesystem::path archive = librarytest::testRoot() / "made.fmproj";
        std::filesystem::remove(archive);
        ASSERT_TRUE(Zip::zip(scratch / damaged.id.text(), archive, true, nullptr).ok());
        // Taken for each case just before its restore, and of the whole projects folder, so that a
        // stray folder or a change to the other project shows up as a difference.
        const testkit::TreeSnapshot projects = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
        presenter->alerts.clear();
        restore(damaged.id, archive);
        EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.failed_to_restore")});
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(presenter->alerts.empty());
        EXPECT_FALSE(presenter->alerts.back().description.empty()) << "the alert says why";
        const testkit::TreeSnapshot after = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
        EXPECT_EQ(testkit::differences(projects, after), "") << "the damaged package and the library as they were";
        EXPECT_TRUE(library().isCorruptedProject(damaged.id));
        EXPECT_FALSE(library().isCorruptedProject(other.id));
        EXPECT_TRUE(FileIO::getURLs(ProjectPaths::tempProjectImportDir()).empty());
    }
    EXPECT_EQ(restoreFileText(package / "data"), "damaged beyond reading");
}

// A package that is a file is no package to replace: refused with an alert and left where it is.
TEST_F(ProjectRestoreTest, APackageThatIsAFileIsLeftWhereItIs) {
    const Damaged damaged = makeDamagedProjectWithBackup("A file");
    const std::filesystem::path package = ProjectPaths::projectFolderPath(damaged.id).parent_path();
    // The folder has to go first, since a file cannot be written at the path of a directory.
    std::filesystem::remove_all(package);
    restoreWriteFile(package, "a file where the package was");
    engine.reset();
    engine = Engine::make();
    library().loadProjects();
    // Taken after the reload, so that anything loading writes is not blamed on the restore.
    const testkit::TreeSnapshot projects = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    restore(damaged.id, damaged.backup);
    EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.failed_to_restore")});
    EXPECT_EQ(testkit::differences(projects, testkit::snapshotTree(ProjectPaths::rootProjectsDir())), "");
    EXPECT_EQ(restoreFileText(package), "a file where the package was");
}

// Each file-system call of a restore fails in turn: the project is restored and opens, or its
// damaged package is in its place byte for byte; no package is deleted, no project vanishes.
TEST_F(ProjectRestoreTest, AFaultAtAnyCallRestoresTheProjectOrKeepsTheDamagedPackage) {
    const Damaged damaged = makeDamagedProjectWithBackup("Faulty");
    const std::filesystem::path projectsAside = librarytest::testRoot() / "projects-aside";
    // The copy on disk puts the damaged state back before each round; the snapshot below is what a
    // failed round is compared with.
    std::filesystem::copy(ProjectPaths::rootProjectsDir(), projectsAside, std::filesystem::copy_options::recursive);
    const testkit::TreeSnapshot damagedState = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
    int64_t calls = 0;
    {
        // A run without faults, to learn how many calls there are to fail. The block ends the
        // counting with the restore, so the checks after it add nothing.
        testkit::FaultyFileSystem counting(testkit::FaultyFileSystem::counting());
        restore(damaged.id, damaged.backup);
        calls = counting.callsMade();
    }
    // The counted run has to succeed: one that gave up early would give too small a count, and
    // later calls would go untested.
    ASSERT_FALSE(library().isCorruptedProject(damaged.id));
    ASSERT_GT(calls, 5);
    int failed = 0, deleted = 0, vanished = 0;
    // With 40 calls counted, the rounds fail calls 0 to 39, one in each.
    for (int64_t n = 0; n < calls; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        std::filesystem::remove_all(ProjectPaths::rootProjectsDir());
        std::filesystem::copy(projectsAside, ProjectPaths::rootProjectsDir(), std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(ProjectPaths::tempProjectImportDir());
        // The files are put back before the engine is made anew: the old one may list the project
        // as restored by the round before.
        engine.reset();
        engine = Engine::make();
        library().loadProjects();
        presenter->alerts.clear();
        {
            // The fault is in force for the restore and the reload in its completion; the block
            // ends before the checks, so their own file reads are not hit.
            testkit::FaultyFileSystem faulty(testkit::FaultyFileSystem::failingCall(n, EIO));
            restore(damaged.id, damaged.backup);
        }
        // Both are asked, because a project that has vanished is not listed as corrupted either.
        const bool restored = !library().isCorruptedProject(damaged.id) && library().getProject(damaged.id);
        if (!restored) {
            ++failed;
            EXPECT_FALSE(presenter->alerts.empty()) << "a failure alerts";
            const testkit::TreeSnapshot now = testkit::snapshotTree(ProjectPaths::rootProjectsDir());
            // Deleted means that the database is gone from disk, vanished that the library no
            // longer lists the project as corrupted; one round can count as both.
            if (!now.contains(damaged.id.text() + "/data")) ++deleted;
            if (!library().isCorruptedProject(damaged.id)) ++vanished;
            EXPECT_EQ(testkit::differences(damagedState, now), "") << "the damaged package in its place";
        } else {
            // A failed call need not fail the restore; when the project opens all the same, no
            // alert may be shown.
            EXPECT_TRUE(presenter->alerts.empty());
        }
    }
    std::printf("a fault at each of %lld calls of a restore: %d failed, %d damaged packages deleted, %d projects "
                "vanished\n",
                static_cast<long long>(calls), failed, deleted, vanished);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(vanished, 0);
}

// The library is held while a restore runs; a stop of the library's work (the end of the program)
// while the restore waits for the export queue ends its unpacking: the damaged package stays as
// it was, nothing is set aside, no failure is told, and the library is let go once the completion
// has run.
TEST_F(ProjectRestoreTest, ARestoreStoppedWhileItWaitsLeavesTheDamagedPackageAndTellsNothing) {
    const Damaged damaged = makeDamagedProjectWithBackup("Stopped");
    std::promise<void> open;
    // Keeps the export queue busy until the promise is fulfilled, so that the restore has to wait
    // behind it. The future is shared so that the lambda holding it can be copied.
    Threads::async(Threads::export_(), [gate = open.get_future().share()] { gate.wait(); });
    bool completed = false, heldAtCompletion = false;
    // Called directly, not through restore(), which would wait for a completion that cannot come
    // while the queue is blocked.
    backups().restoreCorruptedProjectFromBackup(damaged.id, damaged.backup, presenter, [&] {
        completed = true;
        heldAtCompletion = library().holds->isHeld();
    });
    EXPECT_TRUE(library().holds->isHeld()) << "the library is held while the restore runs";
    // Stopped before the gate opens, so that the stop is already in force when the restore's work
    // gets its turn. The other way round, the restore might finish first.
    library().holds->stopAll();
    open.set_value();
    ASSERT_TRUE(drainUntil([&] { return completed; }));
    EXPECT_TRUE(heldAtCompletion) << "held until the completion has run";
    EXPECT_FALSE(library().holds->isHeld());
    EXPECT_TRUE(presenter->alerts.empty()) << "a stop is no failure";
    EXPECT_EQ(restoreFileText(ProjectPaths::projectFolderPath(damaged.id) / "data"), "damaged beyond reading");
    // The completion in this test does not reload, so the library is asked to read the disk again
    // here.
    library().loadProjects();
    EXPECT_TRUE(library().isCorruptedProject(damaged.id));
    EXPECT_TRUE(FileIO::getURLs(ProjectPaths::tempProjectImportDir()).empty()) << "nothing set aside remains";
}

TEST_F(ProjectRestoreTest, TheCompletionRunsWhenTheScreenIsGone) {
    const Damaged damaged = makeDamagedProjectWithBackup("Unattended");
    bool completed = false;
    // No archive exists at this path, so the restore fails and has an alert to show, which is the
    // case that needs a screen.
    backups().restoreCorruptedProjectFromBackup(damaged.id, librarytest::testRoot() / "none.fmproj", presenter,
                                                [&] { completed = true; });
    // Gives up the test's own reference while the restore is under way. The completion touches
    // just the local flag, so it does not depend on the presenter.
    presenter.reset();  // the screen closed meanwhile: nothing to present the alert on
    ASSERT_TRUE(drainUntil([&] { return completed; }));
}

}  // namespace
}  // namespace pemlark
