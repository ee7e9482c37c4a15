#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/geometry/ClosedBezierPath+Rays.hpp"
#include "engine/geometry/ClosedBezierPath.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace pemlark {
namespace {

using Location = ClosedBezierPath64::Location;

ClosedBezierPath64 loopOf(size_t n) {
    ClosedBezierPath64 path;
    for (size_t i = 0; i < n; ++i) path.curves.push_back(Bezier64::fromLine({double(i), 0}, {double(i + 1), 0}));
    return path;
}

TEST(ClosedBezierPath64, IndexArithmeticAroundTheLoop) {
    ClosedBezierPath64 five = loopOf(5);
    struct Case {
        int64_t start, end, count, mid;
    };
    const Case cases[] = {{3, 1, 4, 4}, {2, 2, 1, 2}, {1, 3, 3, 2}, {4, 1, 3, 0}, {0, 4, 5, 2}, {4, 0, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        EXPECT_EQ(five.numberOfCurvesBetween(c.start, c.end), c.count);
        EXPECT_EQ(five.midCurveIndexInClosedRange(c.start, c.end), c.mid);
    }
}

TEST(ClosedBezierPath64, MidLocation) {
    ClosedBezierPath64 five = loopOf(5);
    EXPECT_EQ(ClosedBezierPath64::midLocationInClosedRange(five.curves, {2, 0.25}, {2, 0.75}), (Location{2, 0.5}));
    // An end before the start runs once around the loop: the middle is opposite curve 2.
    Location around = ClosedBezierPath64::midLocationInClosedRange(five.curves, {2, 0.75}, {2, 0.25});
    EXPECT_EQ(around.curve, 4);
    EXPECT_EQ(ClosedBezierPath64::midLocationInClosedRange(five.curves, {0, 0}, {4, 1}), (Location{2, 0.5}));
    // Weighted towards the end curve: halfway between curves 1 and 2 rounds to curve 2.
    EXPECT_EQ(ClosedBezierPath64::midLocationInClosedRange(five.curves, {1, 0.5}, {2, 0.5}), (Location{2, 0.25}));
    EXPECT_EQ(ClosedBezierPath64::midLocationInClosedRange(five.curves, {4, 0.5}, {0, 0.5}), (Location{0, 0.25}));
    EXPECT_EQ(ClosedBezierPath64::midLocationInClosedRange(five.curves, {1, 0.8}, {3, 0.2}), (Location{2, 0.5}));
    EXPECT_LT((Location{1, 0.9}), (Location{2, 0.1}));
    EXPECT_LT((Location{2, 0.1}), (Location{2, 0.2}));
}

TEST(ClosedBezierPath64, CircleContainsUnderBothRules) {
    ClosedBezierPath64 c = test::circle({0, 0}, 10);
    int64_t winding = 99;
    EXPECT_TRUE(c.contains({1, 2}, BezierFillRule::winding, &winding));
    EXPECT_EQ(std::abs(winding), 1);
    EXPECT_TRUE(c.contains({1, 2}, BezierFillRule::evenOdd, &winding));
    EXPECT_EQ(winding, 0);
    EXPECT_FALSE(c.contains({8, 8}, BezierFillRule::winding));
    EXPECT_FALSE(c.contains({11, 0}, BezierFillRule::evenOdd));
    int64_t reversed = 0;
    EXPECT_TRUE(test::circle({0, 0}, 10, true).contains({1, 2}, BezierFillRule::winding, &reversed));
    EXPECT_TRUE(c.contains({1, 2}, BezierFillRule::winding, &winding));
    EXPECT_EQ(reversed, -winding);
    EXPECT_FALSE(ClosedBezierPath64{}.contains({0, 0}, BezierFillRule::evenOdd));
}

TEST(ClosedBezierPath64, PointsJustInsideTheBoundary) {
    // The +x ray from these points meets the circle at a shallow angle near its top.
    ClosedBezierPath64 c = test::circle({0, 0}, 10);
    for (double depth : {0.5, 0.05, 0.01, 0.002}) {
        SCOPED_TRACE(depth);
        for (double x : {-3.0, -0.5, 0.0, 0.2}) {
            if (x * x + (10 - depth) * (10 - depth) >= 99.999) continue;
            EXPECT_TRUE(c.contains({x, -10 + depth}, BezierFillRule::evenOdd));
            EXPECT_TRUE(c.contains({x, 10 - depth}, BezierFillRule::winding));
        }
        EXPECT_FALSE(c.contains({0, -10 - depth}, BezierFillRule::evenOdd));
    }
}

TEST(ClosedBezierPath64, RaysThroughJointsCountOnce) {
    ClosedBezierPath64 diamond = test::polygon({{0, -10}, {10, 0}, {0, 10}, {-10, 0}});
    int64_t w = 0;
    // The +x ray from the centre passes through the joint (10, 0) of curves 0 and 1.
    EXPECT_TRUE(diamond.rayCrossings(RayDirection::positiveX, false, w, {0, 0}));
    // The −x ray passes through (−10, 0), the closing joint of the last curve and curve 0... and
    // the +y ray through (0, 10).
    EXPECT_TRUE(diamond.rayCrossings(RayDirection::negativeX, false, w, {0, 0}));
    EXPECT_TRUE(diamond.rayCrossings(RayDirection::positiveY, false, w, {0, 0}));
    EXPECT_TRUE(diamond.rayCrossings(RayDirection::negativeY, false, w, {0, 0}));
    ClosedBezierPath64 closing = test::polygon({{-10, 0}, {0, -10}, {10, 0}, {0, 10}});
    EXPECT_TRUE(closing.rayCrossings(RayDirection::negativeX, false, w, {0, 0}));
    int64_t winding = 0;
    EXPECT_TRUE(closing.rayCrossings(RayDirection::negativeX, true, winding, {0, 0}));
    EXPECT_EQ(std::abs(winding), 1);
    EXPECT_FALSE(diamond.rayCrossings(RayDirection::positiveX, false, w, {20, 0}));
}

TEST(ClosedBezierPath64, RayAlongAnEdgeIgnoresIt) {
    ClosedBezierPath64 square = test::rectangle(0, 0, 10, 10);
    int64_t w = 0;
    // Along the top edge: that edge overlaps the ray and is ignored; the left and right edges
    // each touch the ray at one end, so the point outside sees an even count.
    EXPECT_FALSE(square.rayCrossings(RayDirection::positiveX, false, w, {-5, 0}));
    EXPECT_TRUE(square.contains({5, 5}, BezierFillRule::evenOdd));
    EXPECT_TRUE(square.contains({0.001, 5}, BezierFillRule::winding));
    EXPECT_FALSE(square.contains({-0.001, 5}, BezierFillRule::winding));
    // A box that only touches the ray's line is still intersected.
    ClosedBezierPath64 below = test::rectangle(0, 5, 10, 10);
    int64_t crossings = 0;
    EXPECT_TRUE(below.rayCrossings(RayDirection::positiveX, true, crossings, {5, 10}));
}


// Even-odd containment and boundary distance of the polygon through the corners.
bool jaggedInside(const std::vector<Double2>& corners, Double2 p) {
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        Double2 a = corners[i], b = corners[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

double jaggedDistance(const std::vector<Double2>& corners, Double2 p) {
    double best = INFINITY;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        Double2 a = corners[j], d = corners[i] - a;
        double t = std::clamp(dot(p - a, d) / dot(d, d), 0.0, 1.0);
        best = std::min(best, length(p - (a + d * t)));
    }
    return best;
}

// Jagged polygons, whose rays cross many edges, some near corners, near the start point or at a
// shallow angle; some edges have their controls at the ends (straight, but not steady along the
// chord), so every way a crossing is decided is taken.
TEST(ClosedBezierPath64, ContainmentOfJaggedPolygonsMatchesTheirCorners) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> radius(30, 100), unit(0, 1);
    for (int shape = 0; shape < 6; ++shape) {
        std::vector<Double2> corners;
        for (int i = 0; i < 300; ++i) {
            double a = 2 * M_PI * i / 300;
            corners.push_back(Double2(std::cos(a), std::sin(a)) * radius(rng));
        }
        ClosedBezierPath64 path = test::polygon(corners);
        if (shape % 2 == 1)
            for (size_t i = 0; i < path.curves.size(); i += 3) {
                Bezier64& c = path.curves[i];
                c = {c.p0, c.p0, c.p3, c.p3};
            }
        ClosedBezierPath64::RayIndex index = ClosedBezierPath64::RayIndex::of(path);
        int checked = 0, exactRays = 0;
        for (int k = 0; k < 400; ++k) {
            // Near the ring of corners, where the rays meet the most edges.
            double a = 2 * M_PI * unit(rng), r = 30 + 70 * unit(rng);
            Double2 p = Double2(std::cos(a), std::sin(a)) * r;
            if (jaggedDistance(corners, p) < 0.001) continue;
            ++checked;
            bool expected = jaggedInside(corners, p);
            SCOPED_TRACE(testing::Message() << "shape " << shape << " at " << p.x << ", " << p.y);
            EXPECT_EQ(path.contains(p, BezierFillRule::evenOdd), expected);
            EXPECT_EQ(path.contains(p, BezierFillRule::winding), expected);
            EXPECT_EQ(path.contains(p, BezierFillRule::evenOdd, nullptr, &index), expected);
            int64_t winding = 0;
            EXPECT_EQ(path.contains(p, BezierFillRule::winding, &winding, &index), expected);
            EXPECT_EQ(std::abs(winding), expected ? 1 : 0);
            // A ray whose every curve the lines decided is right on its own, with the winding of
            // the polygon's orientation in every direction.
            for (RayDirection direction : {RayDirection::positiveX, RayDirection::negativeX, RayDirection::positiveY,
                                           RayDirection::negativeY}) {
                bool exact = false;
                int64_t w = 0;
                bool ray = path.rayCrossings(direction, true, w, p, &index, &exact);
                if (!exact) continue;
                ++exactRays;
                EXPECT_EQ(ray, expected);
                EXPECT_EQ(w, expected ? 1 : 0);
            }
        }
        EXPECT_GT(checked, 300);
        EXPECT_GT(exactRays, checked * 2);
        // Just off the edges, as the booleans' both-sides tests ask: the corners run
        // counter-clockwise, so the left of each edge is inside.
        for (size_t i = 0; i < corners.size(); i += 7) {
            Double2 a = corners[i], b = corners[(i + 1) % corners.size()], d = b - a;
            Double2 q = a + d * (0.05 + 0.9 * unit(rng)), left = Double2(-d.y, d.x) / length(d);
            for (double side : {1.0, -1.0}) {
                Double2 p = q + left * (side * 1e-4);
                SCOPED_TRACE(testing::Message() << "shape " << shape << " edge " << i << " side " << side);
                EXPECT_EQ(path.contains(p, BezierFillRule::evenOdd, nullptr, &index), side > 0);
                EXPECT_EQ(path.contains(p, BezierFillRule::winding, nullptr, &index), side > 0);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
