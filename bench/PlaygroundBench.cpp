// The developer playgrounds' frames on the software GPU, in milliseconds at 1920 × 1080: the
// composite-group playground's three strategies beside pixman compositing the same 2000 squares
// with the same opacities over the same background; the vector playground's scene drawn by the
// CPU vector node, stencil-then-cover and the fake stencil beside librsvg drawing the same shapes
// as SVG. Each round times the work and its peer one after another, so both see the same load of
// a shared machine; ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/ui/debug/CompositeGroupPerformancePlayground.hpp"
#include "engine/ui/debug/VectorRenderPlayground.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TestCanvasEngine.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace pemlark {
namespace {

// Renders a playground through its canvas and, right after it in the same round, lets a CPU
// library draw the same content into memory of the same size. A benchmark picks the playground's
// mode, shows it on the window, takes the canvas from it and then collects pairs of times in a
// Rounds object, from which the counters are computed. The peers read their input from the
// playground itself (its groups, time, shapes and transform), so a change to the scene reaches
// both sides.
constexpr int PLAYGROUND_BENCH_W = 1920, PLAYGROUND_BENCH_H = 1080;
// Both benchmarks register a single iteration, so these five rounds inside it are the samples
// behind each counter.
constexpr int PLAYGROUND_BENCH_ROUNDS = 5;

// A playground shown on a headless window of the frame size; frames run synchronously.
template <class P>
struct PlaygroundOnWindow {
    std::shared_ptr<test::TestCanvasEngine> engine = std::make_shared<test::TestCanvasEngine>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<P> playground = std::make_shared<P>();

    // The testing flag is a static shared by the whole process, so two of these objects must not
    // overlap: the first one destroyed would clear the flag for the other. The flag goes up before
    // the window exists, and the playground has its engine before show() can install it.
    PlaygroundOnWindow() {
        CanvasEngine::IS_TESTING = true;
        window = std::make_shared<ui::Window>(graphics::Size{PLAYGROUND_BENCH_W, PLAYGROUND_BENCH_H}, 1);
        window->makeKey();
        playground->engine = engine;
    }
    // Kept apart from the constructor so that a benchmark can set the playground's mode first. The
    // canvas is asked for only after this call.
    void show() { window->setRootViewController(playground); }
    ~PlaygroundOnWindow() {
        // The playground leaves the window first, then the work still queued on the main queue
        // runs while the members are alive and the testing flag is still set. Clearing the flag
        // earlier would let that work run outside testing mode.
        window->setRootViewController(nullptr);
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
    }
};

// pixman's frame of the same groups: the background, then each square's colour at its opacity.
void pixmanGroups(std::vector<uint32_t>& pixels, float t, RGBAColor background) {
    // The image draws straight into the caller's vector, which must hold width × height pixels and
    // outlive it. The stride is in bytes: 1920 × 4 = 7680.
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, PLAYGROUND_BENCH_W, PLAYGROUND_BENCH_H, pixels.data(), PLAYGROUND_BENCH_W * 4);
    // pixman colours have 16 bits a channel. Clamping first keeps the cast from wrapping for
    // values outside 0 to 1; 0.5 becomes 32767.5 and rounds to 32768.
    const auto channel = [](float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535)); };
    const pixman_color_t clear{channel(background.rgb.r()), channel(background.rgb.g()), channel(background.rgb.b()), 65535};
    const pixman_box32_t whole{0, 0, PLAYGROUND_BENCH_W, PLAYGROUND_BENCH_H};
    // SRC replaces whatever the last round left in the vector, so each frame starts from an opaque
    // background.
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &clear, 1, &whole);
    for (int64_t i = 1; i <= CompositeGroupPerformancePlayground::GROUP_COUNT; ++i) {
        const auto g = CompositeGroupPerformancePlayground::group(i, t);
        const auto c = CompositeGroupPerformancePlayground::CONTENT_COLOR;
        const float a = g.opacity;
        // pixman expects premultiplied colour, so the opacity scales red, green and blue as well
        // as filling alpha. At opacity 0.5 a full channel is stored as 32768, the same as the
        // alpha.
        const pixman_color_t color{channel(c[0] * a), channel(c[1] * a), channel(c[2] * a), channel(a)};
        pixman_image_t* solid = pixman_image_create_solid_fill(&color);
        // The int32_t casts cut off any fraction, so the squares land on whole pixels. Groups are
        // drawn in index order, and with OVER a later square covers an earlier one.
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, dst, 0, 0, 0, 0, int32_t(g.square.origin.x),
                                 int32_t(g.square.origin.y), int32_t(g.square.size.x), int32_t(g.square.size.y));
        pixman_image_unref(solid);
    }
    // This releases only the image object; the pixels stay with the vector.
    pixman_image_unref(dst);
}

void compositeGroups(benchmark::State& state) {
    using Mode = CompositeGroupPerformancePlayground::PlaygroundRenderMode;
    const Mode mode = Mode(state.range(0));
    PlaygroundOnWindow<CompositeGroupPerformancePlayground> on;
    on.playground->renderMode = mode;
    on.show();
    const auto canvas = on.playground->canvas();
    std::vector<uint32_t> pixels(size_t(PLAYGROUND_BENCH_W) * PLAYGROUND_BENCH_H);
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < PLAYGROUND_BENCH_ROUNDS; ++r) {
            rounds.work.push_back(bench::secondsOnce([&] { canvas->renderFrame(); }));
            // The time t is read after the playground's frame, so pixman draws the groups for the
            // moment the playground holds at that point.
            rounds.peers[0].push_back(bench::secondsOnce([&] { pixmanGroups(pixels, on.playground->t(), canvas->clearColor()); }));
        }
    }
    // The benchmark's own time column spans both the work and the peer of all rounds. The frame
    // alone is in these counters, and the inverse turns a ratio of 0.5 into a speed of 2.
    state.counters["frame_ms"] = rounds.workSeconds() * 1000;
    state.counters["pixman_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["x_pixman_speed"] = 1.0 / rounds.ratio(0);
}
BENCHMARK(compositeGroups)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string playgroundBenchSVG(const std::vector<VectorShape>& shapes, const AffineTransform& t) {
    std::ostringstream svg;
    // The stream's default of six significant digits would write 1234.5678 as 1234.57 and shift
    // the outlines.
    svg.precision(9);
    // SVG lists a matrix column by column, hence c before b. The result maps x to a·x + b·y + tx
    // and y to c·x + d·y + ty.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << PLAYGROUND_BENCH_W << "' height='" << PLAYGROUND_BENCH_H
        << "'><g transform='matrix(" << t.a << ' ' << t.c << ' ' << t.b << ' ' << t.d << ' ' << t.tx << ' ' << t.ty << ")'>";
    for (const VectorShape& shape : shapes) {
        const RGBAColor* c = shape.fill ? shape.fill->asColor() : nullptr;
        // Shapes without a plain colour fill get no path element, so librsvg does not draw them.
        if (!c) continue;
        svg << "<path fill-rule='nonzero' fill='rgb(" << int(c->rgb.rI()) << ',' << int(c->rgb.gI()) << ','
            << int(c->rgb.bI()) << ")' d='";
        for (const VectorPathCommand& command : shape.path.commands)
            std::visit(
                [&](const auto& v) {
                    using C = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo>)
                        svg << 'M' << v.point.x << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::LineTo>)
                        svg << 'L' << v.point.x << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>)
                        svg << 'C' << v.c1.x << ' ' << v.c1.y << ' ' << v.c2.x << ' ' << v.c2.y << ' ' << v.point.x << ' '
                            << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::ClosePath>)
                        svg << "Z ";
                },
                command.value);
        svg << "'/>";
    }
    svg << "</g></svg>";
    return svg.str();
}

void vectorScene(benchmark::State& state) {
    using Mode = VectorRenderPlayground::VectorRenderingMode;
    PlaygroundOnWindow<VectorRenderPlayground> on;
    on.playground->vectorRenderingMode = Mode(state.range(0));
    on.playground->PRINT_TIME_AND_MEMORY = false;
    on.show();
    const auto canvas = on.playground->canvas();
    // The transform is read once, after show(), and written into the document. Building and
    // parsing the SVG happen before the loop, so the peer's time is drawing alone.
    const std::string svg = playgroundBenchSVG(on.playground->scene().shapes, canvas->worldToCanvas());
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!handle) {
        state.SkipWithError("librsvg does not read the scene");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PLAYGROUND_BENCH_W, PLAYGROUND_BENCH_H);
    const RsvgRectangle viewport{0, 0, double(PLAYGROUND_BENCH_W), double(PLAYGROUND_BENCH_H)};
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < PLAYGROUND_BENCH_ROUNDS; ++r) {
            // One unjittered render of the whole scene a frame.
            rounds.work.push_back(bench::secondsOnce([&] {
                canvas->setNeedsRender(std::nullopt, true, true);
                canvas->renderFrame();
            }));
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                cairo_t* cr = cairo_create(surface);
                // The surface is reused by every round. Without this clear, each drawing would
                // blend over the previous one.
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                rsvg_handle_render_document(handle, cr, &viewport, nullptr);
                cairo_destroy(cr);
            }));
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    state.counters["frame_ms"] = rounds.workSeconds() * 1000;
    state.counters["librsvg_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["x_librsvg_speed"] = 1.0 / rounds.ratio(0);
}
BENCHMARK(vectorScene)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
