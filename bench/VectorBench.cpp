// A drawing of 1,000 vector shapes (fills, strokes and both) on a 2048 × 2048 texture: the CPU
// path through the vector operation (its rasterisation alone, and the whole render with the
// composite through the Renderer) beside plain Cairo drawing the same paths with the same paints.
// Times are taken in turn in each round; ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/render/VectorOperations.hpp"
#include "platform/graphics/BitmapContext.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int64_t VECTOR_SIDE = 2048;
constexpr int VECTOR_SHAPES = 1000;

struct VectorBenchRandom {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    float next() {  // 0 to 1
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return float(state >> 40) / float(1 << 24);
    }
    float in(float lo, float hi) { return lo + (hi - lo) * next(); }
};

// A third filled polygons with curves, a third stroked open curves, a third filled and stroked
// ovals; translucent colours, every cap and join.
VectorShapeNode vectorBenchDrawing() {
    VectorBenchRandom r;
    VectorShapeNode node;
    node.fillRule = VectorShapeNode::FillRule::nonZero;
    for (int i = 0; i < VECTOR_SHAPES; ++i) {
        const Float2 c{r.in(0, VECTOR_SIDE), r.in(0, VECTOR_SIDE)};
        const float size = r.in(20, 160);
        const RGBAColor color(r.next(), r.next(), r.next(), r.in(0.3f, 1));
        VectorShape s;
        const int kind = i % 3;
        if (kind == 2) {
            s.path.commands = {VectorPathCommand::oval(Rect::fromCenter(c, {size, size * r.in(0.4f, 1)}))};
        } else {
            const int points = 5 + i % 4;
            s.path.commands.push_back(VectorPathCommand::moveTo(c + Float2{size, 0}));
            for (int p = 1; p <= points; ++p) {
                const float a = 6.2831853f * float(p) / float(points);
                const Float2 q = c + Float2{std::cos(a), std::sin(a)} * size * r.in(0.5f, 1);
                if (p % 2) s.path.commands.push_back(VectorPathCommand::lineTo(q));
                else s.path.commands.push_back(VectorPathCommand::curveTo(q, c + Float2{r.in(-size, size), r.in(-size, size)},
                                                                         c + Float2{r.in(-size, size), r.in(-size, size)}));
            }
            if (kind == 0) s.path.commands.push_back(VectorPathCommand::closePath());
        }
        if (kind != 1) s.fill = Fill::color(color);
        if (kind != 0) {
            PathStroke stroke;
            stroke.color = RGBAColor(color.rgb, 1);
            stroke.width = r.in(2, 12);
            stroke.lineCap = LineCapStyle(i % 3);
            stroke.lineJoin = LineJoinStyle((i / 3) % 3);
            s.stroke = stroke;
        }
        node.shapes.push_back(std::move(s));
    }
    return node;
}

// The same shapes straight through Cairo: paths from the commands, fills then strokes.
void plainCairoDrawing(cairo_t* cr, const VectorShapeNode& node) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_miter_limit(cr, 10);
    for (const VectorShape& s : node.shapes) {
        cairo_new_path(cr);
        for (const VectorPathCommand& command : s.path.commands) {
            const auto& v = command.value;
            if (const auto* m = std::get_if<VectorPathCommand::MoveTo>(&v)) cairo_move_to(cr, m->point.x, m->point.y);
            else if (const auto* l = std::get_if<VectorPathCommand::LineTo>(&v)) cairo_line_to(cr, l->point.x, l->point.y);
            else if (const auto* k = std::get_if<VectorPathCommand::CurveTo>(&v))
                cairo_curve_to(cr, k->c1.x, k->c1.y, k->c2.x, k->c2.y, k->point.x, k->point.y);
            else if (const auto* o = std::get_if<VectorPathCommand::Oval>(&v)) {
                cairo_save(cr);
                cairo_translate(cr, o->inRect.midX(), o->inRect.midY());
                cairo_scale(cr, o->inRect.width() / 2, o->inRect.height() / 2);
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
                cairo_restore(cr);
            } else if (std::holds_alternative<VectorPathCommand::ClosePath>(v)) cairo_close_path(cr);
        }
        if (const RGBAColor* fill = s.fill ? s.fill->asColor() : nullptr) {
            cairo_set_source_rgba(cr, fill->r(), fill->g(), fill->b(), fill->a);
            s.stroke ? cairo_fill_preserve(cr) : cairo_fill(cr);
        }
        if (s.stroke && s.stroke->color) {
            const PathStroke& st = *s.stroke;
            cairo_set_source_rgba(cr, st.color->r(), st.color->g(), st.color->b(), st.color->a);
            cairo_set_line_width(cr, st.width);
            cairo_set_line_cap(cr, cairo_line_cap_t(int(st.lineCap)));
            cairo_set_line_join(cr, cairo_line_join_t(int(st.lineJoin)));
            cairo_stroke(cr);
        }
    }
    cairo_surface_flush(cairo_get_target(cr));
}

void vectorDrawingBench(benchmark::State& state) {
    const VectorShapeNode node = vectorBenchDrawing();
    auto context = std::move(*graphics::BitmapContext::make(VECTOR_SIDE, VECTOR_SIDE));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(VECTOR_SIDE), int(VECTOR_SIDE));
    cairo_t* cr = cairo_create(surface);
    const auto ours = [&] {
        VectorOperation::rasterize(node, *context, Int2::zero, {VECTOR_SIDE, VECTOR_SIDE}, RGBAColor::clear);
        benchmark::DoNotOptimize(context->pixels());
    };
    const auto plain = [&] { plainCairoDrawing(cr, node); };
    ours();
    plain();
    Rounds rounds(1);
    for (auto _ : state) rounds.time(ours, {plain});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["cpu_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo_time"] = rounds.ratio(0);  // goal: at most 1.1
    // The GPU vector path on the same drawing reports its time and ratio beside these.
}

// The whole CPU path: the operation through the Renderer, its drawing task and the composite of
// the drawn texture into a 2048 × 2048 target. Each round moves the drawing by a hair so that the
// pooled texture's drawing is never reused.
void vectorRendererBench(benchmark::State& state) {
    auto manager = ResourceManager::make();
    auto renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
    manager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
    renderer->setResourceManager(manager);
    const std::shared_ptr<Texture> targetTexture =
        getAndCaptureTexture(*manager, TextureDescriptor::create({VECTOR_SIDE, VECTOR_SIDE}, TexturePixelFormat::bgra8));
    const RenderTarget target(targetTexture, gpu::LoadAction::clear);
    VectorShapeNode node = vectorBenchDrawing();
    int round = 0;
    const auto ours = [&] {
        node.mv = AffineTransform(1, 0, 0, 1, 0, float(++round) * 1e-3f);
        RenderQueue queue;
        queue.nodes = {node};
        renderer->render(queue.graph(), target, RenderMode::export_, false);
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(VECTOR_SIDE), int(VECTOR_SIDE));
    cairo_t* cr = cairo_create(surface);
    const auto plain = [&] { plainCairoDrawing(cr, node); };
    ours();
    Rounds rounds(1);
    for (auto _ : state) rounds.time(ours, {plain});
    renderer->waitForLastCommandBuffer();
    Threads::sync(Threads::rendering(), [] {});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    manager->release(*targetTexture);
    state.counters["render_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo_time"] = rounds.ratio(0);  // goal: at most 1.3
}

BENCHMARK(vectorRendererBench)->Name("vector_drawing/1000_shapes/2048/cpu_through_renderer")->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

BENCHMARK(vectorDrawingBench)->Name("vector_drawing/1000_shapes/2048/cpu")->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// ---- GPU path: the GPU vector operation's run on vectorBenchDrawing() goes here ----

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
