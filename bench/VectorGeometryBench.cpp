// Curve intersection and path booleans, with the same booleans of the Clipper polygon library on
// the shapes flattened to polygons as the baseline: each Clipper case reports its time relative
// to the cubic booleans on the same shapes ("ratio" = cubic time / polygon time).
#include "tests/geometry/GeometryTestSupport.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/PathBoolean.hpp"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <chrono>
#include <map>
#include <random>
#include <string>

namespace {

using namespace pemlark;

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

// n overlapping shapes spread over a square that grows with √n, split into the two operands.
struct Operands {
    BezierPath64 lhs, rhs;
};

Operands operands(bool stars, int64_t n) {
    std::mt19937 rng(static_cast<unsigned>(n) * 31 + stars);
    double side = 30 * std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> pos(0, side), radius(8, 20), angle(0, 6.28);
    Operands o;
    for (int64_t i = 0; i < n; ++i) {
        Double2 c{pos(rng), pos(rng)};
        double r = radius(rng);
        ClosedBezierPath64 s = stars ? test::star(c, r, r * 0.5, 5, angle(rng)) : test::circle(c, r);
        (i % 2 == 0 ? o.lhs : o.rhs).subpaths.push_back(std::move(s));
    }
    return o;
}

using Operation = BezierPath64::BooleanOperation;

// The even-odd union of each operand's subpaths first (one region per operand), then the
// operation between the two operands: the same work as the polygon baseline.
BezierPath64 cubicBoolean(const Operands& o, Operation op) {
    BezierPath64 l = BezierPath64::windingToEvenOdd(o.lhs), r = BezierPath64::windingToEvenOdd(o.rhs);
    BezierPath64::Shape ls(l.subpaths, BezierFillRule::evenOdd), rs(r.subpaths, BezierFillRule::evenOdd);
    return BezierPath64::performBooleanOperation(ls, rs, op, {}).first;
}

ClipperLib::Paths flattenToPolygons(const BezierPath64& path) {
    constexpr double SCALE = 1000;  // Clipper works on integers
    ClipperLib::Paths polygons;
    for (const auto& ring : test::flatten(path, 16)) {
        ClipperLib::Path p;
        for (Double2 v : ring) p.push_back({static_cast<ClipperLib::cInt>(v.x * SCALE), static_cast<ClipperLib::cInt>(v.y * SCALE)});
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

std::map<std::string, double> gCubicSeconds;  // per case, for the ratios

std::string caseName(bool stars, int64_t n, Operation op) {
    const char* ops[] = {"union", "difference", "intersection", "xor"};
    return std::string(stars ? "stars" : "circles") + "/" + std::to_string(n) + "/" + ops[static_cast<int>(op)];
}

void cubicBooleanBench(benchmark::State& state, bool stars, Operation op) {
    Operands o = operands(stars, state.range(0));
    size_t subpaths = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) subpaths += cubicBoolean(o, op).subpaths.size();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gCubicSeconds[caseName(stars, state.range(0), op)] = seconds / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(subpaths);
    state.counters["subpaths"] = static_cast<double>(subpaths) / static_cast<double>(state.iterations());
}

void polygonBooleanBench(benchmark::State& state, bool stars, Operation op) {
    Operands o = operands(stars, state.range(0));
    ClipperLib::Paths lhs = flattenToPolygons(o.lhs), rhs = flattenToPolygons(o.rhs);
    size_t polygons = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) polygons += polygonBoolean(lhs, rhs, op).size();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(polygons);
    auto cubic = gCubicSeconds.find(caseName(stars, state.range(0), op));
    if (cubic != gCubicSeconds.end() && seconds > 0) state.counters["ratio"] = cubic->second / seconds;
}

#define VECTOR_BOOLEAN_BENCH(NAME, STARS, OP)                                                                    \
    void cubic_##NAME(benchmark::State& s) { cubicBooleanBench(s, STARS, OP); }                                   \
    void clipper_##NAME(benchmark::State& s) { polygonBooleanBench(s, STARS, OP); }                                \
    BENCHMARK(cubic_##NAME)->Arg(2)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.2);         \
    BENCHMARK(clipper_##NAME)->Arg(2)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.2);

VECTOR_BOOLEAN_BENCH(unionCircles, false, Operation::add)
VECTOR_BOOLEAN_BENCH(differenceCircles, false, Operation::subtract)
VECTOR_BOOLEAN_BENCH(intersectionCircles, false, Operation::intersect)
VECTOR_BOOLEAN_BENCH(unionStars, true, Operation::add)
VECTOR_BOOLEAN_BENCH(differenceStars, true, Operation::subtract)
VECTOR_BOOLEAN_BENCH(intersectionStars, true, Operation::intersect)

}  // namespace

BENCHMARK_MAIN();
