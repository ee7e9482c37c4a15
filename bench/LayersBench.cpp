// The layer list at real sizes, headless:
// - the flattening of a 10,000-layer tree (groups three deep), beside a plain depth-first walk
//   of the same tree collecting the ids;
// - a rename's reload of a 500-row list in a 320-point side panel, composed and shown, beside a
//   full redraw plus a memcpy of the dirty area;
// - one move of a drag hovering over a 1,000-row list, against the 1/60 s of a display frame.
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

// Groups of ten, three deep below the roots: n layers in all.
class Tree final : public Hierarchy {
public:
    // Every tenth layer starts a new root and resets the open groups. Each other layer goes under
    // the open group picked by its number modulo their count, and the first two after a root are
    // opened too. Layers 1 and 2 go under 0 (2 % 2 = 0); with three groups open, 3 then goes under
    // 0, 4 under 1 and 5 under 2.
    explicit Tree(int n) {
        std::vector<GUID> open;
        for (int i = 0; i < n; ++i) {
            GUID id("layer-" + std::to_string(i));
            if (open.empty() || i % 10 == 0) {
                roots.push_back(id);
                open = {id};
            } else {
                // Number 0 takes the branch above, so a group is open by now and the modulo never
                // divides by zero.
                const GUID parent = open[size_t(i % int(open.size()))];
                children[parent].push_back(id);
                if (open.size() < 3) open.push_back(id);
            }
            names.emplace(id, "Layer " + std::to_string(i));
        }
    }
    std::vector<GUID> roots;
    std::unordered_map<GUID, std::vector<GUID>> children;
    std::unordered_map<GUID, std::string> names;
    [[nodiscard]] std::vector<GUID> getRootIds() const override { return roots; }
    // Only a layer that was given a child has an entry in the map; a leaf yields an empty list,
    // which ends the recursion of walk().
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override {
        const auto it = children.find(id);
        return it == children.end() ? std::vector<GUID>{} : it->second;
    }
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }
};

// Children come out before their parent: the first ten layers give 4, 7, 1, 5, 8, 2, 3, 6, 9, 0.
void walk(const Tree& tree, const std::vector<GUID>& ids, std::vector<GUID>& out) {
    for (const GUID& id : ids) {
        walk(tree, tree.getChildren(id), out);
        out.push_back(id);
    }
}

void flattenTenThousand(benchmark::State& state) {
    const auto tree = std::make_shared<Tree>(10000);
    FlattenedHierarchy h(tree, nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    std::vector<GUID> plain;
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            h.refresh();
            benchmark::DoNotOptimize(h.nodes().data());
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            plain.clear();
            walk(*tree, tree->getRootIds(), plain);
            benchmark::DoNotOptimize(plain.data());
        }));
    }
    state.counters["refresh_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_depth_first_walk"] = rounds.ratio(0);
}
BENCHMARK(flattenTenThousand)->Name("layers/refresh_10000_layer_tree")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of the tree, named, with an icon thumbnail.
class Host final : public LayerRowActions, public LayerCellConfigurationDelegate {
public:
    explicit Host(int n) : tree(std::make_shared<Tree>(n)) { rebuild(); }
    void rebuild() {
        hierarchy = std::make_shared<FlattenedHierarchy>(tree, nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    }
    std::shared_ptr<Tree> tree;
    std::shared_ptr<FlattenedHierarchy> hierarchy;
    LayerRows rows() const {
        LayerRowsQuery query;
        // Captures the host by a bare pointer, so the query must not be used after the host is
        // gone.
        query.canHaveChildren = [this](const GUID& id, const BaseLayer*) { return tree->children.contains(id); };
        query.abilities = {.lock = true, .duplicate = true, .swipe = true, .emptySelection = false};
        return makeLayerRows(hierarchy, query);
    }
    void configure(LayersView&, LayerCell& cell, const GUID& id) override {
        // The name is read from the tree each time a cell is configured, so a rename needs no
        // rebuild of the hierarchy. An id the tree lacks makes at() throw.
        cell.setName(tree->names.at(id));
        cell.set(false, tree->children.contains(id), true, false);
        cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::icon);
    }
};

struct Panel {
    static constexpr graphics::Size SIZE{320, 1080};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LayersView> list;
    std::shared_ptr<Host> host;
    std::vector<std::byte> surface, shown;
    explicit Panel(int rows) {
        (void)test::useProgramLook();
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(SIZE, 1);
        window->setBackgroundColor(themeBackground_2());
        surface.assign(size_t(SIZE.width * SIZE.height * 4), std::byte{0});
        shown = surface;
        // The window gets a bare pointer into the vector, at 320 × 4 = 1280 bytes a row, so the
        // vector must not be resized while the window draws.
        window->setFrameBuffer(surface.data(), int64_t(SIZE.width), int64_t(SIZE.height), int64_t(SIZE.width) * 4);
        host = std::make_shared<Host>(rows);
        list = LayersView::create({.title = std::string("Layers"), .toolbarHeight = 50});
        list->setFrame({{0, 0}, SIZE});
        window->addSubview(list);
        LayersView::Host links;
        // Holds the host weakly, so this closure does not keep it alive, and yields empty rows
        // once it is gone.
        links.rows = [weak = std::weak_ptr<Host>(host)] {
            const auto h = weak.lock();
            return h ? h->rows() : LayerRows{};
        };
        links.actions = host;
        links.cells = host;
        list->setHost(std::move(links));
        // Laid out, filled and drawn once here, so the benchmarks time changes to a list that is
        // already up, not its first build.
        list->layoutIfNeeded();
        list->reloadData(false);
        window->update();
    }
};

void renameReload(benchmark::State& state) {
    Panel panel(500);
    const GUID renamed = panel.host->hierarchy->nodes()[4].id;
    int n = 0;
    bench::compareChangeWithFullRedraw(
        state, *panel.window,
        [&] {
            // The growing number makes a new name in each round, so each reload has a real change
            // to show.
            panel.host->tree->names.insert_or_assign(renamed, "Renamed " + std::to_string(++n));
            panel.list->reloadData(false);
        },
        [&](const auto& damage) { bench::showDamage(damage, panel.surface, panel.shown, int64_t(Panel::SIZE.width)); });
}
BENCHMARK(renameReload)->Name("layers/rename_reload_500_rows")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void dragHover(benchmark::State& state) {
    dispatch::ManualClock clock;
    Panel panel(1000);
    graphics::Point finger{160, 120};
    // Reads the finger's position at the time of the call, so it has to be set before sending.
    const auto send = [&](ui::TouchPhase phase) {
        ui::TouchSample s;
        s.timestamp = ui::mediaTime();
        s.preciseLocation = finger;
        const ui::TouchInput input{1, phase, {s}, std::nullopt};
        panel.window->sendTouches(ui::mediaTime(), {&input, 1});
    };
    send(ui::TouchPhase::began);
    // The finger rests for 0.6 s of the manual clock before its first move; the dragging counter
    // tells whether a drag was running after the moves.
    testkit::advanceAndDrainSeconds(clock, 0.6);
    int step = 0;
    std::vector<double> moves;
    for (auto _ : state) {
        // Keeps the finger inside the 320 × 1080 panel: x swings between 100 and 220, y between 60
        // and 1020. In the 120 moves y goes from 540 down the list to about 1020 near move 51,
        // then back up to about 290, so the drag passes over many rows.
        finger = {160 + 60 * std::sin(step * 0.1), 540 + 480 * std::sin(step * 0.031)};
        ++step;
        moves.push_back(secondsOnce([&] {
            send(ui::TouchPhase::moved);
            testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            panel.window->update();
        }));
    }
    state.counters["move_us"] = bench::median(moves) * 1e6;
    // Multiplying by 60 divides by the frame's 1/60 s: a median move of 500 µs gives 0.03.
    state.counters["x_frame_budget"] = bench::median(moves) * 60;
    // Read before the touch ends; a 0 tells that no drag was active after the timed moves.
    state.counters["dragging"] = panel.list->hasActiveDrag() ? 1 : 0;
    send(ui::TouchPhase::ended);
    testkit::advanceAndDrainSeconds(clock, 1);
}
BENCHMARK(dragHover)->Name("layers/drag_hover_1000_rows")->Iterations(120)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
