// The timeline panel of a clip of 200 frame-by-frame layers of 50 drawings each, in an expanded
// panel of a 1920 × 1080-point window at scale 1, headless:
// - a scroll step of the rows (40 points) and a zoom step (the pinch's refresh), each with the
//   window's update, beside a full redraw of the window and a memcpy of its pixels;
// - a playback frame change (the editor's refresh for the frame and the window's update) beside
//   1/60 s;
// - a drag step of a retiming handle to its composed frame (the retime, the refresh, the update)
//   beside 1/60 s;
// - idle: 1,000 turns of the main queue and the window's update with nothing changed, and the
//   frames they drew (goal 0).
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "bench/TimelinePanel.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/timeline/DrawingRetimingHandles.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace pemlark;
using bench::secondsOnce;

constexpr int LAYERS = 200;
constexpr int DRAWINGS = 50;
constexpr double FRAME_TIME = 1.0 / 60;

struct TimelineScreen : bench::TimelinePanel {
    TimelineScreen() {
        AnimationClip& clip = *editor.editor->currentClip();
        for (int i = 0; i < LAYERS; ++i) {
            auto layer = std::make_shared<StandardAnimationLayer>(GUID("TIMELINELAYER" + std::to_string(i)));
            clip.layers.add(layer);
            clip.data.animationLayerOrder.push_back(layer->id());
            for (int d = 0; d < DRAWINGS; ++d) {
                auto drawing = std::make_shared<AnimationDrawing>(
                    GUID("TIMELINEDRAWING" + std::to_string(i) + "." + std::to_string(d)), layer->id(), 1 + 3 * d, 2 + 3 * d);
                clip.drawings.add(drawing);
                layer->drawings.push_back(drawing->id());
            }
        }
        present();
    }
};

TimelineScreen& screen() {
    static TimelineScreen s;
    return s;
}

void timelineScrollAndZoom(benchmark::State& state) {
    TimelineScreen& s = screen();
    const bool zoom = state.range(0) == 1;
    int step = 0;
    bench::compareWithFullRedrawAndMemcpy(state, *s.window, [&] {
        ++step;
        if (zoom) {
            PerClipEditState st = s.editor.editor->perClipEditState();
            st.singleFrameWidth = step % 2 ? 40 : 44;
            s.editor.editor->setPerClipEditState(st);
            s.timeline->refresh(RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout |
                                RefreshFlags::changeTimelineZoom);
        } else {
            const auto scroll = s.timeline->rows()->scrollView();
            scroll->setContentOffset({40.0 * (step % 50), scroll->contentOffset().y});
        }
        (void)s.window->update();
    }, "x_memcpy_window");
}
BENCHMARK(timelineScrollAndZoom)->Name("timeline/scroll_step")->Arg(0)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(timelineScrollAndZoom)->Name("timeline/zoom_step")->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void timelinePlaybackFrame(benchmark::State& state) {
    TimelineScreen& s = screen();
    int64_t frame = 1;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double t = secondsOnce([&] {
            frame = frame % 140 + 1;
            s.editor.editor->setCurrentFrame(frame);
            s.refresh(RefreshFlags::changeFrame);
            (void)s.window->update();
        });
        ratios.push_back(t / FRAME_TIME);
    }
    state.counters["x_frame_time"] = bench::median(ratios);
}
BENCHMARK(timelinePlaybackFrame)->Name("timeline/playback_frame_change")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void timelineRetimeStep(benchmark::State& state) {
    TimelineScreen& s = screen();
    AnimationEditor& e = *s.editor.editor;
    const GUID layer("TIMELINELAYER199");
    const GUID drawing("TIMELINEDRAWING199.0");
    selectLayer(e, layer, true);
    e.mutableEditState().selectedDrawing = drawing;
    e.mutableEditState().magneticTimeline = false;
    s.refresh(RefreshFlags::changeSelection | RefreshFlags::changeTimelineLayout);
    s.window->update();
    const auto cell = std::dynamic_pointer_cast<AnimationDrawingCell>(s.timeline->rows()->cell(drawing));
    if (!cell || !cell->retimingHandles()) {
        state.SkipWithError("the selected drawing shows no handles");
        return;
    }
    auto& right = *cell->retimingHandles()->rightHandle;
    const double w = s.timeline->singleFrameWidth(), l = timelineLeftInset(*s.timeline);
    right.handleDrag(l + w * 2, ui::GestureRecognizer::State::began);
    std::vector<double> ratios;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const double t = secondsOnce([&] {
            right.handleDrag(l + w * (step % 2 ? 3 : 2), ui::GestureRecognizer::State::changed);
            e.editor()->refresh();
            dispatch::drainMainQueue();
            (void)s.window->update();
        });
        ratios.push_back(t / FRAME_TIME);
    }
    right.handleDrag(l + w * 2, ui::GestureRecognizer::State::ended);
    state.counters["x_frame_time"] = bench::median(ratios);
}
BENCHMARK(timelineRetimeStep)->Name("timeline/retime_drag_step_to_frame")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void timelineIdle(benchmark::State& state) { bench::countIdleFrames(state, screen()); }
BENCHMARK(timelineIdle)->Name("timeline/idle_1000_turns")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
