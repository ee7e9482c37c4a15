// A vector layer of 1,000 shapes (closed subpaths of eight points, every other one a curve, with
// fills and strokes): its update on a geometry-cache hit and on a miss (the drawable paths and
// GPU slots built anew), and the emission of its nodes into a render queue. Beside Cairo: building
// the same 1,000 paths from their points (cairo_move_to/line_to/curve_to, kept with
// cairo_copy_path), the work a user would otherwise do per frame, and appending the kept paths to a
// context (cairo_append_path), which is what handing drawn shapes on costs there.
// Each round times the work and the peer one after another, so both see the same load of a shared
// machine; ratios are medians of the rounds' ratios.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderQueue.hpp"

#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int SHAPES = 1000;
constexpr int POINTS = 8;

std::vector<VectorLayerShape> benchShapes() {
    std::mt19937 rng(1000);
    std::uniform_real_distribution<float> at(0, 2000), radius(10, 60);
    std::vector<VectorLayerShape> shapes;
    for (int i = 0; i < SHAPES; ++i) {
        const Float2 centre{at(rng), at(rng)};
        const float r = radius(rng);
        Path::Subpath sub;
        sub.closed = true;
        for (int k = 0; k < POINTS; ++k) {
            const float a = float(2 * std::numbers::pi * k / POINTS);
            const Float2 p = centre + Float2{std::cos(a), std::sin(a)} * r;
            const Float2 handle = k % 2 ? Float2{-std::sin(a), std::cos(a)} * (r / 3) : Float2{};
            sub.controlPoints.push_back({p, -handle, handle});
        }
        VectorLayerShape shape;
        shape.path.subpaths.push_back(std::move(sub));
        shape.fill = Fill::color({0.2f, 0.4f, float(i % 10) / 10, 1});
        shape.strokeColor = Fill::color({0, 0, 0, 1});
        shape.strokeWidth = float(1 + i % 4);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// The Cairo path of one shape, by the same rule as the layer's drawable form.
void cairoBuild(cairo_t* cr, const Path& path) {
    for (const Path::Subpath& sub : path.subpaths) {
        const auto& pts = sub.controlPoints;
        if (pts.empty()) continue;
        cairo_move_to(cr, pts[0].position.x, pts[0].position.y);
        const size_t segments = sub.closed && pts.size() > 1 ? pts.size() : pts.size() - 1;
        for (size_t i = 0; i < segments; ++i) {
            const PathControlPoint& a = pts[i];
            const PathControlPoint& b = pts[(i + 1) % pts.size()];
            if (a.outControl == Float2{} && b.inControl == Float2{}) {
                cairo_line_to(cr, b.position.x, b.position.y);
            } else {
                const Float2 c1 = a.position + a.outControl, c2 = b.position + b.inControl;
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, b.position.x, b.position.y);
            }
        }
        if (sub.closed) cairo_close_path(cr);
    }
}

struct BenchStage {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    std::shared_ptr<GPUVectorBufferManager> buffers = std::make_shared<GPUVectorBufferManager>();
    RenderDataServices services{.animationClips = &clips,
                                .renderDataSets = &sets,
                                .audioOutputSettings = AudioOutputSettings{48000, AudioChannelConfig::stereo},
                                .gpuVectorBuffers = buffers};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("bench"), "bench", 24, Resolution{2048, 2048});
    std::shared_ptr<VectorLayer> layer = std::make_shared<VectorLayer>(GUID("layer"));
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    std::vector<cairo_path_t*> cairoPaths;

    BenchStage() {
        layer->shapes = benchShapes();
        clip->layers.add(layer);
        clips.add(clip);
    }
    ~BenchStage() {
        dropCairoPaths();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    BenchStage(const BenchStage&) = delete;
    BenchStage& operator=(const BenchStage&) = delete;

    void update() {
        LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, true, GUID("project"), clip);
        context.services = &services;
        layer->update(context);
    }
    void dropCairoPaths() {
        for (cairo_path_t* p : cairoPaths) cairo_path_destroy(p);
        cairoPaths.clear();
    }
    void cairoBuildAll() {
        for (const VectorLayerShape& shape : layer->shapes) {
            cairo_new_path(cr);
            cairoBuild(cr, shape.path);
            cairoPaths.push_back(cairo_copy_path(cr));
        }
    }
    void cairoAppendAll() {
        cairo_new_path(cr);
        for (cairo_path_t* p : cairoPaths) cairo_append_path(cr, p);
    }
};

// Arg 0: 1 a cache hit, 0 a miss.
void update(benchmark::State& state) {
    const bool hit = state.range(0) == 1;
    BenchStage s;
    s.update();
    Rounds rounds(1);
    for (auto _ : state) {
        if (!hit) s.sets.vectorLayerDataEntries().set(s.layer->id(), std::nullopt);
        const double seconds = secondsOnce([&] { s.update(); });
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] { s.cairoBuildAll(); }));
        s.dropCairoPaths();
    }
    state.counters["update_us"] = rounds.workSeconds() * 1e6;
    state.counters["cairo_build_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_cairo_build_time"] = rounds.ratio(0);
}

void nodeEmission(benchmark::State& state) {
    BenchStage s;
    s.update();
    s.cairoBuildAll();
    LayerRenderContext context;
    context.renderData = &s.set;
    context.layerResolver = s.clip.get();
    RenderQueue queue;
    Rounds rounds(1);
    for (auto _ : state) {
        queue.nodes.clear();
        const double seconds = secondsOnce([&] { s.layer->render(context, nullptr, queue); });
        benchmark::DoNotOptimize(queue.nodes.data());
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] { s.cairoAppendAll(); }));
    }
    state.counters["nodes"] = double(queue.nodes.size());
    state.counters["emission_us"] = rounds.workSeconds() * 1e6;
    state.counters["cairo_append_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_cairo_append_time"] = rounds.ratio(0);
}

}  // namespace
}  // namespace pemlark

// A fixed number of rounds: each round also runs the peer, which costs far more than a hit.
BENCHMARK(pemlark::update)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK(pemlark::nodeEmission)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK_MAIN();
