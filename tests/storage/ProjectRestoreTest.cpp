#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessProjectEditor;
using librarytest::HeadlessScreenPresenter;
using librarytest::setModifiedDate;

std::string restoreFileText(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void restoreWriteFile(const std::filesystem::path& url, const std::string& text) {
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << text;
}

class ProjectRestoreTest : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
    }

    // A project with a real backup, whose package is then damaged; listed as damaged.
    struct Damaged {
        GUID id;
        std::string name;
        std::filesystem::path backup;
    };
    Damaged makeDamagedProjectWithBackup(const std::string& name) {
        const auto project = library().createProject(
            ProjectConfig{name, {32, 32}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            false, services());
        auto editor = std::make_shared<HeadlessProjectEditor>(presenter);
        const size_t alerts = presenter->alerts.size();
        library().backupProject(project, editor);
        EXPECT_TRUE(drainUntil([&] { return presenter->alerts.size() > alerts; }));
        const Damaged damaged{project->id(), name,
                              ProjectManager::projectBackupFolderPath(project->id(), name) / "Backup 1.fmproj"};
        EXPECT_TRUE(FileIO::fileExists(damaged.backup));
        restoreWriteFile(ProjectManager::projectFolderPath(damaged.id) / "data", "damaged beyond reading");
        engine.reset();  // a listed project keeps its object: the damage shows on the next start
        engine = Engine::make();
        library().loadProjects();
        EXPECT_TRUE(library().isCorruptedProject(damaged.id));
        presenter->alerts.clear();
        presenter->screens.clear();
        return damaged;
    }

    // Restores and waits for the completion.
    void restore(const GUID& id, const std::filesystem::path& archive) {
        bool completed = false;
        library().restoreCorruptedProjectFromBackup(id, archive, presenter, [&] {
            completed = true;
            library().loadProjects();
        });
        ASSERT_TRUE(drainUntil([&] { return completed; }));
    }

    std::shared_ptr<HeadlessScreenPresenter> presenter;
};

TEST_F(ProjectRestoreTest, TheLatestBackupIsFoundByTheIdAtTheEndOfTheFolderName) {
    const Date now = Date::now();
    struct Entry {
        std::string path;  // below rootBackupDir; a trailing "/" makes a folder
        double age;        // seconds before now
    };
    struct Case {
        const char* label;
        std::vector<Entry> entries;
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
        std::filesystem::remove_all(ProjectManager::rootBackupDir());
        for (const Entry& e : c.entries) {
            const std::filesystem::path url = ProjectManager::rootBackupDir() / e.path;
            if (e.path.ends_with('/')) {
                std::filesystem::create_directories(url);
                continue;
            }
            restoreWriteFile(url, "zip");
            setModifiedDate(url, Date{now.timeIntervalSince1970 - e.age});
        }
        const auto latest = ProjectManager::tryToFindLatestBackupURLOfCorruptedProject(GUID("ID"));
        EXPECT_EQ(latest, c.latest ? std::optional(ProjectManager::rootBackupDir() / *c.latest) : std::nullopt);
    }
}

TEST_F(ProjectRestoreTest, RestoringPutsTheArchivedPackageInPlaceOfTheDamagedOne) {
    const Damaged damaged = makeDamagedProjectWithBackup("Recovered");
    ASSERT_EQ(ProjectManager::tryToFindLatestBackupURLOfCorruptedProject(damaged.id), damaged.backup);
    // Left over from an earlier attempt.
    restoreWriteFile(ProjectManager::tempProjectImportDir() / damaged.id.text() / "stale", "stale");

    restore(damaged.id, damaged.backup);
    EXPECT_TRUE(presenter->alerts.empty());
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
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectManager::projectFolderPath(damaged.id) / "data"));
    EXPECT_FALSE(FileIO::fileExists(ProjectManager::projectFolderPath(damaged.id) / "stale"));
    EXPECT_TRUE(FileIO::getURLs(ProjectManager::tempProjectImportDir()).empty()) << "nothing set aside remains";
}

TEST_F(ProjectRestoreTest, ARestoreThatCannotCompleteLeavesTheDamagedPackageInPlace) {
    const Damaged damaged = makeDamagedProjectWithBackup("Still damaged");
    const Damaged other = makeDamagedProjectWithBackup("Another");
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
    };
    const std::filesystem::path data = ProjectManager::projectFolderPath(damaged.id) / "data";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.contents.empty()) restoreWriteFile(c.archive, c.contents);
        presenter->alerts.clear();
        restore(damaged.id, c.archive);
        EXPECT_EQ(presenter->alertTitles(), std::vector<std::string>{localized("alert.backup.failed_to_restore")});
        EXPECT_EQ(presenter->alerts.back().autoDismissAfter, 2.0);
        EXPECT_EQ(presenter->screensOnScreen(), 0u);
        EXPECT_EQ(restoreFileText(data), "damaged beyond reading");
        EXPECT_TRUE(library().isCorruptedProject(damaged.id));
        EXPECT_FALSE(FileIO::fileExists(ProjectManager::tempProjectImportDir() / (damaged.id.text() + " - corrupted")));
    }
    // The other project's package stays unpacked in the import folder.
    EXPECT_TRUE(FileIO::fileExists(ProjectManager::tempProjectImportDir() / other.id.text() / "data"));
}

TEST_F(ProjectRestoreTest, TheCompletionRunsWhenTheScreenIsGone) {
    const Damaged damaged = makeDamagedProjectWithBackup("Unattended");
    bool completed = false;
    library().restoreCorruptedProjectFromBackup(damaged.id, librarytest::testRoot() / "none.fmproj", presenter,
                                                [&] { completed = true; });
    presenter.reset();  // the screen closed meanwhile: nothing to present the alert on
    ASSERT_TRUE(drainUntil([&] { return completed; }));
}

}  // namespace
}  // namespace pemlark
