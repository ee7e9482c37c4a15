// The stroke engine from pencil samples to marks: marks generated per second along a long
// stroke, and a 1,000-sample stroke at 240 Hz fed four samples per 60 Hz frame (smoothing,
// force filter, spacing, dynamics), in milliseconds per frame, beside libmypaint's
// mypaint_brush_stroke_to on the same samples with a brush of the same dab spacing (a 24-pixel
// brush at spacing 0.1, one dab every 2.4 pixels) drawing into a surface that only counts dabs.
// Stamping is not timed: the renderer records and draws nothing. Times are taken in turn in each
// round; ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "tests/brush/BrushTestSupport.hpp"

#include <benchmark/benchmark.h>
#include <mypaint-brush.h>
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
size_t drawFrames(Brush& brush, const TextureHandle& surface, const std::vector<PencilInput>& inputs) {
    brush.beginStroke(surface, {});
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

struct MyPaintStroker {
    MyPaintBrush* brush = mypaint_brush_new();
    CountingSurface surface;

    MyPaintStroker() {
        mypaint_brush_from_defaults(brush);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(BRUSH_SIZE / 2.0f));
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, 0.5f / BRUSH_SPACING);
        mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0);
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
            const float tiltX = std::cos(input.azimuth) * std::cos(input.altitude);
            const float tiltY = std::sin(input.azimuth) * std::cos(input.altitude);
            (void)mypaint_brush_stroke_to(brush, &surface.base, input.position.x, input.position.y, input.force,
                                          tiltX, tiltY, input.timestamp - last);
            last = input.timestamp;
        }
        return surface.dabs;
    }
};

void strokeAtFrameRate(benchmark::State& state) {
    BrushFixture f;
    auto brush = f.brush(benchSettings());
    brush->size = BRUSH_SIZE;
    const TextureHandle surface = f.surface({2048, 2048});
    const std::vector<PencilInput> inputs = wavyStroke(STROKE_INPUTS);
    MyPaintStroker peer;
    size_t marks = 0;
    int64_t dabs = 0;
    const auto ours = [&] { marks = drawFrames(*brush, surface, inputs); };
    const auto plain = [&] { dabs = peer.stroke(inputs); };
    ours();
    plain();
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(ours));
        rounds.peers[0].push_back(secondsOnce(plain));
    }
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
    brush->size = BRUSH_SIZE;
    const TextureHandle surface = f.surface({2048, 2048});
    const std::vector<PencilInput> inputs = wavyStroke(2 * STROKE_INPUTS);
    size_t marks = 0;
    for (auto _ : state) marks += drawFrames(*brush, surface, inputs);
    state.SetItemsProcessed(static_cast<int64_t>(marks));
}

BENCHMARK(strokeAtFrameRate)
    ->Name("brush_stroke/1000_inputs_240hz/per_60hz_frame")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->UseRealTime();
BENCHMARK(marksPerSecond)->Name("brush_marks/per_second")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
