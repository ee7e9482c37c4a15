// The keyframe side of the timeline, headless, 1920 × 1080 points at scale 1:
// - the keyframe display state of 200 group layers × 20 animated channels × 100 keyframes beside
//   1/60 s and beside a plain walk over the same keyframes (reading each keyframe's frame once);
// - a scroll step of the frame-number ruler (40 points, markers shown) with the window's update,
//   beside a full redraw of the window and a memcpy of its pixels;
// - input to present of a keyframe drag step (the hover's live move, the refresh and the window's
//   update) beside 1/60 s;
// - idle: 1,000 turns with nothing changed in keyframe mode, and the frames they drew (goal 0).
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "bench/TimelinePanel.hpp"

#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/KeyframeRowsGeometry.hpp"
#include "engine/ui/timeline/KeyframeUIStateBuilder.hpp"
#include "engine/ui/timeline/LayerKeyframesView.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

constexpr int LAYERS = 200;
constexpr int CHANNELS = 20;
constexpr int KEYFRAMES = 100;
constexpr double FRAME_TIME = 1.0 / 60;

// Channels a group shows on the timeline are its transform and opacity; the other animated
// channels are held in its keyframe data like any layer's and walked by the plain reference.
const std::vector<std::string>& channelNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"pos", "rot", "sX", "sY", "op"};
        for (int i = int(n.size()); i < CHANNELS; ++i) n.push_back("c" + std::to_string(i));
        return n;
    }();
    return names;
}

struct KeyframeScreen : bench::TimelinePanel {
    std::vector<GUID> rows;

    KeyframeScreen() {
        AnimationClip& clip = *editor.editor->currentClip();
        for (int i = 0; i < LAYERS; ++i) {
            auto layer = std::make_shared<GroupLayer>(GUID("KEYFRAMELAYER" + std::to_string(i)));
            KeyframeData data;
            for (const std::string& name : channelNames()) {
                KeyframeChannelData c;
                for (int k = 0; k < KEYFRAMES; ++k) c.localFrames.push_back(3 * k);
                c.easingCurves.assign(KEYFRAMES, EasingCurve::linear());
                c.values = KeyframeValues{std::vector<float>(KEYFRAMES, 1.0f)};
                data.set(KeyframeChannel::channel(name), std::move(c));
            }
            layer->keyframes = std::move(data);
            clip.layers.add(layer);
            clip.data.animationLayerOrder.push_back(layer->id());
            rows.push_back(layer->id());
        }
        clip.data.markers = {{5, 5, "key", std::nullopt, false}, {40, 60, "walk", std::nullopt, false}};
        ProjectEditState& state = editor.editor->mutableEditState();
        state.selectedAnimationLayer = rows.back();
        PerClipEditState s = editor.editor->perClipEditState();
        s.timelineMode = TimelineMode::keyframes;
        s.singleFrameWidth = 20;
        editor.editor->setPerClipEditState(s);
        present();
    }
};

KeyframeScreen& screen() {
    static KeyframeScreen s;
    return s;
}

void keyframeDisplayState(benchmark::State& state) {
    KeyframeScreen& s = screen();
    AnimationClip& clip = *s.editor.editor->currentClip();
    const ProjectEditState& edit = s.editor.editor->editState();
    std::vector<double> frameRatios;
    Rounds rounds(1);
    for (auto _ : state) {
        KeyframeUIState built;
        const double t = secondsOnce([&] { built = buildKeyframeUIState(clip, edit, s.rows, {true, false}, nullptr); });
        benchmark::DoNotOptimize(built.keyframes.size());
        int64_t sum = 0;
        const double walk = secondsOnce([&] {
            for (const GUID& id : s.rows)
                for (const auto& [channel, data] : clip.layers[id]->keyframes->data)
                    for (const int64_t f : data.localFrames) sum += f + 1;
        });
        benchmark::DoNotOptimize(sum);
        rounds.work.push_back(t);
        rounds.peers[0].push_back(walk);
        frameRatios.push_back(t / FRAME_TIME);
    }
    state.counters["x_frame_time"] = bench::median(frameRatios);
    state.counters["x_plain_walk"] = rounds.ratio(0);
}
BENCHMARK(keyframeDisplayState)->Name("keyframes/display_state_200x20x100")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void rulerScroll(benchmark::State& state) {
    KeyframeScreen& s = screen();
    const auto ruler = s.timeline->views().ruler.lock();
    int step = 0;
    bench::compareWithFullRedrawAndMemcpy(state, *s.window, [&] {
        ++step;
        ruler->scrollView()->setContentOffset({40.0 * (step % 50), 0});
        (void)s.window->update();
    }, "x_memcpy_window");
}
BENCHMARK(rulerScroll)->Name("keyframes/ruler_scroll_step")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void keyframeDragStep(benchmark::State& state) {
    KeyframeScreen& s = screen();
    std::shared_ptr<LayerKeyframesView> view;
    for (const auto& [id, v] : s.timeline->rows()->supplementaryCells())
        if (auto k = std::dynamic_pointer_cast<LayerKeyframesView>(v); k && k->layerId == s.rows.back()) view = k;
    const KeyframeTrack track{s.rows.back(), KeyframeChannel::channel("rot")};
    const auto cell = view ? view->collectionView()->cell(timeline::keyframeItemId(track, 1)) : nullptr;
    if (!cell) {
        state.SkipWithError("the selected layer's keyframe rows are not on screen");
        return;
    }
    CollectionDragSession session({std::make_shared<CollectionDragItem>(
                                      cell->id, cell->indexPath, cell->bounds().size, true,
                                      view->collectionViewProDragDataFor(*view->collectionView(), *cell, {5, 5}))},
                                  CollectionFadeAnimation{}, {});
    const auto history = s.editor.editor->history();
    history->editHistory()->beginEdits();
    view->collectionViewProWillBeginDragWith(*view->collectionView(), session);
    std::vector<double> ratios;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const double t = secondsOnce([&] {
            view->collectionViewProDropIntentForHoverAt(*view->collectionView(), {20.0 * (step % 2 ? 4 : 5) + 5, 10}, session);
            s.refresh(RefreshFlags::modifyAnimation);
            (void)s.window->update();
        });
        ratios.push_back(t / FRAME_TIME);
    }
    view->collectionViewProDidCancelDragWith(*view->collectionView(), &session);
    history->editHistory()->endEdits();
    state.counters["x_frame_time"] = bench::median(ratios);
}
BENCHMARK(keyframeDragStep)->Name("keyframes/drag_step_to_present")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void keyframeIdle(benchmark::State& state) { bench::countIdleFrames(state, screen()); }
BENCHMARK(keyframeIdle)->Name("keyframes/idle_1000_turns")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
