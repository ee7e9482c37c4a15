/*
 * Tests the small geometry solvers: lines in the form a·x + b·y + c = 0, segments, quadratic and
 * linear equations, and an index pair whose order is irrelevant. Lines come from two points or
 * straight from coefficients, and feed the distance and intersection checks for lines and
 * segments. Where no answer exists, as with parallel lines or a missing real root, the result is
 * an empty optional that must be checked before use.
 */
#include "engine/foundation/EquationSolver.hpp"
#include "engine/foundation/IndexPair.hpp"
#include "engine/foundation/Line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

namespace pemlark {
namespace {

TEST(Line, CoefficientsAndScaling) {
    // Before scaling, a = p0.y − p1.y, b = p1.x − p0.x and c = −(a·p0.x + b·p0.y); for (5, 0) and
    // (0, 5) that is −5, −5 and 25. The two scaled rows are multiplied by 100. In these rows the
    // signed coefficients are at most 0.001, which is why −1, −1, −1 is scaled too, while each
    // unscaled row has a coefficient of 1 or more.
    struct Case { const char* label; Float2 p0, p1; Line expected; };
    const Case cases[] = {
        {"tiny coefficients scaled", {0, 0}, {0.001f, 0.001f}, {-0.1f, 0.1f, 0}},
        {"horizontal", {0, 0}, {1, 0}, {0, 1, 0}},
        {"negative b only", {0, 0}, {-1, -1}, {1, -1, 0}},
        {"large c keeps it unscaled", {5, 0}, {0, 5}, {-5, -5, 25}},
        {"all negative scaled", {0, -1}, {-1, 0}, {-100, -100, -100}},
        {"positive b unscaled", {0, 1}, {1, 2}, {-1, 1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Line l(c.p0, c.p1);
        EXPECT_FLOAT_EQ(l.a, c.expected.a);
        EXPECT_FLOAT_EQ(l.b, c.expected.b);
        EXPECT_FLOAT_EQ(l.c, c.expected.c);
    }
    Line64 l64(Double2(0, 0), Double2(0.001, 0.001));
    // The double form keeps its small coefficients unscaled.
    EXPECT_EQ(l64, Line64(-0.001, 0.001, 0));
}

TEST(Line, SignedDistance) {
    // Points to the left of the direction from the first point to the second are positive, those
    // to the right negative.
    EXPECT_FLOAT_EQ(Line({0, 0}, {1, 0}).distance({0, 2}), 2);
    EXPECT_FLOAT_EQ(Line({0, 0}, {1, 0}).distance({0, -2}), -2);
    EXPECT_DOUBLE_EQ(Line64(Double2(0, 0), Double2(0, 1)).distance(Double2(3, 7)), -3);
    // The distance is normalised, so scaling the coefficients does not change it.
    EXPECT_FLOAT_EQ(Line({0, 0}, {0.001f, 0.001f}).distance({1, 0}), -std::sqrt(0.5f));
}

TEST(Line, Intersection) {
    auto p = Line({0, 0}, {2, 2}).intersection(Line({0, 2}, {2, 0}));
    ASSERT_TRUE(p.has_value());
    EXPECT_FLOAT_EQ(p->x, 1);
    EXPECT_FLOAT_EQ(p->y, 1);
    EXPECT_FALSE(Line({0, 0}, {1, 0}).intersection(Line({0, 1}, {1, 1})).has_value());
    EXPECT_FALSE(Line64(Double2(0, 0), Double2(1, 0)).intersection(Line64(Double2(0, 1), Double2(1, 1))));
    // det = 1·0.00002 − 0·0 just above the limit still intersects; 0.000005 does not.
    EXPECT_TRUE(Line64(1, 0, 0).intersection(Line64(0, 0.00002, 1)).has_value());
    EXPECT_FALSE(Line64(1, 0, 0).intersection(Line64(0, 0.000005, 1)).has_value());
    EXPECT_TRUE(Line(1, 0, 0).intersection(Line(0, 0.00002f, 1)).has_value());
    // The coefficients read x − 3 = 0 and y − 4 = 0.
    auto q = Line64(1, 0, -3).intersection(Line64(0, 1, -4));
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(*q, Double2(3, 4));
    // Two equal points give no direction, so no line is returned.
    EXPECT_FALSE(Line64::safeBetween({1, 1}, {1, 1}).has_value());
    EXPECT_EQ(*Line64::safeBetween({0, 0}, {1, 0}), Line64(0, 1, 0));
}

TEST(LineSegment, AgainstLine) {
    LineSegment s({0, 0}, {10, 0});
    auto hit = s.intersection(Line64(1, 0, -5));  // x = 5
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->pt, Double2(5, 0));
    EXPECT_EQ(hit->t, 0.5);
    EXPECT_FALSE(s.intersection(Line64(1, 0, -11)).has_value());
    // The end of the segment counts as a hit, with t exactly 1.
    EXPECT_EQ(s.intersection(Line64(1, 0, -10))->t, 1);
    EXPECT_FALSE(s.intersection(Line64(0, 1, -3)).has_value());  // parallel
    // A mostly vertical segment measures t along y.
    EXPECT_DOUBLE_EQ(LineSegment::getIntersectionT({1, 5}, {0, 0}, {2, 10}), 0.5);
    EXPECT_DOUBLE_EQ(LineSegment::getIntersectionT({3, 3}, {0, 0}, {6, 6}), 0.5);
}

TEST(LineSegment, PointDistance) {
    EXPECT_FLOAT_EQ(LineSegment::distance({5, 5}, {0, 0}, {10, 0}), 5);
    // Past an end the distance runs to that end point: 3 across and 4 up give 5.
    EXPECT_FLOAT_EQ(LineSegment::distance({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_FLOAT_EQ(LineSegment::distance({13, 4}, {0, 0}, {10, 0}), 5);
    // A segment of zero length is treated as a point, without dividing by its length.
    EXPECT_FLOAT_EQ(LineSegment::distance({4, 5}, {1, 1}, {1, 1}), 5);
}

TEST(LineSegment, AgainstTriangle) {
    const Double2 t0{0, 0}, t1{10, 0}, t2{0, 10};
    struct Case { const char* label; Double2 p0, p1; bool expected; };
    // What counts is contact with the border, so a segment wholly inside gives false, while
    // touching a vertex or lying along an edge gives true. The case beside the hypotenuse runs
    // along x + y = 12, outside x + y = 10, although the bounding boxes overlap.
    const Case cases[] = {
        {"far away", {20, 20}, {30, 25}, false},
        {"crossing one edge", {2, 2}, {2, -5}, true},
        {"crossing two edges", {-1, 2}, {12, 2}, true},
        {"strictly inside", {1, 1}, {3, 2}, false},
        {"touching a vertex", {10, 0}, {15, -5}, true},
        {"beside the hypotenuse", {6, 6}, {10, 2}, false},
        {"along an edge", {2, 0}, {5, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LineSegment(c.p0, c.p1).intersectsTriangle(t0, t1, t2), c.expected);
        // Reversing the segment and the winding of the triangle must not change the answer.
        EXPECT_EQ(LineSegment(c.p1, c.p0).intersectsTriangle(t2, t1, t0), c.expected);
    }
}

TEST(QuadraticEquationSolver, Roots) {
    using R = QuadraticEquationSolver::Roots;
    struct Case { const char* label; double a, b, c; R expected; };
    // Roots come in ascending order even for a negative a, and a single root is stored in the
    // first place. An a of 1e-8 is dropped altogether, so x − 1 = 0 gives exactly 1.
    const Case cases[] = {
        {"two roots", 1, -3, 2, {1.0, 2.0}},
        {"two roots, negative a", -1, 3, -2, {1.0, 2.0}},
        {"linear", 0, 2, -4, {2.0, std::nullopt}},
        {"constant", 0, 0, 1, {}},
        {"double root", 1, 2, 1, {-1.0, std::nullopt}},
        {"no real root", 1, 0, 1, {}},
        {"tiny a is linear", 1e-8, 1, -1, {1.0, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(QuadraticEquationSolver::solve(c.a, c.b, c.c), c.expected);
    }
    // A NaN coefficient yields two roots that are present but NaN, so testing for presence alone
    // does not reveal bad input.
    R nan = QuadraticEquationSolver::solve(1, std::numeric_limits<double>::quiet_NaN(), 1);
    ASSERT_TRUE(nan.x1 && nan.x2);
    EXPECT_TRUE(std::isnan(*nan.x1) && std::isnan(*nan.x2));
}

TEST(LinearEquationSolver, SolvesAWellConditionedSystem) {
    // x = 1, y = 2, z = 3, w = 4.
    auto s = LinearEquationSolver::solve(2, 1, 1, 1, 11,   //
                                         1, 3, 1, 1, 14,   //
                                         1, 1, 4, 1, 19,   //
                                         1, 1, 1, 5, 26);
    EXPECT_NEAR(s.x, 1, 1e-4);
    EXPECT_NEAR(s.y, 2, 1e-4);
    EXPECT_NEAR(s.z, 3, 1e-4);
    EXPECT_NEAR(s.w, 4, 1e-4);
    // A zero pivot is not checked.
    auto z = LinearEquationSolver::solve(1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1);
    EXPECT_FALSE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z) && std::isfinite(z.w));
}

TEST(ReversibleIndexPair, OrderDoesNotMatter) {
    EXPECT_EQ((ReversibleIndexPair{3, 7}), (ReversibleIndexPair{7, 3}));
    // Pairs that compare equal must hash alike, or the map below would miss its entries.
    EXPECT_EQ((ReversibleIndexPair{3, 7}).hash(), (ReversibleIndexPair{7, 3}).hash());
    EXPECT_NE((ReversibleIndexPair{3, 7}), (ReversibleIndexPair{3, 8}));
    std::unordered_map<ReversibleIndexPair, int> map;
    map[{3, 7}] = 1;
    // Finds the entry made under {3, 7} and raises it from 1 to 2, so the map ends with two
    // entries, not three.
    map[{7, 3}] += 1;
    map[{3, 8}] = 5;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ((map[{3, 7}]), 2);
}

}  // namespace
}  // namespace pemlark
