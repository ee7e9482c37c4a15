#pragma once
// The editor screen of a real project on a real engine, in a headless window on the manual
// clock: the screen, its editor view, stepping time and writing the window to a PNG.
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace pemlark::editorscreentest {

// Records the dismissals it is asked for.
struct DismissCounter final : AnimationEditorViewControllerDelegate {
    int64_t dismissals = 0;
    void dismiss(AnimationEditorViewController&) override { ++dismissals; }
};

class EditorScreenFixture : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        CanvasEngine::IS_TESTING = true;
        Alert::alertsEnabled = false;
        // No quick guide over a fresh editor or after a first effect (the guides' tests unset it).
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", "1");
        ui::Application::setState(ui::ApplicationState::active);
        // Frames are drawn at once: the window is not being resized.
        engine->setLastWindowSizeChangeDate(Date(0));
        dispatch::drainMainQueue();
        project = library().createProject(
            ProjectConfig{"Film", {640, 480}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
        ASSERT_TRUE(project);
    }
    void TearDown() override {
        close();
        if (project && library().openedProject()) library().closeProject(*project, services());
        project.reset();
        dispatch::drainMainQueue();
        setCurrentTheme(Theme::dark);
        Alert::alertsEnabled = true;
        CanvasEngine::IS_TESTING = false;
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        LibraryFixture::TearDown();
    }

    // Opens the project in a screen filling a window of the size (points, scale 1).
    AnimationEditorViewController& open(graphics::Size size = {1920, 1080}) {
        close();
        window = std::make_shared<ui::Window>(size, 1);
        library().openProject(project, services());
        screen = std::make_shared<AnimationEditorViewController>();
        screen->inject(project, engine, graphics::Rect{{0, 0}, size});
        screen->setDelegate(dismissals);
        window->setRootViewController(screen);
        settle();
        return *screen;
    }
    void close() {
        if (!screen) return;
        if (screen->editor()) screen->editor()->endEditingCurrentClipAndDispose();
        if (const auto& context = screen->editContext(); context && context->history) context->history->reset();
        window.reset();
        screen.reset();
        dispatch::drainMainQueue();
    }
    // The closed screen's project closed and listed again by a new engine, as a relaunch finds it.
    void reloadInANewEngine() {
        const GUID id = project->id();
        library().closeProject(*project, services());
        project.reset();
        dispatch::drainMainQueue();
        engine.reset();
        engine = Engine::make();
        engine->setLastWindowSizeChangeDate(Date(0));
        library().loadProjects();
        project = library().getProject(id);
        ASSERT_TRUE(project);
    }
    // A few display refreshes on the manual clock, with the window's updates.
    // Each refresh waits for the canvas's render on the GPU thread and takes its completion in, so
    // a loaded machine shows the same frames as an idle one.
    void settle(int refreshes = 6) {
        for (int i = 0; i < refreshes; ++i) {
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();
            if (window) window->update();
        }
    }
    [[nodiscard]] AnimationEditor& animationEditor() const { return *screen->editor(); }
    [[nodiscard]] Editor& ed() const { return *screen->editor()->editor(); }
    [[nodiscard]] EditorViewController& view() const {
        return *std::dynamic_pointer_cast<EditorViewController>(ed().viewController());
    }
    [[nodiscard]] ui::View* find(std::string_view id) const {
        return ui::test::findViewByAccessibilityIdentifier(*window, id);
    }
    void setTheme(Theme theme) {
        setCurrentTheme(theme);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        applyThemeForTraitCollection(*screen);
        settle();
        // The canvas's frame in the new colours has left the GPU before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            engine->renderer()->waitForLastCommandBuffer();
            settle();
        }
    }
    // Writes the window as name.png into $PEMLARK_SCREENS_DIR when it is set; the PNG's bytes.
    std::vector<std::byte> writePNG(const std::string& name) {
        window->update();
        auto png = window->snapshotPNG();
        EXPECT_TRUE(png.ok());
        if (!png.ok()) return {};
        if (const char* dir = std::getenv("PEMLARK_SCREENS_DIR"); dir && *dir)
            std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return *png;
    }

    dispatch::ManualClock clock;
    std::shared_ptr<Project> project;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AnimationEditorViewController> screen;
    std::shared_ptr<DismissCounter> dismissals = std::make_shared<DismissCounter>();
};

}  // namespace pemlark::editorscreentest
