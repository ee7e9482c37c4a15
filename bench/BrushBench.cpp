// The stroke engine from pencil samples to marks: marks generated per second along a long
// stroke, and a 1,000-sample stroke at 240 Hz fed four samples per 60 Hz frame (smoothing,
// force filter, spacing, dynamics), in milliseconds per frame, beside libmypaint's
// mypaint_brush_stroke_to on the same samples with a brush of the same dab spacing (a 24-pixel
// brush at spacing 0.1, one dab every 2.4 pixels) drawing into a surface that only counts dabs.
// Stamping is not timed there: the queues are never run.
// Then whole frames as the brush tool draws them on the software GPU: each frame's marks stamped,
// the surface and the live stroke shown on a screen of the surface's size, and the stroke
// committed at the end, beside libmypaint drawing the same samples onto its tiled surface (its
// dabs rendered into the tiles at end_atomic, once a frame; it shows nothing). The same frames for
// a wet stroke (picked-up paint, chunked) at growing lengths, beside libmypaint's smudge; and
// four-way and octagonal symmetry with a dual brush (8 and 16 contexts), beside as many libmypaint
// brushes fed the transformed samples. Times are taken in turn in each round; ratios (x_…: our time over the other's) are
// medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/testkit/BrushNodesTestSupport.hpp"
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/render/BrushNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <benchmark/benchmark.h>
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>

#include <cmath>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;
using namespace brush_test;

constexpr int STROKE_INPUTS = 1000;
constexpr int INPUTS_PER_FRAME = 4;  // 240 Hz samples in a 60 Hz frame
constexpr int64_t BRUSH_SIZE = 24;
constexpr float BRUSH_SPACING = 0.1f;

// A wave across a 2048-pixel canvas, pressure rising and falling: about 5,200 pixels long.
std::vector<PencilInput> wavyStroke(int count) {
    std::vector<PencilInput> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        const Float2 p{100 + 1800 * t, 1024 + 300 * std::sin(t * 4 * Brush::TWO_PI)};
        const float force = 0.3f + 0.5f * std::sin(t * Brush::PI);
        PencilInput input = pencilAt(p, i / 240.0, force);
        input.altitude = 1.1f;
        input.azimuth = 0.7f;
        out.push_back(input);
    }
    return out;
}

BrushSettings benchSettings() {
    BrushSettings s(SHAPE_ID, GRAIN_ID);
    s.spacing = BRUSH_SPACING;
    s.opacityPressureControl = 0.5f;
    return s;
}

// One stroke through the engine, a frame's samples per event; the marks it made.
size_t drawFrames(Brush& brush, const BrushStrokeSetup& setup, const TextureHandle& surface,
                  const std::vector<PencilInput>& inputs) {
    brush.beginStroke(surface, setup);
    for (size_t i = 0; i < inputs.size(); i += INPUTS_PER_FRAME) {
        const size_t end = std::min(inputs.size(), i + INPUTS_PER_FRAME);
        (void)brush.addInputs(setOf({inputs.begin() + static_cast<std::ptrdiff_t>(i),
                                     inputs.begin() + static_cast<std::ptrdiff_t>(end)}));
    }
    RenderQueue queue;
    (void)brush.endStroke(queue);
    return brush.primaryBrush()->stroke->marks.size();
}

// A surface that counts dabs and reads back transparent black.
struct CountingSurface {
    MyPaintSurface base;
    int64_t dabs = 0;
};

int countDab(MyPaintSurface* self, float, float, float, float, float, float, float, float, float, float, float,
             float, float) {
    ++reinterpret_cast<CountingSurface*>(self)->dabs;
    return 1;
}

void transparentColor(MyPaintSurface*, float, float, float, float* r, float* g, float* b, float* a) {
    *r = *g = *b = *a = 0;
}

// libmypaint's brush of the same size and dab spacing; smudge (0 to 1) picks paint up from the
// surface as a wet stroke does.
MyPaintBrush* mypaintBrush(float smudge = 0) {
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(BRUSH_SIZE / 2.0f));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, 0.5f / BRUSH_SPACING);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SMUDGE, smudge);
    return brush;
}

void mypaintInput(MyPaintBrush* brush, MyPaintSurface* surface, const PencilInput& input, Float2 position,
                  double dtime) {
    const float tiltX = std::cos(input.azimuth) * std::cos(input.altitude);
    const float tiltY = std::sin(input.azimuth) * std::cos(input.altitude);
    (void)mypaint_brush_stroke_to(brush, surface, position.x, position.y, input.force, tiltX, tiltY, dtime);
}

struct MyPaintStroker {
    MyPaintBrush* brush = mypaintBrush();
    CountingSurface surface;

    MyPaintStroker() {
        mypaint_surface_init(&surface.base);
        surface.base.draw_dab = countDab;
        surface.base.get_color = transparentColor;
    }
    ~MyPaintStroker() { mypaint_brush_unref(brush); }
    MyPaintStroker(const MyPaintStroker&) = delete;
    MyPaintStroker& operator=(const MyPaintStroker&) = delete;

    int64_t stroke(const std::vector<PencilInput>& inputs) {
        surface.dabs = 0;
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        double last = inputs.front().timestamp;
        for (const PencilInput& input : inputs) {
            mypaintInput(brush, &surface.base, input, input.position, input.timestamp - last);
            last = input.timestamp;
        }
        return surface.dabs;
    }
};

void strokeAtFrameRate(benchmark::State& state) {
    BrushFixture f;
    auto brush = f.brush(benchSettings());
    BrushStrokeSetup setup;
    setup.size = BRUSH_SIZE;
    const TextureHandle surface = f.surface({2048, 2048});
    const std::vector<PencilInput> inputs = wavyStroke(STROKE_INPUTS);
    MyPaintStroker peer;
    size_t marks = 0;
    int64_t dabs = 0;
    const auto ours = [&] { marks = drawFrames(*brush, setup, surface, inputs); };
    const auto plain = [&] { dabs = peer.stroke(inputs); };
    ours();
    plain();
    Rounds rounds(1);
    for (auto _ : state) rounds.time(ours, {plain});
    constexpr double FRAMES = double(STROKE_INPUTS) / INPUTS_PER_FRAME;
    state.counters["ms_per_frame"] = rounds.workSeconds() * 1e3 / FRAMES;
    state.counters["mypaint_ms_per_frame"] = rounds.peerSeconds(0) * 1e3 / FRAMES;
    state.counters["x_mypaint_time"] = rounds.ratio(0);
    state.counters["marks"] = static_cast<double>(marks);
    state.counters["mypaint_dabs"] = static_cast<double>(dabs);
}

// Marks per second: the same stroke, twice as long, with scatter and two stamps a step, so most
// of the work is the marks themselves.
void marksPerSecond(benchmark::State& state) {
    BrushFixture f;
    BrushSettings s = benchSettings();
    s.scatter = 0.3f;
    s.stampCount = 2;
    s.sizeJitter = 0.2f;
    s.rotationJitter = 0.5f;
    auto brush = f.brush(s);
    BrushStrokeSetup setup;
    setup.size = BRUSH_SIZE;
    const TextureHandle surface = f.surface({2048, 2048});
    const std::vector<PencilInput> inputs = wavyStroke(2 * STROKE_INPUTS);
    size_t marks = 0;
    for (auto _ : state) marks += drawFrames(*brush, setup, surface, inputs);
    state.SetItemsProcessed(static_cast<int64_t>(marks));
}

constexpr int64_t CANVAS_SIDE = 2048;

// A layer's surface and a screen of its size showing it one to one, on the software GPU.
struct RenderedCanvas {
    BrushFixture& f;
    TextureHandle surface = f.surface({CANVAS_SIDE, CANVAS_SIDE});
    TextureHandle screen = f.surface({CANVAS_SIDE, CANVAS_SIDE});

    explicit RenderedCanvas(BrushFixture& fixture) : f(fixture) {}

    // One stroke drawn as the brush tool draws it: per 60 Hz frame the frame's samples added,
    // the new marks stamped and the surface shown with the live stroke; at the end the commit.
    // Without show, the frames only stamp. The BrushNodes the frames stamped with (one a context
    // and frame, more for wet chunks).
    size_t draw(Brush& brush, const BrushStrokeSetup& setup, const std::vector<PencilInput>& inputs, bool show = true) {
        const float side = float(CANVAS_SIDE);
        const AffineTransform quad(side, 0, 0, side, 0, 0), projection(2 / side, 0, 0, -2 / side, -1, 1);
        size_t stamps = 0;
        RenderQueue queue;
        brush.beginStroke(surface, setup);
        for (size_t i = 0; i < inputs.size(); i += INPUTS_PER_FRAME) {
            const size_t end = std::min(inputs.size(), i + INPUTS_PER_FRAME);
            (void)brush.addInputs(setOf({inputs.begin() + static_cast<std::ptrdiff_t>(i),
                                         inputs.begin() + static_cast<std::ptrdiff_t>(end)}));
            brush.strokeRenderer().renderBrushStroke(queue);
            stamps += brushNodesOf<BrushNode>(queue.nodes).size();
            if (show) {
                queue.push(BeginDisplaySegmentNode(
                    std::make_shared<RenderTarget>(f.texture(screen.id()), gpu::LoadAction::clear)));
                brush.strokeDisplay().renderBrushSurfaceForDisplay(queue, surface, quad, AffineTransform::identity, projection, 1,
                                                   BlendMode::normal, TextureFilteringMode::linear);
                queue.push(EndDisplaySegmentNode());
            }
            f.run(queue, screen);
        }
        (void)brush.endStroke(queue);
        f.run(queue, surface);
        return stamps;
    }
};

// libmypaint's brushes drawing the samples onto its tiled surface of the canvas's size, each
// brush through its own transform, the frame's dabs rendered into the tiles once a frame.
struct MyPaintCanvas {
    MyPaintSurface* surface =
        mypaint_fixed_tiled_surface_interface(mypaint_fixed_tiled_surface_new(int(CANVAS_SIDE), int(CANVAS_SIDE)));
    std::vector<MyPaintBrush*> brushes;
    std::vector<AffineTransform> transforms;

    explicit MyPaintCanvas(std::vector<AffineTransform> brushTransforms, float smudge = 0)
        : transforms(std::move(brushTransforms)) {
        for (size_t i = 0; i < transforms.size(); ++i) brushes.push_back(mypaintBrush(smudge));
    }
    ~MyPaintCanvas() {
        for (MyPaintBrush* b : brushes) mypaint_brush_unref(b);
        mypaint_surface_unref(surface);
    }
    MyPaintCanvas(const MyPaintCanvas&) = delete;
    MyPaintCanvas& operator=(const MyPaintCanvas&) = delete;

    void draw(const std::vector<PencilInput>& inputs) {
        for (MyPaintBrush* b : brushes) {
            mypaint_brush_reset(b);
            mypaint_brush_new_stroke(b);
        }
        double last = inputs.front().timestamp;
        for (size_t i = 0; i < inputs.size(); i += INPUTS_PER_FRAME) {
            mypaint_surface_begin_atomic(surface);
            for (size_t k = i; k < std::min(inputs.size(), i + INPUTS_PER_FRAME); ++k) {
                for (size_t b = 0; b < brushes.size(); ++b)
                    mypaintInput(brushes[b], surface, inputs[k], transforms[b] * inputs[k].position,
                                 inputs[k].timestamp - last);
                last = inputs[k].timestamp;
            }
            MyPaintRectangle changed{};
            mypaint_surface_end_atomic(surface, &changed);
        }
    }
};

// Milliseconds per 60 Hz frame of a stroke of the samples drawn in the seconds.
double msPerFrame(double seconds, size_t inputs) { return seconds * 1e3 / std::ceil(double(inputs) / INPUTS_PER_FRAME); }

// The 1,000-sample stroke rendered and shown frame by frame, and only stamped, each beside
// libmypaint's tiled surface (which shows nothing: the display of the 2048² surface and stroke
// texture is most of our frame).
void renderedStrokeAtFrameRate(benchmark::State& state) {
    BrushFixture f;
    auto brush = f.brush(benchSettings());
    BrushStrokeSetup setup;
    setup.size = BRUSH_SIZE;
    RenderedCanvas canvas(f);
    MyPaintCanvas peer({AffineTransform::identity});
    const std::vector<PencilInput> inputs = wavyStroke(STROKE_INPUTS);
    size_t stamps = canvas.draw(*brush, setup, inputs);
    peer.draw(inputs);
    Rounds rounds(1), stamped(1);
    for (auto _ : state) {
        const double s = secondsOnce([&] { stamps = canvas.draw(*brush, setup, inputs); });
        state.SetIterationTime(s);
        rounds.work.push_back(s);
        stamped.work.push_back(secondsOnce([&] { (void)canvas.draw(*brush, setup, inputs, false); }));
        rounds.peers[0].push_back(secondsOnce([&] { peer.draw(inputs); }));
        stamped.peers[0].push_back(rounds.peers[0].back());
    }
    state.counters["ms_per_frame"] = msPerFrame(rounds.workSeconds(), inputs.size());
    state.counters["stamp_ms_per_frame"] = msPerFrame(stamped.workSeconds(), inputs.size());
    state.counters["mypaint_ms_per_frame"] = msPerFrame(rounds.peerSeconds(0), inputs.size());
    state.counters["x_mypaint_time"] = rounds.ratio(0);
    state.counters["stamp_x_mypaint_time"] = stamped.ratio(0);
    state.counters["brush_nodes"] = double(stamps);
}

// A wet stroke (not real-time, so its frames stamp in chunks, each after a wet-mix pass, more
// of them as the stroke grows): the first range(0) samples of the 2,000-sample wave, beside the
// same stroke dry and beside libmypaint with smudge picking paint up from its surface.
void wetChunksOverStrokeLength(benchmark::State& state) {
    BrushFixture f;
    BrushSettings wet = benchSettings();
    wet.wetness = 0.5f;
    auto wetBrush = f.brush(wet);
    auto dryBrush = f.brush(benchSettings());
    BrushStrokeSetup setup;
    setup.size = BRUSH_SIZE;
    RenderedCanvas canvas(f);
    MyPaintCanvas peer({AffineTransform::identity}, 0.5f);
    std::vector<PencilInput> inputs = wavyStroke(2 * STROKE_INPUTS);
    inputs.resize(size_t(state.range(0)));
    size_t stamps = canvas.draw(*wetBrush, setup, inputs);
    (void)canvas.draw(*dryBrush, setup, inputs);
    peer.draw(inputs);
    Rounds rounds(2);
    for (auto _ : state) {
        const double s = secondsOnce([&] { stamps = canvas.draw(*wetBrush, setup, inputs); });
        state.SetIterationTime(s);
        rounds.work.push_back(s);
        rounds.peers[0].push_back(secondsOnce([&] { (void)canvas.draw(*dryBrush, setup, inputs); }));
        rounds.peers[1].push_back(secondsOnce([&] { peer.draw(inputs); }));
    }
    const size_t frames = size_t(std::ceil(double(inputs.size()) / INPUTS_PER_FRAME));
    state.counters["ms_per_frame"] = msPerFrame(rounds.workSeconds(), inputs.size());
    state.counters["dry_ms_per_frame"] = msPerFrame(rounds.peerSeconds(0), inputs.size());
    state.counters["mypaint_smudge_ms_per_frame"] = msPerFrame(rounds.peerSeconds(1), inputs.size());
    state.counters["x_dry_time"] = rounds.ratio(0);
    state.counters["x_mypaint_time"] = rounds.ratio(1);
    state.counters["chunks_per_frame"] = double(stamps) / double(frames);
}

// Symmetry with a dual brush, four-way (8 contexts) and octagonal (16): every context stamped,
// shown and committed a frame, beside one plain brush and beside as many libmypaint brushes fed
// the samples through the same transforms.
void symmetryWithDualBrush(benchmark::State& state, SymmetryDrawingGuideMode mode, int64_t symmetryCopies) {
    BrushFixture f;
    BrushSettings dual = benchSettings();
    dual.shapeTexture = OTHER_SHAPE_ID;
    dual.blendMode = BlendMode::multiply;
    auto symmetric = f.brush(benchSettings(), dual);
    auto single = f.brush(benchSettings());
    BrushStrokeSetup singleSetup;
    singleSetup.size = BRUSH_SIZE;
    const GuidesAndRulerState guides = symmetryGuide(mode, {float(CANVAS_SIDE), float(CANVAS_SIDE)});
    BrushStrokeSetup symmetricSetup = singleSetup;
    symmetricSetup.guideState = guides;
    std::vector<AffineTransform> copies{AffineTransform::identity};
    for (int64_t k = 0; k < symmetryCopies; ++k)
        copies.push_back(determineSymmetryTransform(guides, k, AffineTransform::identity));
    std::vector<AffineTransform> peerBrushes = copies;
    peerBrushes.insert(peerBrushes.end(), copies.begin(), copies.end());  // the dual brush of each copy
    RenderedCanvas canvas(f);
    MyPaintCanvas peer(peerBrushes);
    // Samples in the canvas's upper left quarter, so the copies stay on it.
    std::vector<PencilInput> inputs = wavyStroke(STROKE_INPUTS);
    for (PencilInput& input : inputs) input.position = input.screenPosition = input.position * 0.45f + Float2(20, 20);
    size_t stamps = canvas.draw(*symmetric, symmetricSetup, inputs);
    (void)canvas.draw(*single, singleSetup, inputs);
    peer.draw(inputs);
    Rounds rounds(2);
    for (auto _ : state) {
        const double s = secondsOnce([&] { stamps = canvas.draw(*symmetric, symmetricSetup, inputs); });
        state.SetIterationTime(s);
        rounds.work.push_back(s);
        rounds.peers[0].push_back(secondsOnce([&] { (void)canvas.draw(*single, singleSetup, inputs); }));
        rounds.peers[1].push_back(secondsOnce([&] { peer.draw(inputs); }));
    }
    state.counters["contexts"] = double(symmetric->contexts().brushes().size());
    state.counters["ms_per_frame"] = msPerFrame(rounds.workSeconds(), inputs.size());
    state.counters["single_ms_per_frame"] = msPerFrame(rounds.peerSeconds(0), inputs.size());
    state.counters["mypaint_ms_per_frame"] = msPerFrame(rounds.peerSeconds(1), inputs.size());
    state.counters["x_single_time"] = rounds.ratio(0);
    state.counters["x_mypaint_time"] = rounds.ratio(1);
    state.counters["brush_nodes"] = double(stamps);
}

BENCHMARK(strokeAtFrameRate)
    ->Name("brush_stroke/1000_inputs_240hz/per_60hz_frame")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->UseRealTime();
BENCHMARK(marksPerSecond)->Name("brush_marks/per_second")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(renderedStrokeAtFrameRate)
    ->Name("brush_stroke/1000_inputs_240hz/rendered_and_shown")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(wetChunksOverStrokeLength)
    ->Name("brush_stroke/wet_chunks")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(symmetryWithDualBrush, quadrant, SymmetryDrawingGuideMode::quadrant, 3)
    ->Name("brush_stroke/quadrant_dual_brush")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(symmetryWithDualBrush, octagon, SymmetryDrawingGuideMode::octagon, 7)
    ->Name("brush_stroke/octagon_dual_brush")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
