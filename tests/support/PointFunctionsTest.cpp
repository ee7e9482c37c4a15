/*
 * Pins down the numeric results of the ccp point functions, down to where a value passes through
 * float and where it stays double. Points hold double components, while lengths, angles and
 * factors are compared with float values, so many checks ask for exact equality with a widened
 * float. The rest covers the edge cases: zero vectors, swapped bounds, null arguments, and
 * parallel, coinciding or degenerate lines.
 */
#include "engine/support/PointFunctions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

using graphics::Point;

// The default tolerance of 0 asks for exact equality; a test passes a larger one where rounding is
// expected.
void expectPoint(Point actual, Point expected, double tolerance = 0) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(PointFunctions, LengthsInSinglePrecision) {
    EXPECT_EQ(ccpLength({3, 4}), 5);
    EXPECT_EQ(ccpDistance({1, 1}, {4, 5}), 5);
    // The root is a float widened back: √2 is the Float √2, not the Double one.
    EXPECT_EQ(ccpLength({1, 1}), static_cast<double>(std::sqrt(2.0f)));
    // The float root is about 1.41421354 and the double one 1.41421356, so code that switched to
    // double would fail here.
    EXPECT_NE(ccpLength({1, 1}), std::sqrt(2.0));
    // A quotient rounded to float would miss 0.6 by about 2.4e-8, so this tolerance proves that
    // the components stay double.
    expectPoint(ccpNormalize({3, 4}), {0.6, 0.8}, 1e-15);
    // The zero vector has no direction and gets no special result: a component comes out
    // non-finite, which callers have to expect.
    Point zero = ccpNormalize({0, 0});
    EXPECT_FALSE(std::isfinite(zero.x));
}

TEST(PointFunctions, AnglesAndDirections) {
    Point up = ccpForAngle(std::numbers::pi_v<float> / 2);
    // The float nearest π/2 is slightly off, so its cosine is about -4.4e-8 and not 0.
    EXPECT_EQ(up.x, static_cast<double>(std::cos(std::numbers::pi_v<float> / 2)));
    EXPECT_EQ(up.y, 1);
    EXPECT_EQ(ccpToAngle({0, 2}), std::numbers::pi_v<float> / 2);
    EXPECT_EQ(ccpAngleSigned({1, 0}, {0, 1}), std::numbers::pi_v<float> / 2);
    // The sign tells the turn from the first vector to the second: x axis to y axis is positive,
    // the way back negative.
    EXPECT_EQ(ccpAngleSigned({0, 1}, {1, 0}), -std::numbers::pi_v<float> / 2);
    EXPECT_EQ(ccpAngle({1, 0}, {-1, 0}), std::numbers::pi_v<float>);
    // Identical directions give exactly 0, also where the float lengths put the product of
    // the normalised vectors a hair above 1.
    for (Point p : {Point{1, 0}, Point{2, 3}, Point{1, 10}, Point{1, 14}}) {
        SCOPED_TRACE(p.x);
        // The arc cosine of a value above 1 is NaN, which equals nothing, so this check would
        // catch it.
        EXPECT_EQ(ccpAngle(p, p), 0);
        EXPECT_EQ(ccpAngleSigned(p, p), 0);
    }
    // The offset from the pivot, (1, 0), turns to (0, 1), which gives (1, 2).
    expectPoint(ccpRotateByAngle({2, 1}, {1, 1}, std::numbers::pi_v<float> / 2), {1, 2}, 1e-7);
    expectPoint(ccpRotateByAngle({5, 5}, {5, 5}, 1.0f), {5, 5});
}

TEST(PointFunctions, InterpolationAndComponents) {
    expectPoint(ccpLerp({0, 10}, {10, 20}, 0.25f), {2.5, 12.5});
    expectPoint(ccpLerp({0.1, 0.2}, {5, 6}, 0), {0.1, 0.2});
    expectPoint(ccpFromSize({3, 4}), {3, 4});
    expectPoint(ccpCompMult({2, 3}, {4, -5}), {8, -15});
    expectPoint(ccpCompOp({-1.5, 2.5}, [](float v) { return std::floor(v); }), {-2, 2});
    // The operation takes a float, so 0.1 comes back as the widened 0.1f even though the operation
    // changes nothing.
    expectPoint(ccpCompOp({0.1, 2}, [](float v) { return v; }), {static_cast<double>(0.1f), 2});
    expectPoint(ccpCompOp({0.5, 2}, nullptr), {0.5, 2});
    // The tolerance is inclusive: both components differ by exactly 0.5.
    EXPECT_TRUE(ccpFuzzyEqual({1, 1}, {1.5, 0.5}, 0.5f));
    EXPECT_FALSE(ccpFuzzyEqual({1, 1}, {1.6, 1}, 0.5f));
}

TEST(PointFunctions, Clamping) {
    struct Case { const char* label; float value, lo, hi, expected; };
    // Bounds given in the wrong order are exchanged: 5 with bounds 3 and 1 is clamped to the range
    // 1 to 3 and gives 3.
    const Case cases[] = {
        {"swapped bounds", 5, 3, 1, 3},
        {"below", -1, 0, 1, 0},
        {"inside", 0.5f, 0, 1, 0.5f},
        {"at the upper bound", 1, 0, 1, 1},
        {"inside swapped", 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(clampf(c.value, c.lo, c.hi), c.expected);
    }
    expectPoint(ccpClamp({5, -5}, {0, 0}, {1, 1}), {1, 0});
    // The x bounds 1 and 0 are exchanged for x alone. 0.1 lies inside them, yet still returns
    // rounded to float.
    expectPoint(ccpClamp({0.1, 2}, {1, 1}, {0, 3}), {static_cast<double>(0.1f), 2});
}

TEST(PointFunctions, LineAndSegmentIntersection) {
    float s = -1, t = -1;
    EXPECT_TRUE(ccpLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, &s, &t));
    // s is the fraction of the way along the first line and t along the second; both reach (1, 1)
    // halfway.
    EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_TRUE(ccpSegmentIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}));
    expectPoint(ccpIntersectPoint({0, 0}, {2, 2}, {0, 2}, {2, 0}), {1, 1});

    // Coinciding lines: true with the unnormalised numerators (both 0 here).
    s = t = -1;
    EXPECT_TRUE(ccpLineIntersect({0, 0}, {2, 0}, {1, 0}, {3, 0}, &s, &t));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(ccpSegmentIntersect({0, 0}, {2, 0}, {1, 0}, {3, 0}));

    // Parallel distinct lines.
    EXPECT_FALSE(ccpLineIntersect({0, 0}, {2, 0}, {0, 1}, {2, 1}, &s, &t));
    // Without a meeting point the result is the origin, so it can't be told from lines that really
    // meet there; ccpLineIntersect can tell the two apart.
    expectPoint(ccpIntersectPoint({0, 0}, {2, 0}, {0, 1}, {2, 1}), {0, 0});

    // A degenerate line writes nothing.
    s = t = 7;
    EXPECT_FALSE(ccpLineIntersect({1, 1}, {1, 1}, {0, 2}, {2, 0}, &s, &t));
    EXPECT_FALSE(ccpLineIntersect({0, 0}, {2, 2}, {3, 3}, {3, 3}, &s, &t));
    EXPECT_EQ(s, 7);
    EXPECT_EQ(t, 7);

    // Lines that meet outside one segment.
    EXPECT_TRUE(ccpLineIntersect({0, 0}, {1, 1}, {0, 4}, {4, 0}, &s, &t));
    // The lines meet at (2, 2), twice as far out as the first one's end at (1, 1). A factor above
    // 1 is outside the segment, but the line functions accept it.
    EXPECT_EQ(s, 2);
    EXPECT_FALSE(ccpSegmentIntersect({0, 0}, {1, 1}, {0, 4}, {4, 0}));
    expectPoint(ccpIntersectPoint({0, 0}, {1, 1}, {0, 4}, {4, 0}), {2, 2});
    EXPECT_TRUE(ccpLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, nullptr, nullptr));
}

}  // namespace
}  // namespace pemlark
