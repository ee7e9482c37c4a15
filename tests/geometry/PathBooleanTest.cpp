/*
 * Checks the boolean operations on paths and the conversion from winding to even-odd fill on small
 * shapes whose results can be worked out by hand. Where outlines do not cross, the resulting
 * subpaths must equal the operands' own, curve for curve. Where they do cross, the tests compare
 * even-odd areas, count subpaths and check that each one closes. The later tests cover single
 * paths that overlap themselves and the flag that tells whether an operation changed its left
 * operand.
 */
#include "tests/testkit/GeometryTestSupport.hpp"

#include "engine/geometry/PathBoolean.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

using test::circle;
using test::evenOddArea;
using test::pathOf;
using test::rectangle;
using Operation = BezierPath64::BooleanOperation;

// Lets a test loop over ALL and run the matching member function for each entry. The empty path at
// the end is reached only for a value that no case names.
BezierPath64 apply(const BezierPath64& a, const BezierPath64& b, Operation op) {
    switch (op) {
        case Operation::add: return a.add(b);
        case Operation::subtract: return a.subtract(b);
        case Operation::intersect: return a.intersect(b);
        case Operation::xor_: return a.xor_(b);
    }
    return {};
}

const char* name(Operation op) {
    switch (op) {
        case Operation::add: return "add";
        case Operation::subtract: return "subtract";
        case Operation::intersect: return "intersect";
        case Operation::xor_: return "xor";
    }
    return "";
}

constexpr Operation ALL[] = {Operation::add, Operation::subtract, Operation::intersect, Operation::xor_};

// Results of untouched subpaths, as lists of the operand subpaths they must equal.
struct WholeCase {
    const char* label;
    // Left and right operand; subtract takes b away from a.
    BezierPath64 a, b;
    // Expected subpaths for each operation. They are compared as vectors, so their order counts as
    // well: the left operand's subpaths come before the right's.
    std::vector<ClosedBezierPath64> add, subtract, intersect, xor_;
};

TEST(PathBoolean, SubpathsWithoutCrossingsAreKeptOrDroppedWhole) {
    ClosedBezierPath64 left = circle({0, 0}, 10), right = circle({30, 0}, 10), small = circle({1, 1}, 3);
    // Taking the small circle out of the large one keeps both outlines as they are. They run the
    // same way round, but under the even-odd rule the inner one is still a hole, so nothing has to
    // be reversed.
    const WholeCase cases[] = {
        {"disjoint", pathOf({left}), pathOf({right}), {left, right}, {left}, {}, {left, right}},
        {"small inside large", pathOf({left}), pathOf({small}), {left}, {left, small}, {small}, {left, small}},
        {"large around small", pathOf({small}), pathOf({left}), {left}, {}, {small}, {small, left}},
        {"identical", pathOf({left}), pathOf({left}), {left}, {}, {left}, {}},
        {"empty right", pathOf({left}), BezierPath64{}, {left}, {left}, {}, {left}},
        {"both empty", BezierPath64{}, BezierPath64{}, {}, {}, {}, {}},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a.add(c.b).subpaths, c.add);
        EXPECT_EQ(c.a.subtract(c.b).subpaths, c.subtract);
        EXPECT_EQ(c.a.intersect(c.b).subpaths, c.intersect);
        EXPECT_EQ(c.a.xor_(c.b).subpaths, c.xor_);
    }
}

TEST(PathBoolean, OverlappingCirclesWalkTheirBoundaries) {
    BezierPath64 a = pathOf({circle({0, 0}, 10)}), b = pathOf({circle({12, 0}, 10)});
    double areaA = evenOddArea(a), areaB = evenOddArea(b);
    BezierPath64 lens = a.intersect(b);
    ASSERT_EQ(lens.subpaths.size(), 1u);
    // Area shared by two circles of radius 10 whose centres are 12 apart: 200 * acos(0.6) is about
    // 185.46, less 6 * 16 = 96, leaves about 89.46. The half per cent allowed covers the cubic
    // arcs and the sampling.
    double expectedLens = 2 * 100 * std::acos(0.6) - 6 * std::sqrt(400 - 144);
    EXPECT_NEAR(evenOddArea(lens), expectedLens, expectedLens * 0.005);

    BezierPath64 both = a.add(b);
    ASSERT_EQ(both.subpaths.size(), 1u);
    EXPECT_NEAR(evenOddArea(both), areaA + areaB - evenOddArea(lens), 0.5);
    BezierPath64 crescent = a.subtract(b);
    // Has to be an assertion that ends the test, because subpaths[0] is read below.
    ASSERT_EQ(crescent.subpaths.size(), 1u);
    EXPECT_NEAR(evenOddArea(crescent), areaA - evenOddArea(lens), 0.5);
    // The circles cross at x = 6, and the crescent lies within the left circle, so x stays at or
    // below 10. A result that still held the right circle's far side would reach 22.
    EXPECT_LT(crescent.subpaths[0].controlPolygonAABB().maxPoint().x, 10.5);
    // Xor keeps both complete outlines; the even-odd fill turns them into two crescents.
    BezierPath64 x = a.xor_(b);
    ASSERT_EQ(x.subpaths.size(), 2u);
    // The lens is part of both circles and of neither crescent, so it comes off twice.
    EXPECT_NEAR(evenOddArea(x), areaA + areaB - 2 * evenOddArea(lens), 0.5);
    for (Operation op : ALL) EXPECT_TRUE(test::allSubpathsClosed(apply(a, b, op))) << name(op);
}

TEST(PathBoolean, TouchingShapesAreDecidedByContainment) {
    // External tangency at (10, 0): a touching point, not a crossing.
    BezierPath64 a = pathOf({circle({0, 0}, 10)}), b = pathOf({circle({20, 0}, 10)});
    // Exact equality also shows that the touching point did not split any curve.
    EXPECT_EQ(a.add(b).subpaths, (std::vector{a.subpaths[0], b.subpaths[0]}));
    EXPECT_TRUE(a.intersect(b).subpaths.empty());
    EXPECT_EQ(a.subtract(b).subpaths, a.subpaths);
    // Two squares sharing an edge: the shared edge is coincident boundary.
    BezierPath64 s = pathOf({rectangle(0, 0, 10, 10)}), t = pathOf({rectangle(10, 0, 10, 10)});
    // Every scanline across a rectangle has the same width, so the measured areas are exact up to
    // rounding and the tolerance can be tiny. The shared edge has no area of its own, which is why
    // union and xor both give 200.
    EXPECT_NEAR(evenOddArea(s.add(t)), 200, 1e-6);
    EXPECT_NEAR(evenOddArea(s.subtract(t)), 100, 1e-6);
    EXPECT_NEAR(evenOddArea(s.intersect(t)), 0, 1e-6);
    EXPECT_NEAR(evenOddArea(s.xor_(t)), 200, 1e-6);
}

TEST(PathBoolean, CrossingAtACurveJointCountsOnce) {
    // A diagonal edge passes through the circle's joint at (10, 0) (t = 1 of curve 3, t = 0 of curve 0).
    BezierPath64 c = pathOf({circle({0, 0}, 10)});
    // The wedge has a corner at (10, 0) too, between two edges on the line x + y = 10. Two curves
    // of each path therefore meet at that point, giving four pairs that could each report the same
    // crossing.
    BezierPath64 wedge = pathOf({test::polygon({{10, 0}, {20, -10}, {20, 10}, {0, 10}})});
    BezierPath64::Shape lhs(c.subpaths, BezierFillRule::evenOdd), rhs(wedge.subpaths, BezierFillRule::evenOdd);
    BezierPath64::OverlapData data = BezierPath64::calculateOverlapData(lhs, rhs, {});
    int atJoint = 0;
    // Adds 1 for each crossing near the joint. The distance is compared with a small limit because
    // crossings are found numerically.
    for (const auto& x : data.intersections) atJoint += distance(x->point, Double2(10, 0)) < 1e-3;
    EXPECT_EQ(atJoint, 1);
    for (Operation op : ALL) {
        SCOPED_TRACE(name(op));
        BezierPath64 r = apply(c, wedge, op);
        EXPECT_TRUE(test::allSubpathsClosed(r));
    }
    double u = evenOddArea(c.add(wedge)), i = evenOddArea(c.intersect(wedge));
    // Union and intersection together hold each operand's area once, here about 314 + 200. A
    // crossing that was missed or counted twice could lose or add a region and upset this sum.
    EXPECT_NEAR(u + i, evenOddArea(c) + evenOddArea(wedge), 0.5);
}

TEST(PathBoolean, WindingToEvenOdd) {
    ClosedBezierPath64 outer = circle({0, 0}, 10), inner = circle({0, 0}, 4), innerReversed = circle({0, 0}, 4, true);
    // Inside the inner circle the winding is 2, which is still filled, so its outline bounds
    // nothing and is dropped. Reversed, it brings the winding to 1 - 1 = 0 and has to stay as the
    // edge of a hole.
    EXPECT_EQ(BezierPath64::windingToEvenOdd(pathOf({outer, inner})).subpaths, std::vector{outer});
    EXPECT_EQ(BezierPath64::windingToEvenOdd(pathOf({outer, innerReversed})).subpaths, (std::vector{outer, innerReversed}));
    EXPECT_EQ(BezierPath64::windingToEvenOdd(pathOf({outer})).subpaths, std::vector{outer});

    // Two overlapping subpaths wound the same way fill their union.
    BezierPath64 two = pathOf({circle({0, 0}, 10), circle({12, 0}, 10)});
    BezierPath64 union_ = pathOf({circle({0, 0}, 10)}).add(pathOf({circle({12, 0}, 10)}));
    BezierPath64 evenOdd = BezierPath64::windingToEvenOdd(two);
    EXPECT_NEAR(evenOddArea(evenOdd), evenOddArea(union_), 0.5);
    EXPECT_TRUE(test::allSubpathsClosed(evenOdd));
    // The circles share the stretch from x = 2 to x = 10 on the axis, so this point and the next
    // are wound twice. Under the even-odd rule the unresolved pair would leave them outside.
    EXPECT_TRUE(test::evenOddContains(evenOdd, {5, 0.5}));
    EXPECT_TRUE(test::evenOddContains(evenOdd, {7, 0.3}));
    EXPECT_TRUE(test::evenOddContains(evenOdd, {-5, 0}));
}

// Outlines as a freehand stroke smoothed into cubics leaves them: long, nearly straight edges
// made of several cubics whose control points waver a little off the line, by more than the
// offset of the both-sides test. The winding resolution keeps the region they enclose, for a
// simple loop (a full overlap of itself, decided at one point of the wavering edge) and for a bow
// tie (crossing itself, each piece decided on its own), whichever way round and along either axis.
TEST(PathBoolean, WindingToEvenOddKeepsOutlinesWithWaveringEdges) {
    struct Case {
        const char* label;
        // Shape of the outline, whether x and y are swapped, and whether it is run backwards.
        bool bowTie, vertical, reversed;
        // Number of cubics in each wavering edge.
        int pieces;
        // The waver is how far inner control points lie off the line. The area is 300 * 100 =
        // 30000 for a loop; a bow tie crosses itself at (150, 50) and leaves two triangles of 300
        // * 50 / 2 = 7500 each.
        double waver, area;
    };
    const Case cases[] = {
        {"loop, 8 pieces", false, false, false, 8, 0.001, 30000},
        {"loop, 8 pieces, reversed", false, false, true, 8, 0.001, 30000},
        {"loop, 6 pieces", false, false, false, 6, 0.002, 30000},
        {"loop, 5 pieces, reversed", false, false, true, 5, 0.002, 30000},
        {"loop along y, 8 pieces", false, true, false, 8, 0.002, 30000},
        {"bow tie, 6 pieces", true, false, false, 6, 0.002, 15000},
        {"bow tie, 10 pieces", true, false, false, 10, 0.004, 15000},
        {"bow tie, 5 pieces, reversed", true, false, true, 5, 0.001, 15000},
        {"bow tie along y, 8 pieces", true, true, false, 8, 0.004, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClosedBezierPath64 outline;
        // Swapping the coordinates mirrors the outline, so it also turns the direction of winding
        // round.
        const auto at = [&](double x, double y) { return c.vertical ? Double2{y, x} : Double2{x, y}; };
        // From (x0, y) to (x1, y) in pieces whose inner control points lie alternately above and
        // below the line.
        const auto wavering = [&](double x0, double x1, double y) {
            for (int i = 0; i < c.pieces; ++i) {
                // The end of one piece and the start of the next come from the same expression, so
                // the joints match exactly and leave no gap.
                const double a = x0 + (x1 - x0) * i / c.pieces, b = x0 + (x1 - x0) * (i + 1) / c.pieces;
                const double s = i % 2 ? c.waver : -c.waver;
                // The two inner points lie equally far on opposite sides of the line, so what a
                // piece adds above it is taken away below. The enclosed area therefore stays at
                // the value for straight edges.
                outline.curves.push_back({at(a, y), at(a + (b - a) / 3, y + s), at(a + 2 * (b - a) / 3, y - s), at(b, y)});
            }
        };
        const auto straight = [&](Double2 a, Double2 b) { outline.curves.push_back(Bezier64::fromLine(a, b)); };
        if (c.bowTie) {
            wavering(0, 300, 0);
            // The slanted edges join opposite ends, so the two triangles are wound in opposite
            // directions. Both have a winding other than 0 and count as filled.
            straight(at(300, 0), at(0, 100));
            wavering(0, 300, 100);
            straight(at(300, 100), at(0, 0));
        } else {
            straight(at(0, 0), at(300, 0));
            straight(at(300, 0), at(300, 100));
            // Runs from 300 back to 0 so that it starts where the previous edge ended.
            wavering(300, 0, 100);
            straight(at(0, 100), at(0, 0));
        }
        if (c.reversed) {
            std::reverse(outline.curves.begin(), outline.curves.end());
            for (Bezier64& curve : outline.curves) curve = curve.reversed();
        }
        const BezierPath64 region = BezierPath64::windingToEvenOdd(pathOf({outline}));
        // A path with no subpaths would pass the closedness check below, so a lost region has to
        // be caught here and by the area.
        EXPECT_FALSE(region.subpaths.empty());
        EXPECT_NEAR(evenOddArea(region), c.area, 1);
        EXPECT_TRUE(test::allSubpathsClosed(region));
    }
}

TEST(PathBoolean, RemoveSelfOverlapsIsTheXor) {
    BezierPath64 a = pathOf({circle({0, 0}, 10)}), b = pathOf({circle({12, 0}, 10)});
    // Both circles go in as subpaths of one path, so their overlap is one of the path with itself;
    // as in the xor, that part ends up unfilled.
    BezierPath64 merged = BezierPath64::removeSelfOverlaps(pathOf({a.subpaths[0], b.subpaths[0]}));
    EXPECT_NEAR(evenOddArea(merged), evenOddArea(a.xor_(b)), 1e-6);
}

TEST(PathBoolean, ChangedFlag) {
    BezierPath64::Shape a({circle({0, 0}, 10)}, BezierFillRule::evenOdd), far({circle({50, 0}, 5)}, BezierFillRule::evenOdd),
        inside({circle({0, 0}, 3)}, BezierFillRule::evenOdd), crossing({circle({8, 0}, 5)}, BezierFillRule::evenOdd);
    // The second member of the result tells whether the left operand was changed. Subtracting a
    // circle that lies apart from it leaves it as it was.
    EXPECT_FALSE(BezierPath64::performBooleanOperation(a, far, Operation::subtract, {}).second);
    EXPECT_TRUE(BezierPath64::performBooleanOperation(a, far, Operation::add, {}).second);  // a right subpath added
    // Nothing is shared with the far circle, so the left operand is lost, which counts as a
    // change.
    EXPECT_TRUE(BezierPath64::performBooleanOperation(a, far, Operation::intersect, {}).second);
    // The left operand lies wholly within the right one and is kept whole.
    EXPECT_FALSE(BezierPath64::performBooleanOperation(inside, a, Operation::intersect, {}).second);
    // The circle around (8, 0) spans x from 3 to 13 and so crosses the left outline, which has to
    // be cut.
    EXPECT_TRUE(BezierPath64::performBooleanOperation(a, crossing, Operation::subtract, {}).second);
}

}  // namespace
}  // namespace pemlark
