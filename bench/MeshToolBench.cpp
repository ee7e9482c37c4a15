// The mesh tool's work per drag event on a mesh of 10,000 points: the cut triangles renumbered
// after a point goes and the mesh triangulated anew without them (µs), beside the Delaunay
// triangulation of the same points alone. Work and peer run one after another in each round, so
// that both see the same load; the ratio (x_triangulation_time: our time over the peer's) is the
// median of the rounds' ratios.
#include "Rounds.hpp"

#include "engine/foundation/Delaunay.hpp"
#include "engine/tools/mesh/MeshTool.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace pemlark::bench {
namespace {

// A jittered grid of side × side points, seeded.
std::vector<Float2> meshPoints(int64_t side) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<Float2> points;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) points.push_back({float(x) + jitter(random), float(y) + jitter(random)});
    return points;
}

void meshEditPerDragEvent(benchmark::State& state) {
    const std::vector<Float2> points = meshPoints(100);
    std::vector<DelaunayTriangulator::Point> doubles;
    for (const Float2 p : points) doubles.push_back({double(p.x), double(p.y)});
    // Every 20th triangle of the first triangulation cut away.
    MeshTool::Triangles deleted;
    const std::vector<uint16_t> first = MeshTool::triangulate(points, {});
    for (size_t t = 0; t + 3 <= first.size(); t += 60)
        deleted.insert(MeshEffect::MeshTriangle::sorted(first[t], first[t + 1], first[t + 2]));
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            const MeshTool::Triangles renumbered = MeshTool::renumberedAfterRemoving(deleted, 5000);
            std::vector<uint16_t> indices = MeshTool::triangulate(points, renumbered);
            benchmark::DoNotOptimize(indices.data());
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            const DelaunayTriangulator result = DelaunayTriangulator::triangulate(doubles);
            benchmark::DoNotOptimize(result.triangles.data());
        }));
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["us"] = rounds.workSeconds() * 1e6;
    state.counters["triangulation_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_triangulation_time"] = rounds.ratio(0);
}
BENCHMARK(meshEditPerDragEvent)->Iterations(15)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark::bench

BENCHMARK_MAIN();
