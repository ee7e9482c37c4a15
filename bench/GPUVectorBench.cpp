// GPU vector shapes: milliseconds per shape to tessellate a closed path of 100, 10,000 and
// 1,000,000 segments (lines with every fourth a cubic, inside 2048²), for the fill alone and for
// fill with a round-joined stroke, and to tessellate and store it in a heap; beside Cairo filling
// the same path into a 2048² ARGB32 surface (the CPU rasteriser a GPU fill stands in for). Then the
// cost of a cache hit: the lookup of stored data by the owner's slot and by the shape's geometry.
// A 1,000-shape drawing (ovals and polygons, fills and strokes, 2048² bgra8) through the Renderer on
// the software GPU from stored data, beside Cairo drawing the same paths; the first frame, which
// tessellates every shape, is reported too.
// Each round times the work and the peer one after another, so both see the same load of a shared
// machine; ratios are medians of the rounds' ratios.
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"

#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;
using Cmd = VectorPathCommand;

constexpr int SURFACE = 2048;

// A wavy closed ring of n segments around the surface's centre.
VectorPath ringPath(int64_t n) {
    // The radius stays between 820 and 980, which keeps the ring's points between 44 and 2004 on
    // both axes. Both waves make a whole number of turns, 37 and 301, so the end at t = 1 meets
    // the start.
    VectorPath path;
    const auto at = [&](double t) {
        const double a = 2 * std::numbers::pi * t;
        const double r = 900 + 60 * std::sin(a * 37) + 20 * std::sin(a * 301);
        return Float2(float(1024 + r * std::cos(a)), float(1024 + r * std::sin(a)));
    };
    path.commands.push_back(Cmd::moveTo(at(0)));
    for (int64_t i = 1; i <= n; ++i) {
        const double t0 = double(i - 1) / double(n), t1 = double(i) / double(n);
        // Every fourth segment is a cubic bowed towards the ring. The bulge is twice the distance
        // from the chord's middle to the ring's point halfway: for a chord from (0, 0) to (10, 0)
        // and a ring point (5, 1) it is (0, 2), the control points are (3, 2) and (7, 2), and the
        // curve passes through (5, 1.5).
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

// The fill is always present; the stroke, 4 wide with round joins, is added on request.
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

// Fills with the source colour the caller has set. Command kinds other than the four handled here
// are passed over; ringPath produces just these four.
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

// The members are initialised in the order they are declared, so both resources and manager exist
// when the constructor's body registers the manager's pool. The temporary buffers come from a
// factory that returns empty ones.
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
    // Only mode 1 gives the shape a stroke. Mode 2 stores the fill alone, so its difference from
    // mode 0 shows what building and storing add to tessellation.
    const VectorShape shape = ringShape(n, mode == 1);
    BenchFixture f;
    GPUVectorTempBuffers buffers;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SURFACE, SURFACE);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
    const auto work = [&] {
        if (mode == 2) {
            // No owner's slot is passed, so the data is stored without one.
            auto built = f.manager->buildShapeGPUData(shape, std::nullopt, true, false, f.temps, *f.resources,
                                                      GraphicsDevice::shared());
            benchmark::DoNotOptimize(built);
        } else {
            benchmark::DoNotOptimize(tessellateVectorShape(shape, true, mode == 1, buffers));
        }
    };
    // One untimed run keeps first-use costs out of the rounds. Its stored data is removed at once,
    // so that the first round begins as empty as the later ones.
    work();
    f.manager->removeAll(*f.resources);
    Rounds rounds(1);
    for (auto _ : state) {
        const double seconds = secondsOnce(work);
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        // Cairo gets the path without the stroke in every mode, so in mode 1 the ratio sets fill
        // and stroke against a fill alone.
        rounds.peers[0].push_back(secondsOnce([&] { cairoFill(cr, shape.path); }));
        f.manager->removeAll(*f.resources);  // a fresh heap for the next round
    }
    (void)tessellateVectorShape(shape, true, mode == 1, buffers);
    bench::countMilliseconds(state, rounds, "ms_per_shape", "cairo_fill_ms", "x_cairo_fill_time");
    // The sizes come from the untimed tessellation just before, needed because mode 2 does not
    // fill these buffers. Vertices are weighed at 16, 8 and 16 bytes: 10,000 fill vertices alone
    // give 0.16 MB.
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
    // With a handle on the node, the data is built under that handle's slot; without one, node and
    // build both lack a slot and the shape itself has to identify the data.
    if (owned) node.cacheHandle = f.manager->makeBufferHandle();
    std::optional<Handle<GPUVectorBufferHandleCacheEntry>> slot;
    if (owned) slot = node.cacheHandle->value();
    // Built once before the loop, so that the lookups find stored data and none of them has to
    // tessellate.
    const auto built = f.manager->buildShapeGPUData(node.shape, slot, true, false, f.temps, *f.resources,
                                                    GraphicsDevice::shared());
    // The build's handle joins the list, to be released along with those of the lookups.
    std::vector<Handle<GPUVectorBufferEntry>> captured{built->handle};
    int64_t hits = 0;
    for (auto _ : state) {
        const auto answer = GPUVectorOperation::getAndCaptureVectorShapeGPUData(node, *f.manager, 0, false);
        // A lookup counts as a hit only when it succeeds and returns data; anything else lowers
        // hit_rate below 1 and adds nothing to release.
        if (answer.kind == GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult::Kind::success && answer.data) {
            ++hits;
            captured.push_back(answer.data->handle);
        }
        // Captures are released in batches with the clock stopped, which bounds the list and
        // pauses the timing seldom. The first batch is the build's handle and 1023 hits.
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

// ---- a 1,000-shape drawing ------------------------------------------------------------------

std::vector<VectorShape> drawingShapes() {
    // A fixed seed, and one list of shapes passed to both renderers, so they draw the same
    // picture.
    std::mt19937 random(7);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    std::vector<VectorShape> shapes;
    for (int i = 0; i < 1000; ++i) {
        // Centres stay at least 100 from each edge and radii are at most 100, so the outlines lie
        // within the surface; only a stroke's outer half can reach past it.
        const Float2 c(uniform(100, 1948), uniform(100, 1948));
        const float r = uniform(10, 100);
        VectorShape shape;
        if (i % 2 == 0) {
            // The oval is centred on c and flatter than wide: r = 50 gives 100 × 70.
            shape.path.commands.push_back(Cmd::oval(Rect(c.x - r, c.y - r * 0.7f, 2 * r, 1.4f * r)));
        } else {
            // This branch sees odd i only, so i % 8 is 1, 3, 5 or 7 and the polygons have 6, 8, 10
            // or 12 corners. Each corner lies at its own distance from the centre, between half of
            // r and r, which makes many outlines concave.
            const int corners = 5 + i % 8;
            for (int k = 0; k < corners; ++k) {
                const float a = 2 * std::numbers::pi_v<float> * float(k) / float(corners);
                const float rr = r * uniform(0.5f, 1);
                const Float2 p = c + Float2(std::cos(a), std::sin(a)) * rr;
                shape.path.commands.push_back(k == 0 ? Cmd::moveTo(p) : Cmd::lineTo(p));
            }
            shape.path.commands.push_back(Cmd::closePath());
        }
        shape.fill = Fill::color({uniform(0, 1), uniform(0, 1), uniform(0, 1), 0.8f});
        // Two shapes in every five are stroked, 400 of the 1,000, ovals and polygons alike.
        if (i % 5 < 2) {
            PathStroke stroke;
            stroke.color = RGBAColor(uniform(0, 1), uniform(0, 1), uniform(0, 1), 1);
            stroke.width = uniform(2, 8);
            stroke.lineJoin = LineJoinStyle::round;
            shape.stroke = stroke;
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// Handles the commands that drawingShapes produces, and expects each shape to have a plain fill
// colour, and a stroke colour where there is a stroke.
void cairoDraw(cairo_t* cr, const VectorShape& shape) {
    cairo_new_path(cr);
    for (const auto& c : shape.path.commands) {
        if (const auto* m = std::get_if<Cmd::MoveTo>(&c.value)) {
            cairo_move_to(cr, m->point.x, m->point.y);
        } else if (const auto* l = std::get_if<Cmd::LineTo>(&c.value)) {
            cairo_line_to(cr, l->point.x, l->point.y);
        } else if (const auto* o = std::get_if<Cmd::Oval>(&c.value)) {
            // The oval is a unit circle drawn under a moved and scaled matrix. Cairo keeps path
            // points already transformed, so restoring the matrix leaves the oval in place, while
            // the stroke below is drawn with an unscaled, even width.
            cairo_save(cr);
            cairo_translate(cr, o->inRect.midX(), o->inRect.midY());
            cairo_scale(cr, o->inRect.width() / 2, o->inRect.height() / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr);
        } else if (std::holds_alternative<Cmd::ClosePath>(c.value)) {
            cairo_close_path(cr);
        }
    }
    const RGBAColor fill = *shape.fill->asColor();
    cairo_set_source_rgba(cr, fill.rgb.rgb.x, fill.rgb.rgb.y, fill.rgb.rgb.z, fill.a);
    if (!shape.stroke) {
        cairo_fill(cr);
        return;
    }
    // cairo_fill would clear the path; the preserving form keeps it for the stroke, which goes on
    // top of the fill.
    cairo_fill_preserve(cr);
    const RGBAColor color = *shape.stroke->color;
    cairo_set_source_rgba(cr, color.rgb.rgb.x, color.rgb.rgb.y, color.rgb.rgb.z, color.a);
    cairo_set_line_width(cr, shape.stroke->width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void drawing1000(benchmark::State& state) {
    std::shared_ptr<ResourceManager> resources = ResourceManager::make();
    // The loaders are registered before anything is requested from the manager: the target texture
    // below is already obtained through it.
    resources->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
    resources->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
    auto buffers = std::make_shared<GPUVectorBufferManager>();
    resources->addPool(std::make_shared<GPUVectorBufferManager::DummyResourcePool>(buffers));
    auto renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    renderer->setResourceManager(resources);
    renderer->setGPUVectorBuffers(buffers);
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(*resources, TextureDescriptor::create({SURFACE, SURFACE}, TexturePixelFormat::bgra8));
    const RenderTarget target(texture, gpu::LoadAction::clear);

    const std::vector<VectorShape> shapes = drawingShapes();
    std::vector<GPUVectorBufferManager::CacheHandle> owners;
    RenderQueue queue;
    // Each shape gets a handle of its own, under which its tessellated data can be found again in
    // later frames. The owners list also keeps the handles until the function ends.
    for (const VectorShape& shape : shapes) {
        GPUVectorNode node;
        node.shape = shape;
        node.cacheHandle = owners.emplace_back(buffers->makeBufferHandle());
        queue.push(node);
    }
    // The graph is made once and rendered in every frame, so building the queue is not part of the
    // times.
    const RenderGraph graph = queue.graph();
    // Waiting for the command buffer puts the GPU's work into the time, not just the encoding of
    // it.
    const auto frame = [&] {
        renderer->render(graph, target, RenderMode::export_, false);
        renderer->waitForLastCommandBuffer();
    };
    // Taken before the loop, while the vector buffers are still empty, and so kept apart from the
    // frames that reuse stored data.
    const double firstFrame = secondsOnce(frame);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SURFACE, SURFACE);
    cairo_t* cr = cairo_create(surface);
    const auto cairoFrame = [&] {
        // The surface is reused, so it is cleared first; otherwise the fills, with an alpha of
        // 0.8, would build up from frame to frame. OVER has to be set again before the shapes are
        // drawn.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const VectorShape& shape : shapes) cairoDraw(cr, shape);
        // Completes any drawing Cairo still has pending, so that it counts in this frame's time.
        cairo_surface_flush(surface);
    };
    Rounds rounds(1);
    for (auto _ : state) {
        const double seconds = secondsOnce(frame);
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce(cairoFrame));
    }
    state.counters["first_frame_ms"] = firstFrame * 1e3;
    bench::countMilliseconds(state, rounds, "frame_ms", "cairo_ms", "x_cairo_time");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The empty block waits its turn on the rendering thread before the texture, captured at the
    // start, is given back.
    Threads::sync(Threads::rendering(), [] {});
    resources->release(*texture);
}

}  // namespace
}  // namespace pemlark

BENCHMARK(pemlark::drawing1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// Every segment count is combined with every mode, which makes nine runs of five rounds each.
BENCHMARK(pemlark::tessellation)
    ->ArgsProduct({{100, 10'000, 1'000'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
// No iteration count is set, so the library repeats the very short lookup until the time is
// meaningful. The runs by owner's slot, argument 1, are listed before those by geometry.
BENCHMARK(pemlark::cacheHit)->ArgsProduct({{100, 10'000, 1'000'000}, {1, 0}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
