#pragma once
// The timeline panel of a bench editor's clip, expanded in a sliding panel that fills a headless
// 1920 × 1080-point window at scale 1, and the idle turns its benchmarks count.
#include "bench/EditorBenchSetup.hpp"

#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace pemlark::bench {

struct TimelinePanel {
    static constexpr graphics::Size SCREEN{1920, 1080};
    RefreshBenchEditor editor{0};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(SCREEN, 1);
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<SlidingPanelView> panel;
    std::shared_ptr<TimelineViewController> timeline;

    // Moves the editor's timeline into the expanded panel and lays it out, once the clip and the
    // edit state hold what the benchmark shows.
    void present() {
        timeline = std::dynamic_pointer_cast<TimelineViewController>(editor.editor->timeline());
        window->setRootViewController(host);
        SlidingPanelOptions options;
        options.fixedDimension = SCREEN.height;
        options.collapsedMargin = 70;
        options.slidingDistance = SCREEN.height - 70;
        panel = SlidingPanelView::add(host->view(), options);
        timeline->view()->removeFromSuperview();
        timeline->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(timeline->view());
        ui::fill(panel, timeline->view());
        timeline->setPanel(panel);
        panel->present(false);
        for (int i = 0; i < 3; ++i) {
            window->update();
            refresh(RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout);
        }
        window->update();
    }
    void refresh(RefreshFlags flags) {
        editor.editor->editor()->setNeedsRefresh(flags);
        editor.editor->editor()->refresh();
        dispatch::drainMainQueue();
    }
};

// 1,000 turns of the main queue, the editor's refresh and the window's update with nothing
// changed: the counter frames_drawn (goal 0).
inline void countIdleFrames(benchmark::State& state, TimelinePanel& s) {
    s.window->update();
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            dispatch::drainMainQueue();
            if (s.editor.editor->editor()->needsRefreshFlags().needsRefresh()) s.editor.editor->editor()->refresh();
            if (!s.window->update().empty()) ++drawn;
        }
    }
    state.counters["frames_drawn"] = double(drawn);  // goal: 0
}

}  // namespace pemlark::bench
