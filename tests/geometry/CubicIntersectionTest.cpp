#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/support/ScratchMemory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using Meeting = Bezier64::IntersectionResult;

const Bezier64 WAVE{{0, 0}, {10, 30}, {20, -30}, {30, 0}};
const Bezier64 AXIS = Bezier64::fromLine({-5, 0}, {35, 0});

// A straight cubic with its controls at thirds.
Bezier64 evenLine(Double2 a, Double2 b) { return {a, a + (b - a) / 3.0, a + (b - a) * (2.0 / 3.0), b}; }

void expectMeet(const Bezier64& a, const Bezier64& b, const Meeting& r, double tol = 1e-3) {
    for (const auto& [ta, tb] : r.t) EXPECT_LT(distance(a.point(ta), b.point(tb)), tol) << ta << " " << tb;
}

// Crossings of two curves flattened to fine polylines.
int polylineCrossings(const Bezier64& a, const Bezier64& b, int n = 2000) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        Double2 p0 = a.point(double(i) / n), p1 = a.point(double(i + 1) / n);
        for (int j = 0; j < n; ++j) {
            Double2 q0 = b.point(double(j) / n), q1 = b.point(double(j + 1) / n);
            double d = cross(p1 - p0, q1 - q0);
            if (d == 0) continue;
            double s = cross(q0 - p0, q1 - q0) / d, t = cross(q0 - p0, p1 - p0) / d;
            if (s >= 0 && s < 1 && t >= 0 && t < 1) ++count;
        }
    }
    return count;
}

TEST(CubicIntersection, IdenticalAndReversedCurvesOverlapCompletely) {
    Meeting same = WAVE.intersect(WAVE, 5, true, std::nullopt);
    EXPECT_EQ(same.t.count, 0);
    EXPECT_TRUE(same.overlap);
    EXPECT_EQ(same.overlapStart, std::make_pair(0.0, 0.0));
    EXPECT_EQ(same.overlapEnd, std::make_pair(1.0, 1.0));
    Meeting reversed = WAVE.intersect(WAVE.reversed(), 5, false, std::nullopt);
    EXPECT_TRUE(reversed.overlap);
    EXPECT_EQ(reversed.overlapStart, std::make_pair(0.0, 1.0));
    EXPECT_EQ(reversed.overlapEnd, std::make_pair(1.0, 0.0));
}

TEST(CubicIntersection, CrossingLinesMeetOffTheMiddleParameter) {
    Bezier64 a = Bezier64::fromLine({0, 0}, {10, 10}), b = Bezier64::fromLine({0, 10}, {10, 0});
    Meeting r = a.intersect(b, 5, true, std::nullopt);
    ASSERT_EQ(r.t.count, 1);
    EXPECT_FALSE(r.overlap);
    // The controls sit at 0.3 and 0.6, so the middle of the segment is at t ≈ 0.538.
    EXPECT_NEAR(r.t[0].first, 0.538, 0.001);
    EXPECT_NEAR(r.t[0].second, 0.538, 0.001);
    expectMeet(a, b, r, 1e-4);
}

TEST(CubicIntersection, SCurveCrossesTheAxisThreeTimesInOrder) {
    Meeting r = WAVE.intersect(AXIS, 5, true, std::nullopt);
    ASSERT_EQ(r.t.count, 3);
    EXPECT_LT(r.t[0].first, r.t[1].first);
    EXPECT_LT(r.t[1].first, r.t[2].first);
    EXPECT_NEAR(r.t[0].first, 0, 1e-6);
    EXPECT_NEAR(r.t[1].first, 0.5, 1e-6);
    EXPECT_NEAR(r.t[2].first, 1, 1e-6);
    expectMeet(WAVE, AXIS, r, 1e-4);
    // The same crossings seen from the other curve.
    Meeting swapped = AXIS.intersect(WAVE, 5, true, std::nullopt);
    ASSERT_EQ(swapped.t.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(swapped.t[i].second, r.t[i].first, 1e-4);
}

TEST(CubicIntersection, BoxRejectionAndGapClosing) {
    Bezier64 a = Bezier64::fromLine({0, 0}, {10, 0});
    Bezier64 parallel = Bezier64::fromLine({0, 1.5}, {10, 1.5});
    EXPECT_EQ(a.intersect(parallel, 5, true, std::nullopt), Meeting{});
    Bezier64 apart = Bezier64::fromLine({0, 4.5}, {10, 4.5});
    EXPECT_EQ(a.intersect(apart, 5, true, 2.0), Meeting{});  // boxes meet, the curves stay 4.5 apart

    // With a gap, ends closer than the gap resolve to that single pair.
    Bezier64 after = Bezier64::fromLine({10.5, 0.5}, {20, 8});
    Meeting joined = a.intersect(after, 5, true, 1.0);
    ASSERT_EQ(joined.t.count, 1);
    EXPECT_EQ(joined.t[0], std::make_pair(1.0, 0.0));
    EXPECT_EQ(a.intersect(after, 5, true, std::nullopt).t.count, 0);
    // Invalid gap distances count as none.
    EXPECT_EQ(a.intersect(after, 5, true, -1.0).t.count, 0);
    EXPECT_EQ(a.intersect(after, 5, true, NAN).t.count, 0);
}

TEST(CubicIntersection, SharedEndPointIsReportedOnce) {
    Bezier64 a = Bezier64::fromLine({0, 0}, {10, 0}), b = Bezier64::fromLine({10, 0}, {10, 10});
    Meeting r = a.intersect(b, 5, true, std::nullopt);
    ASSERT_EQ(r.t.count, 1);
    EXPECT_NEAR(r.t[0].first, 1, 1e-4);
    EXPECT_NEAR(r.t[0].second, 0, 1e-4);
}

TEST(CubicIntersection, DegenerateCurveMeetsOnlyWithinAGap) {
    Bezier64 dot{{5, 0.5}, {5, 0.5}, {5, 0.5}, {5, 0.5}};
    Bezier64 line = evenLine({0, 0}, {10, 0});
    EXPECT_EQ(dot.bezierClipping(line, 5, std::nullopt).count, 0);
    Bezier64::IntersectionParameters p = dot.bezierClipping(line, 5, 1.0);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p[0].first, 0);
    // The first sample within the gap: n = ⌊10 / 1⌋ + 2 = 12 samples, t = 5/11 lies within 1 of (5, 0.5).
    EXPECT_NEAR(line.point(p[0].second).x, 5, 1.0);
    EXPECT_LE(distance(line.point(p[0].second), dot.p0), 1.0);
    EXPECT_DOUBLE_EQ(p[0].second, 5.0 / 11.0);
}

TEST(CubicIntersection, CoincidentLinesOverlapWithRange) {
    Bezier64 a = evenLine({0, 0}, {10, 0}), b = evenLine({5, 0}, {15, 0});
    Meeting r = a.intersect(b, 5, true, std::nullopt);
    ASSERT_TRUE(r.overlap);
    ASSERT_TRUE(r.overlapStart && r.overlapEnd);
    EXPECT_NEAR(r.overlapStart->first, 0.5, 1e-3);
    EXPECT_NEAR(r.overlapStart->second, 0, 1e-3);
    EXPECT_NEAR(r.overlapEnd->first, 1, 1e-3);
    EXPECT_NEAR(r.overlapEnd->second, 0.5, 1e-3);
    expectMeet(a, b, r, 1e-3);

    Meeting noRange = a.intersect(b, 5, false, std::nullopt);
    EXPECT_TRUE(noRange.overlap);
    EXPECT_FALSE(noRange.overlapStart);
    EXPECT_FALSE(noRange.overlapEnd);
}

TEST(CubicIntersection, LimitsAndCap) {
    Bezier64 a = evenLine({0, 0}, {10, 0}), b = evenLine({5, 0}, {15, 0});
    struct Case {
        const char* label;
        int64_t limit;
        int64_t maxPairs;
        bool overlap;
    };
    const Case cases[] = {
        {"limit 20 keeps at most nine, below its cap of 19", 20, 9, false},
        {"limit 9: eight or more mean overlap", 9, 9, true},
        {"limit 5: four mean overlap", 5, 5, true},
        {"limit 3", 3, 3, false},
        {"limit 2 cannot reach the cap of 4", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Meeting r = a.intersect(b, c.limit, false, std::nullopt);
        EXPECT_LE(r.t.count, c.maxPairs);
        EXPECT_GE(r.t.count, 1);
        EXPECT_EQ(r.overlap, c.overlap);
        for (int64_t i = 1; i < r.t.count; ++i) EXPECT_LE(r.t[i - 1].first, r.t[i].first);
        expectMeet(a, b, r, 1e-3);
    }
}

TEST(CubicIntersection, AgreesWithFlattenedCrossingsOnRandomPairs) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 100);
    auto random = [&] { return Bezier64{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}}; };
    int compared = 0;
    for (int i = 0; i < 60; ++i) {
        Bezier64 a = random(), b = random();
        Meeting r = a.intersect(b, 10, true, std::nullopt);
        expectMeet(a, b, r, 1e-3);
        if (r.overlap) continue;
        // Skip pairs whose crossings are too close to tell apart on the polylines.
        bool clear = true;
        for (int64_t k = 1; k < r.t.count; ++k) clear = clear && r.t[k].first - r.t[k - 1].first > 0.01;
        if (!clear) continue;
        EXPECT_EQ(r.t.count, polylineCrossings(a, b, 600)) << a.debugDescription() << " / " << b.debugDescription();
        ++compared;
    }
    EXPECT_GT(compared, 40);
}

TEST(CubicIntersection, FarAwayAndUnequalPairs) {
    Bezier64 a{{0, 0}, {3, 8}, {7, -8}, {10, 0}}, b = Bezier64::fromLine({-1, 1}, {11, -1});
    Meeting near = a.intersect(b, 5, true, std::nullopt);
    Double2 shift{1e6, -2e6};
    Bezier64 fa{a.p0 + shift, a.p1 + shift, a.p2 + shift, a.p3 + shift}, fb{b.p0 + shift, b.p1 + shift, b.p2 + shift, b.p3 + shift};
    Meeting far = fa.intersect(fb, 5, true, std::nullopt);
    ASSERT_EQ(near.t.count, far.t.count);
    for (int64_t i = 0; i < near.t.count; ++i) EXPECT_NEAR(near.t[i].first, far.t[i].first, 1e-6);

    Bezier64 longLine = Bezier64::fromLine({-4000, 0.02}, {4000, 0.03});
    Bezier64 tiny{{0, -0.05}, {0.02, 0}, {0.03, 0.02}, {0.05, 0.05}};
    Meeting r = longLine.intersect(tiny, 5, true, std::nullopt);
    ASSERT_EQ(r.t.count, 1);
    EXPECT_LT(distance(longLine.point(r.t[0].first), tiny.point(r.t[0].second)), 1e-3);
}

// Beyond the moderate range a pair is searched scaled down: its parameters are those of the same
// pair near the origin, and two lines that run together over 1e93 units (an imported outline's
// far point and its closing line) end, where the search divided them without end.
TEST(CubicIntersection, FarOutPairsAreSearchedAtAScaleTheDoublesResolve) {
    Bezier64 a{{0, 0}, {3, 8}, {7, -8}, {10, 0}}, b = Bezier64::fromLine({-1, 1}, {11, -1});
    Meeting near = a.intersect(b, 5, true, std::nullopt);
    ASSERT_EQ(near.t.count, 3);
    for (const double scale : {1e12, 1e30, 1e93}) {
        auto scaled = [scale](const Bezier64& c) { return Bezier64{c.p0 * scale, c.p1 * scale, c.p2 * scale, c.p3 * scale}; };
        Meeting far = scaled(a).intersect(scaled(b), 5, true, std::nullopt);
        ASSERT_EQ(far.t.count, near.t.count) << scale;
        for (int64_t i = 0; i < near.t.count; ++i) EXPECT_NEAR(far.t[i].first, near.t[i].first, 1e-6) << scale;
    }

    Bezier64 out = Bezier64::fromLine({7.7e93, 70}, {40, 60}), back = Bezier64::fromLine({90, 70}, {7.7e93, 70});
    Meeting together = out.intersect(back, 5, true, std::nullopt);
    EXPECT_LE(together.t.count, 5);
    for (const auto& [t, u] : together.t) EXPECT_LE(distance(out.point(t), back.point(u)), 1e-6 * 7.7e93);
}

// Where curves cross at a shallow angle they stay within the accuracy of each other over a
// stretch; that crossing was reported several times, which then read as an overlap and lost
// the crossings of the curve pair.
TEST(CubicIntersection, ShallowCrossingsAreReportedOnce) {
    const double KAPPA = 0.5522847498307936 * 10;
    Bezier64 topLeft{{-10, 0}, {-10, -KAPPA}, {-KAPPA, -10}, {0, -10}};  // quarter of a circle of radius 10
    for (double depth : {0.5, 0.1, 0.03, 0.01}) {
        SCOPED_TRACE(depth);
        Bezier64 chord = Bezier64::fromLine({-12, -10 + depth}, {2, -10 + depth});
        Meeting r = topLeft.intersect(chord, 5, true, std::nullopt);
        EXPECT_FALSE(r.overlap);
        ASSERT_EQ(r.t.count, 1);
        expectMeet(topLeft, chord, r, 1e-6);
        // Tilted: one crossing found with its partner curve.
        Bezier64 tilted = Bezier64::fromLine({-12, -10 + depth}, {2, -10 + depth * 0.2});
        Meeting t = topLeft.intersect(tilted, 5, true, std::nullopt);
        EXPECT_EQ(t.t.count, polylineCrossings(topLeft, tilted, 1500));
    }
}

// Straight curves are decided from their lines where the answer is clear; a twin whose control
// is moved off the line by far less than the accuracy goes through the full search, and both
// must agree: same count, same parameters, on crossings, misses, near misses and touches.
TEST(CubicIntersection, StraightCurvesAgreeWithTheSearch) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> coord(0, 10), unit(0, 1);
    auto line = [](Double2 a, Double2 b, double c1, double c2) { return Bezier64{a, a + (b - a) * c1, a + (b - a) * c2, b}; };
    auto bent = [](Bezier64 c) {
        Double2 d = c.p3 - c.p0;
        c.p1 += Double2(-d.y, d.x) * 1e-7;  // 1e-7 of the length: off the line, far within the accuracy
        return c;
    };
    int crossings = 0;
    for (int k = 0; k < 3000; ++k) {
        Double2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)}, c{coord(rng), coord(rng)}, d{coord(rng), coord(rng)};
        if (k % 3 == 1) d = c + (d - c) * 1e-3 + (b - a) * unit(rng);  // near-parallel
        if (k % 3 == 2) c = a + (b - a) * unit(rng) + Double2(unit(rng), unit(rng)) * 0.02;  // an end close by
        Bezier64 p = line(a, b, k % 2 ? 0.3 : unit(rng), k % 2 ? 0.6 : unit(rng)), q = line(c, d, 0.3, 0.6);
        SCOPED_TRACE(k);
        Meeting fast = p.intersect(q, 5, true, std::nullopt), searched = bent(p).intersect(bent(q), 5, true, std::nullopt);
        ASSERT_EQ(fast.t.count, searched.t.count);
        EXPECT_EQ(fast.overlap, searched.overlap);
        for (int64_t i = 0; i < fast.t.count; ++i) {
            // The twin's crossing moves by its bend over the sine of the angle: well below 1e-4.
            EXPECT_LT(distance(p.point(fast.t[i].first), p.point(searched.t[i].first)), 1e-4);
            EXPECT_LT(distance(q.point(fast.t[i].second), q.point(searched.t[i].second)), 1e-4);
            EXPECT_LT(distance(p.point(fast.t[i].first), q.point(fast.t[i].second)), 1e-4);
        }
        crossings += fast.t.count > 0;
    }
    EXPECT_GT(crossings, 300);
}

// The same for a straight curve against a curved one, in both orders.
TEST(CubicIntersection, StraightAgainstCurvedAgreesWithTheSearch) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> coord(0, 10), unit(0, 1);
    int crossings = 0;
    for (int k = 0; k < 3000; ++k) {
        Bezier64 curve{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        Double2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
        if (k % 3 == 1) {
            // Through a point of the curve along its tangent: near-tangent.
            double t = unit(rng);
            Double2 p = curve.point(t), d = curve.tangent(t);
            a = p - d * unit(rng) + Double2(unit(rng), unit(rng)) * 0.01;
            b = p + d * unit(rng);
        }
        if (k % 3 == 2) b = curve.point(unit(rng)) + Double2(unit(rng) - 0.5, unit(rng) - 0.5) * 0.05;  // an end close by
        Bezier64 line = Bezier64::fromLine(a, b), twin = line;
        Double2 d = b - a;
        twin.p1 += Double2(-d.y, d.x) * 1e-8;  // off the line; moves even near-tangent crossings by < 1e-4
        SCOPED_TRACE(k);
        for (bool lineFirst : {true, false}) {
            Meeting fast = lineFirst ? line.intersect(curve, 5, true, std::nullopt) : curve.intersect(line, 5, true, std::nullopt);
            Meeting searched = lineFirst ? twin.intersect(curve, 5, true, std::nullopt) : curve.intersect(twin, 5, true, std::nullopt);
            ASSERT_EQ(fast.t.count, searched.t.count) << lineFirst;
            EXPECT_EQ(fast.overlap, searched.overlap);
            const Bezier64& first = lineFirst ? line : curve;
            const Bezier64& second = lineFirst ? curve : line;
            for (int64_t i = 0; i < fast.t.count; ++i) {
                EXPECT_LT(distance(first.point(fast.t[i].first), first.point(searched.t[i].first)), 1e-4);
                EXPECT_LT(distance(second.point(fast.t[i].second), second.point(searched.t[i].second)), 1e-4);
            }
            crossings += fast.t.count > 0;
        }
    }
    EXPECT_GT(crossings, 600);
}

TEST(CubicIntersection, NonFiniteCurvesFindNothing) {
    Bezier64 bad{{0, 0}, {NAN, 5}, {5, 5}, {10, 0}};
    EXPECT_EQ(bad.intersect(AXIS, 5, true, std::nullopt).t.count, 0);
    EXPECT_EQ(AXIS.bezierClipping(bad, 5, std::nullopt).count, 0);
    Bezier64 inf{{0, -1}, {INFINITY, 5}, {5, 5}, {10, 1}};
    EXPECT_EQ(AXIS.intersect(inf, 5, true, 1.0).t.count, 0);
}

TEST(CubicIntersection, ThreadsUseTheirOwnScratchBlocks) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(0, 50);
    std::vector<std::pair<Bezier64, Bezier64>> pairs;
    for (int i = 0; i < 200; ++i)
        pairs.push_back({{{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}},
                         {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}}});
    std::vector<Meeting> expected;
    for (const auto& [a, b] : pairs) expected.push_back(a.intersect(b, 10, true, std::nullopt));

    std::vector<std::vector<Meeting>> found(4);
    std::vector<int> initializedBefore(4), initializedAfter(4);
    std::vector<std::thread> threads;
    for (size_t w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            initializedBefore[w] = pemlark_bezier_intersection_tls_stack_memory_is_initialized();
            for (const auto& [a, b] : pairs) found[w].push_back(a.intersect(b, 10, true, std::nullopt));
            initializedAfter[w] = pemlark_bezier_intersection_tls_stack_memory_is_initialized();
        });
    }
    for (auto& t : threads) t.join();
    for (size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(initializedBefore[w], 0);
        EXPECT_EQ(initializedAfter[w], 1);
        EXPECT_EQ(found[w], expected);
    }
}

TEST(IntersectionParameters, CollectionInterface) {
    Bezier64::IntersectionParameters p;
    p.insertSorted({0.5, 0.1});
    p.insertSorted({0.2, 0.9});
    p.insertSorted({0.5, 0.3});  // equal first value goes after
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p[0], std::make_pair(0.2, 0.9));
    EXPECT_EQ(p[2], std::make_pair(0.5, 0.3));
    EXPECT_EQ(p.debugDescription(), "[(0.2, 0.9), (0.5, 0.1), (0.5, 0.3)]");
    EXPECT_EQ(p[9], std::make_pair(0.0, 0.0));  // reachable through the subscript only
    p.set(12, {1, 1});                           // ignored
    p.set(3, {0.7, 0.7});
    EXPECT_EQ(p[3], std::make_pair(0.7, 0.7));
    EXPECT_EQ(p.count, 3);
    EXPECT_DEATH((void)p[10], "Index out of bounds");
}

}  // namespace
}  // namespace pemlark
