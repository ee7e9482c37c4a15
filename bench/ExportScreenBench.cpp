// The export screen over an editor screen of a 1920 × 1080 project, in a 1280 × 800 headless
// window:
// - a control change's tick (a choice stored, the timer's refresh of the visible panel, the
//   window's dirty redraw) beside a full redraw of the window and beside a memcpy of its pixels;
// - a preview render of the 1920 × 1080 export, waited for on the GPU, beside the editor canvas's
//   frame of the same clip;
// - a tab switch, shown, beside a full redraw;
// - the frame slider's input to the previewed frame presented, beside 1/60 s;
// - an idle tick of the 15 Hz timer with no pending reasons (no redraw), beside a full redraw.
// Ratios are medians of the rounds' ratios.
#include "bench/ExportScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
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
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportPreviewView.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::OpenExportScreen;
using bench::secondsOnce;

// A control change: the GIF's frame rate stored (a change of the controls only), one tick, the
// dirty redraw; beside a full redraw and a memcpy of the window.
void controlChangeTick(benchmark::State& state) {
    OpenExportScreen open;
    open.exportScreen->tabbedViewController->selectTab(ExportViewController::tabId(ExportTab::gif));
    open.tick();
    open.settle();
    const std::vector<InspectorControlGroup> groups = open.exportScreen->controls().makeControlGroups(ExportTab::gif);
    const SliderControl* fps = groups[3].controls[0].as<SliderControl>();
    if (!fps) {
        state.SkipWithError("no frame-rate slider");
        return;
    }
    float rate = 12;
    changeTickBesideRedraw(state, open, [&] {
        rate = rate == 12 ? 13 : 12;
        fps->onChange({rate, ContinuousInputState::changed});
    });
}
BENCHMARK(controlChangeTick)->Name("export_screen/control_change_tick")->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview of a 1920 × 1080 export rendered and waited for, beside the editor canvas's frame
// of the same clip.
void previewRender(benchmark::State& state) {
    OpenExportScreen open;
    const auto preview = open.visiblePanel()->previewView.lock();
    Canvas& editorCanvas = *open.screen->editor()->canvas();
    if (!preview || !preview->canvas) {
        state.SkipWithError("no preview");
        return;
    }
    int64_t lost = 0;
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { lost += !OpenExportScreen::renderAndWait(*preview->canvas); }));
        rounds.peers[0].push_back(secondsOnce([&] { lost += !OpenExportScreen::renderAndWait(editorCanvas); }));
    }
    bench::countMilliseconds(state, rounds, "preview_ms", "editor_frame_ms", "x_editor_frame");
    state.counters["frames_lost"] = double(lost);
}
BENCHMARK(previewRender)->Name("export_screen/preview_render")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tab switch, ticked and shown, beside a full redraw.
void tabSwitch(benchmark::State& state) {
    OpenExportScreen open;
    const std::vector<ExportTab>& tabs = ExportViewController::shownTabs();
    size_t next = 0;
    Rounds rounds(1);
    for (auto _ : state) {
        next = (next + 1) % tabs.size();
        rounds.work.push_back(secondsOnce([&] {
            open.exportScreen->tabbedViewController->selectTab(ExportViewController::tabId(tabs[next]));
            open.tick();
        }));
        rounds.peers[0].push_back(open.fullRedraw());
    }
    state.counters["switch_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
}
BENCHMARK(tabSwitch)->Name("export_screen/tab_switch")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame slider moved to another frame: the preview's render of it waited for and the window
// shown, beside one display frame (1/60 s).
void frameSliderLatency(benchmark::State& state) {
    OpenExportScreen open;
    const auto preview = open.visiblePanel()->previewView.lock();
    if (!preview || !preview->frameSelectionSlider || !preview->canvas) {
        state.SkipWithError("no frame slider");
        return;
    }
    open.exportScreen->exportSettings.lastFrame = 24;
    preview->refresh();
    float frame = 1;
    int64_t lost = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        frame = frame >= 24 ? 1 : frame + 1;
        samples.push_back(secondsOnce([&] {
            preview->frameSelectionSlider->onValueChanged({frame, ContinuousInputState::changed});
            auto done = std::make_shared<std::atomic<bool>>(false);
            preview->canvas->tryRenderImmediately([done](const Renderer::RenderCompletionInfo&) { *done = true; });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*done && std::chrono::steady_clock::now() < limit) {
                dispatch::drainMainQueue();
                std::this_thread::yield();
            }
            lost += !*done;
            (void)open.window->update();
        }));
    }
    const double median = bench::median(samples);
    state.counters["latency_ms"] = median * 1e3;
    state.counters["x_display_frame"] = median * 60;
    state.counters["frames_lost"] = double(lost);
}
BENCHMARK(frameSliderLatency)->Name("export_screen/frame_slider_latency")->Iterations(48)->Unit(benchmark::kMillisecond)->UseRealTime();

// An idle tick of the 15 Hz timer: no reasons, nothing refreshed, nothing redrawn; beside a full
// redraw.
void idleTick(benchmark::State& state) {
    OpenExportScreen open;
    const int64_t refreshes = open.exportScreen->controlRefreshCount();
    size_t damaged = 0;
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            open.exportScreen->onUpdateTimer();
            damaged += open.window->update().size();
        }));
        rounds.peers[0].push_back(open.fullRedraw());
    }
    state.counters["idle_tick_us"] = rounds.workSeconds() * 1e6;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["refreshes"] = double(open.exportScreen->controlRefreshCount() - refreshes);
    state.counters["damaged_rects"] = double(damaged);
}
BENCHMARK(idleTick)->Name("export_screen/idle_tick")->Iterations(150)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "export-screen-bench"); }
