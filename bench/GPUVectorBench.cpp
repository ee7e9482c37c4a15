// GPU vector shapes: milliseconds per shape to tessellate a closed path of 100, 10,000 and
// 1,000,000 segments (lines with every fourth a cubic, inside 2048²), for the fill alone and for
// fill with a round-joined stroke, and to tessellate and store it in a heap; beside Cairo filling
// the same path into a 2048² ARGB32 surface (the CPU rasteriser a GPU fill stands in for). Then the
// cost of a cache hit: the lookup of stored data by the owner's slot and by the shape's geometry.
// Each round times the work and the peer one after another, so both see the same load of a shared
// machine; ratios are medians of the rounds' ratios.
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"

#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;
using Cmd = VectorPathCommand;

constexpr int SURFACE = 2048;

// A wavy closed ring of n segments around the surface's centre.
VectorPath ringPath(int64_t n) {
    VectorPath path;
    const auto at = [&](double t) {
        const double a = 2 * std::numbers::pi * t;
        const double r = 900 + 60 * std::sin(a * 37) + 20 * std::sin(a * 301);
        return Float2(float(1024 + r * std::cos(a)), float(1024 + r * std::sin(a)));
    };
    path.commands.push_back(Cmd::moveTo(at(0)));
    for (int64_t i = 1; i <= n; ++i) {
        const double t0 = double(i - 1) / double(n), t1 = double(i) / double(n);
        if (i % 4 == 0) {
            const Float2 a = at(t0), b = at(t1), mid = at((t0 + t1) / 2);
            const Float2 bulge = (mid - (a + b) * 0.5f) * 2.0f;
            path.commands.push_back(Cmd::curveTo(b, a + (b - a) * 0.3f + bulge, a + (b - a) * 0.7f + bulge));
        } else {
            path.commands.push_back(Cmd::lineTo(at(t1)));
        }
    }
    path.commands.push_back(Cmd::closePath());
    return path;
}

VectorShape ringShape(int64_t n, bool stroked) {
    VectorShape shape{ringPath(n), Fill::color({0.2f, 0.4f, 0.8f, 1}), std::nullopt};
    if (stroked) {
        PathStroke s;
        s.color = RGBAColor(0, 0, 0, 1);
        s.width = 4;
        s.lineJoin = LineJoinStyle::round;
        shape.stroke = s;
    }
    return shape;
}

void cairoFill(cairo_t* cr, const VectorPath& path) {
    cairo_new_path(cr);
    for (const auto& c : path.commands) {
        if (const auto* m = std::get_if<Cmd::MoveTo>(&c.value)) cairo_move_to(cr, m->point.x, m->point.y);
        else if (const auto* l = std::get_if<Cmd::LineTo>(&c.value)) cairo_line_to(cr, l->point.x, l->point.y);
        else if (const auto* q = std::get_if<Cmd::CurveTo>(&c.value))
            cairo_curve_to(cr, q->c1.x, q->c1.y, q->c2.x, q->c2.y, q->point.x, q->point.y);
        else if (std::holds_alternative<Cmd::ClosePath>(c.value)) cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

struct BenchFixture {
    std::shared_ptr<ResourceManager> resources = ResourceManager::make();
    std::shared_ptr<GPUVectorBufferManager> manager = std::make_shared<GPUVectorBufferManager>();
    Atomic<SPool<GPUVectorTempBuffers>> temps{SPool<GPUVectorTempBuffers>(16, [] { return GPUVectorTempBuffers{}; })};
    BenchFixture() { resources->addPool(std::make_shared<GPUVectorBufferManager::DummyResourcePool>(manager)); }
};

// Arg 0: segments; arg 1: 0 tessellation of the fill, 1 of fill and stroke, 2 fill tessellated
// and stored in a heap.
void tessellation(benchmark::State& state) {
    const int64_t n = state.range(0);
    const int64_t mode = state.range(1);
    const VectorShape shape = ringShape(n, mode == 1);
    BenchFixture f;
    GPUVectorTempBuffers buffers;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SURFACE, SURFACE);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
    const auto work = [&] {
        if (mode == 2) {
            auto built = f.manager->buildShapeGPUData(shape, std::nullopt, true, false, f.temps, *f.resources,
                                                      GraphicsDevice::shared());
            benchmark::DoNotOptimize(built);
        } else {
            benchmark::DoNotOptimize(tessellateVectorShape(shape, true, mode == 1, buffers));
        }
    };
    work();
    f.manager->removeAll(*f.resources);
    Rounds rounds(1);
    for (auto _ : state) {
        const double seconds = secondsOnce(work);
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] { cairoFill(cr, shape.path); }));
        f.manager->removeAll(*f.resources);  // a fresh heap for the next round
    }
    (void)tessellateVectorShape(shape, true, mode == 1, buffers);
    state.counters["ms_per_shape"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_fill_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo_fill_time"] = rounds.ratio(0);
    state.counters["vertex_MB"] =
        double(16 * buffers.fillVertices.size() + 8 * buffers.strokeVertices.size() + 16 * buffers.strokeCircleVertices.size()) / 1e6;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Arg 0: segments; arg 1: 1 found by the owner's slot, 0 by the shape's geometry. Each lookup
// captures once; the captures are released outside the timing.
void cacheHit(benchmark::State& state) {
    const int64_t n = state.range(0);
    const bool owned = state.range(1) == 1;
    BenchFixture f;
    GPUVectorNode node;
    node.shape = ringShape(n, false);
    if (owned) node.cacheHandle = f.manager->makeBufferHandle();
    std::optional<Handle<GPUVectorBufferHandleCacheEntry>> slot;
    if (owned) slot = node.cacheHandle->value();
    const auto built = f.manager->buildShapeGPUData(node.shape, slot, true, false, f.temps, *f.resources,
                                                    GraphicsDevice::shared());
    std::vector<Handle<GPUVectorBufferEntry>> captured{built->handle};
    int64_t hits = 0;
    for (auto _ : state) {
        const auto answer = GPUVectorOperation::getAndCaptureVectorShapeGPUData(node, *f.manager, 0, false);
        if (answer.kind == GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult::Kind::success && answer.data) {
            ++hits;
            captured.push_back(answer.data->handle);
        }
        if (captured.size() >= 1024) {
            state.PauseTiming();
            f.manager->release(captured);
            captured.clear();
            state.ResumeTiming();
        }
    }
    f.manager->release(captured);
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}

}  // namespace
}  // namespace pemlark

BENCHMARK(pemlark::tessellation)
    ->ArgsProduct({{100, 10'000, 1'000'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(pemlark::cacheHit)->ArgsProduct({{100, 10'000, 1'000'000}, {1, 0}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
