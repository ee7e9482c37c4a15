// Delaunay triangulation of seeded random points; items_per_second is points per second.
// The returned lists are fresh memory on every call, so on hosts where first-touch page
// faults are slow the large case measures them as much as the triangulation.
#include "engine/foundation/Delaunay.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using pemlark::DelaunayTriangulator;

std::vector<DelaunayTriangulator::Point> randomPoints(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1000);
    std::vector<DelaunayTriangulator::Point> points(n);
    for (auto& p : points) p = {u(rng), u(rng)};
    return points;
}

void triangulateRandom(benchmark::State& state) {
    const auto points = randomPoints(static_cast<size_t>(state.range(0)), 42);
    for (auto _ : state) {
        auto result = DelaunayTriangulator::triangulate(points);
        benchmark::DoNotOptimize(result.triangles.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));  // items: points
}
BENCHMARK(triangulateRandom)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Points on a grid: many co-circular quadruples, so the flip pass works hardest.
void triangulateGrid(benchmark::State& state) {
    const int64_t side = state.range(0);
    std::vector<DelaunayTriangulator::Point> points;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) points.push_back({static_cast<double>(x), static_cast<double>(y)});
    for (auto _ : state) {
        auto result = DelaunayTriangulator::triangulate(points);
        benchmark::DoNotOptimize(result.triangles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(triangulateGrid)->Arg(316)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
