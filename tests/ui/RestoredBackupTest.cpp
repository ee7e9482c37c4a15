// A project backed up from its editor screen while the brush still holds its last stroke, then
// damaged and restored from that backup in a new engine: every pixel layer holds what it held
// when the backup was taken.
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/ui/ReopenedProjectTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark::reopentest {
namespace {

class RestoredBackupTest : public ReopenFixture {
protected:
    // File ▸ Backup from the editor screen, until its progress screen has gone (the reminder's
    // count then starts again).
    void backUp() {
        project->setMinutesOpenSinceLastBackupNotification(5);
        backups().backupProject(project, screen->services());
        for (int refresh = 0; refresh < 600 && project->minutesOpenSinceLastBackupNotification() != 0; ++refresh) settle(1);
        ASSERT_EQ(project->minutesOpenSinceLastBackupNotification(), 0) << "the backup's job ended";
    }
    // The package's database overwritten, a new engine lists the project as damaged, and its
    // restore from the newest backup is opened in the editor screen.
    void damageRestoreAndOpen() {
        const GUID id = project->id();
        library().closeProject(*project, services());
        project.reset();
        dispatch::drainMainQueue();
        std::ofstream(ProjectPaths::projectFolderPath(id) / "data", std::ios::binary | std::ios::trunc)
            << std::string(4096, '\x5a');
        engine.reset();
        engine = Engine::make();
        engine->setLastWindowSizeChangeDate(Date(0));
        library().loadProjects();
        ASSERT_TRUE(library().isCorruptedProject(id));
        const std::optional<std::filesystem::path> backup = ProjectBackups::tryToFindLatestBackupURLOfCorruptedProject(id);
        ASSERT_TRUE(backup);
        bool completed = false;
        backups().restoreCorruptedProjectFromBackup(id, *backup, std::make_shared<librarytest::HeadlessScreenPresenter>(),
                                                    [&] { completed = true; });
        ASSERT_TRUE(testkit::drainUntil([&] { return completed; }));
        library().loadProjects();
        project = library().getProject(id);
        ASSERT_TRUE(project) << "the restored project is listed";
        test::loadDefaultBrushes(*engine->brushManager());
        open(REOPEN_WINDOW);
    }
};

// The stroke the brush holds when the backup starts is in it: the layer's pixels, not yet written
// back into its texture, go into the save the backup packs. Drawn on a new drawing of a later
// frame, as a user adds one after the first.
TEST_F(RestoredBackupTest, TheStrokeTheBrushStillHoldsIsInTheBackup) {
    chooseTool(ToolType::brush, std::nullopt);
    stroke(line({40, 40}, {120, 90}));
    animationEditor().setCurrentFrame(5);
    chooseTool(ToolType::brush, std::nullopt);
    stroke(line({300, 200}, {420, 260}));
    const std::optional<GUID> held = ed().selectedLayer();
    ASSERT_TRUE(held) << "the second stroke made its layer";

    backUp();
    ASSERT_FALSE(HasFatalFailure());
    const std::map<GUID, std::optional<HeldPixels>> atBackup = heldPixels();
    ASSERT_EQ(atBackup.size(), 2u) << "a layer per drawing";
    ASSERT_TRUE(atBackup.at(*held)) << "the held stroke's layer has pixels";
    // A later stroke on the same layer, saved as the screen leaves: not in the backup.
    stroke(line({300, 300}, {500, 320}));
    closeProjectAsTheUserDoes();

    damageRestoreAndOpen();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(heldPixels(), atBackup) << "every layer holds what it held when the backup was taken";
    EXPECT_EQ(recordsNamingNoFile(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pemlark::reopentest
