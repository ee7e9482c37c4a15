#pragma once
// The app shell on a real engine over redirected folders: an application delegate as the
// process's, launched, and a headless window whose scene runs the app's scene delegate, on a
// stepped clock. Alerts are off, so each alert shows as a notification the fixture counts.
#include "app/AppDelegate.hpp"
#include "app/SceneDelegate.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/ui/projects/ProjectsViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/Environment.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::apptest {

// The layer count of a project's first scene as a fresh engine reads it from disk; -1 when it
// does not read.
inline int64_t storedFirstSceneLayerCount(const GUID& projectId) {
    const auto engine = Engine::make();
    engine->projectManager()->library().loadProjects();
    const std::shared_ptr<Project> project = engine->projectManager()->library().getProject(projectId);
    if (!project || project->scenes().empty()) return -1;
    const auto clip = engine->animationClips()->get(project->scenes().front(), projectId, nullptr);
    return clip ? clip->layers.count() : -1;
}

// Selects the clip's first frame-by-frame layer and has the delete command take animation
// layers.
inline void selectAnAnimationLayerToDelete(AnimationEditor& editor) {
    editor.engine()->preferences()->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::animationLayer);
    const AnimationClip& clip = *editor.currentClip();
    for (const GUID& id : clip.data.animationLayerOrder)
        if (const auto layer = clip.layers[id]; layer && layer->type() == LayerType::standard) {
            editor.mutableEditState().selectedAnimationLayer = id;
            return;
        }
}

class AppFixture : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The app makes its own engine.
        engine.reset();
        CanvasEngine::IS_TESTING = true;
        Alert::alertsEnabled = false;
        // No quick guide over a fresh editor: its animations would keep the main queue busy. Not
        // in the process's environment, which the program's threads read.
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", "1");
        ExternalSettings::setStore(std::make_shared<SettingsAppStore>(test::engineTestRoot() / "settings.json"));
        removeAlertObserver = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
            std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
            [this](std::shared_ptr<ui::AlertController> alert) { alerts.push_back(std::move(alert)); });
        app = std::make_shared<AppDelegate>();
        ui::Application::setDelegate(app);
    }
    void TearDown() override {
        if (scene) scene->disconnect();
        scene.reset();
        sceneDelegate.reset();
        window.reset();
        testkit::drainAll();
        ui::Application::setDelegate(nullptr);
        app.reset();
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        if (removeAlertObserver) removeAlertObserver();
        ExternalSettings::setStore(nullptr);
        std::error_code ec;
        std::filesystem::remove(test::engineTestRoot() / "settings.json", ec);
        Alert::alertsEnabled = true;
        CanvasEngine::IS_TESTING = false;
        EngineFixture::TearDown();
    }

    // The launch with that much available memory; gives what it printed.
    std::string launch(uint64_t availableMemory = 8'000'000'000) {
        ::testing::internal::CaptureStdout();
        app->launch(availableMemory);
        return ::testing::internal::GetCapturedStdout();
    }
    // A headless window whose scene connects with the files.
    void connect(std::vector<std::filesystem::path> files = {}, graphics::Size size = {1280, 800},
                 ui::UserInterfaceStyle style = ui::UserInterfaceStyle::unspecified) {
        sceneDelegate = std::make_shared<SceneDelegate>();
        scene = ui::WindowScene::make(sceneDelegate);
        window = std::make_shared<ui::Window>(size, 1);
        window->setOverrideUserInterfaceStyle(style);
        scene->setWindow(window);
        ui::SceneConnectionOptions options;
        for (auto& f : files) options.urlContexts.push_back({std::move(f)});
        scene->connect(options);
        settle();
    }
    // Closes the app as a quit would, and drops its engine.
    void quit() {
        scene->disconnect();
        scene.reset();
        sceneDelegate.reset();
        window.reset();
        testkit::drainAll();
        app->engine.reset();
    }
    // Runs the main queue and the window's animations to their ends.
    void settle(double seconds = 2) {
        for (int i = 0; i < 20; ++i) {
            testkit::advanceAndDrainSeconds(clock, seconds / 20);
            window->update();
        }
        // Work still coming (a job off the main thread and its turning progress, on a loaded
        // machine): the clock moves on a frame at a time until the main queue empties, so that
        // the animations begun meanwhile end.
        const auto end = std::chrono::steady_clock::now() + testkit::DRAIN_LIMIT;
        while (dispatch::drainMainQueue() > 0) {
            testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            window->update();
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the main queue never emptied while the clock ran on";
                return;
            }
        }
    }

    [[nodiscard]] std::shared_ptr<ProjectsViewController> startScreen() const {
        return std::dynamic_pointer_cast<ProjectsViewController>(window->rootViewController());
    }
    [[nodiscard]] ProjectLibrary& library() const { return app->engine->projectManager()->library(); }
    [[nodiscard]] ProjectBackups& backups() const { return app->engine->projectManager()->backups(); }
    // The start screen's hosted library, none while the editor screen is up.
    [[nodiscard]] std::shared_ptr<LibraryViewController> startLibrary() const {
        const auto screen = startScreen();
        return screen ? screen->libraryViewController() : nullptr;
    }
    // The ids the start screen lists, in its order.
    [[nodiscard]] std::vector<GUID> listedIds() const {
        std::vector<GUID> ids;
        if (const auto shown = startLibrary())
            for (const AssetEntry& entry : shown->library().assets) ids.push_back(entry.id());
        return ids;
    }
    // The command of the action as the main menu would show it now.
    [[nodiscard]] ui::ValidatedCommand validated(std::string_view action) const {
        const std::shared_ptr<ui::Menu> menu = ui::MenuSystem::main().menu();
        ui::MenuBuilder finder(ui::MenuSystem::main(), menu);
        const std::shared_ptr<ui::Command> command = finder.command(action);
        if (!command) return {};
        return ui::validateCommand(*command, window->actionChainStart());
    }
    // The editor screen closes once its project's thumbnail is refreshed, which the GPU does:
    // waits for that, then lets the dismissal run.
    void waitForTheEditorToClose() {
        if (const auto editor = AppDelegate::presentedEditorScreen()) {
            EXPECT_TRUE(testkit::drainUntil([&] { return editor->isClosed(); })) << "the editor closed";
        }
        settle();
    }
    // Chooses the command from the menu: performed when enabled.
    bool choose(std::string_view action) {
        const ui::ValidatedCommand v = validated(action);
        if (!v.command || v.command->isDisabled() || !v.target) return false;
        v.target->performAction(action, v.command.get());
        settle();
        return true;
    }

    dispatch::ManualClock clock;
    std::shared_ptr<AppDelegate> app;
    std::shared_ptr<SceneDelegate> sceneDelegate;
    std::shared_ptr<ui::WindowScene> scene;
    std::shared_ptr<ui::Window> window;
    std::vector<std::shared_ptr<ui::AlertController>> alerts;
    NotificationManager::Remover removeAlertObserver;
};

}  // namespace pemlark::apptest
