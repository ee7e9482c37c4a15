#pragma once
// The window scene's delegate: builds the window's start screen, imports the files the desktop
// opens with the app one after another, saves everything when the scene leaves the foreground or
// disconnects, resumes the open editor when it becomes active again, answers memory warnings and
// records when the window changed size. Main thread only.
#include "platform/ui/window/Scene.hpp"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace pemlark {

class AnimationEditorViewController;
class Engine;

namespace ui {
class Window;
}

class SceneDelegate final : public ui::SceneDelegate, public std::enable_shared_from_this<SceneDelegate> {
public:
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Engine> engine;
    // A developer playground presented over the start screen (flickmoth --playground NAME).
    std::string playground;

    void sceneWillConnect(ui::WindowScene& scene, const ui::SceneConnectionOptions& options) override;
    void sceneDidDisconnect(ui::WindowScene& scene) override;
    void sceneDidBecomeActive(ui::WindowScene& scene) override;
    void sceneWillResignActive(ui::WindowScene& scene) override;
    void sceneOpenURLContexts(ui::WindowScene& scene, const std::vector<ui::OpenURLContext>& contexts) override;
    void windowSceneDidUpdateCoordinateSpace(ui::WindowScene& scene, graphics::Rect previousBounds) override;

    static constexpr graphics::Size MINIMUM_SIZE{320, 620};

    void setUpWindow(ui::WindowScene& scene, const ui::SceneConnectionOptions& options);
    // The files are imported one at a time, each after the one before completed, each with its
    // own alerts: imports running at once would share the scratch folders.
    void open(const std::vector<ui::OpenURLContext>& contexts);
    void saveAll();
    void onWillResignActive();
    void onDidBecomeActive();
    void handleMemoryWarning();
    void onCoordinateSpaceChange(ui::WindowScene& scene, graphics::Rect previousBounds);

    // Files waiting for their import, and whether one runs.
    [[nodiscard]] size_t pendingImports() const { return mPending.size() + (mImporting ? 1 : 0); }

private:
    [[nodiscard]] std::shared_ptr<AnimationEditorViewController> presentedEditorScreen() const;
    void importNext();

    std::deque<std::filesystem::path> mPending;
    bool mImporting = false;
};

}  // namespace pemlark
