// Leaving the app from the open project, whatever covers its editor: a quit, a closed window and
// a signal save it first, its picture for the projects screen with it; a save that fails is told
// (an alert with Export, then the banner), a quit or a leave whose save fails asks, and a signal,
// which cannot ask, logs it.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/ProjectAutosave.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorBanner.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/image/Image.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace pemlark::apptest {
namespace {

// A white PNG of the size.
std::vector<std::byte> whitePNG(int64_t width, int64_t height) {
    image::Image white;
    white.width = width;
    white.height = height;
    white.pixelOrder = image::PixelOrder::bgra;
    white.pixels.assign(size_t(width * height * 4), std::byte{255});
    Result<std::vector<std::byte>> png = image::encodePNG(white);
    return png ? std::move(*png) : std::vector<std::byte>{};
}

class AppLeavingTest : public AppFixture {
public:
    using AppFixture::choose;

protected:
    // Launched, the demo opened from the start screen and a layer deleted from the menu: its id
    // and the layer count after the delete.
    std::pair<GUID, int64_t> openTheDemoAndDeleteALayer() {
        launch();
        connect();
        const std::vector<GUID> ids = listedIds();
        EXPECT_EQ(ids.size(), 1u);
        if (!ids.empty()) startScreen()->didSelect(ids.front());
        settle();
        const auto opened = AppDelegate::presentedEditorScreen();
        EXPECT_TRUE(opened);
        if (!opened) return {};
        screen = opened;
        const int64_t before = screen->editor()->currentClip()->layers.count();
        selectAnAnimationLayerToDelete(*screen->editor());
        EXPECT_TRUE(choose("deleteFromMenu"));
        const int64_t after = screen->editor()->currentClip()->layers.count();
        EXPECT_LT(after, before) << "the delete removed a layer";
        return {screen->project()->id(), after};
    }
public:
    // The editor view of the open clip.
    [[nodiscard]] std::shared_ptr<EditorViewController> editorView() const {
        return std::dynamic_pointer_cast<EditorViewController>(screen->editor()->editor()->viewController());
    }
    // A full disk below the project's package.
    [[nodiscard]] static testkit::FaultyFileSystem::Plan fullPackage(const GUID& projectId) {
        return testkit::FaultyFileSystem::fullUnder(ProjectPaths::projectFolderPath(projectId));
    }
    // The alerts posted since the count, by title.
    [[nodiscard]] size_t alertsTitled(const std::string& title, size_t since = 0) const {
        size_t n = 0;
        for (size_t i = since; i < alerts.size(); ++i) n += alerts[i]->title() == title;
        return n;
    }
    [[nodiscard]] std::vector<std::string> actionTitles(const ui::AlertController& alert) const {
        std::vector<std::string> titles;
        for (const ui::AlertAction& action : alert.actions()) titles.push_back(action.title);
        return titles;
    }
    static void press(const ui::AlertController& alert, const std::string& title) {
        for (const ui::AlertAction& action : alert.actions())
            if (action.title == title && action.handler) return action.handler(action);
        ADD_FAILURE() << "no button " << title;
    }
    // Ends the scene as the host does once the window may close.
    void disconnectAndDrop() {
        scene->disconnect();
        screen.reset();
        scene.reset();
        sceneDelegate.reset();
        window.reset();
        testkit::drainAll();
        app->engine.reset();
    }

    std::shared_ptr<AnimationEditorViewController> screen;
};

// What covers the editor when the app is left: each presented as the app presents it.
struct CoverCase {
    const char* label;
    std::function<void(AppLeavingTest&, AnimationEditorViewController&)> cover;
    // The identifier of a view the cover shows.
    const char* shows;
};

// How the app is left: asked (a quit, the close button: the window's close request, then the
// host's close) or not (a signal: the host's close at once).
struct DoorCase {
    const char* label;
    bool asks;
};

TEST_F(AppLeavingTest, LeavingTheAppFromUnderAnyCoveringScreenSavesTheOpenProject) {
    const CoverCase covers[] = {
        {"the export screen", [](AppLeavingTest& t, AnimationEditorViewController&) { t.choose("exportProjectFromMenu"); },
         "export/export"},
        {"the settings sheet", [](AppLeavingTest& t, AnimationEditorViewController&) { t.choose("openSettingsFromMenu"); },
         "settings"},
        {"the library sheet", [](AppLeavingTest&, AnimationEditorViewController& s) { s.openLibrary(); }, "library"},
        {"a sheet of the editor's view",
         [](AppLeavingTest& t, AnimationEditorViewController&) {
             auto sheet = std::make_shared<ui::ViewController>();
             sheet->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
             t.editorView()->present(sheet, true);
             sheet->view()->setAccessibilityIdentifier("test/sheet");
         },
         "test/sheet"},
    };
    const DoorCase doors[] = {{"a quit", true}, {"a signal", false}};
    for (const CoverCase& cover : covers)
        for (const DoorCase& door : doors) {
            SCOPED_TRACE(std::string(cover.label) + ", " + door.label);
            const auto [projectId, after] = openTheDemoAndDeleteALayer();
            ASSERT_TRUE(screen);
            // The picture in memory let go and a stored one planted after the edit, as a picture
            // drawn before an edit is written after it: the door draws the picture anew.
            const std::optional<AnimationClipHandle> scene = screen->project()->getThumbClip();
            ASSERT_TRUE(scene);
            const std::filesystem::path picture = ProjectPaths::pathForClipThumbnail(scene->id, projectId);
            app->engine->resourceManager()->clearCache(ResourceType::clipThumbnail);
            app->engine->resourceManager()->waitForAllResourceSaveTasks();
            ASSERT_TRUE(writeFileAtomically(picture, whitePNG(8, 6)));
            cover.cover(*this, *screen);
            settle();
            ASSERT_TRUE(ui::test::WindowSession::framesOf(*window).contains(cover.shows)) << "covered";
            if (door.asks) {
                window->requestClose();
                EXPECT_TRUE(window->isCloseRequested()) << "a save that succeeds asks nothing";
                EXPECT_EQ(storedFirstSceneLayerCount(projectId), after) << "saved before the window closes";
            }
            disconnectAndDrop();
            EXPECT_EQ(storedFirstSceneLayerCount(projectId), after);
            // The projects screen's picture of the 1920 × 1080 demo, fitted into 600 × 600.
            const ThumbnailImage stored = thumbnailrender::loadImage(picture);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->width(), 600) << "the project's picture is drawn and stored with the save";
            std::filesystem::remove_all(FileIO::documentsDir());
            alerts.clear();
        }
}

// The autosave on a full disk: the first failure is an alert with its reason and Export, the ones
// after it the banner only; a save that succeeds ends it, and the next failure alerts again.
TEST_F(AppLeavingTest, AnAutosaveThatFailsIsToldOnceByAnAlertThenByTheBannerUntilASaveSucceeds) {
    const auto [projectId, after] = openTheDemoAndDeleteALayer();
    ASSERT_TRUE(screen);
    const std::string title = localized("alert.save_failed.title");
    const auto bannerSays = [&] {
        const std::shared_ptr<NotificationView>& banner = editorView()->banner().notificationView();
        return banner && !banner->isHidden() && banner->label()->text() == localized("editor.not_saved");
    };
    {
        testkit::FaultyFileSystem full(fullPackage(projectId));
        screen->autosave()->tick();
        ASSERT_EQ(alertsTitled(title), 1u) << "the project stopped saving";
        const ui::AlertController& alert = *alerts.back();
        ASSERT_TRUE(screen->unsavedBecause());
        // The cause first, in one sentence; the ids and paths of the error are in the log only.
        EXPECT_TRUE(alert.message()->starts_with("No space left on device: the project's files could not be written.\n\n"))
            << *alert.message();
        EXPECT_EQ(alert.message()->find(projectId.text()), std::string::npos) << *alert.message();
        EXPECT_EQ(alert.message()->find('/'), std::string::npos) << *alert.message();
        const std::vector<std::string> errorLog = app->engine->errorOutputBuffer().value();
        EXPECT_TRUE(std::any_of(errorLog.begin(), errorLog.end(), [&](const std::string& line) {
            return line.find(screen->unsavedBecause()->message) != std::string::npos;
        })) << "the error log keeps the whole error";
        EXPECT_EQ(actionTitles(alert), (std::vector<std::string>{localized("export"), localized("alert.ok")}));
        EXPECT_TRUE(bannerSays());

        settle(6);
        ASSERT_FALSE(bannerSays()) << "the banner faded";
        screen->autosave()->tick();
        EXPECT_EQ(alertsTitled(title), 1u) << "a failure after the first is no second alert";
        EXPECT_TRUE(bannerSays()) << "but the banner says it again";

        // Export, the way out, opens the export screen.
        press(alert, localized("export"));
        settle();
        EXPECT_TRUE(std::dynamic_pointer_cast<ExportViewController>(screen->presentedViewController()));
        screen->dismiss(false);
        settle();
    }
    screen->autosave()->tick();
    EXPECT_FALSE(screen->unsavedBecause()) << "saved again";
    EXPECT_EQ(storedFirstSceneLayerCount(projectId), after);
    EXPECT_EQ(alertsTitled(title), 1u);

    selectAnAnimationLayerToDelete(*screen->editor());
    ASSERT_TRUE(choose("deleteFromMenu"));
    testkit::FaultyFileSystem full(fullPackage(projectId));
    screen->autosave()->tick();
    EXPECT_EQ(alertsTitled(title), 2u) << "stopped saving once more";
}

// A quit whose save fails asks: Cancel keeps the window, Export opens the export screen, Quit
// Anyway closes it; then the close, which no one can answer, logs what is lost.
TEST_F(AppLeavingTest, AQuitWhoseSaveFailsAsksAndTheCloseLogsThatTheProjectIsNotSaved) {
    const auto [projectId, after] = openTheDemoAndDeleteALayer();
    ASSERT_TRUE(screen);
    const std::string title = localized("alert.save_failed.title");
    const std::vector<std::string> buttons{localized("export"), localized("alert.save_failed.quit_anyway"),
                                           localized("alert.cancel")};
    auto full = std::make_unique<testkit::FaultyFileSystem>(fullPackage(projectId));

    window->requestClose();
    EXPECT_FALSE(window->isCloseRequested()) << "the window stays while it asks";
    ASSERT_EQ(alertsTitled(title), 1u) << "only the quit's question, not the autosave's alert";
    EXPECT_NE(alerts.back()->message()->find(localized("alert.save_failed.quit_message")), std::string::npos);
    EXPECT_TRUE(alerts.back()->message()->starts_with("No space left on device: ")) << *alerts.back()->message();
    EXPECT_EQ(actionTitles(*alerts.back()), buttons);

    // Cancel: nothing happens. Export: the export screen.
    press(*alerts.back(), localized("alert.cancel"));
    EXPECT_FALSE(window->isCloseRequested());
    window->requestClose();
    ASSERT_EQ(alertsTitled(title), 2u) << "asked again";
    press(*alerts.back(), localized("export"));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ExportViewController>(screen->presentedViewController()));
    EXPECT_FALSE(window->isCloseRequested());

    // From the export screen too, and Quit Anyway closes.
    window->requestClose();
    ASSERT_EQ(alertsTitled(title), 3u);
    press(*alerts.back(), localized("alert.save_failed.quit_anyway"));
    EXPECT_TRUE(window->isCloseRequested());
    test::LoggedLines logged;
    disconnectAndDrop();
    const std::vector<std::string> errors = logged.messages("ERROR");
    const auto told = std::find_if(errors.begin(), errors.end(), [](const std::string& line) {
        return line.starts_with("The program ends without saving the project \"Demo\"") &&
               line.find("No space left on device") != std::string::npos;
    });
    EXPECT_NE(told, errors.end()) << logged.text();
    full.reset();
    EXPECT_GT(storedFirstSceneLayerCount(projectId), after) << "the project is as it was last saved";
}

// Leaving the project (the Projects button) when its save fails keeps the editor and asks; Close
// Anyway leaves it as it was last saved.
TEST_F(AppLeavingTest, LeavingAProjectWhoseSaveFailsKeepsItOpenAndAsks) {
    const auto [projectId, after] = openTheDemoAndDeleteALayer();
    ASSERT_TRUE(screen);
    const std::string title = localized("alert.save_failed.title");
    testkit::FaultyFileSystem full(fullPackage(projectId));
    screen->goToProjects();
    // The thumbnail is refreshed first, on the GPU; then the save fails.
    EXPECT_TRUE(testkit::drainUntil([&] { return alertsTitled(title) > 0; }));
    settle();
    EXPECT_FALSE(screen->isClosed());
    EXPECT_EQ(AppDelegate::presentedEditorScreen(), screen) << "the editor stays";
    ASSERT_EQ(alertsTitled(title), 1u);
    EXPECT_EQ(actionTitles(*alerts.back()), (std::vector<std::string>{localized("export"),
                                                                      localized("alert.save_failed.leave_anyway"),
                                                                      localized("alert.cancel")}));
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), after) << "the edit is still there";

    press(*alerts.back(), localized("alert.save_failed.leave_anyway"));
    waitForTheEditorToClose();
    EXPECT_TRUE(screen->isClosed());
    EXPECT_FALSE(AppDelegate::presentedEditorScreen());
}

// The reason names the system's cause, from the end of the message or from the database's code,
// and only a generic sentence when the error carries none.
TEST(NotSavedReason, StartsWithTheCauseTheSystemGave) {
    const struct {
        Error why;
        std::string starts;
    } cases[] = {
        {Error::io("Project 1 is not saved: cannot make the folder /p/Videos: No space left on device"),
         "No space left on device: "},
        {Error::io("cannot rename /p/a to /p/b: Read-only file system"), "Read-only file system: "},
        {Error(ErrorCode::database, "Saving clip 2 failed: database or disk is full", 13, "INSERT"),
         "No space left on device: "},
        {Error(ErrorCode::database, "attempt to write a readonly database", 8 | (1 << 8), ""), "Read-only file system: "},
        {Error::io("the database /p/a.db of the save is unfinished (it has a rollback journal)"),
         localized("alert.save_failed.reason_unknown")},
    };
    for (const auto& c : cases) {
        const std::string reason = notSavedReason(c.why);
        EXPECT_TRUE(reason.starts_with(c.starts)) << c.why.message << " → " << reason;
        EXPECT_EQ(reason.find('/'), std::string::npos) << reason;
    }
}

}  // namespace
}  // namespace pemlark::apptest
