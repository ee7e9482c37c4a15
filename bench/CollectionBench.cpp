// Collection views at real sizes, headless:
// - a reload of 10,000 items with 1 % of the identifiers changed, beside building an
//   unordered_map of the same identifiers and taking the set difference with the previous ones;
// - a scroll step of a 1,000-row list on a 1920 × 1080 window, composed and shown, beside a full
//   redraw plus a memcpy of the dirty area; the cells made per step are counted (pooled after
//   warm-up: zero);
// - a flow-layout pass of 1,000 items beside a plain loop placing the same frames in a vector;
// - one frame of a drag with eight snapshots following the finger, beside a full redraw.
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

// Drives a collection view in a window without a display and times each operation next to a
// simpler piece of work on the same data. List wires the window, its pixel buffers, the view and a
// Rows object that serves as data source and as layout, drag and drop delegate. The reload and
// layout benchmarks time both sides themselves and keep the samples in Rounds, while scrolling and
// dragging hand a change function to List::compare, which measures it against a full redraw. Each
// benchmark loads or resizes its list before its timed loop starts.
constexpr graphics::Size SCREEN{1920, 1080};
// Goes up in BenchCell's constructor only, so a cell taken from the reuse pool leaves it unchanged
// and a difference of two readings gives the cells newly built.
int64_t cellsMade = 0;

class BenchCell final : public CollectionViewProCell {
public:
    explicit BenchCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {
        ++cellsMade;
        label = std::make_shared<ui::Label>(graphics::Rect{{12, 0}, {400, 36}});
        addSubview(label);
        setBackgroundColor(themeBackground_2());
    }
    std::shared_ptr<ui::Label> label;
};

class Rows final : public CollectionViewProDataSource,
                   public CollectionFlowLayoutDelegate,
                   public CollectionViewProDragDelegate,
                   public CollectionViewProDropDelegate {
public:
    std::vector<GUID> ids;
    // One size for all items; a benchmark that wants another must set it before the layout runs,
    // since sizeForItem returns whatever is here at that moment.
    graphics::Size size{SCREEN.width, 36};
    explicit Rows(int n) {
        for (int i = 0; i < n; ++i) ids.emplace_back("row-" + std::to_string(i));
    }
    // The section number is ignored, here and in the identifier lookup: the list is one section
    // whose item index is the index into ids.
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) override { return int64_t(ids.size()); }
    GUID collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath p) override { return ids[size_t(p.item)]; }
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& v, PMIndexPath p) override {
        auto c = v.dequeueReusableCell("row", p);
        // The cast relies on List registering BenchCell under "row". A reused cell still shows its
        // former row's text, so the text is set on each request.
        static_cast<BenchCell&>(*c).label->setText(ids[size_t(p.item)].text());
        return c;
    }
    graphics::Size sizeForItem(PMIndexPath) override { return size; }
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro&, CollectionViewProCell&,
                                                           graphics::Point) override {
        return std::make_shared<DragData>();
    }
    void collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& c) override {
        c.dropAutomatic();
    }
};

struct List {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CollectionViewPro> view;
    std::shared_ptr<Rows> rows;
    std::vector<std::byte> surface, shown;

    explicit List(int n) {
        // Runs work still queued on the main queue now, so that it does not land inside this
        // list's measurements.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(SCREEN, 1);
        window->setBackgroundColor(themeBackground_2());
        // The window draws straight into this memory, 1920 × 1080 × 4 = 8,294,400 bytes, through
        // the raw pointer given below, so the vector must not be resized afterwards.
        surface.assign(size_t(SCREEN.width * SCREEN.height * 4), std::byte{0});
        shown = surface;
        window->setFrameBuffer(surface.data(), int64_t(SCREEN.width), int64_t(SCREEN.height), int64_t(SCREEN.width) * 4);
        view = CollectionViewPro::make({{0, 0}, SCREEN});
        window->addSubview(view);
        view->registerCell<BenchCell>("row");
        rows = std::make_shared<Rows>(n);
        view->dataSource = rows;
        // The cast is unchecked: it holds only while the view's layout is a CollectionFlowLayout.
        static_cast<CollectionFlowLayout&>(view->layout()).delegate = rows;
    }
    // Damage is copied from surface to shown after a redraw, so the cost of presenting the pixels
    // is part of the comparison.
    void compare(benchmark::State& state, const std::function<void()>& change) {
        bench::compareChangeWithFullRedraw(state, *window, change, [this](const auto& damage) {
            bench::showDamage(damage, surface, shown, int64_t(SCREEN.width));
        });
    }
};

void reloadWithOnePercentChanged(benchmark::State& state) {
    List list(10000);
    list.view->reloadData(false);
    int generation = 0;
    Rounds rounds(1);
    for (auto _ : state) {
        ++generation;
        // Every hundredth identifier changes, 100 of 10,000. The generation in the text makes it
        // new in each round: row-300-1, then row-300-2.
        for (size_t i = 0; i < list.rows->ids.size(); i += 100)
            list.rows->ids[i] = GUID("row-" + std::to_string(i) + "-" + std::to_string(generation));
        // Must be read before the reload, which brings the layout state up to the new identifiers.
        // It is built outside both timed sections.
        const std::vector<GUID> previous = [&] {
            std::vector<GUID> p;
            for (const auto& [id, a] : list.view->layoutState().attributes) p.push_back(id);
            return p;
        }();
        rounds.work.push_back(secondsOnce([&] { list.view->reloadData(false); }));
        // The peer does the least an identifier diff needs: index the new identifiers, then look
        // up each previous one. With one layout entry per item, gone ends at 100.
        rounds.peers[0].push_back(secondsOnce([&] {
            std::unordered_map<GUID, int64_t> now;
            now.reserve(list.rows->ids.size());
            for (size_t i = 0; i < list.rows->ids.size(); ++i) now.emplace(list.rows->ids[i], int64_t(i));
            size_t gone = 0;
            for (const GUID& id : previous) gone += !now.contains(id);
            benchmark::DoNotOptimize(gone);
        }));
    }
    state.counters["reload_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_map_and_difference"] = rounds.ratio(0);
}
BENCHMARK(reloadWithOnePercentChanged)->Name("collection/reload_10000_one_percent_changed")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void scrollStep(benchmark::State& state) {
    List list(1000);
    list.view->reloadData(false);
    list.window->update();
    double y = 0;
    const auto step = [&] {
        // A step is a third of a 36-point row, so a new row comes into view about every third
        // step.
        y += 12;
        // The rows are at least 36,000 points tall together, so going back at 20,000 keeps the
        // offset clear of the end of the content.
        if (y > 20000) y = 0;
        list.view->scrollView()->setContentOffset({0, y});
    };
    for (int i = 0; i < 40; ++i) step();  // warm the pool
    // Read after the warm-up, so the cells built by the first load and the 40 untimed steps (480
    // points, some 13 rows) are left out.
    const int64_t before = cellsMade;
    list.compare(state, step);
    state.counters["cells_made_per_step"] = double(cellsMade - before) / double(state.iterations() + 2);
}
BENCHMARK(scrollStep)->Name("collection/scroll_step_1000_rows")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void flowLayoutPass(benchmark::State& state) {
    List list(1000);
    list.rows->size = {90, 70};
    auto& flow = static_cast<CollectionFlowLayout&>(list.view->layout());
    CollectionLayout::Layout layout;
    std::vector<graphics::Rect> plain;
    Rounds rounds(1);
    for (auto _ : state) {
        // Calls the layout directly, without a reload, so no cells are made or compared; the same
        // layout object is reset and filled again in each round.
        rounds.work.push_back(secondsOnce([&] {
            layout.reset();
            flow.performLayout(layout);
            benchmark::DoNotOptimize(layout.itemAttributes.data());
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            plain.clear();
            double x = 0, y = 0;
            for (size_t i = 0; i < list.rows->ids.size(); ++i) {
                // 21 items fit in a row: the 21st ends at 1,890 and another would end at 1,980,
                // past 1,920. The 1,000 items therefore take 48 rows.
                if (x + 90 > SCREEN.width) {
                    x = 0;
                    y += 70;
                }
                plain.push_back({{x, y}, {90, 70}});
                x += 90;
            }
            benchmark::DoNotOptimize(plain.data());
        }));
    }
    state.counters["pass_us"] = rounds.workSeconds() * 1e6;
    state.counters["x_plain_placing_loop"] = rounds.ratio(0);
}
BENCHMARK(flowLayoutPass)->Name("collection/flow_layout_pass_1000")->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

void dragFrame(benchmark::State& state) {
    // Declared before the list so that the list is built and destroyed while the manual clock
    // exists; time then moves only when the benchmark advances it.
    dispatch::ManualClock clock;
    List list(60);
    list.rows->size = {320, 36};  // a side panel's list
    list.view->setFrame({{0, 0}, {320, SCREEN.height}});
    list.view->dragDelegate = list.rows;
    list.view->dropDelegate = list.rows;
    list.view->reloadData(false);
    // The flag is false for the first row and true for the next seven, which leaves eight rows
    // selected for the drag.
    for (int i = 0; i < 8; ++i) list.view->selectCell(list.rows->ids[size_t(i)], i > 0);
    // The middle of the first row, which is one of the selected ones.
    graphics::Point finger{160, 18};
    // Reads finger and the media time at the moment of the call, so callers move the finger first
    // and then send the phase.
    const auto send = [&](ui::TouchPhase phase) {
        const ui::TouchInput input{1, phase, {[&] {
                                              ui::TouchSample s;
                                              s.timestamp = ui::mediaTime();
                                              s.preciseLocation = finger;
                                              return s;
                                          }()},
                                   std::nullopt};
        list.window->sendTouches(ui::mediaTime(), {&input, 1});
    };
    send(ui::TouchPhase::began);
    // The finger rests for 0.6 s of manual time before its first move, so that the press can turn
    // into a drag.
    testkit::advanceAndDrainSeconds(clock, 0.6);
    int step = 0;
    list.compare(state, [&] {
        // The path sways between x 60 and 260 and y 250 and 550, inside the 320 × 1080 view, and
        // begins at (160, 550).
        finger = {160 + 100 * std::sin(step * 0.1), 400 + 150 * std::cos(step * 0.07)};
        ++step;
        send(ui::TouchPhase::moved);
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    });
    // Read while the finger is still down, because the session belongs to the running drag. Eight
    // is expected; 0 means that no drag session existed and the timings show plain touch moves.
    state.counters["snapshots"] =
        list.view->dragController().dragSession() ? double(list.view->dragController().dragSession()->dragPreviews.size()) : 0;
    // Ends the touch and gives the drop a second of manual time to finish while the list and the
    // clock still exist.
    send(ui::TouchPhase::ended);
    testkit::advanceAndDrainSeconds(clock, 1);
}
BENCHMARK(dragFrame)->Name("collection/drag_frame_eight_snapshots")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
