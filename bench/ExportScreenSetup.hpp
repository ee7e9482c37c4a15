/*
 * Builds an export screen on top of a filled editor project and gives benchmarks the steps they
 * time. The constructor fills the clip, presents the screen and runs one complete refresh, so that
 * measuring starts from a settled screen. After that nothing ticks by itself: a benchmark changes
 * a control, then calls tick, which runs the timer's handler and the window's update. fullRedraw
 * times the composition that serves as the yardstick, and renderAndWait renders one canvas to
 * completion. changeTickBesideRedraw joins the first two into rounds that also time a plain copy
 * of the window's bytes.
 */
#pragma once
// The export screen for the benchmarks: presented over an editor screen of a 1920 × 1080 project
// whose clip holds twenty-four frames of twelve filled squares, in a 1280 × 800 headless window
// drawing into its own buffer; its update timer is off, ticks are driven by the benchmark.
#include "bench/EditorScreenSetup.hpp"
#include "bench/Rounds.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pemlark::bench {

struct OpenExportScreen : HeadlessEditorScreen {
    static constexpr double W = 1280, H = 800;

    std::shared_ptr<ExportViewController> exportScreen;

    // The fields of the export screen are set before present, and the timer is touched only after
    // present and settle, since it is reached through the presented screen. Tests of a tick would
    // be disturbed if the timer also fired by itself.
    OpenExportScreen() : HeadlessEditorScreen(1, W, H, true, {1920, 1080}) {
        fillClip(*screen->editor()->currentClip());
        exportScreen = std::make_shared<ExportViewController>();
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->engine = engine;
        exportScreen->currentClipId = screen->editor()->currentClip()->id();
        exportScreen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        screen->present(exportScreen, false);
        settle();
        exportScreen->updateTimer->setEnabled(false);  // ticks are driven by the benchmark
        // All refresh reasons are raised and handled once here, outside any timing, so the first
        // measured tick does not pay for the screen's initial refresh.
        exportScreen->refreshFlags = ExportViewController::REFRESH_ALL;
        exportScreen->onUpdateTimer();
        settle();
    }
    // The screen is dismissed and settled while the window and the engine still exist: they belong
    // to the base class, whose destructor runs after this body.
    ~OpenExportScreen() {
        if (exportScreen) exportScreen->dismiss(false);
        settle();
        exportScreen.reset();
    }
    // Twenty-four frames of twelve filled squares each.
    static void fillClip(AnimationClip& clip) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        // Frames count from 1, and each drawing starts and ends on the same frame f, so every
        // frame shows a vector layer of its own.
        for (int64_t f = 1; f <= 24; ++f) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), f, f);
            auto vector = std::make_shared<VectorLayer>(GUID());
            for (int k = 0; k < 12; ++k) {
                // Six columns and two rows, moved 8 to the right per frame. Shape 0 of frame 1
                // starts at (68, 200); shape 11 of frame 24 starts at (952, 500) and, being 120
                // wide and 240 high, ends at (1072, 740), still inside 1920 × 1080.
                const Float2 o{float(60 + 140 * (k % 6) + 8 * f), float(200 + 300 * (k / 6))};
                Path path;
                path.subpaths.push_back(
                    {{{o, {}, {}}, {o + Float2{120, 0}, {}, {}}, {o + Float2{120, 240}, {}, {}}, {o + Float2{0, 240}, {}, {}}},
                     true});
                VectorLayerShape shape;
                shape.path = std::move(path);
                // Each k has its own colour, with the channels kept within 0 to 1: k = 11 gives
                // red 0.87 and blue 0.25.
                shape.fill = Fill::color(RGBAColor{0.1f + 0.07f * float(k), 0.3f, 0.8f - 0.05f * float(k), 1});
                vector->shapes.push_back(std::move(shape));
            }
            drawing->add(*vector);
            clip.layers.add(vector);
            clip.markLayerAsAdded(vector->id());
            clip.drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
            clip.markDrawingAsAdded(drawing->id());
        }
        // The layer is marked once its list of drawings is complete, and the clip's cached data is
        // dropped last, after all the changes.
        clip.markLayerAsUpdated(layer->id());
        clip.cachedData.reset();
    }
    // Null when the visible view is not an ExportPanel.
    [[nodiscard]] std::shared_ptr<ExportPanel> visiblePanel() const {
        return std::dynamic_pointer_cast<ExportPanel>(exportScreen->tabbedViewController->currentlyVisibleView());
    }
    // One timer tick, then the window's redraw of what changed.
    void tick() {
        // The handler comes first, so that what it changes is part of the window update that
        // follows.
        exportScreen->onUpdateTimer();
        (void)window->update();
    }
    // Returns the seconds taken to compose the whole window, whether or not anything changed.
    [[nodiscard]] double fullRedraw() {
        return bench::secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); });
    }
    // Renders the canvas now and waits for the GPU; false when the frame never completed.
    static bool renderAndWait(Canvas& canvas) {
        // Lets earlier renders finish first, so that their work does not fall into this one.
        // Draining the main queue runs what has been posted to it; the wait gives up after 1000
        // turns and goes on.
        for (int i = 0; i < 1000 && canvas.inFlightRendersCount() > 0; ++i) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
        canvas.setNeedsRender(std::nullopt, false, true);
        // The flag is shared with the callback, which holds its own reference: a completion that
        // arrives after the time limit still writes to live memory, not to a finished stack frame.
        auto done = std::make_shared<std::atomic<bool>>(false);
        canvas.tryRenderImmediately([done](const Renderer::RenderCompletionInfo&) { *done = true; });
        // A frame that never completes ends the wait after five seconds and returns false, which
        // callers can count as lost.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!*done && std::chrono::steady_clock::now() < limit) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
        return *done;
    }
};

// Each round: the change and one tick (the dirty redraw), beside a full redraw and a memcpy of the
// window: counters tick_ms, x_full_redraw and x_memcpy_window.
inline void changeTickBesideRedraw(benchmark::State& state, OpenExportScreen& open, const std::function<void()>& change) {
    // Allocated once, before the rounds, so the copy's time holds no allocation.
    std::vector<std::byte> copy(open.surface.size());
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            change();
            open.tick();
        }));
        rounds.peers[0].push_back(open.fullRedraw());
        // DoNotOptimize keeps the compiler from dropping a copy whose result is never read.
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), open.surface.data(), open.surface.size());
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["tick_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_window"] = rounds.ratio(1);
}

}  // namespace pemlark::bench
