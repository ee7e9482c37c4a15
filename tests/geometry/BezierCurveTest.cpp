/*
 * Checks cubic and quadratic curves in double and single precision against values worked out by
 * hand and against each other. Splits are held against point evaluation, tangents against a
 * numeric difference, tight boxes against dense samples and approximations against the curve they
 * replace. Results that must be exact are compared with equality, the others within a tolerance
 * suited to their precision. The shared curves are constant, so the tests do not depend on their
 * order.
 */
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/QuadraticBezier.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// The control x values are evenly spaced, so x is 30t, while y rises above and then falls below
// the chord. The small integers are exact in float too.
const Bezier64 S_CURVE{{0, 0}, {10, 30}, {20, -30}, {30, 0}};
const Bezier64 ARCH{{0, 0}, {5, 20}, {25, 20}, {30, 0}};  // symmetric about x = 15

// Compares each axis by itself, so the points may be up to √2 times tol apart. A NaN on either
// side fails.
void expectNear(Double2 a, Double2 b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(Bezier64, EvaluationMatchesSplitAndDerivative) {
    // The ends 0 and 1 are included because one half then collapses to a single point.
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(t);
        auto [a, b] = S_CURVE.split(t);
        expectNear(a.p3, S_CURVE.point(t), 1e-12);
        EXPECT_EQ(a.p3, b.p0);
        // The halves trace the same curve.
        expectNear(a.point(0.5), S_CURVE.point(t * 0.5), 1e-9);
        // The second half's own 0.5 lies midway between t and 1: for t = 0.9 that is 0.95 on the
        // whole curve.
        expectNear(b.point(0.5), S_CURVE.point(t + (1 - t) * 0.5), 1e-9);
        // A central difference. At t = 0 and t = 1 it samples just outside the curve, so point()
        // must not clamp its parameter. tangent() has to be the full derivative, not a unit
        // vector: at t = 0 it is 3 · (10, 30) = (30, 90).
        double h = 1e-6;
        Double2 numeric = (S_CURVE.point(t + h) - S_CURVE.point(t - h)) / (2 * h);
        expectNear(S_CURVE.tangent(t), numeric, 1e-4);
    }
}

TEST(Bezier64, StraightCubicSplitsOffCentre) {
    // Controls at 0.3 and 0.6 of the segment: the middle parameter is not the middle point.
    Bezier64 line = Bezier64::fromLine({0, 0}, {10, 0});
    EXPECT_EQ(line.p1, Double2(3, 0));
    EXPECT_EQ(line.p2, Double2(6, 0));
    // At 0.5 the weights are 1/8, 3/8, 3/8, 1/8: 3 · 0.375 + 6 · 0.375 + 10 · 0.125 = 4.625, not
    // 5.
    EXPECT_DOUBLE_EQ(line.split(0.5).first.p3.x, 4.625);
    CubicBezier line32 = CubicBezier::fromLine({0, 0}, {10, 0});
    EXPECT_FLOAT_EQ(line32.split(0.5f).first.p3.x, 4.625f);
}

TEST(Bezier64, ClipKeepsWholeCurveAndCutsTheMiddle) {
    Bezier64 whole = S_CURVE.clip({0, 1});
    EXPECT_EQ(whole, S_CURVE);  // bit for bit
    Bezier64 middle = S_CURVE.clip({0.25, 0.75});
    // Parameter u of the clipped piece is 0.25 + 0.5u on the whole curve, so 0.3 is compared with
    // 0.4.
    for (double u : {0.0, 0.3, 0.5, 1.0}) expectNear(middle.point(u), S_CURVE.point(0.25 + 0.5 * u), 1e-9);
}

TEST(Bezier64, ExtrapolationAlongCollapsedHandle) {
    // With p0 equal to p1 the derivative at t = 0 is zero and gives no direction to extend along.
    Bezier64 c{{0, 0}, {0, 0}, {10, 5}, {20, 0}};
    Double2 p = c.pointPossiblyExtrapolating(-1);
    // This is the derivative at t = 0.001: 3 · 2 · 0.001 · 0.999 = 0.005994 and 3 · 0.001² = 3e-6;
    // the p1 − p0 term is zero. The point for t = −1 must lie on that line, one weighted length
    // behind the start.
    Double2 d = (c.p2 - c.p1) * 0.005994 + (c.p3 - c.p2) * 3e-6;
    Double2 dir = d / length(d);
    EXPECT_NEAR(length(p - c.p0), c.weightedChordAndControlLength(), 1e-9);
    EXPECT_NEAR(cross(p - c.p0, dir), 0, 1e-9);
    EXPECT_LT(dot(p - c.p0, dir), 0);  // behind the start

    EXPECT_EQ(S_CURVE.pointPossiblyExtrapolating(-1), S_CURVE.point(-1));  // p0 ≠ p1: the polynomial
    EXPECT_EQ(S_CURVE.pointPossiblyExtrapolating(0.3), S_CURVE.point(0.3));
    // With both handles collapsed the curve extends along its chord, so t = 2 gives twice (4, 2).
    // The plain polynomial would give (−16, −8), on the wrong side of the start.
    Bezier64 both{{0, 0}, {0, 0}, {4, 2}, {4, 2}};
    expectNear(both.pointPossiblyExtrapolating(2), Double2(8, 4), 1e-12);
    // Reversing moves the collapsed handle to the end, so t = 2 tests the same rule one weighted
    // length past p3.
    CubicBezier c32 = CubicBezier::fromBezier64(c.reversed());
    Float2 q = c32.pointPossiblyExtrapolating(2);
    EXPECT_NEAR(length(q - c32.p3), c32.weightedChordAndControlLength(), 1e-4);
}

TEST(Bezier64, LengthEstimatesAndBounds) {
    // The legs are 5, 0 and 5 and the chord is 6. The weighted estimate takes two thirds of the
    // chord and one third of the polygon, 4 + 3.33; the plain average is (6 + 10) / 2.
    Bezier64 c{{0, 0}, {3, 4}, {3, 4}, {6, 0}};
    EXPECT_DOUBLE_EQ(c.controlPolygonLength(), 10);
    EXPECT_DOUBLE_EQ(c.weightedChordAndControlLength(), 6 * 2.0 / 3.0 + 10 / 3.0);
    EXPECT_DOUBLE_EQ(c.averageChordAndControlLength(), 8);
    EXPECT_EQ(c.controlPolygonBounds(), Rect64(0, 0, 6, 4));
    // NaN is skipped per coordinate, not per point: the y of 2 beside it still sets the height of
    // the box.
    Bezier64 withNaN{{0, 0}, {NAN, 2}, {1, 1}, {3, 0}};
    EXPECT_EQ(withNaN.controlPolygonBounds(), Rect64(0, 0, 3, 2));  // NaN ignored
    EXPECT_TRUE(Bezier64({1, 1}, {1, 1}, {1, 1}, {1, 1}).isDegenerate());
    EXPECT_FALSE(c.isDegenerate());
}

TEST(Bezier64, ChainBoxIgnoresLaterStartPoints) {
    std::vector<Bezier64> none;
    EXPECT_EQ(controlPolygonAABB(none), Rect64::zero);
    // The second curve's start (100, 100) is left out of the box. In a joined chain it equals the
    // end before it, so callers must pass joined curves to get a box around everything.
    std::vector<Bezier64> disjoint = {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {{100, 100}, {4, 0}, {5, 1}, {6, 0}}};
    EXPECT_EQ(controlPolygonAABB(disjoint), Rect64(0, 0, 6, 1));
    std::vector<CubicBezier> disjoint32 = {CubicBezier::fromBezier64(disjoint[0]), CubicBezier::fromBezier64(disjoint[1])};
    EXPECT_EQ(controlPolygonAABB(disjoint32), Rect(0, 0, 6, 1));
    EXPECT_EQ(controlPolygonAABB(std::span<const CubicBezier>()), Rect::zero);
}

TEST(Bezier64, SplitAtLengthPercentage) {
    auto [a, b] = ARCH.splitAtLengthPercentage(0.5, 0.001);
    EXPECT_EQ(a, ARCH.split(0.5).first);  // symmetric: found on the first try
    EXPECT_EQ(b, ARCH.split(0.5).second);

    struct Case {
        const char* label;
        double f;
        double expected;  // share of the first half in the length estimate
    };
    // Fractions outside 0 to 1 are clamped, and NaN counts as 0.
    const Case cases[] = {{"quarter", 0.25, 0.25}, {"most", 0.8, 0.8}, {"above one", 2, 1},
                          {"negative", -1, 0},     {"NaN", NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto [first, second] = S_CURVE.splitAtLengthPercentage(c.f, 0.001);
        // The share is taken of the two halves' sum, not of the whole curve's estimate, since
        // estimates do not add up: S_CURVE gives about 61.4 whole, but about 42.6 as two halves
        // cut at 0.5.
        double wa = first.weightedChordAndControlLength(), wb = second.weightedChordAndControlLength();
        EXPECT_NEAR(wa / (wa + wb), c.expected, 0.002);
        expectNear(first.p3, second.p0, 1e-12);
    }
    auto [fine, rest] = S_CURVE.splitAtLengthPercentage(0.3, 1e-9);
    double wa = fine.weightedChordAndControlLength(), wb = rest.weightedChordAndControlLength();
    EXPECT_NEAR(wa / (wa + wb), 0.3, 1e-6);

    CubicBezier s32 = CubicBezier::fromBezier64(S_CURVE);
    auto [h0, h1] = s32.splitAtLengthPercentage(0.25f);
    EXPECT_NEAR(h0.weightedChordAndControlLength() / (h0.weightedChordAndControlLength() + h1.weightedChordAndControlLength()),
                0.25, 0.002);
}

TEST(Bezier64, ApproximateDistanceSamplesTheCurve) {
    Bezier64 line = Bezier64::fromLine({0, 0}, {10, 0});
    EXPECT_NEAR(line.approxDistance({5, 3}, 300), 3, 1e-3);
    EXPECT_DOUBLE_EQ(line.approxDistance({-4, 3}, 10), 5);          // nearest sample is t = 0
    EXPECT_DOUBLE_EQ(line.approxDistance({13, 4}, 10), 5);          // t = 1 is sampled
    // With a count of 0 only the start is measured, giving √(13² + 4²) ≈ 13.6 instead of a
    // division by zero.
    EXPECT_DOUBLE_EQ(line.approxDistance({13, 4}, 0), distance(Double2(13, 4), Double2(0, 0)));
}

TEST(Bezier64, DebugTexts) {
    Bezier64 c{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(c.debugDescription(),
              "Bezier64(p0: Double2(0.0, 0.0), p1: Double2(1.0, 0.0), p2: Double2(2.0, 0.0), p3: Double2(3.0, 0.0))");
    // The blank after the comma of the p1 line is part of the expected text.
    EXPECT_EQ(c.debugDescriptionMultiline(),
              "Bezier64(\n  p0: Double2(0.0, 0.0),\n  p1: Double2(1.0, 0.0), \n  p2: Double2(2.0, 0.0),\n  p3: Double2(3.0, 0.0)\n)");
    EXPECT_EQ(CubicBezier({0, 0}, {1, 0}, {2.5f, 0}, {3, -1}).debugDescription(),
              "CubicBezier(p0: Float2(0.0, 0.0), p1: Float2(1.0, 0.0), p2: Float2(2.5, 0.0), p3: Float2(3.0, -1.0))");
}

TEST(ClosedRange64, RelativeSegmentAndClamp) {
    EXPECT_EQ((ClosedRange64{2, 6}.relativeSegment({0.25, 0.5})), (ClosedRange64{3, 4}));
    // The argument holds the limits and the receiver is what moves: 0 and 1 both lie below 5, so
    // both become 5.
    EXPECT_EQ((ClosedRange64{0, 1}.clamped({5, 9})), (ClosedRange64{5, 5}));
    EXPECT_EQ((ClosedRange64{0, 1}.clamped({-1, 0.5})), (ClosedRange64{0, 0.5}));
    // The start becomes 2 + 4 · 0.5 = 4; the end would be 3 and is raised to the start.
    EXPECT_EQ((ClosedRange64{2, 6}.relativeSegment({0.5, 0.25})), (ClosedRange64{4, 4}));  // never reversed
}

TEST(CubicBezier, ConversionsAndTransform) {
    CubicBezier q = CubicBezier::fromQuadratic({0, 0}, {3, 6}, {6, 0});
    QuadraticBezier quad{{0, 0}, {3, 6}, {6, 0}};
    for (float t : {0.0f, 0.25f, 0.5f, 0.8f}) {
        EXPECT_NEAR(q.point(t).x, quad.point(t).x, 1e-5f);
        EXPECT_NEAR(q.point(t).y, quad.point(t).y, 1e-5f);
    }
    CubicBezier c = CubicBezier::fromBezier64(S_CURVE);
    EXPECT_EQ(Bezier64::fromBezier32(c), S_CURVE);  // small integers survive the round trip
    EXPECT_EQ(c.reversed().p0, c.p3);
    // The first two numbers form the x row, the next two the y row: x' = 5 − y and y' = 7 + x. So
    // p3 (30, 0) goes to (5, 37).
    AffineTransform t{0, -1, 1, 0, 5, 7};  // rotation plus translation
    CubicBezier moved = t * c;
    EXPECT_EQ(moved.p1, t * c.p1);
    EXPECT_EQ(moved.p3, Float2(5 - 0, 7 + 30));
    // The single-precision split has exact ends.
    EXPECT_EQ(c.split(0).first, CubicBezier(c.p0, c.p0, c.p0, c.p0));
    EXPECT_EQ(c.split(1).second, CubicBezier(c.p3, c.p3, c.p3, c.p3));
    EXPECT_EQ(c.split(1).first, c);
}

TEST(CubicBezier, PreciseBoxIsTight) {
    // Both controls lie within the box of the end points, so that box is the exact answer and can
    // be compared with equality.
    CubicBezier inside{{0, 0}, {2, 1}, {8, 3}, {10, 4}};
    EXPECT_EQ(inside.calculatePreciseAABB(), Rect(0, 0, 10, 4));
    // The third curve leaves the range of its end points on both sides in x, so both roots of the
    // derivative matter.
    for (const Bezier64& b : {S_CURVE, ARCH, Bezier64{{0, 0}, {40, 10}, {-30, 10}, {10, 0}}}) {
        CubicBezier c = CubicBezier::fromBezier64(b);
        Rect box = c.calculatePreciseAABB();
        Float2 lo = c.p0, hi = c.p0;
        for (int i = 0; i <= 10000; ++i) {
            Float2 p = c.point(i / 10000.0f);
            lo = min(lo, p);
            hi = max(hi, p);
        }
        EXPECT_NEAR(box.origin.x, lo.x, 1e-3);
        EXPECT_NEAR(box.origin.y, lo.y, 1e-3);
        EXPECT_NEAR(box.maxX(), hi.x, 1e-3);
        EXPECT_NEAR(box.maxY(), hi.y, 1e-3);
    }
    QuadraticBezier quad{{0, 0}, {5, 10}, {10, 0}};
    Rect qb = quad.calculatePreciseAABB();
    // The control point's y of 10 is never reached: the peak at t = 0.5 is half of it.
    EXPECT_NEAR(qb.maxY(), 5, 1e-5);
    EXPECT_EQ(qb.origin, Float2(0, 0));
    EXPECT_EQ((QuadraticBezier{{0, 0}, {5, 1}, {10, 2}}).calculatePreciseAABB(), Rect(0, 0, 10, 2));
}

TEST(CubicBezier, QuadraticApproximation) {
    CubicBezier s = CubicBezier::fromBezier64(S_CURVE);
    std::vector<QuadraticBezier> out = {QuadraticBezier{}};  // appended to, never cleared
    // An error limit of 0 cannot be met here, so the piece limit of 3 decides: one old entry plus
    // three pieces.
    s.approximateAsQuadratics(out, 0, 3);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].p0, s.p0);
    EXPECT_EQ(out[3].p2, s.p3);
    for (size_t i = 1; i + 1 < out.size(); ++i) EXPECT_EQ(out[i].p2, out[i + 1].p0);

    std::vector<QuadraticBezier> none;
    s.approximateAsQuadratics(none, 1, 0);
    EXPECT_TRUE(none.empty());

    // A cubic that is exactly a raised quadratic needs one piece at any error limit.
    std::vector<QuadraticBezier> one;
    // Raising gives the controls (8/3, 16/3) and (16/3, 16/3); (3(p1 + p2) − p0 − p3) / 4 leads
    // back to (4, 8), apart from rounding.
    CubicBezier::fromQuadratic({0, 0}, {4, 8}, {8, 0}).approximateAsQuadratics(one, 0.001f, 8);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].p1.x, 4, 1e-4);
    EXPECT_NEAR(one[0].p1.y, 8, 1e-4);

    // Pieces stay within the error limit of the cubic.
    std::vector<QuadraticBezier> fit;
    s.approximateAsQuadratics(fit, 0.05f, 32);
    // More than 2 and fewer than 32 pieces show that the error limit, not the piece limit, ended
    // the search.
    ASSERT_GT(fit.size(), 2u);
    ASSERT_LT(fit.size(), 32u);
    for (size_t j = 0; j < fit.size(); ++j) {
        for (float u : {0.25f, 0.5f, 0.75f}) {
            // Pieces cover equal shares of the parameter: with 8 of them, piece 2 at u = 0.5
            // stands for t = 0.3125. Points at equal parameters can lie further apart than the
            // curves themselves.
            float t = (static_cast<float>(j) + u) / static_cast<float>(fit.size());
            EXPECT_LT(length(fit[j].point(u) - s.point(t)), 0.3f);
        }
    }

    // The one-piece decision does not depend on where the cubic lies.
    CubicBezier bend{{0, 0}, {3, 5}, {7, 6}, {10, 4}};
    for (float maxError : {0.01f, 0.1f, 1.0f}) {
        std::vector<QuadraticBezier> here, there;
        bool a = bend.appendQuadraticApproximation(here, 1, maxError);
        CubicBezier far = AffineTransform{1, 0, 0, 1, 500, -300} * bend;
        bool b = far.appendQuadraticApproximation(there, 1, maxError);
        EXPECT_EQ(a, b) << maxError;
    }
}

TEST(QuadraticBezier, Flattening) {
    QuadraticBezier straight{{0, 0}, {5, 5}, {10, 10}};
    std::vector<Float2> points = {{99, 99}};
    // Both vectors arrive with leftovers that must not show in the result. The output also omits
    // the curve's start, so a straight curve yields just its end point.
    std::vector<QuadraticBezier> stack = {straight, straight};
    straight.approximateAsLines(0.1f, points, stack);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], Float2(10, 10));

    QuadraticBezier bend{{0, 0}, {50, 100}, {100, 0}};
    bend.approximateAsLines(0.05f, points, stack);
    ASSERT_GT(points.size(), 4u);
    EXPECT_EQ(points.back(), bend.p2);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].x, points[i].x);  // in curve order

    // A zero or negative tolerance still ends.
    bend.approximateAsLines(-1, points, stack);
    EXPECT_EQ(points.back(), bend.p2);
    EXPECT_LT(points.size(), 100000u);
}

TEST(CubicBezier, SquaredError) {
    CubicBezier c = CubicBezier::fromBezier64(S_CURVE);
    std::vector<Float2> samples;
    // The error pairs sample i of n with the curve at i / (n − 1), so the samples must be evenly
    // spread in the parameter, ends included.
    for (int i = 0; i < 5; ++i) samples.push_back(c.point(i / 4.0f));
    EXPECT_NEAR(c.squaredError(samples), 0, 1e-6);
    samples[2] += Float2(0, 2);
    EXPECT_NEAR(c.squaredError(samples), 4, 1e-4);
    // The average divides by 4, one less than the number of samples; dividing by 5 would give 0.8.
    // A single sample, below, must not divide by zero.
    EXPECT_NEAR(c.averageSquaredError(samples), 1, 1e-4);
    std::vector<Float2> single = {c.p0 + Float2(3, 4)};
    EXPECT_FLOAT_EQ(c.squaredError(single), 25);  // one point is compared with the start
    EXPECT_FLOAT_EQ(c.averageSquaredError(single), 25);
}

TEST(CubicBezier, EllipseAndUnitCircle) {
    const auto& unit = CubicBezier::unitCircle();
    EXPECT_EQ(unit[0].p1, Float2(1.0013194f, 0.55342686f));
    EXPECT_EQ(unit[1].p2, Float2(-0.99879104f, 0.55342686f));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(unit[i].p3, unit[(i + 1) % 4].p0);

    auto e = CubicBezier::approximateEllipse({10, 20}, 8, 4);
    // The arguments 8 and 4 are full width and height, so the half axes are 4 and 2. The first arc
    // starts at the top, with y pointing down.
    EXPECT_EQ(e[0].p0, Float2(10, 20 - 2 * 1.0000552f));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].p3, e[(i + 1) % 4].p0);
        for (float t : {0.25f, 0.5f, 0.75f}) {
            Float2 p = e[i].point(t) - Float2(10, 20);
            float r = std::sqrt(p.x * p.x / 16 + p.y * p.y / 4);
            EXPECT_NEAR(r, 1, 0.01f);
        }
    }
}

TEST(CubicBezier, ClockwiseArc) {
    // Start and end lie in the same direction from the centre, so there is no angle to sweep and
    // no arc.
    EXPECT_TRUE(CubicBezier::clockwiseArc({0, 0}, {1, 0}, {2, 0}).empty());
    EXPECT_TRUE(CubicBezier::clockwiseArc({0, 0}, {NAN, 0}, {0, 1}).empty());

    auto quarter = CubicBezier::clockwiseArc({0, 0}, {1, 0}, {0, 1});
    // Rounding takes the sweep just past a quarter turn, which adds a second arc of almost no
    // length. Callers cannot derive the number of arcs from the angle alone.
    ASSERT_EQ(quarter.size(), 2u);
    EXPECT_LT(quarter[1].controlPolygonLength(), 1e-4f);
    EXPECT_NEAR(quarter[0].p3.x, 0, 1e-3);
    EXPECT_NEAR(quarter[0].p3.y, 1, 1e-3);

    Float2 center{5, 5};
    // Three quarters, clockwise on screen (a fourth, very short arc when rounding goes over).
    auto arcs = CubicBezier::clockwiseArc(center, {8, 5}, {5, 2});
    // Must hold before arcs[0] and arcs.back() are read, which an empty result would not allow.
    ASSERT_GE(arcs.size(), 3u);
    ASSERT_LE(arcs.size(), 4u);
    EXPECT_NEAR(length(arcs[0].p0 - Float2(8, 5)), 0, 1e-3);
    EXPECT_NEAR(length(arcs.back().p3 - Float2(5, 2)), 0, 1e-2);
    for (const CubicBezier& a : arcs)
        for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(length(a.point(t) - center), 3, 0.01f);
    EXPECT_GT(arcs[0].point(0.5f).y, 5);  // passes below the centre first (y down)
}

}  // namespace
}  // namespace pemlark
