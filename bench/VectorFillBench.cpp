// Region fill on seeded random drawings and the vectorizer on traced masks.
// The drawings hold N short strokes at constant density (the canvas grows with N) inside a
// frame of four strokes; the tap lies at the centre. The intersection graph alone is the
// baseline of the fill; one pass over the pixels counting solid ones is the vectorizer's.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/StrokeIntersectionGraph.hpp"
#include "engine/geometry/VectorRegionFill.hpp"
#include "engine/geometry/Vectorizer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace pemlark;
using namespace pemlark::VectorFill;

// Turns each pair of neighbouring points into a straight cubic, so n points give n - 1 curves; the
// list must not be empty, since the box starts at its first point.
ShapeOrLine stroke(const std::vector<Double2>& points) {
    std::vector<Bezier64> curves;
    Double2 lo = points.front(), hi = lo;
    for (size_t i = 0; i + 1 < points.size(); ++i) curves.push_back(Bezier64::fromLine(points[i], points[i + 1]));
    // A cubic stays inside the hull of its four control points, so a box around these holds the
    // whole curve without solving for its extremes.
    for (const Bezier64& c : curves)
        for (Double2 p : {c.p0, c.p1, c.p2, c.p3}) lo = min(lo, p), hi = max(hi, p);
    return ShapeOrLine::line(StrokeShape({{curves, Rect64::fromMinMax(lo, hi), false}}, 2), 0xFF0000FF);
}

// The strokes to fill among and the point at which the fill starts.
struct Drawing {
    std::vector<ShapeOrLine> shapes;
    Double2 tap;
};

Drawing randomDrawing(int64_t strokes, uint32_t seed) {
    std::mt19937_64 rng(seed);
    // 225 square units per stroke: 100 strokes give a side of 150, 10000 a side of 1500.
    double side = 15 * std::sqrt(static_cast<double>(strokes));
    std::uniform_real_distribution<double> u(0, side), step(-12, 12);
    Drawing d;
    d.tap = {side / 2 + 0.37, side / 2 + 0.61};
    // The frame keeps its size of 40 by 40 at each stroke count. Each of its strokes runs 3 past
    // the corners, so neighbours cross there instead of merely meeting at their ends.
    double m = side / 2, r = 20;
    d.shapes.push_back(stroke({{m - r - 3, m - r}, {m + r + 3, m - r}}));
    d.shapes.push_back(stroke({{m + r, m - r - 3}, {m + r, m + r + 3}}));
    d.shapes.push_back(stroke({{m + r + 3, m + r}, {m - r - 3, m + r}}));
    d.shapes.push_back(stroke({{m - r, m + r + 3}, {m - r, m - r - 3}}));
    // Starts at 4 because the frame's strokes count towards the total.
    for (int64_t i = 4; i < strokes; ++i) {
        // Braced lists evaluate from left to right, which fixes the order of the random draws; as
        // arguments in parentheses they could come in another order and change the drawing.
        Double2 p{u(rng), u(rng)};
        // Both later points are offsets from p: the second up to 12 away on each axis, the third
        // up to 24, so a stroke can reach past the square.
        d.shapes.push_back(stroke({p, p + Double2{step(rng), step(rng)}, p + Double2{step(rng), step(rng)} * 2}));
    }
    return d;
}

void regionFill(benchmark::State& state) {
    Drawing d = randomDrawing(state.range(0), 11);
    int64_t found = 0;
    for (auto _ : state) {
        std::optional<FillResult> r = fill(d.tap, d.shapes, false, VectorFillMode::addFillShapes);
        found += r.has_value();
        benchmark::DoNotOptimize(r);
    }
    // Averaged over the iterations: 1 means that every fill found a region, 0 that none did.
    state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * state.range(0));  // items: strokes
}
BENCHMARK(regionFill)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void regionFillClosingGaps(benchmark::State& state) {
    // Same seed as in regionFill, so at 1000 strokes both time the same drawing and differ only in
    // the third argument of fill.
    Drawing d = randomDrawing(state.range(0), 11);
    for (auto _ : state) benchmark::DoNotOptimize(fill(d.tap, d.shapes, true, VectorFillMode::addFillShapes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(regionFillClosingGaps)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the intersection graph that every fill starts with.
void intersectionGraph(benchmark::State& state) {
    Drawing d = randomDrawing(state.range(0), 11);
    for (auto _ : state) benchmark::DoNotOptimize(computeTraceIntersections(d.shapes, false, 0, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(intersectionGraph)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Discs and rings spread over the mask, antialiased at their outlines.
PixelPointer<BGRAPixel> tracedMask(int64_t size) {
    PixelPointer<BGRAPixel> px(size, size, BGRAPixel{});
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, static_cast<double>(size)), radius(size / 40.0, size / 8.0);
    struct Blob {
        double x, y, r, hole;
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 24; ++i) {
        double r = radius(rng);
        // Every third blob is a ring whose hole has half its radius.
        blobs.push_back({u(rng), u(rng), r, i % 3 == 0 ? r * 0.5 : 0});
    }
    for (int64_t y = 0; y < size; ++y)
        for (int64_t x = 0; x < size; ++x) {
            double coverage = 0;
            for (const Blob& b : blobs) {
                double d = std::hypot(static_cast<double>(x) - b.x, static_cast<double>(y) - b.y);
                // Signed distance to the outline, negative inside. A ring with r 40 and hole 20
                // gives |d - 30| - 10: 0 at distances 20 and 40, -10 midway between them.
                double sd = b.hole > 0 ? std::abs(d - (b.r + b.hole) / 2) - (b.r - b.hole) / 2 : d - b.r;
                // The outline itself gets coverage 0.5, fading to 0 or 1 half a pixel to either
                // side; the maximum merges overlapping blobs.
                coverage = std::max(coverage, std::clamp(0.5 - sd, 0.0, 1.0));
            }
            px(x, y).a = static_cast<uint8_t>(std::lround(coverage * 255));
        }
    return px;
}

void vectorizeMask(benchmark::State& state) {
    PixelPointer<BGRAPixel> original = tracedMask(state.range(0));
    PixelPointer<BGRAPixel> work(original.width, original.height);
    size_t paths = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the pixels before each run, so that every iteration starts from the same mask
        // whatever the last one left in the buffer; the copy stays out of the timing.
        std::memcpy(work.ptr, original.ptr, static_cast<size_t>(original.byteCount()));
        state.ResumeTiming();
        Vectorizer::Output out = Vectorizer::vectorize(work, 0.1f, AffineTransform::identity, RGBAColor(1, 0, 0, 1));
        paths = out.paths.size();
        benchmark::DoNotOptimize(out.paths.data());
    }
    state.counters["paths"] = static_cast<double>(paths);
    state.SetBytesProcessed(state.iterations() * original.byteCount());
    work.deallocate();
    original.deallocate();
}
BENCHMARK(vectorizeMask)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

// Baseline: one pass over the same pixels.
void countSolidPixels(benchmark::State& state) {
    PixelPointer<BGRAPixel> px = tracedMask(state.range(0));
    for (auto _ : state) {
        int64_t n = 0;
        for (int64_t y = 0; y < px.height; ++y)
            for (int64_t x = 0; x < px.width; ++x) n += px(x, y).a >= Vectorizer::SOLID_ALPHA;
        benchmark::DoNotOptimize(n);
    }
    // Bytes are counted as in vectorizeMask, so the two rates compare directly at equal sizes.
    state.SetBytesProcessed(state.iterations() * px.byteCount());
    px.deallocate();
}
BENCHMARK(countSolidPixels)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
