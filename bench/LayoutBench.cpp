// Constraint layout of a list of 200 rows (600 views, about 2,600 constraints: required edges
// and sizes, an inequality and a weighted width in every row), laid out again after each step
// of a window's resize, beside a plain loop placing the same frames in a vector.
// Ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/View.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace pemlark;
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

}  // namespace

BENCHMARK_MAIN();
