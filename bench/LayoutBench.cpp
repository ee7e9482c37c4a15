// Constraint layout of a list of 200 rows (600 views, about 2,600 constraints: required edges
// and sizes, an inequality and a weighted width in every row), laid out again after each step
// of a window's resize, beside a plain loop placing the same frames in a vector.
// The editor screen (a 20-layer project in a 1920 × 1080 headless window): a change of one
// constraint's constant laid out (only the group it touches solved again), and the grouped solve
// of the whole screen with nothing kept, each beside one solver per axis over every row of the
// same system, as layout solved before it kept groups. Both solves' frames are checked equal,
// bit for bit, first. And the layers panel shown and hidden on that screen, laid out, composed
// and shown, beside a full redraw plus a copy of the same area.
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/EditorScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/root/Engine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;
using ui::LayoutConstraint;
using ui::View;

constexpr int ROWS = 200;

std::shared_ptr<View> child(View& parent) {
    auto v = std::make_shared<View>(graphics::Rect{});
    parent.addSubview(v);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

void constraintTreeResize(benchmark::State& state) {
    auto root = std::make_shared<View>(graphics::Rect{{0, 0}, {1000, 8000}});
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    std::shared_ptr<View> previous;
    for (int i = 0; i < ROWS; ++i) {
        auto row = child(*root), icon = child(*row), label = child(*row);
        constraints.push_back(row->leadingAnchor().constraint(root->leadingAnchor(), 8));
        constraints.push_back(row->trailingAnchor().constraint(root->trailingAnchor(), -8));
        constraints.push_back(previous ? row->topAnchor().constraint(previous->bottomAnchor(), 4)
                                       : row->topAnchor().constraint(root->topAnchor(), 4));
        constraints.push_back(row->heightAnchor().constraintEqualToConstant(28));
        constraints.push_back(icon->leadingAnchor().constraint(row->leadingAnchor(), 4));
        constraints.push_back(icon->centerYAnchor().constraint(row->centerYAnchor()));
        constraints.push_back(icon->widthAnchor().constraintEqualToConstant(20));
        constraints.push_back(icon->heightAnchor().constraintEqualToConstant(20));
        constraints.push_back(label->leadingAnchor().constraint(icon->trailingAnchor(), 6));
        constraints.push_back(label->trailingAnchor().constraintLessThanOrEqual(row->trailingAnchor(), -4));
        constraints.push_back(label->centerYAnchor().constraint(row->centerYAnchor()));
        constraints.push_back(label->heightAnchor().constraintEqualToConstant(20));
        auto wish = label->widthAnchor().constraintEqualToConstant(600);
        wish->setPriority(750);
        constraints.push_back(wish);
        previous = row;
    }
    LayoutConstraint::activate(constraints);
    root->layoutIfNeeded();
    double width = 1000;
    std::vector<graphics::Rect> plain;
    Rounds rounds(1);
    for (auto _ : state) {
        width = width == 1000 ? 640 : 1000;
        rounds.work.push_back(secondsOnce([&] {
            root->setBounds({{0, 0}, {width, 8000}});
            root->layoutIfNeeded();
            benchmark::DoNotOptimize(root->subviews().back()->frame());
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            plain.clear();
            for (int i = 0; i < ROWS; ++i) {
                const double y = 4 + 32.0 * i, w = width - 16;
                plain.push_back({{8, y}, {w, 28}});
                plain.push_back({{4, 4}, {20, 20}});
                plain.push_back({{30, 4}, {std::min(600.0, w - 34), 20}});
            }
            benchmark::DoNotOptimize(plain.data());
        }));
    }
    if (root->subviews().back()->frame().width() != 1000 - 16 && root->subviews().back()->frame().width() != 640 - 16)
        state.SkipWithError("the rows were not laid out");
    state.counters["pass_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_plain_placing_loop"] = rounds.ratio(0);
    LayoutConstraint::deactivate(constraints);
}
BENCHMARK(constraintTreeResize)->Name("layout/constraint_tree_200_rows_resize")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double W = 1920, H = 1080;

struct OpenEditorScreen : bench::HeadlessEditorScreen {
    explicit OpenEditorScreen(int layerCount) : HeadlessEditorScreen(layerCount, W, H) {}
};

bool sameFrames(const ui::LayoutFrames& a, const ui::LayoutFrames& b) {
    if (a.size() != b.size()) return false;
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (const auto& [view, f] : a) {
        const auto it = b.find(view);
        if (it == b.end()) return false;
        const graphics::Rect& g = it->second;
        if (bits(f.minX()) != bits(g.minX()) || bits(f.minY()) != bits(g.minY()) || bits(f.width()) != bits(g.width()) ||
            bits(f.height()) != bits(g.height()))
            return false;
    }
    return true;
}

// The active constraints of the window's tree, in the order a walk of the tree meets them.
std::vector<std::shared_ptr<LayoutConstraint>> constraintsIn(const View& root) {
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    std::vector<const View*> stack{&root};
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        for (const auto& c : v->constraints())
            if (c->firstItem().refersTo(v) && c->isActive()) out.push_back(c);
        for (const auto& s : v->subviews()) stack.push_back(s.get());
    }
    return out;
}

void editorScreenLayout(benchmark::State& state) {
    OpenEditorScreen open(20);
    ui::Window& window = *open.window;
    const auto constraints = constraintsIn(window);
    if (constraints.empty()) {
        state.SkipWithError("the editor screen has no constraints");
        return;
    }
    // A constraint between two of the screen's views, a third of the way through the tree, whose
    // constant moves by a point and back.
    std::shared_ptr<LayoutConstraint> changed;
    for (size_t i = constraints.size() / 3; i < constraints.size() && !changed; ++i)
        if (!constraints[i]->secondItem().isEmpty()) changed = constraints[i];
    if (!changed) changed = constraints.front();
    const double constant = changed->constant();
    uint64_t groupsSolved = 0;
    bool equal = true;
    int step = 0;
    Rounds rounds(1), full(1);
    ui::LayoutGroups::Shape shape[2];
    for (auto _ : state) {
        changed->setConstant(constant + (++step % 2 ? 1 : 0));
        // The reference first, on the frames the layout then reads.
        ui::LayoutFrames together;
        rounds.peers[0].push_back(secondsOnce([&] { together = ui::LayoutEngine::framesSolvedTogether(window); }));
        const uint64_t before = ui::LayoutEngine::groupSolves(window);
        rounds.work.push_back(secondsOnce([&] { window.layoutIfNeeded(); }));
        groupsSolved += ui::LayoutEngine::groupSolves(window) - before;
        equal = equal && sameFrames(together, ui::LayoutEngine::solvedFrames(window));
        // The whole screen grouped with nothing kept, beside one solver again.
        full.peers[0].push_back(rounds.peers[0].back());
        full.work.push_back(secondsOnce([&] {
            ui::LayoutGroups axes[2];
            benchmark::DoNotOptimize(ui::LayoutEngine::framesSolvedInGroups(window, axes));
            shape[0] = axes[0].lastShape();
            shape[1] = axes[1].lastShape();
        }));
    }
    changed->setConstant(constant);
    if (!equal) state.SkipWithError("the grouped layout differs from one solver's");
    state.counters["constraints"] = double(constraints.size());
    state.counters["one_solver_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["change_ms"] = rounds.workSeconds() * 1e3;
    state.counters["groups_solved_per_change"] = double(groupsSolved) / double(rounds.work.size());
    state.counters["rows"] = double(shape[0].rows + shape[1].rows);
    state.counters["groups"] = double(shape[0].groups + shape[1].groups);
    state.counters["largest_group_rows_x"] = double(shape[0].largestGroupRows);
    state.counters["largest_group_rows_y"] = double(shape[1].largestGroupRows);
    state.counters["x_one_solver_change"] = rounds.ratio(0);
    state.counters["x_one_solver_full"] = full.ratio(0);
}
BENCHMARK(editorScreenLayout)->Name("layout/editor_screen_change")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void layersPanelToggle(benchmark::State& state) {
    OpenEditorScreen open(20);
    Editor& editor = *open.screen->editor()->editor();
    const auto view = std::dynamic_pointer_cast<EditorViewController>(editor.viewController());
    if (!view) {
        state.SkipWithError("the editor screen has no editor view");
        return;
    }
    bench::compareChangeWithFullRedraw(
        state, *open.window,
        [&] {
            view->panels().togglePanels(true, false, false);
            editor.refresh();
        },
        [&](const auto& damage) { bench::showDamage(damage, open.surface, open.shown, int64_t(W)); });
}
BENCHMARK(layersPanelToggle)->Name("layout/editor_layers_panel_toggle")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "layout-bench"); }
