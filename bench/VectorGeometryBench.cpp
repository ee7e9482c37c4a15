// Curve intersection and path booleans, with the same booleans of the Clipper polygon library as
// the baseline on the same vertices: straight edges give Clipper their two end points, each
// curved edge 16 points (a circle 64). Every boolean case times both in the same run, one after
// the other on each iteration, and reports "ratio" = cubic time / Clipper time beside
// "clipper_ms", "area_ratio" (the area of the cubic result over Clipper's) and the CPUs the
// process may run on. Both are timed by the thread's CPU clock, which other work on a busy
// machine disturbs far less than the wall clock; the reported time is the cubic one.
#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/PathBoolean.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <ctime>
#include <cmath>
#include <random>
#include <string>

namespace {

using namespace pemlark;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<std::pair<Bezier64, Bezier64>> randomPairs(bool nearCoincident, size_t n) {
    std::mt19937 rng(nearCoincident ? 11 : 7);
    std::uniform_real_distribution<double> coord(0, 100), nudge(-0.00005, 0.00005);
    std::vector<std::pair<Bezier64, Bezier64>> pairs;
    for (size_t i = 0; i < n; ++i) {
        Bezier64 a{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        Bezier64 b{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        if (nearCoincident) {
            // The same curve, a sub-stretch of it moved by less than the accuracy.
            Bezier64 part = a.clip({0.2, 0.9});
            Double2 d{nudge(rng), nudge(rng)};
            b = {part.p0 + d, part.p1 + d, part.p2 + d, part.p3 + d};
        }
        pairs.push_back({a, b});
    }
    return pairs;
}

void intersectPairs(benchmark::State& state, bool nearCoincident) {
    auto pairs = randomPairs(nearCoincident, 1000);
    int64_t found = 0;
    for (auto _ : state)
        for (const auto& [a, b] : pairs) {
            Bezier64::IntersectionResult r = a.intersect(b, 5, true, std::nullopt);
            found += r.t.count + r.overlap;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pairs.size()), benchmark::Counter::kIsRate);
}

void cubicIntersectionRandomPairs(benchmark::State& state) { intersectPairs(state, false); }
void cubicIntersectionNearCoincidentPairs(benchmark::State& state) { intersectPairs(state, true); }
BENCHMARK(cubicIntersectionRandomPairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(cubicIntersectionNearCoincidentPairs)->Unit(benchmark::kMicrosecond);

struct Operands {
    BezierPath64 lhs, rhs;
    bool windingSets = true;  // each operand a set of overlapping subpaths filled by winding
};

enum class Shapes { circles, stars, bigStars };

// n overlapping circles or five-pointed stars spread over a square that grows with √n, split
// into the two operands; or, for big stars, two star polygons of n straight edges at random
// radii 60…100 whose centres are 17 apart.
Operands operands(Shapes shapes, int64_t n) {
    Operands o;
    if (shapes == Shapes::bigStars) {
        std::mt19937 rng(static_cast<unsigned>(n) * 7 + 3);
        std::uniform_real_distribution<double> radius(60, 100);
        for (Double2 c : {Double2(0, 0), Double2(17, 0)}) {
            std::vector<Double2> corners;
            for (int64_t i = 0; i < n; ++i) {
                double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
                corners.push_back(c + Double2(std::cos(a), std::sin(a)) * radius(rng));
            }
            (o.lhs.subpaths.empty() ? o.lhs : o.rhs).subpaths.push_back(test::polygon(corners));
        }
        o.windingSets = false;
        return o;
    }
    bool stars = shapes == Shapes::stars;
    std::mt19937 rng(static_cast<unsigned>(n) * 31 + stars);
    double side = 30 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> pos(0, side), radius(8, 20), angle(0, 6.28);
    for (int64_t i = 0; i < n; ++i) {
        Double2 c{pos(rng), pos(rng)};
        double r = radius(rng);
        ClosedBezierPath64 s = stars ? test::star(c, r, r * 0.5, 5, angle(rng)) : test::circle(c, r);
        (i % 2 == 0 ? o.lhs : o.rhs).subpaths.push_back(std::move(s));
    }
    return o;
}

using Operation = BezierPath64::BooleanOperation;

// Sets are first made even-odd (one region per operand), then combined: the same work as the
// polygon baseline, which fills each operand by the non-zero rule.
BezierPath64 cubicBoolean(const Operands& o, Operation op) {
    if (!o.windingSets) {
        BezierPath64::Shape ls(o.lhs.subpaths, BezierFillRule::evenOdd), rs(o.rhs.subpaths, BezierFillRule::evenOdd);
        return BezierPath64::performBooleanOperation(ls, rs, op, {}).first;
    }
    BezierPath64 l = BezierPath64::windingToEvenOdd(o.lhs), r = BezierPath64::windingToEvenOdd(o.rhs);
    BezierPath64::Shape ls(l.subpaths, BezierFillRule::evenOdd), rs(r.subpaths, BezierFillRule::evenOdd);
    return BezierPath64::performBooleanOperation(ls, rs, op, {}).first;
}

constexpr double SCALE = 1000;  // Clipper works on integers

bool isStraight(const Bezier64& c) {
    Double2 d = c.p3 - c.p0;
    double l = length(d);
    if (l == 0) return c.p1 == c.p0 && c.p2 == c.p0;
    return std::fabs(cross(c.p1 - c.p0, d)) <= 1e-9 * l * l && std::fabs(cross(c.p2 - c.p0, d)) <= 1e-9 * l * l;
}

// The same vertices: a straight curve contributes its start point, a curved one 16 points.
ClipperLib::Paths toPolygons(const BezierPath64& path) {
    ClipperLib::Paths polygons;
    auto add = [](ClipperLib::Path& p, Double2 v) {
        p.push_back({static_cast<ClipperLib::cInt>(std::llround(v.x * SCALE)), static_cast<ClipperLib::cInt>(std::llround(v.y * SCALE))});
    };
    for (const ClosedBezierPath64& s : path.subpaths) {
        ClipperLib::Path p;
        for (const Bezier64& c : s.curves) {
            if (isStraight(c)) {
                add(p, c.p0);
                continue;
            }
            for (int i = 0; i < 16; ++i) add(p, c.point(i / 16.0));
        }
        polygons.push_back(std::move(p));
    }
    return polygons;
}

ClipperLib::Paths polygonBoolean(const ClipperLib::Paths& lhs, const ClipperLib::Paths& rhs, Operation op) {
    ClipperLib::ClipType type = op == Operation::add        ? ClipperLib::ctUnion
                                : op == Operation::subtract ? ClipperLib::ctDifference
                                : op == Operation::intersect ? ClipperLib::ctIntersection
                                                             : ClipperLib::ctXor;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(lhs, ClipperLib::ptSubject, true);
    clipper.AddPaths(rhs, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

double polygonArea(const ClipperLib::Paths& paths) {
    double area = 0;
    for (const ClipperLib::Path& p : paths) area += ClipperLib::Area(p);
    return std::fabs(area) / (SCALE * SCALE);
}

void booleanBench(benchmark::State& state, Shapes shapes, Operation op) {
    Operands o = operands(shapes, state.range(0));
    ClipperLib::Paths lhs = toPolygons(o.lhs), rhs = toPolygons(o.rhs);
    // Once untimed, which also warms both up: the areas of both results.
    double peerArea = polygonArea(polygonBoolean(lhs, rhs, op));
    if (peerArea > 0) state.counters["area_ratio"] = test::evenOddArea(cubicBoolean(o, op), 1000) / peerArea;
    double cubicSeconds = 0, clipperSeconds = 0;
    size_t subpaths = 0, polygons = 0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        subpaths += cubicBoolean(o, op).subpaths.size();
        double t1 = threadSeconds();
        polygons += polygonBoolean(lhs, rhs, op).size();
        double t2 = threadSeconds();
        double cubic = t1 - t0;
        cubicSeconds += cubic;
        clipperSeconds += t2 - t1;
        state.SetIterationTime(cubic);
    }
    benchmark::DoNotOptimize(subpaths);
    benchmark::DoNotOptimize(polygons);
    double iterations = static_cast<double>(state.iterations());
    state.counters["subpaths"] = static_cast<double>(subpaths) / iterations;
    state.counters["clipper_ms"] = clipperSeconds / iterations * 1000;
    if (clipperSeconds > 0) state.counters["ratio"] = cubicSeconds / clipperSeconds;
    state.counters["cpus"] = static_cast<double>(dispatch::allowedCpuCount());
}

#define VECTOR_BOOLEAN_BENCH(NAME, SHAPES, OP, ...)                                                  \
    void NAME(benchmark::State& s) { booleanBench(s, SHAPES, OP); }                                  \
    BENCHMARK(NAME)__VA_ARGS__->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);

VECTOR_BOOLEAN_BENCH(unionCircles, Shapes::circles, Operation::add, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(differenceCircles, Shapes::circles, Operation::subtract, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(intersectionCircles, Shapes::circles, Operation::intersect, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(unionStars, Shapes::stars, Operation::add, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(differenceStars, Shapes::stars, Operation::subtract, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(intersectionStars, Shapes::stars, Operation::intersect, ->Arg(2)->Arg(100)->Arg(1000))
VECTOR_BOOLEAN_BENCH(unionBigStars, Shapes::bigStars, Operation::add, ->Arg(1000))
VECTOR_BOOLEAN_BENCH(intersectionBigStars, Shapes::bigStars, Operation::intersect, ->Arg(1000))

}  // namespace

BENCHMARK_MAIN();
