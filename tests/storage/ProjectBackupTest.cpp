/*
 * Tests how backups of a project are made, rotated, offered and cleared away. A backup shows a
 * progress screen at once, does its work later on the main queue and reports through an alert, so
 * the tests drain that queue until the alert is there. Files with known names, contents and dates
 * stand in for older backups, and a fixed clock makes their ages exact. The later tests cover the
 * reminder and the purge of folders whose projects are gone, which needs the library to have
 * listed its projects first.
 */
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessProjectEditor;
using librarytest::HeadlessScreenPresenter;
using librarytest::setModifiedDate;

// Both lengths are in seconds, the unit of timeIntervalSince1970.
constexpr double BACKUP_MINUTE = 60;
constexpr double BACKUP_DAY = 86'400;

// Lists the direct entries by their last name part. As a set, the result does not depend on the
// order in which the folder is read.
std::set<std::string> backupNamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const std::filesystem::path& entry : FileIO::getURLs(folder)) names.insert(entry.filename().string());
    return names;
}

// Creates the folders on the way and replaces a file of the same name. The stream is a temporary
// that closes at the end of its statement, so the text is on disk before a caller sets the file's
// date.
void writeBackupFile(const std::filesystem::path& url, const std::string& text) {
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url) << text;
}

// Reads in binary, so whole archives can be compared byte for byte. A file that cannot be opened
// reads as empty text, so a caller that compares two files should first know that they exist.
std::string backupFileText(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProjectBackupTest : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
        editor = std::make_shared<HeadlessProjectEditor>(presenter);
    }

    std::shared_ptr<Project> makeProject(const std::string& name) {
        return library().createProject(ProjectConfig{name, {64, 48}, 12, SmartSetupWorkflow::traditional,
                                                     TexturePixelFormat::bgra8},
                                       std::nullopt, false, services());
    }
    // The date is copied into the clock, which then stands still until the next call. However long
    // a test takes, ages come out the same.
    void setClock(Date now) {
        library().setWallClock([now] { return now; });
    }
    // Starts from the current settings so that the other ones, such as the reminder's interval,
    // keep their values.
    void setBackupSettings(int64_t keep) {
        Preferences::BackupSettings settings = services().preferences().backup();
        settings.numberOfShortBackupsToKeep = keep;
        services().preferences().setBackup(settings);
    }
    // Backs the project up and waits for the result's alert; its title.
    std::string backUp(const std::shared_ptr<Project>& project) {
        // Alerts pile up over a test, so the wait is for one more than before, not for a first
        // one. The wait uses a non-fatal check because a fatal one cannot be used in a function
        // that returns a value.
        const size_t before = presenter->alerts.size();
        backups().backupProject(project, editor);
        EXPECT_TRUE(drainUntil([&] { return presenter->alerts.size() > before; }));
        return presenter->alerts.empty() ? "" : presenter->alerts.back().title;
    }
    // The folder depends on the project's current name as well as its id. A test that renames the
    // project has to take the path beforehand.
    static std::filesystem::path folderOf(const Project& project) {
        return ProjectPaths::projectBackupFolderPath(project.id(), project.name());
    }

    std::shared_ptr<HeadlessScreenPresenter> presenter;
    std::shared_ptr<HeadlessProjectEditor> editor;
};

TEST_F(ProjectBackupTest, TheFirstBackupPacksThePackageUnderItsIdBehindAProgressScreen) {
    // A "/" in the name stays inside one folder name.
    const auto project = makeProject("Films/2024: Final");
    // A count other than 0 is needed to see that the backup resets it.
    project->setMinutesOpenSinceLastBackupNotification(25);
    // Ten minutes of age is well below the day after which a long-term copy is made too.
    setClock(Date{project->createdDate().timeIntervalSince1970 + 10 * BACKUP_MINUTE});

    backups().backupProject(project, editor);
    ASSERT_EQ(presenter->screens.size(), 1u);
    EXPECT_EQ(presenter->screens[0]->options.taskName, localized("progress.backup"));
    EXPECT_TRUE(presenter->screens[0]->animated);
    EXPECT_FALSE(presenter->screens[0]->options.onCancel);
    EXPECT_TRUE(presenter->alerts.empty()) << "the archive is made later, on the main queue";

    ASSERT_TRUE(drainUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_TRUE(presenter->screens[0]->dismissed) << "the alert follows the screen's dismissal";
    EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.success")});
    EXPECT_EQ(presenter->alerts[0].description, "");
    EXPECT_EQ(presenter->alerts[0].autoDismissAfter, 1.0);
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0);

    const std::filesystem::path folder = folderOf(*project);
    // The root must hold a single folder, with the numbered backups one level below it. Had the
    // slash in the name been taken as a separator, a folder named after its first half would stand
    // here.
    EXPECT_EQ(backupNamesIn(ProjectPaths::rootBackupDir()), std::set<std::string>{folder.parent_path().filename()});
    EXPECT_EQ(backupNamesIn(folder), std::set<std::string>{"Backup 1.fmproj"}) << "too young for a long-term backup";

    std::vector<std::string> entries;
    ASSERT_TRUE(librarytest::unzipTestPasses(folder / "Backup 1.fmproj", &entries));
    const std::string top = project->id().text() + "/";
    // With the project's id as the single top folder, unpacking an archive yields one complete
    // package.
    for (const std::string& entry : entries) EXPECT_TRUE(entry.starts_with(top)) << entry;
    EXPECT_NE(std::find(entries.begin(), entries.end(), top + "data"), entries.end());

    const std::filesystem::path unpacked = librarytest::testRoot() / "unpacked";
    // A sound zip could still hold a database copied halfway through a change, so the project's
    // own database and that of its first scene are opened and checked after unpacking.
    ASSERT_TRUE(Zip::unzip(folder / "Backup 1.fmproj", unpacked, nullptr).ok());
    EXPECT_TRUE(librarytest::passesIntegrityCheck(unpacked / project->id().text() / "data"));
    EXPECT_TRUE(librarytest::passesIntegrityCheck(
        ProjectPaths::pathForAnimation(project->scenes()[0].id, unpacked / project->id().text() / "")));
}

TEST_F(ProjectBackupTest, RotationKeepsTheNewestNumberedBackupsAndRenewsTheLongTermOneOnceDue) {
    struct Case {
        const char* label;
        std::vector<std::string> existing;  // base names, written before the backup
        int64_t keep;
        std::optional<double> longTermAgeMinutes;  // none: no long-term backup yet
        double projectAgeMinutes;
        std::set<std::string> after;
        std::string newBackup;
        bool longTermIsTheNewBackup;
    };
    // New backups take the highest number plus one. In the second case 1440 minutes are exactly
    // one day, which is enough for the long-term copy, while 1439 are not. Compared as text,
    // "Backup 10" would sort before "Backup 2" and be the one deleted. With five files and a limit
    // of two, one file goes and one is added, so the series stays at five.
    const Case cases[] = {
        {"first backup of a young project", {}, 2, std::nullopt, 1439, {"Backup 1"}, "Backup 1", false},
        {"first backup of a day-old project", {}, 2, std::nullopt, 1440, {"Backup 1", "Backup LT"}, "Backup 1", true},
        {"two kept: the lowest goes", {"Backup 1", "Backup 2"}, 2, std::nullopt, 10, {"Backup 2", "Backup 3"}, "Backup 3",
         false},
        {"numbers compare as integers", {"Backup 2", "Backup 10"}, 2, std::nullopt, 10, {"Backup 10", "Backup 11"},
         "Backup 11", false},
        {"a stray name counts 0: nothing is deleted",
         {"Stray", "Backup two", "Backup 1", "Backup 2"}, 2, std::nullopt, 10,
         {"Stray", "Backup two", "Backup 1", "Backup 2", "Backup 3"}, "Backup 3", false},
        {"none kept: one remains", {"Backup 4"}, 0, std::nullopt, 10, {"Backup 5"}, "Backup 5", false},
        {"a lowered setting never shrinks the series",
         {"Backup 1", "Backup 2", "Backup 3", "Backup 4", "Backup 5"}, 2, std::nullopt, 10,
         {"Backup 2", "Backup 3", "Backup 4", "Backup 5", "Backup 6"}, "Backup 6", false},
        {"long-term backup one minute short of the interval", {"Backup 1"}, 2, 1439, 5000,
         {"Backup 1", "Backup 2", "Backup LT"}, "Backup 2", false},
        {"long-term backup as old as the interval", {"Backup 1"}, 2, 1440, 5000, {"Backup 1", "Backup 2", "Backup LT"},
         "Backup 2", true},
    };
    const auto project = makeProject("Rotation");
    const std::filesystem::path folder = folderOf(*project);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from an empty folder and the same project; what differs is the files,
        // the clock and the limit.
        std::filesystem::remove_all(folder);
        for (const std::string& name : c.existing) writeBackupFile(folder / (name + ".fmproj"), "old");
        writeBackupFile(folder / "Backup 1.zip", "not a backup");  // other extensions take no part
        const Date now{project->createdDate().timeIntervalSince1970 + c.projectAgeMinutes * BACKUP_MINUTE};
        setClock(now);
        if (c.longTermAgeMinutes) {
            writeBackupFile(folder / "Backup LT.fmproj", "old long-term");
            // The date is set after writing, since writing gives the file the real time. The age
            // is then measured against the test's clock.
            setModifiedDate(folder / "Backup LT.fmproj", Date{now.timeIntervalSince1970 - *c.longTermAgeMinutes * BACKUP_MINUTE});
        }
        setBackupSettings(c.keep);

        EXPECT_EQ(backUp(project), localized("alert.backup.success"));
        std::set<std::string> expected{"Backup 1.zip"};
        for (const std::string& name : c.after) expected.insert(name + ".fmproj");
        EXPECT_EQ(backupNamesIn(folder), expected);
        const std::filesystem::path made = folder / (c.newBackup + ".fmproj");
        // The older files hold plain text, so a passing archive test also proves that the expected
        // number belongs to the new backup.
        ASSERT_TRUE(librarytest::unzipTestPasses(made));
        if (FileIO::fileExists(folder / "Backup LT.fmproj")) {
            // Equal bytes mean that the long-term file was renewed from the backup just made;
            // otherwise it still holds its old text. The check for existence comes first because a
            // young project has no such file.
            EXPECT_EQ(backupFileText(folder / "Backup LT.fmproj") == backupFileText(made), c.longTermIsTheNewBackup);
        }
    }
}

// Everything is arranged so that a successful backup would change the folder: two files at a limit
// of two, and a long-term copy 2000 minutes old where 1440 are enough. An unchanged folder
// therefore shows that nothing is rotated before the new archive is complete.
TEST_F(ProjectBackupTest, AFailedBackupRotatesNothingButStillRestartsTheReminder) {
    const auto project = makeProject("Failing");
    const std::filesystem::path folder = folderOf(*project);
    setBackupSettings(2);
    const Date now{project->createdDate().timeIntervalSince1970 + 3000 * BACKUP_MINUTE};
    setClock(now);
    // A named pipe is not a regular file, so placing one among the package's textures makes
    // copying the package fail.
    const std::filesystem::path fifo = ProjectPaths::projectFolderPath(project->id()) / "Textures" / "pipe";

    struct Case {
        const char* label;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    // The highest number in the third case is the largest value of a signed 64-bit integer, which
    // leaves no number to follow it.
    const Case cases[] = {
        {"the package cannot be copied",
         [&] {
             // mkfifo does not create missing folders, so the parent has to be there first.
             std::filesystem::create_directories(fifo.parent_path());
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         },
         [&] { std::filesystem::remove(fifo); }},
        {"the progress is cancelled", [&] { presenter->screens.back()->progress->cancel(); }, [] {}},
        {"the numbers are used up", [&] { writeBackupFile(folder / "Backup 9223372036854775807.fmproj", "max"); },
         [&] { std::filesystem::remove(folder / "Backup 9223372036854775807.fmproj"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder);
        writeBackupFile(folder / "Backup 1.fmproj", "one");
        writeBackupFile(folder / "Backup 2.fmproj", "two");
        writeBackupFile(folder / "Backup LT.fmproj", "long-term");
        setModifiedDate(folder / "Backup LT.fmproj", Date{now.timeIntervalSince1970 - 2000 * BACKUP_MINUTE});
        // Taken before the case adds its own file. That file is removed again by mendIt before the
        // folder is compared.
        const std::set<std::string> before = backupNamesIn(folder);
        project->setMinutesOpenSinceLastBackupNotification(30);
        const size_t alerts = presenter->alerts.size();

        // The package and the numbers must be spoilt before the backup starts. The progress to
        // cancel exists only once the backup has put up its screen, and as the work waits on the
        // main queue, the cancel still arrives in time. The label's text decides the order, so
        // changing it in the table means changing it here as well.
        if (std::string(c.label) != "the progress is cancelled") c.breakIt();
        backups().backupProject(project, editor);
        if (std::string(c.label) == "the progress is cancelled") c.breakIt();
        ASSERT_TRUE(drainUntil([&] { return presenter->alerts.size() > alerts; }));
        c.mendIt();

        EXPECT_EQ(presenter->alerts.back().title, localized("alert.backup.failed"));
        EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0);
        EXPECT_EQ(backupNamesIn(folder), before);
        EXPECT_EQ(backupFileText(folder / "Backup 1.fmproj"), "one");
        EXPECT_EQ(backupFileText(folder / "Backup LT.fmproj"), "long-term");
        EXPECT_EQ(presenter->screensOnScreen(), 0u);
    }
}

// A backup whose save fails says so and writes nothing: no archive of the previous save under the
// new backup's number, and no folder named after a name that was never saved.
TEST_F(ProjectBackupTest, ABackupOnAFullDiskFailsAndLeavesTheOldArchives) {
    const auto project = makeProject("Saved name");
    // Computed under the saved name. After the rename below, folderOf would lead to a different
    // folder.
    const std::filesystem::path folder = folderOf(*project);
    ASSERT_EQ(backUp(project), localized("alert.backup.success"));
    const std::string first = backupFileText(folder / "Backup 1.fmproj");
    project->setName("Unsaved name");
    project->setMinutesOpenSinceLastBackupNotification(30);
    std::string title;
    {
        // The disk is full just for the package's folder, not for the backups. The failure thus
        // comes from saving the project, and an archive written in spite of it would show up in
        // the backup folder.
        testkit::FaultyFileSystem full(
            testkit::FaultyFileSystem::fullUnder(ProjectPaths::projectFolderPath(project->id())));
        title = backUp(project);
        // Confirms that a write was really refused, so the alert cannot be put down to some other
        // cause.
        EXPECT_GT(full.faultsMade(), 0);
    }
    EXPECT_EQ(title, localized("alert.backup.failed"));
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0);
    // One folder at the root, still the one with the saved name, shows that the unsaved name
    // reached no path.
    EXPECT_EQ(backupNamesIn(ProjectPaths::rootBackupDir()), std::set<std::string>{folder.parent_path().filename()});
    EXPECT_EQ(backupNamesIn(folder), std::set<std::string>{"Backup 1.fmproj"});
    EXPECT_EQ(backupFileText(folder / "Backup 1.fmproj"), first);
    EXPECT_EQ(presenter->screensOnScreen(), 0u);
}

// An archive holds the package as its last save left it: never the staging folder of a save.
TEST_F(ProjectBackupTest, TheStagingFolderIsNeverArchived) {
    const auto project = makeProject("Staged");
    // Imitates what an interrupted save leaves behind: a staging folder for a generation beyond
    // the committed one, with a file in it.
    const std::filesystem::path stale =
        ProjectSaves::stagingFolderPath(project->id(), project->saveCommit().generation + 5) / "Textures" / "junk";
    writeBackupFile(stale, "never committed");
    ASSERT_EQ(backUp(project), localized("alert.backup.success"));
    std::vector<std::string> entries;
    ASSERT_TRUE(librarytest::unzipTestPasses(folderOf(*project) / "Backup 1.fmproj", &entries));
    // An empty list would let the loop below pass without a single check.
    EXPECT_FALSE(entries.empty());
    for (const std::string& entry : entries) EXPECT_EQ(entry.find(".pending"), std::string::npos) << entry;
}

TEST_F(ProjectBackupTest, TheReminderAppearsOnlyWhenDue) {
    const auto project = makeProject("Reminded");
    Preferences::BackupSettings settings = services().preferences().backup();
    // The counts of 19 and 20 minutes further down are chosen around this interval, so a changed
    // default should stop the test here.
    ASSERT_EQ(settings.shortBackupInterval, 20);
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // Each entry makes one condition fail and then restores it, so the others hold while it is
    // tested. After the loop the reminder is due, which the later calls rely on.
    const Case blocking[] = {
        {"reminders switched off",
         [&] {
             settings.notificationEnabled = false;
             services().preferences().setBackup(settings);
         },
         [&] {
             settings.notificationEnabled = true;
             services().preferences().setBackup(settings);
         }},
        {"an alert is up", [&] { editor->presentingAlert = true; }, [&] { editor->presentingAlert = false; }},
        {"not open long enough", [&] { project->setMinutesOpenSinceLastBackupNotification(19); },
         [&] { project->setMinutesOpenSinceLastBackupNotification(20); }},
    };
    // Exactly the interval, which already counts as long enough.
    project->setMinutesOpenSinceLastBackupNotification(20);
    for (const Case& c : blocking) {
        SCOPED_TRACE(c.label);
        c.arrange();
        backups().showBackupNotificationIfNeeded(project->id(), editor);
        EXPECT_EQ(editor->remindersShown, 0);
        c.undo();
    }
    // An id that the library does not list must be passed over quietly, even with an editor ready
    // to show the reminder.
    backups().showBackupNotificationIfNeeded(GUID("NOT-LISTED"), editor);
    EXPECT_EQ(editor->remindersShown, 0);

    backups().showBackupNotificationIfNeeded(project->id(), editor);
    EXPECT_EQ(editor->remindersShown, 1);
    backups().showBackupNotificationIfNeeded(project->id(), editor);
    EXPECT_EQ(editor->remindersShown, 1) << "one reminder at a time";

    // Skipping hides it and restarts the count; nothing is backed up.
    editor->pressReminderButton(false);
    EXPECT_FALSE(editor->isShowingBackupReminder());
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0);
    // A backup does its work on the main queue, so the missing folder proves something only after
    // that queue has been emptied.
    dispatch::drainMainQueue();
    EXPECT_FALSE(FileIO::fileExists(folderOf(*project)));

    // Confirming hides it, restarts the count and backs up.
    project->setMinutesOpenSinceLastBackupNotification(45);
    // Asking anew after the skip also shows that a dismissed reminder does not block the next one.
    backups().showBackupNotificationIfNeeded(project->id(), editor);
    ASSERT_EQ(editor->remindersShown, 2);
    editor->pressReminderButton(true);
    EXPECT_FALSE(editor->isShowingBackupReminder());
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), 0);
    ASSERT_TRUE(drainUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.success")});
    EXPECT_TRUE(FileIO::fileExists(folderOf(*project) / "Backup 1.fmproj"));
}

TEST_F(ProjectBackupTest, ADeferredReminderIsAskedAgainEveryTwoSeconds) {
    const auto project = makeProject("Busy");
    project->setMinutesOpenSinceLastBackupNotification(20);
    // Work left over from creating the project is done before the manual clock takes over, so the
    // steps below move nothing but the reminder.
    dispatch::drainMainQueue();
    dispatch::ManualClock clock;
    editor->touching = true;
    backups().showBackupNotificationIfNeeded(project->id(), editor);
    // One millisecond short of the two seconds, so the editor must not have been asked again.
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(1999));
    EXPECT_EQ(editor->remindersShown, 0);

    editor->touching = false;
    editor->playing = true;
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(1));  // asks again, still busy: asks 2 s later
    EXPECT_EQ(editor->remindersShown, 0);
    editor->playing = false;
    // The first request falls at 0 s, the next at 2 s while the editor is playing, and the third
    // at 4 s, when it is free.
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    EXPECT_EQ(editor->remindersShown, 1);

    // An editor gone by then is not asked.
    auto other = std::make_shared<HeadlessProjectEditor>(presenter);
    other->touching = true;
    backups().showBackupNotificationIfNeeded(project->id(), other);
    // The editor is still being touched when it is released. A waiting request that owned it would
    // renew itself and keep it alive, so the expired pointer shows that waiting does not hold the
    // editor.
    const std::weak_ptr<HeadlessProjectEditor> gone = other;
    other.reset();
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    EXPECT_TRUE(gone.expired());
}

class ProjectBackupPurgeTest : public ProjectBackupTest {
protected:
    // A backup folder whose entries carry the given dates (seconds from the clock's now).
    std::filesystem::path folderWith(const std::string& name, const std::vector<double>& ages) {
        // Negative ages lie in the past and positive ones in the future. The folder is created
        // before the loop, so an empty list of ages gives an empty folder and not a missing one.
        const std::filesystem::path folder = ProjectPaths::rootBackupDir() / name;
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < ages.size(); ++i) {
            const std::filesystem::path entry = folder / ("Backup " + std::to_string(i + 1) + ".fmproj");
            writeBackupFile(entry, "zip");
            setModifiedDate(entry, Date{now.timeIntervalSince1970 + ages[i]});
        }
        return folder;
    }

    // Read once per test. Both the file dates and the library's clock are taken from it, so the
    // ages are exact.
    Date now = Date::now();
};

TEST_F(ProjectBackupPurgeTest, ThePurgeDeletesStaleFoldersOfProjectsThatAreGone) {
    setClock(now);
    const auto kept = makeProject("Kept");
    const auto slashed = makeProject("Shorts/2024");
    // A package folder without contents is listed as corrupted after the next load, which the
    // assertion below makes sure of.
    std::filesystem::create_directories(ProjectPaths::rootProjectsDir() / "DMG");  // a damaged package
    library().loadProjects();
    ASSERT_TRUE(library().isCorruptedProject(GUID("DMG")));

    const double ancient = -400 * BACKUP_DAY;
    struct Case {
        std::string folder;
        std::vector<double> ages;
        bool survives;
    };
    // The limit lies between 29 and 31 days and is measured on the newest entry. A listed project
    // protects just the folder with its present name, so one with a former name goes despite its
    // valid id. A damaged project is matched by the id in brackets instead.
    const Case cases[] = {
        {folderOf(*kept).parent_path().filename(), {ancient}, true},     // a listed project's, however old
        {folderOf(*slashed).parent_path().filename(), {ancient}, true},  // its name made one folder name
        {"Whatever (DMG)", {ancient}, true},                             // a damaged project's, found by its id
        {"Former name (" + kept->id().text() + ")", {-31 * BACKUP_DAY}, false},  // left behind by a rename
        {"Gone (G1)", {-40 * BACKUP_DAY, -31 * BACKUP_DAY}, false},
        {"Recent (G2)", {-40 * BACKUP_DAY, -29 * BACKUP_DAY}, true},  // the newest entry decides
        {"Empty (G3)", {}, false},
        {"Future (G4)", {31 * BACKUP_DAY}, false},  // the distance counts in either direction
        {"Near future (G5)", {29 * BACKUP_DAY}, true},
    };
    for (const Case& c : cases) folderWith(c.folder, c.ages);
    writeBackupFile(ProjectPaths::rootBackupDir() / "stray file", "unlistable: counts as empty");
    // The slash in "Shorts/2024" must not have split the backup path, or the purge would judge a
    // folder named by half the project's name.
    ASSERT_FALSE(FileIO::fileExists(ProjectPaths::rootBackupDir() / "Shorts"));

    backups().deleteBackupFoldersOfDeletedProjects();
    // The purge runs on the background queue. Waiting for an empty job placed behind it makes sure
    // the deletions are done before the folders are listed.
    Threads::sync(Threads::background(), [] {});
    // The stray file is not added, so it has to be gone as well.
    std::set<std::string> expected;
    for (const Case& c : cases)
        if (c.survives) expected.insert(c.folder);
    EXPECT_EQ(backupNamesIn(ProjectPaths::rootBackupDir()), expected);
}

TEST_F(ProjectBackupPurgeTest, APurgeBeforeTheFirstListingDeletesNothing) {
    setClock(now);
    const auto project = makeProject("Listed later");
    folderWith(folderOf(*project).parent_path().filename(), {-400 * BACKUP_DAY});
    folderWith("Empty (G3)", {});
    const std::set<std::string> before = backupNamesIn(ProjectPaths::rootBackupDir());

    // A fresh engine has listed nothing yet: every folder would look orphaned.
    engine.reset();
    engine = Engine::make();
    // The new library has its own clock, so the fixed date has to be set again.
    library().setWallClock([this] { return now; });
    ASSERT_FALSE(library().hasListedProjects());
    // This call does its work before it returns, so no wait for the background queue is needed
    // here.
    backups().purgeBackupFoldersOfDeletedProjects();
    EXPECT_EQ(backupNamesIn(ProjectPaths::rootBackupDir()), before);

    // Once the projects are listed, the same purge removes the empty folder and keeps the listed
    // project's, although its entry is 400 days old.
    library().loadProjects();
    backups().purgeBackupFoldersOfDeletedProjects();
    EXPECT_EQ(backupNamesIn(ProjectPaths::rootBackupDir()), std::set<std::string>{folderOf(*project).parent_path().filename()});
}

}  // namespace
}  // namespace pemlark
