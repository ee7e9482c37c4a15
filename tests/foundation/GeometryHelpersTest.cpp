/*
 * Pins the numeric behaviour of the MathUtils helpers and their constants: fitting sizes into
 * boxes, projections, rectangle distances, angle arithmetic, triangle tests and arc bounds. Each
 * helper is called directly with inputs whose answers can be worked out by hand, and the tests
 * share no state. Exact comparison is used where the result must match to the last bit, and a
 * tolerance where trigonometry or a rounded constant takes part. Several helpers are run in both
 * float and double form, so a change to one form has to be carried over to the other.
 */
#include "engine/foundation/GeometryHelpers.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pemlark {
namespace {

using test::PI;
using M = MathUtils;

TEST(MathUtils, ConstantsAreExact) {
    // One unit in the last place below the Floats nearest to 2π and π/2.
    EXPECT_EQ(std::bit_cast<uint32_t>(TWO_PI) + 1, std::bit_cast<uint32_t>(static_cast<float>(2 * std::numbers::pi)));
    EXPECT_EQ(std::bit_cast<uint32_t>(HALF_PI_F) + 1, std::bit_cast<uint32_t>(static_cast<float>(std::numbers::pi / 2)));
    EXPECT_EQ(TWO_PI_D, 2 * std::numbers::pi);
    EXPECT_EQ(HALF_PI, std::numbers::pi / 2);
    // The largest 64-bit integer, 2^63 − 1, has no exact float or double and rounds up to 2^63,
    // the value expected here.
    EXPECT_EQ(INT_MAX_F, std::ldexp(1.0f, 63));
    EXPECT_EQ(INT_MIN_F, -std::ldexp(1.0f, 63));
    EXPECT_EQ(INT_MAX_D, std::ldexp(1.0, 63));
    // The x coordinate changes fastest: corner i has x = i & 1 and y = i >> 1.
    EXPECT_EQ(unitQuadCorners[0], Float2(0, 0));
    EXPECT_EQ(unitQuadCorners[1], Float2(1, 0));
    EXPECT_EQ(unitQuadCorners[2], Float2(0, 1));
    EXPECT_EQ(unitQuadCorners[3], Float2(1, 1));
}

TEST(MathUtils, SizeFitting) {
    // Both results keep the proportions of size: fits takes the smaller of the two lane ratios and
    // fills the larger. For 200×100 in 100×100 the ratios are 0.5 and 1, giving 100×50 and
    // 200×100. Signs are dropped, and a zero lane, which has no usable ratio, yields the box
    // itself.
    struct Case { const char* label; Float2 size, box, fits, fills; };
    const Case cases[] = {
        {"wide", {200, 100}, {100, 100}, {100, 50}, {200, 100}},
        {"tall", {100, 200}, {100, 100}, {50, 100}, {100, 200}},
        {"negative lane", {-200, 100}, {100, 100}, {100, 50}, {200, 100}},
        {"zero lane gives the box", {0, 5}, {7, 9}, {7, 9}, {7, 9}},
        {"same ratio", {2, 1}, {10, 5}, {10, 5}, {10, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(M::sizeThatFits(c.size, c.box), c.fits);
        EXPECT_EQ(M::sizeThatFills(c.size, c.box), c.fills);
        EXPECT_EQ(M::sizeThatFits(Double2(c.size), Double2(c.box)), Double2(c.fits));
        EXPECT_EQ(M::sizeThatFills(Double2(c.size), Double2(c.box)), Double2(c.fills));
    }
    // Integer sizes are cut, not rounded: 100 · 2 / 3 = 66.67 becomes 66.
    EXPECT_EQ(M::sizeThatFits(Int2(3, 2), Int2(100, 100)), Int2(100, 66));
    EXPECT_EQ(M::sizeThatFits(Int2(0, 2), Int2(100, 100)), Int2(100, 100));
    // A size that already fits comes back unchanged and is not enlarged. The last case gives 50 ·
    // 100 / 400 = 12.5, cut to 12.
    EXPECT_EQ(M::proportionallyDownscaleSizeIfNecessary({50, 20}, {100, 100}), Int2(50, 20));
    EXPECT_EQ(M::proportionallyDownscaleSizeIfNecessary({400, 100}, {100, 100}), Int2(100, 25));
    EXPECT_EQ(M::proportionallyDownscaleSizeIfNecessary({50, 400}, {100, 100}), Int2(12, 100));
}

TEST(MathUtils, ProjectionsAndProducts) {
    // Two arguments project onto a direction: (3·2 + 4·0) / (2·2) = 1.5, times (2, 0) gives (3,
    // 0).
    EXPECT_EQ(M::project({3, 4}, {2, 0}), Float2(3, 0));
    // A zero direction divides 0 by 0, so callers get NaN in both lanes rather than a zero vector.
    Float2 zero = M::project({3, 4}, {0, 0});
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
    EXPECT_EQ(M::project({5, 5}, {0, 0}, {10, 0}), Float2(5, 0));
    // Three arguments project a point onto the line through the other two: the fraction is 4 / 8 =
    // 0.5 of the way from (0, 0) to (2, 2).
    EXPECT_EQ(M::project({0, 2}, {0, 0}, {2, 2}), Float2(1, 1));
    EXPECT_EQ(M::dotProduct({1, 2}, {3, 4}), 11);
    EXPECT_EQ(M::crossZ(Float2(1, 2), Float2(3, 4)), -2);
    EXPECT_EQ(M::crossZ(Double2(1, 2), Double2(3, 4)), -2);
    // The fused form keeps the exact product a.x·b.y.
    float x = 1 + std::ldexp(1.0f, -12);
    // With x = 1 + 2^-12 the product x·x is 1 + 2^-11 + 2^-24, which needs 25 significant bits.
    // Rounding it to float before subtracting 1 would lose the 2^-24 term.
    EXPECT_EQ(M::crossZ(Float2(x, 1), Float2(1, x)), std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
    // Vectors at exactly 90 degrees are accepted, despite the strict wording of the name.
    EXPECT_TRUE(M::angleDifferenceIsLessThan90(Float2(1, 0), Float2(0, 1)));
    EXPECT_FALSE(M::angleDifferenceIsLessThan90(Double2(1, 0), Double2(-1, 0.1)));
    EXPECT_EQ(M::relativeToAbsoluteValue(0.25f, 10, 20), 12.5f);
}

TEST(MathUtils, RectangleDistances) {
    // The centre is (12, 11) and the half extents are 2 and 1, which explains the distances below.
    Rect r{10, 10, 4, 2};
    EXPECT_FLOAT_EQ(M::shortestDistanceRayRectCenterToAnyRectEdge(0, r), 2);
    EXPECT_NEAR(M::shortestDistanceRayRectCenterToAnyRectEdge(PI / 2, r), 1, 1e-6);
    // At 45 degrees the ray meets the horizontal edge first: 1 / sin 45° = √2, against 2 / cos 45°
    // for the vertical one.
    EXPECT_FLOAT_EQ(M::shortestDistanceRayRectCenterToAnyRectEdge(PI / 4, r), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(M::shortestDistanceRayRectCenterToAnyRectEdge(PI, r), 2);
    EXPECT_FLOAT_EQ(M::shortestDistanceRayRectCenterToAnyRectEdge(-PI / 4, r), std::sqrt(2.0f));
    // Negative inside, zero on the border, positive outside. Beyond a corner the distance is
    // diagonal: (17, 16) lies 3 and 4 past (14, 12), giving 5.
    EXPECT_FLOAT_EQ(M::signedDistance({12, 11}, r), -1);
    EXPECT_FLOAT_EQ(M::signedDistance({17, 11}, r), 3);
    EXPECT_FLOAT_EQ(M::signedDistance({17, 16}, r), 5);
    EXPECT_FLOAT_EQ(M::signedDistance({14, 12}, r), 0);
    graphics::Rect outer{{0, 0}, {100, 100}};
    // The inner rectangle spans 10 to 60 and 20 to 70, so the gaps to the outer one are 10, 40, 20
    // and 30, and the largest wins. When the inner one sticks out on all sides the answer is 0,
    // not a negative number.
    EXPECT_EQ(M::calculateMaxDistanceBetween({{10, 20}, {50, 50}}, outer), 40);
    EXPECT_EQ(M::calculateMaxDistanceBetween({{-10, -10}, {200, 200}}, outer), 0);
    EXPECT_EQ(M::calculateMaxDistanceBetween({{60, 20}, {-50, 50}}, outer), 40);  // standardised
}

TEST(MathUtils, AngleNormalisation) {
    EXPECT_FLOAT_EQ(M::angleOnCircle(-PI / 2), 3 * PI / 2);
    EXPECT_FLOAT_EQ(M::angleOnCircle(7), 7 - TWO_PI);
    EXPECT_EQ(M::angleOnCircle(0), 0);
    EXPECT_NEAR(M::normalizeAngleOnSymmetricalRange(3 * PI / 2), -PI / 2, 1e-6);
    EXPECT_NEAR(M::normalizeAngleOnSymmetricalRange(0.5f), 0.5f, 1e-6);
    // 3.1415925 is the float one step below the one nearest to π, in line with the float constants
    // tested above.
    EXPECT_NEAR(M::degToRad(180), 3.1415925f, 1e-7);
    EXPECT_NEAR(M::radToDeg(3.1415925f), 180, 1e-4);
    EXPECT_EQ(M::degToRad(90), 90 * 3.1415925f / 180);
}

TEST(MathUtils, AngleFromAxis) {
    // The arguments are centre, point and axis direction. In the next case the point (1, 0) seen
    // from (1, 1) points along (0, −1), hence 3π/2.
    EXPECT_NEAR(M::angleZeroToTwoPi(Float2(0, 0), Float2(0, 1), Float2(1, 0), false), PI / 2, 1e-6);
    EXPECT_NEAR(M::angleZeroToTwoPi(Float2(1, 1), Float2(1, 0), Float2(1, 0), false), 3 * PI / 2, 1e-6);
    EXPECT_NEAR(M::angleZeroToTwoPi(Float2(0, 0), Float2(1, 0), Float2(0, 1), false), 3 * PI / 2, 1e-6);
    // The last argument measures the other way round, as 2π minus the angle, so a point on the
    // axis gives a full turn instead of 0.
    EXPECT_FLOAT_EQ(M::angleZeroToTwoPi(Float2(0, 0), Float2(1, 0), Float2(1, 0), true), TWO_PI);
    EXPECT_NEAR(M::angleZeroToTwoPi(Double2(0, 0), Double2(0, 1), Double2(1, 0), true), 3 * std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(M::angleZeroToTwoPi(Double2(0, 0), Double2(1, 0), Double2(1, 0), true), TWO_PI_D);
}

TEST(MathUtils, AngleDifferences) {
    // Going upwards from 3 to 1 passes the wrap at 2π, so the result is 1 + 2π − 3, about 4.28.
    // The negative form makes the same trip downwards.
    EXPECT_FLOAT_EQ(M::positiveAngleDifference(3, 1), 1 + TWO_PI - 3);
    EXPECT_FLOAT_EQ(M::positiveAngleDifference(1, 3), 2);
    EXPECT_FLOAT_EQ(M::negativeAngleDifference(1, 3), -(1 + TWO_PI - 3));
    EXPECT_FLOAT_EQ(M::negativeAngleDifference(3, 1), -2);
    // 6.2 − 0.1 = 6.1 exceeds π, so the shorter way is 6.1 − 2π = −0.183.
    EXPECT_NEAR(M::smallestAngleDifference(0.1f, 6.2f), -0.183185f, 1e-5);
    EXPECT_NEAR(M::smallestAngleDifference(6.2f, 0.1f), 0.183185f, 1e-5);
    EXPECT_FLOAT_EQ(M::smallestAngleDifference(0, 1), 1);
}

TEST(MathUtils, AngleRanges) {
    struct Case { const char* label; float angle, start, end; bool expected; };
    const Case cases[] = {
        {"wrapping range", 0.1f, 6.0f, 0.5f, true},
        {"outside wrapping range", 3, 6.0f, 0.5f, false},
        {"plain range", 1, 0.5f, 2, true},
        {"bound included", 2, 0.5f, 2, true},
        {"negative angle", -0.2f, 6.0f, 0.5f, true},
        {"equal bounds wrap the whole circle", 3, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(M::angleIsBetweenInPositiveDirection(c.angle, c.start, c.end), c.expected);
        // Walking in the negative direction from end to start covers the same arc as walking in
        // the positive direction from start to end, so the bounds are swapped here.
        EXPECT_EQ(M::angleIsBetween(c.angle, c.end, c.start, true), c.expected);
        EXPECT_EQ(M::angleIsBetween(c.angle, c.start, c.end, false), c.expected);
    }
    // An angle outside the range goes to the bound nearer on the circle: 3 is closest to 1, while
    // 6 is only 0.28 below 2π and so goes to 0.
    EXPECT_EQ(M::clampAngle(3, 0, 1), 1);
    EXPECT_EQ(M::clampAngle(6, 0, 1), 0);
    EXPECT_EQ(M::clampAngle(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(M::clampAngle(6.5f, 0, 1), 6.5f);  // 6.5 − 2π lies inside the range
    EXPECT_NEAR(M::lerpInClosestDirection(0.1f, 6.2f, 0.5f), 0.0084073f, 1e-5);
    // The result is not wrapped back: it comes to about 6.2916, just above 2π.
    EXPECT_NEAR(M::lerpInClosestDirection(6.2f, 0.1f, 0.5f), 6.2f + 0.5f * (0.1f + TWO_PI - 6.2f), 1e-5);
    EXPECT_NEAR(M::lerpInClosestDirection(1, 2, 0.25f), 1.25f, 1e-6);
    // These angles are in degrees. The second one is moved by whole turns until it is within 180
    // of the first: 900 − 720 = 180 is kept, and 181 becomes −179.
    EXPECT_EQ(M::equivalentAngleWithin180Degress(10, 370), 10);
    EXPECT_EQ(M::equivalentAngleWithin180Degress(10, -350), 10);
    EXPECT_EQ(M::equivalentAngleWithin180Degress(0, 180), 180);
    EXPECT_EQ(M::equivalentAngleWithin180Degress(0, 900), 180);
    EXPECT_EQ(M::equivalentAngleWithin180Degress(0, 181), -179);
}

TEST(MathUtils, PointTests) {
    // The last argument is the allowed distance, and it is exclusive: a point 0.5 away passes with
    // 1 but fails with 0.5.
    EXPECT_TRUE(M::pointIsOnLineBetweenPoints({5, 0.5f}, {0, 0}, {10, 0}, 1));
    EXPECT_FALSE(M::pointIsOnLineBetweenPoints({12, 0}, {0, 0}, {10, 0}, 1));
    EXPECT_FALSE(M::pointIsOnLineBetweenPoints({5, 0.5f}, {0, 0}, {10, 0}, 0.5f));
    struct Case { const char* label; Float2 p; bool inside; };
    const Case cases[] = {
        {"interior", {0.25f, 0.25f}, true},  {"bottom edge", {0.5f, 0}, true},
        {"left edge", {0, 0.5f}, true},      {"hypotenuse", {0.5f, 0.5f}, true},
        {"corner (1, 0)", {1, 0}, true},      {"corner (0, 1)", {0, 1}, true},
        {"outside", {1, 1}, false},          {"corner (0, 0)", {0, 0}, false},
        {"far outside", {-1, 0.5f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(M::pointIsInTriangle(c.p, {0, 0}, {1, 0}, {0, 1}), c.inside);
    }
    // With the last two corners swapped, (0, 0) counts as inside, while the table above expects it
    // outside. The interior point and (1, 1) answer alike in both windings.
    EXPECT_TRUE(M::pointIsInTriangle({0, 0}, {0, 0}, {0, 1}, {1, 0}));
    EXPECT_TRUE(M::pointIsInTriangle({0.25f, 0.25f}, {0, 0}, {0, 1}, {1, 0}));
    EXPECT_FALSE(M::pointIsInTriangle({1, 1}, {0, 0}, {0, 1}, {1, 0}));
}

TEST(MathUtils, CircleArcBounds) {
    auto expectRect = [](Rect r, Rect expected) {
        EXPECT_NEAR(r.origin.x, expected.origin.x, 1e-6);
        EXPECT_NEAR(r.origin.y, expected.origin.y, 1e-6);
        EXPECT_NEAR(r.size.x, expected.size.x, 1e-6);
        EXPECT_NEAR(r.size.y, expected.size.y, 1e-6);
    };
    // An arc just short of a full turn touches all four extremes, so the box is that of the
    // circle, given as origin and size.
    expectRect(M::boundingBoxOfCircleArc({0, 0}, 1, 0, TWO_PI - 1e-4f, false), {-1, -1, 2, 2});
    expectRect(M::boundingBoxOfCircleArc({0, 0}, 1, 0, HALF_PI_F, false), {0, 0, 1, 1});
    expectRect(M::boundingBoxOfCircleArc({0, 0}, 1, 3.1415925f, 4.712389f, false), {-1, -1, 1, 1});
    // The negative direction covers the rest of the circle.
    expectRect(M::boundingBoxOfCircleArc({0, 0}, 1, HALF_PI_F, 0, true), {0, 0, 1, 1});
    // Going down from 0 to π/2 sweeps three quarters of the circle, through π and 3π/2, so the box
    // is 5 ± 2 on both axes.
    expectRect(M::boundingBoxOfCircleArc({5, 5}, 2, 0, HALF_PI_F, true), {3, 3, 4, 4});
}

TEST(MathUtils, AvailableStorageCapacity) {
    // The figure depends on the machine, so just the lower bound is checked, and −1 is an accepted
    // answer.
    EXPECT_GE(M::availableStorageCapacity(), -1);
}

}  // namespace
}  // namespace pemlark
