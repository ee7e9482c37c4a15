#pragma once
// An editor screen for the benchmarks: a project of layerCount frame-by-frame layers at the given
// size in a headless window of that size drawing into its own buffer, disposed in order at the end;
// with testingCanvas, its canvas renders as under the tests while the screen lives.
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/window/Window.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace pemlark::bench {

struct HeadlessEditorScreen {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<Project> project;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AnimationEditorViewController> screen;
    std::vector<std::byte> surface, shown;

    // The project is of the window's size unless projectSize gives one.
    HeadlessEditorScreen(int layerCount, double width, double height, bool testingCanvas = false,
                         std::array<int64_t, 2> projectSize = {0, 0})
        : mTestingCanvas(testingCanvas) {
        if (mTestingCanvas) CanvasEngine::IS_TESTING = true;
        dispatch::drainMainQueue();
        engine = Engine::make();
        engine->copyDefaultResourcesToDisk();
        // Frames are drawn at once: the window is not being resized.
        engine->setLastWindowSizeChangeDate(Date(0));
        ProjectLibrary& library = engine->projectManager()->library();
        project = library.createProject(ProjectConfig{"Bench",
                                                      {projectSize[0] > 0 ? projectSize[0] : int64_t(width),
                                                       projectSize[1] > 0 ? projectSize[1] : int64_t(height)},
                                                      24,
                                                      SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
                                        std::nullopt, true, engine->projectLibraryServices());
        library.openProject(project, engine->projectLibraryServices());
        window = std::make_shared<ui::Window>(graphics::Size{width, height}, 1);
        surface.resize(size_t(width * height * 4));
        shown = surface;
        window->setFrameBuffer(surface.data(), int64_t(width), int64_t(height), int64_t(width) * 4);
        screen = std::make_shared<AnimationEditorViewController>();
        screen->inject(project, engine, graphics::Rect{{0, 0}, {width, height}});
        window->setRootViewController(screen);
        settle();
        AnimationEditor& editor = *screen->editor();
        for (int i = 1; i < layerCount; ++i) {
            AddLayerAction add;
            add.layerType = LayerType::pixel;
            add.drawingId = editor.editState().selectedDrawing;
            add.selectNewLayer = true;
            (void)addLayer(editor, add);
        }
        settle();
    }
    HeadlessEditorScreen(const HeadlessEditorScreen&) = delete;
    HeadlessEditorScreen& operator=(const HeadlessEditorScreen&) = delete;
    ~HeadlessEditorScreen() {
        if (screen && screen->editor()) screen->editor()->endEditingCurrentClipAndDispose();
        if (screen && screen->editContext()) screen->editContext()->history->reset();
        window.reset();
        screen.reset();
        dispatch::drainMainQueue();
        // A thumbnail refresh still under way would resume on the next benchmark's main queue
        // after this engine is gone: it ends first (a guard on the real clock, never a measure).
        if (const std::shared_ptr<ThumbnailManager>& thumbnails = engine->thumbnailManager()) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!thumbnails->activeThumbnailRefreshTask.isDone() && std::chrono::steady_clock::now() < limit) {
                dispatch::drainMainQueue();
                std::this_thread::yield();
            }
        }
        if (mTestingCanvas) CanvasEngine::IS_TESTING = false;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            dispatch::drainMainQueue();
            window->update();
        }
    }

private:
    bool mTestingCanvas;
};

}  // namespace pemlark::bench
