// Leaving the open project while work runs inside it, on the app's real start screen and editor:
// the screen's leave under a hand-off's import behind its progress screen (the menu's Close
// Project is off there), a hand-off arriving while the Projects button's leave is under way, and
// an export run under way. The export queue is held until the case lets the work end, so that each race runs
// the same way every time. Whatever the order, the work ends inside the project before it is
// saved and closed, or is refused with its reason, and nothing writes into a closed project.
#include "tests/app/AppRaceTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::apptest {
namespace {

// What a fresh engine reads of a project from its package: its clips and its first scene's layers.
struct StoredContent {
    size_t clips = 0;
    int64_t firstSceneLayers = -1;
    bool operator==(const StoredContent&) const = default;
};

StoredContent storedContent(const GUID& projectId) {
    StoredContent stored;
    stored.firstSceneLayers = storedFirstSceneLayerCount(projectId);
    const auto engine = Engine::make();
    engine->projectManager()->library().loadProjects();
    const std::shared_ptr<Project> project = engine->projectManager()->library().getProject(projectId);
    if (const auto resources = project ? std::dynamic_pointer_cast<ProjectResources>(project->resources()) : nullptr)
        stored.clips = resources->animations.value().size();
    return stored;
}

std::ostream& operator<<(std::ostream& out, const StoredContent& c) {
    return out << c.clips << " clips, " << c.firstSceneLayers << " layers in the first scene";
}

// A 16 × 8 white PNG; damaged, its compressed pixels are broken, which only the decode finds.
void writeLeavingPicture(const std::filesystem::path& file, bool damaged) {
    image::Image white;
    white.width = 16;
    white.height = 8;
    white.pixelOrder = image::PixelOrder::bgra;
    white.pixels.assign(size_t(16 * 8 * 4), std::byte{255});
    Result<std::vector<std::byte>> png = image::encodePNG(white);
    ASSERT_TRUE(png);
    if (damaged) {
        const std::string bytes(reinterpret_cast<const char*>(png->data()), png->size());
        const size_t idat = bytes.find("IDAT");
        ASSERT_NE(idat, std::string::npos);
        for (size_t i = idat + 4; i < idat + 12 && i < png->size(); ++i) (*png)[i] = std::byte{0xA5};
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

class AppLeavingRaceTest : public AppRaceFixture {
protected:
    // The leave: the screen's own under whatever covers it (what a failed save's Leave Anyway
    // runs; the menu's Close Project and its Ctrl+W are off there), or the toolbar's Projects
    // button, pressed with nothing over the editor.
    enum class Leave { underACover, projectsButton };

    void SetUp() override {
        AppRaceFixture::SetUp();
        chooser = std::make_shared<ui::ScriptedFileChooser>();
        ui::FileChooser::setCurrent(chooser);
    }
    void TearDown() override {
        ui::FileChooser::setCurrent(nullptr);
        AppRaceFixture::TearDown();
    }

    // Launched with alerts shown, and the project opened in its editor.
    std::shared_ptr<AnimationEditorViewController> openInEditor(const GUID& id) {
        startScreen()->didSelect(id);
        EXPECT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
        settle();
        return AppDelegate::presentedEditorScreen();
    }
    void leave(Leave way) {
        const auto editor = AppDelegate::presentedEditorScreen();
        ASSERT_TRUE(editor);
        if (way == Leave::underACover) {
            EXPECT_TRUE(validated("closeProjectFromMenu").command->isDisabled()) << "the menu's Close Project is off";
            editor->goToProjects();
            settle();
            return;
        }
        auto* button = dynamic_cast<Button*>(ui::test::findViewByAccessibilityIdentifier(*editor->view(), "editor/projects"));
        ASSERT_TRUE(button && button->onPress);
        button->onPress();
    }
    // The alert titled so on screen, and what presents it.
    [[nodiscard]] std::shared_ptr<ui::AlertController> shownAlert(const std::string& title) const {
        for (auto c = window->rootViewController(); c; c = c->presentedViewController())
            if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(c);
                alert && alert->title() == title && alert->view()->window())
                return alert;
        return nullptr;
    }
    // Until the editor has closed and gone off screen.
    bool stepUntilTheEditorHasGone(const std::shared_ptr<AnimationEditorViewController>& editor) {
        return stepUntil([&] { return editor->isClosed() && !editor->presentingViewController(); });
    }

    std::shared_ptr<ui::ScriptedFileChooser> chooser;
};

// A hand-off's import and a leave of the project, in each order.
TEST_F(AppLeavingRaceTest, AHandOffThatMeetsALeaveEndsInsideTheProjectOrIsRefusedWithItsReason) {
    enum class Handed { projectFile, picture, damagedPicture };
    enum class When {
        // The import waits behind its progress screen when the leave is asked.
        whileImporting,
        // The hand-off comes while the leave draws the project's picture, before it saves.
        whileLeaving,
        // The hand-off comes once the project closed, while the editor goes.
        afterClosing,
    };
    enum class Outcome { inTheProject, refused, aLibraryProject };
    struct Case {
        const char* name;
        Handed handed;
        When when;
        Leave way;
        // Another project is opened as soon as the start screen shows.
        bool openAnother;
        Outcome outcome;
        const char* alertTitle;
        const char* alertMessage;  // none: not checked
    };
    const Case cases[] = {
        {"a project file, the leave under the import's progress", Handed::projectFile, When::whileImporting,
         Leave::underACover, false, Outcome::inTheProject, "alert.info.successful_import", nullptr},
        {"a picture, the leave under the import's progress", Handed::picture, When::whileImporting, Leave::underACover,
         false, Outcome::inTheProject, "alert.info.successful_import", nullptr},
        {"a picture that does not decode: refused with its reason", Handed::damagedPicture, When::whileImporting,
         Leave::underACover, false, Outcome::refused, "alert.error.failed_import.title",
         "alert.error.failed_import.unsupported_or_corrupted"},
        {"a project file, then another project opened as soon as the start screen shows", Handed::projectFile,
         When::whileImporting, Leave::underACover, true, Outcome::inTheProject, "alert.info.successful_import",
         nullptr},
        {"a project file handed over while the Projects button's leave is under way", Handed::projectFile,
         When::whileLeaving, Leave::projectsButton, false, Outcome::inTheProject, "alert.info.successful_import", nullptr},
        {"a picture handed over once the project closed: no project to take it", Handed::picture, When::afterClosing,
         Leave::projectsButton, false, Outcome::refused, "alert.error.failed_import.title",
         "alert.error.failed_import.needs_project"},
        {"a project file handed over once the project closed: a library project of its own", Handed::projectFile,
         When::afterClosing, Leave::projectsButton, false, Outcome::aLibraryProject, "alert.info.successful_import",
         nullptr},
    };
    std::optional<GUID> demo;  // the library's first project at the first launch
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        launch();
        connect();
        Alert::alertsEnabled = true;
        if (!demo) {
            ASSERT_FALSE(listedIds().empty());
            demo = listedIds().front();
        }
        std::filesystem::path handed = packedArchive();
        if (k.handed != Handed::projectFile) {
            handed = test::engineTestRoot() / "Handed.png";
            ASSERT_NO_FATAL_FAILURE(writeLeavingPicture(handed, k.handed == Handed::damagedPicture));
        }
        std::shared_ptr<Project> other;
        if (k.openAnother)
            other = library().createProject(
                ProjectConfig{"Other", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
                std::nullopt, true, app->engine->projectLibraryServices());
        const size_t projectsBefore = library().projects.value().projectsById.size();
        const StoredContent before = storedContent(*demo);
        const StoredContent otherBefore = other ? storedContent(other->id()) : StoredContent{};
        const auto editor = openInEditor(*demo);
        ASSERT_TRUE(editor);

        // The project as stored when the start screen showed again, if that came before the import
        // ended; whether the other project was opened then.
        std::optional<StoredContent> atClose;
        bool otherOpenedEarly = false;
        {
            QueueGate gate;
            switch (k.when) {
                case When::whileImporting:
                    handOff(handed);
                    settle();
                    ASSERT_TRUE(std::dynamic_pointer_cast<ProgressViewController>(editor->presentedViewController()))
                        << "the import waits at its gate behind its progress screen";
                    ASSERT_NO_FATAL_FAILURE(leave(k.way));
                    break;
                case When::whileLeaving:
                    ASSERT_NO_FATAL_FAILURE(leave(k.way));
                    ASSERT_TRUE(editor->isClosing() && !editor->isClosed()) << "the leave draws the picture first";
                    handOff(handed);
                    break;
                case When::afterClosing:
                    ASSERT_NO_FATAL_FAILURE(leave(k.way));
                    ASSERT_TRUE(testkit::drainUntil([&] { return editor->isClosed(); }));
                    ASSERT_TRUE(editor->isBeingDismissed()) << "the editor is going";
                    handOff(handed);
                    break;
            }
            settle();
            if (k.when != When::afterClosing) {
                EXPECT_EQ(AppDelegate::presentedEditorScreen(), editor) << "the leave waits for the import";
            }
            if (editor->isClosed()) atClose = storedContent(*demo);
            if (other && !AppDelegate::presentedEditorScreen()) {
                otherOpenedEarly = true;
                ASSERT_TRUE(openInEditor(other->id()));
            }
            gate.release();
            ASSERT_TRUE(stepUntil([&] { return sceneDelegate->pendingImports() == 0; })) << "the hand-off ended";
            ASSERT_TRUE(stepUntilTheEditorHasGone(editor));
        }

        // Its outcome is told over the start screen (or the project opened since), not taken with
        // the editor.
        const std::string title = localized(k.alertTitle);
        ASSERT_TRUE(stepUntil([&] { return shownAlert(title) != nullptr; })) << "told: " << title;
        const auto told = shownAlert(title);
        if (!otherOpenedEarly) {
            EXPECT_EQ(told->presentingViewController(), startScreen());
        }
        if (k.alertMessage) {
            // Named: it may be one file of several handed over.
            EXPECT_EQ(told->message().value_or(""), handed.filename().string() + ": " + localized(k.alertMessage));
        }
        if (!told->actions().empty()) told->performAction(0);
        settle();

        const StoredContent after = storedContent(*demo);
        if (k.outcome == Outcome::inTheProject) {
            EXPECT_NE(after, before) << "the import is in the saved project";
        } else {
            EXPECT_EQ(after, before) << "the project is as it was";
        }
        if (atClose) {
            EXPECT_EQ(after, *atClose) << "nothing was written into the project once it closed";
        }
        EXPECT_EQ(library().projects.value().projectsById.size(),
                  projectsBefore + (k.outcome == Outcome::aLibraryProject ? 1 : 0));
        if (other) {
            const auto opened = otherOpenedEarly ? AppDelegate::presentedEditorScreen() : openInEditor(other->id());
            ASSERT_TRUE(opened && opened->project() == other);
            opened->goToProjects();
            waitForTheEditorToClose();
            EXPECT_EQ(storedContent(other->id()), otherBefore) << "the project opened since is untouched";
        }
        EXPECT_FALSE(library().openedProject());
        EXPECT_EQ(shownChain(), std::vector<std::string>{}) << "nothing waits on screen";
        quit();
        std::filesystem::remove(handed);
    }
}

// An export and a leave of the project: the leave waits for a run under way, and saves the project
// as it was edited whatever covers it.
TEST_F(AppLeavingRaceTest, AnExportThatMeetsALeaveEndsWithItsFileSavedOrCancelledAndTheProjectSaved) {
    enum class Run { none, saved, cancelled };
    struct Case {
        const char* name;
        Run run;
    };
    const Case cases[] = {
        {"the export screen up, no run", Run::none},
        {"a run under way, its file saved through the chooser", Run::saved},
        {"a run under way, cancelled from its progress screen", Run::cancelled},
    };
    const std::filesystem::path folder = test::engineTestRoot() / "chosen";
    const std::filesystem::path chosen = folder / "Loop.gif";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::create_directories(folder);
        std::filesystem::remove(chosen);
        chooser->answers = {std::vector<std::filesystem::path>{chosen}};
        chooser->requests.clear();
        launch();
        connect();
        Alert::alertsEnabled = true;
        ASSERT_FALSE(listedIds().empty());
        const GUID demo = listedIds().front();
        const auto editor = openInEditor(demo);
        ASSERT_TRUE(editor);
        selectAnAnimationLayerToDelete(*editor->editor());
        ASSERT_TRUE(choose("deleteFromMenu"));
        const int64_t edited = editor->editor()->currentClip()->layers.count();
        ASSERT_NE(storedFirstSceneLayerCount(demo), edited) << "the edit is not saved yet";

        PersistentExportSettings settings = app->engine->preferences()->exportSettings();
        settings.exportTab = ExportTab::gif;
        app->engine->preferences()->setExportSettings(settings);
        ASSERT_TRUE(choose("exportProjectFromMenu"));
        const auto exporting = std::dynamic_pointer_cast<ExportViewController>(editor->presentedViewController());
        ASSERT_TRUE(exporting);
        exporting->exportSettings.name = "Loop";
        exporting->exportSettings.setResolution({64, 48});
        {
            QueueGate gate;
            if (k.run != Run::none) {
                const auto visible = exporting->tabbedViewController->currentlyVisibleView();
                ASSERT_TRUE(visible);
                auto* button = dynamic_cast<Button*>(ui::test::findViewByAccessibilityIdentifier(*visible, "export/export"));
                ASSERT_TRUE(button && button->onPress);
                button->onPress();
                settle();
                ASSERT_TRUE(exporting->run().progress()) << "the run waits at its gate";
            }
            ASSERT_NO_FATAL_FAILURE(leave(Leave::underACover));
            if (k.run != Run::none) {
                EXPECT_EQ(AppDelegate::presentedEditorScreen(), editor) << "the leave waits for the run";
                EXPECT_TRUE(exporting->run().progress()) << "which goes on";
            }
            if (k.run == Run::cancelled) {
                const auto progress = std::dynamic_pointer_cast<ProgressViewController>(exporting->presentedViewController());
                ASSERT_TRUE(progress && progress->cancelButton());
                progress->cancelButton()->onPress();
            }
            gate.release();
            ASSERT_TRUE(stepUntilTheEditorHasGone(editor));
        }
        EXPECT_EQ(storedFirstSceneLayerCount(demo), edited) << "the edit is in the saved project";
        if (k.run == Run::saved) {
            // Said saved over the start screen, once the copy is whole where the user chose.
            const std::string title = localized("export.saved.title");
            ASSERT_TRUE(stepUntil([&] { return shownAlert(title) != nullptr; })) << "the saved export says so";
            const auto told = shownAlert(title);
            EXPECT_EQ(told->presentingViewController(), startScreen());
            EXPECT_EQ(told->message().value_or(""), chosen.string());
            std::ifstream in(chosen, std::ios::binary);
            const std::string gif{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << "a whole GIF of " << gif.size() << " bytes";
        } else {
            EXPECT_FALSE(std::filesystem::exists(chosen));
            EXPECT_TRUE(chooser->requests.empty()) << "nothing was offered";
        }
        settle(4);  // the saved notice closes itself
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory())) << "no file is left behind";
        EXPECT_FALSE(library().openedProject());
        EXPECT_EQ(shownChain(), std::vector<std::string>{}) << "nothing waits on screen";
        quit();
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

}  // namespace
}  // namespace pemlark::apptest
