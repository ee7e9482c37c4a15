/*
 * Checks when a point counts as inside a polygon or a filled Bézier shape, and the data that
 * shapes prepare for that question: corner polygons, boxes and sample points. Small cases with
 * known answers pin down borders, fill rules and empty or collapsed subpaths. The last test then
 * uses the plain shape test as the reference for the faster containment structure, over seeded
 * random points and points on the outlines.
 */
#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/PathBoolean+Private.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace pemlark {
namespace {

using Shape = BezierPath64::Shape;
using FillRule = BezierPath64::FillRule;

TEST(Polygon, ContainsCornersAndEdges) {
    // The corner list does not repeat its first point; the edge from the last corner back to the
    // first is implied.
    Polygon triangle{{{0, 0}, {10, 0}, {5, 8}}};
    struct Case {
        const char* label;
        Double2 p;
        bool inside;
    };
    // The border counts as inside. The edge points are exact midpoints, (2.5, 4) between (0, 0)
    // and (5, 8), so no rounding moves them off the edge. (10.001, 0) and (4, 8) are level with a
    // corner yet outside, so being in line with one must not be enough.
    const Case cases[] = {
        {"corner 0", {0, 0}, true},       {"corner 1", {10, 0}, true},         {"corner 2", {5, 8}, true},
        {"horizontal edge", {5, 0}, true}, {"slanted edge", {2.5, 4}, true},   {"other edge", {7.5, 4}, true},
        {"interior", {5, 3}, true},        {"right of corner", {10.001, 0}, false}, {"below", {5, -0.1}, false},
        {"left of apex", {4, 8}, false},   {"far", {50, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(triangle.contains(c.p), c.inside);
    }
    // Two corners enclose nothing, so even a point on the segment between them is outside. The
    // inner parentheses keep the macro from splitting the braces at their commas.
    EXPECT_FALSE((Polygon{{{0, 0}, {10, 0}}}).contains({5, 0}));
    EXPECT_EQ(triangle.AABB(), Rect64(0, 0, 10, 8));
    EXPECT_EQ(Polygon{}.AABB(), Rect64::zero);
}

TEST(Shape, BuildsPolygonsAndBoxes) {
    Shape empty(std::vector<ClosedBezierPath64>{}, FillRule::evenOdd);
    EXPECT_EQ(empty.aabb, Rect64::zero);
    // The zero box sits at the origin, so this is the point where a test of the box alone could
    // wrongly say yes.
    EXPECT_FALSE(empty.contains({0, 0}));

    ClosedBezierPath64 square = test::rectangle(10, 10, 5, 5);
    // One curve with all its points at the origin: a subpath that has a curve but no extent.
    ClosedBezierPath64 collapsed{{Bezier64{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}};
    Shape s({collapsed, square, ClosedBezierPath64{}}, FillRule::evenOdd);
    // Collapsed and empty subpaths keep their places, so an index means the same subpath in the
    // polygon, box and subpath lists.
    ASSERT_EQ(s.polygons.size(), 3u);
    // Four curves give 3 · 4 + 1 = 13 corners: the first start point, then three more points per
    // curve, the last of which closes the polygon.
    EXPECT_EQ(s.polygons[1].corners.size(), 13u);  // 3n + 1
    EXPECT_EQ(s.polygons[1].corners.front(), s.polygons[1].corners.back());
    EXPECT_EQ(s.polygonAABBs[0], Rect64(0, 0, 0, 0));
    EXPECT_EQ(s.aabb, Rect64(10, 10, 5, 5));  // the collapsed subpath does not pull it to the origin
    EXPECT_TRUE(s.polygons[2].corners.empty());
    EXPECT_TRUE(s.contains({14.999, 12}));
    EXPECT_FALSE(s.contains({15.001, 12}));

    std::shared_ptr<Shape> copy = Shape::copy(s);
    EXPECT_EQ(copy->subpaths, s.subpaths);
    EXPECT_EQ(copy->aabb, s.aabb);
}

TEST(Shape, NestedSubpathsUnderBothRules) {
    ClosedBezierPath64 outer = test::circle({0, 0}, 10), inner = test::circle({0, 0}, 4);
    ClosedBezierPath64 innerReversed = test::circle({0, 0}, 4, true);
    struct Case {
        const char* label;
        ClosedBezierPath64 inner;
        FillRule rule;
        bool centre;
    };
    // At the centre both circles surround the point. Even-odd counts two, which is even and so
    // outside. Winding adds 1 + 1 = 2, which is not zero and so inside, while the reversed inner
    // circle gives 1 - 1 = 0 and leaves a hole.
    const Case cases[] = {
        {"even-odd", inner, FillRule::evenOdd, false},
        {"winding, same direction", inner, FillRule::winding, true},
        {"winding, opposite direction", innerReversed, FillRule::winding, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Shape s({outer, c.inner}, c.rule);
        EXPECT_EQ(s.contains({0.5, 0.3}), c.centre);
        EXPECT_TRUE(s.contains({7, 0.3}));
        // (9, 9) is about 12.7 from the centre, so outside the circle of radius 10 but still
        // inside its box; the box alone cannot reject it.
        EXPECT_FALSE(s.contains({9, 9}));
    }
}

TEST(ClosedBezierPath64, SamplePointsAndMajority) {
    // Curve i runs from x = i to x = i + 1, so the whole part of a sampled x tells which curve it
    // came from. The path is not closed, which does not matter for sampling.
    auto loop = [](size_t n) {
        ClosedBezierPath64 p;
        for (size_t i = 0; i < n; ++i) p.curves.push_back(Bezier64::fromLine({double(i), 0}, {double(i + 1), 0}));
        return p;
    };
    EXPECT_FALSE(ClosedBezierPath64{}.getThreePointsOnPath());
    struct Case {
        size_t n;
        double x1, x2;  // curve index + its point's x within it
    };
    // From three curves on, the second and third points come from curves n/3 and 2n/3 in
    // whole-number division: 1 and 2 for n = 4, 2 and 4 for n = 6. With fewer curves they have to
    // share. The expected x is computed through point() and does not assume that x grows evenly
    // with t.
    const Case cases[] = {{1, loop(1).curves[0].point(0.3333).x, loop(1).curves[0].point(0.6666).x},
                          {2, loop(2).curves[0].point(0.6666).x, 1 + loop(1).curves[0].point(0.3333).x},
                          {3, 1 + loop(1).curves[0].point(0.6147).x, 2 + loop(1).curves[0].point(0.256).x},
                          {4, 1 + loop(1).curves[0].point(0.6147).x, 2 + loop(1).curves[0].point(0.256).x},
                          {6, 2 + loop(1).curves[0].point(0.6147).x, 4 + loop(1).curves[0].point(0.256).x}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto points = loop(c.n).getThreePointsOnPath();
        ASSERT_TRUE(points);
        EXPECT_EQ(points->p0, Double2(0, 0));
        EXPECT_NEAR(points->p1.x, c.x1, 1e-12);
        EXPECT_NEAR(points->p2.x, c.x2, 1e-12);
    }
    ClosedBezierPath64 c = test::circle({0, 0}, 10);
    EXPECT_TRUE(c.containsMajority({1, 1}, {2, 2}, {50, 50}));
    EXPECT_FALSE(c.containsMajority({1, 1}, {50, 50}, {60, 60}));
    // The outside point stands in the middle here, so the answer depends on the third point and
    // not on the first two agreeing.
    EXPECT_TRUE(c.containsMajority({1, 1}, {50, 50}, {3, 3}));
}

TEST(BezierPath64, ConversionsKeepOrder) {
    BezierPath p32;
    // The empty subpath comes first, so dropping it in the conversion would shift the index of the
    // one after it.
    p32.subpaths.push_back({});
    p32.subpaths.push_back({{CubicBezier::fromLine({0, 0}, {1.5f, 2})}});
    BezierPath64 p = BezierPath64::fromPath32(p32);
    ASSERT_EQ(p.subpaths.size(), 2u);
    EXPECT_TRUE(p.subpaths[0].curves.empty());
    EXPECT_EQ(p.subpaths[1].curves[0].p3, Double2(1.5, 2));

    AffineTransform64 t{2, 0, 0, 3, 1, -1};
    BezierPath64 moved = p.applying(t);
    // The first four values scale and the last two move: 2 · 1.5 + 1 = 4 and 3 · 2 - 1 = 5.
    EXPECT_EQ(moved.subpaths[1].curves[0].p3, Double2(4, 5));
    EXPECT_EQ(moved.subpaths[1].curves[0].p1, t * p.subpaths[1].curves[0].p1);
    // Widening float to double is exact, so converting back must return the very same curve and no
    // tolerance is needed.
    EXPECT_EQ(ClosedBezierPath::from64(p.subpaths[1]).curves[0], p32.subpaths[1].curves[0]);
}

// The strips of curve and subpath boxes must leave out only what the plain test rejects, also for
// points on box edges and strip borders (the corners and end points themselves).
TEST(Shape, ContainmentThroughBoxStripsAgreesWithTheShape) {
    // All shapes and points draw from this one generator, so adding a draw or a case changes the
    // random input of everything after it.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    // Corners go round c at rising angles with radii between 60 and 100, which gives a ragged
    // outline that does not cross itself.
    auto jagged = [&](Double2 c, int corners) {
        std::vector<Double2> points;
        for (int i = 0; i < corners; ++i) {
            double a = 2 * M_PI * i / corners;
            points.push_back(c + Double2(std::cos(a), std::sin(a)) * (60 + 40 * unit(rng)));
        }
        return test::polygon(points);
    };
    std::vector<ClosedBezierPath64> circles;
    // Every fourth circle runs the other way, so where circles overlap their windings can cancel
    // and the two fill rules give different answers.
    for (int i = 0; i < 120; ++i) circles.push_back(test::circle({unit(rng) * 200, unit(rng) * 200}, 5 + 20 * unit(rng), i % 4 == 0));
    struct Case {
        const char* label;
        std::vector<ClosedBezierPath64> subpaths;
    };
    const Case cases[] = {
        {"one polygon of 1000 edges", {jagged({0, 0}, 1000)}},
        {"two crossing polygons", {jagged({0, 0}, 400), jagged({17, 0}, 300)}},
        {"120 circles", circles},
        {"grid-aligned edges", {test::rectangle(0, 0, 64, 64), test::star({32, 32}, 30, 10, 40)}},
    };
    for (const Case& c : cases) {
        for (FillRule rule : {FillRule::evenOdd, FillRule::winding}) {
            SCOPED_TRACE(std::string(c.label) + (rule == FillRule::winding ? ", winding" : ", even-odd"));
            Shape shape(c.subpaths, rule);
            path_boolean::ShapeContainment containment(shape);
            std::vector<Double2> points;
            Rect64 box = shape.aabb;
            for (int k = 0; k < 600; ++k) points.push_back(box.origin + Double2(unit(rng), unit(rng)) * box.size);
            for (const ClosedBezierPath64& s : c.subpaths)
                for (size_t k = 0; k < s.curves.size(); k += 7) {
                    // Every seventh curve adds its start, its middle and the upper corner of its
                    // control box, which are the places where a box border and a point coincide.
                    points.push_back(s.curves[k].p0);
                    points.push_back(s.curves[k].point(0.5));
                    points.push_back(s.curves[k].controlPolygonBounds().maxPoint());
                }
            points.push_back(box.origin);
            points.push_back(box.maxPoint());
            int differ = 0;
            // Mismatches are counted so that a broken strip gives one failure per case and rule
            // instead of one for each point.
            for (Double2 p : points) differ += containment.contains(p) != shape.contains(p);
            EXPECT_EQ(differ, 0);
        }
    }
}

}  // namespace
}  // namespace pemlark
