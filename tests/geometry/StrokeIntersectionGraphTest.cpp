/*
 * Checks how crossings, overlaps and bridging gap lines between strokes and shapes are found and
 * recorded. One call returns the shapes, with any gap lines added at the end, together with a
 * sorted crossing list per shape and subpath and a map of overlaps. A shared check verifies the
 * rules that hold for every such result, while each test adds the counts and places expected for
 * its own drawing. The last tests cover two functions that build on this data: collecting
 * connected shapes of one colour and finding the middle of a stretch.
 */
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/geometry/StrokeIntersectionGraph.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark {
namespace {

using namespace VectorFill;
using test::polylineStroke;

// Returns a reference into the result, so the result must outlive it. The indices are not
// range-checked.
const std::vector<TraceIntersection>& listOf(const TraceIntersections& g, int64_t shape, int64_t subpath = 0) {
    return g.intersections[static_cast<size_t>(shape)].subpathIntersections[static_cast<size_t>(subpath)];
}

// Every record's partner exists in the other subpath's list, every list is sorted and every
// record sits in the list of its lhs side.
void expectWellFormed(const TraceIntersections& g) {
    // A failed ASSERT leaves only this helper and the calling test goes on, which is why the tests
    // assert list sizes again before they index.
    ASSERT_EQ(g.intersections.size(), g.shapes.size());
    for (size_t i = 0; i < g.intersections.size(); ++i) {
        const auto& lists = g.intersections[i].subpathIntersections;
        // A subpath without crossings still has its own, empty list.
        ASSERT_EQ(static_cast<int64_t>(lists.size()), subpathCount(g.shapes[i]));
        for (size_t j = 0; j < lists.size(); ++j) {
            const auto& list = lists[j];
            // Trace segments name their ends by position in these lists, so neighbouring entries
            // have to be neighbours along the stroke.
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), compareTraceIntersections));
            for (const TraceIntersection& r : list) {
                EXPECT_EQ(r.lhsShapeIndex, static_cast<int64_t>(i));
                EXPECT_EQ(r.lhsSubpathIndex, static_cast<int64_t>(j));
                EXPECT_GE(r.lhsT, 0);
                EXPECT_LE(r.lhsT, 1);
                EXPECT_EQ(r.pointId, pointId(r.point));
                const auto& other = listOf(g, r.rhsShapeIndex, r.rhsSubpathIndex);
                // The match is exact, so both records must hold the same parameters and point, not
                // two separately rounded results. For a self-crossing the partner is in this same
                // list.
                EXPECT_NE(std::find(other.begin(), other.end(), r.swapped()), other.end());
            }
        }
    }
}

TEST(StrokeIntersectionGraph, CrossingStrokesRecordOneCrossingEachSide) {
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 10}}), polylineStroke({{0, 10}, {10, 0}})};
    TraceIntersections g = computeTraceIntersections(shapes, false, 0, true);
    expectWellFormed(g);
    ASSERT_EQ(listOf(g, 0).size(), 1u);
    ASSERT_EQ(listOf(g, 1).size(), 1u);
    const TraceIntersection& a = listOf(g, 0)[0];
    const TraceIntersection& b = listOf(g, 1)[0];
    EXPECT_EQ(b, a.swapped());
    EXPECT_NEAR(a.point.x, 5, 1e-6);
    EXPECT_NEAR(a.point.y, 5, 1e-6);
    // The id holds the point in whole thousandths of a unit: 5 becomes 5000.
    EXPECT_EQ(a.pointId, Int2(5000, 5000));
    EXPECT_FALSE(g.intersections[0].hasOverlap);
    EXPECT_EQ(g.shapes.size(), 2u);
}

TEST(StrokeIntersectionGraph, JointsAreNoCrossingsButSelfCrossingsAre) {
    // A zig-zag of three curves that never crosses itself.
    TraceIntersections plain = computeTraceIntersections({polylineStroke({{0, 0}, {10, 0}, {10, 10}, {20, 10}})}, false, 0, true);
    // Neighbouring curves share an end point, and recording it would make a crossing out of every
    // corner.
    EXPECT_TRUE(listOf(plain, 0).empty());

    // A stroke that crosses itself once: two records in its own list, one from each curve.
    TraceIntersections self = computeTraceIntersections({polylineStroke({{0, 0}, {10, 10}, {10, 0}, {0, 10}})}, false, 0, true);
    expectWellFormed(self);
    // Curve 0 runs along y = x and curve 2 along y = 10 - x, so they meet at (5, 5). Curve 1
    // touches both only at its joints, which do not count.
    ASSERT_EQ(listOf(self, 0).size(), 2u);
    const TraceIntersection& a = listOf(self, 0)[0];
    const TraceIntersection& b = listOf(self, 0)[1];
    EXPECT_EQ(a.lhsCurveIndex, 0);
    EXPECT_EQ(b.lhsCurveIndex, 2);
    EXPECT_EQ(b, a.swapped());
}

TEST(StrokeIntersectionGraph, LoopOfASingleCubic) {
    // The curve mirrors itself about x = 10, so it meets itself at parameters t and 1 - t. Solving
    // x(t) = 10 away from the middle gives t(1 - t) = 1/7, so t ≈ 0.173 and t ≈ 0.827.
    Bezier64 loop({0, 0}, {30, 20}, {-10, 20}, {20, 0});
    TraceIntersections g = computeTraceIntersections({test::curveStroke({loop})}, false, 0, true);
    ASSERT_EQ(listOf(g, 0).size(), 2u);
    const TraceIntersection& a = listOf(g, 0)[0];
    const TraceIntersection& b = listOf(g, 0)[1];
    EXPECT_LT(a.lhsT, 0.4);
    EXPECT_GT(b.lhsT, 0.6);
    // One curve holds both sides of this crossing, so the two records differ only in which
    // parameter comes first.
    EXPECT_EQ(a.rhsT, b.lhsT);
    EXPECT_NEAR(length(loop.point(a.lhsT) - loop.point(b.lhsT)), 0, 1e-3);

    // The control points rise in x from 0 to 20, so x grows all along the arc and it cannot return
    // to a place it has passed.
    Bezier64 arc({0, 0}, {5, 10}, {15, 10}, {20, 0});
    // The temporary result lives to the end of the full expression, so the reference from the
    // helper may be used here but not kept.
    EXPECT_TRUE(listOf(computeTraceIntersections({test::curveStroke({arc})}, false, 0, true), 0).empty());
}

TEST(StrokeIntersectionGraph, CoincidingStrokesRecordOverlapsNotCrossings) {
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 0}}), polylineStroke({{0, 0}, {10, 0}}),
                                       polylineStroke({{5, -5}, {5, 5}})};
    TraceIntersections g = computeTraceIntersections(shapes, false, 0, true);
    expectWellFormed(g);
    EXPECT_TRUE(g.intersections[0].hasOverlap);
    EXPECT_TRUE(g.intersections[1].hasOverlap);
    EXPECT_FALSE(g.intersections[2].hasOverlap);
    for (int64_t s : {0, 1}) {
        SCOPED_TRACE(s);
        // Overlaps are keyed by shape, subpath and curve and stored under both sides, so a lookup
        // from either stroke finds the other one.
        auto it = g.overlaps.find({s, 0, 0});
        ASSERT_NE(it, g.overlaps.end());
        ASSERT_EQ(it->second.size(), 1u);
        EXPECT_EQ(it->second[0].rhsCurveIndex.shapeIndex, 1 - s);
        // The strokes coincide along their whole length, so both ranges span the full curve.
        EXPECT_EQ(it->second[0].lhsRange, (ClosedRange64{0, 1}));
        EXPECT_EQ(it->second[0].rhsRange, (ClosedRange64{0, 1}));
        // Only the crossing with the vertical stroke, none with the coinciding one.
        ASSERT_EQ(listOf(g, s).size(), 1u);
        EXPECT_EQ(listOf(g, s)[0].rhsShapeIndex, 2);
    }
}

TEST(StrokeIntersectionGraph, GapLinesBridgeNearlyMeetingEnds) {
    // Two strokes of width 1 whose ends are 0.5 apart; the gap distance is 0.6 · (1 + 1).
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 0}}), polylineStroke({{10, 0.5}, {10, 10}})};
    TraceIntersections off = computeTraceIntersections(shapes, false, 0, true);
    EXPECT_EQ(off.shapes.size(), 2u);
    // The ends do not touch, so without gap lines nothing at all is recorded.
    EXPECT_TRUE(listOf(off, 0).empty());

    TraceIntersections on = computeTraceIntersections(shapes, true, 0, true);
    expectWellFormed(on);
    // One or two added lines are accepted, so the test does not depend on how many bridges are
    // laid between the same two ends.
    ASSERT_GE(on.shapes.size(), 3u);
    ASSERT_LE(on.shapes.size(), 4u);
    // Gap lines come after the two input strokes, so the indices of the input shapes stay valid.
    for (size_t g = 2; g < on.shapes.size(); ++g) {
        const auto* line = on.shapes[g].asLine();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->fillId, 1u);
        EXPECT_FALSE(line->stroke.subpaths[0].closed);
    }
    // Any partner with index 2 or more is a gap line. A bridge has to be recorded as a crossing on
    // both strokes, or no stretch could lead from one to the other.
    auto crossesGap = [&](int64_t s) {
        const auto& l = listOf(on, s);
        return std::any_of(l.begin(), l.end(), [](const TraceIntersection& r) { return r.rhsShapeIndex >= 2; });
    };
    EXPECT_TRUE(crossesGap(0));
    EXPECT_TRUE(crossesGap(1));
}

TEST(StrokeIntersectionGraph, GapLinesNeedAFreeEnd) {
    struct Case {
        const char* label;
        std::vector<ShapeOrLine> shapes;
        bool expectGap;
    };
    std::vector<Case> cases;
    cases.push_back({"two filled shapes",
                     {test::filledShape({test::rectangle(0, 0, 10, 10)}, 1, FilledShapeStroke{2, 1}),
                      test::filledShape({test::rectangle(10.3, 0, 10, 10)}, 1, FilledShapeStroke{2, 1})},
                     false});
    // The outlines come within 0.3 of each other, near enough for strokes of width 1, but neither
    // has an open end to start from.
    cases.push_back({"two closed strokes",
                     {polylineStroke({{0, 0}, {10, 0}, {10, 10}}, 1, 1, true), polylineStroke({{10.3, 0}, {20, 0}, {20, 10}}, 1, 1, true)},
                     false});
    // The distance is 0.6 · (0 + 0) = 0, so even a gap of 0.01 stays open.
    cases.push_back({"strokes of width 0: no gap distance",
                     {polylineStroke({{0, 0}, {10, 0}}, 0), polylineStroke({{10, 0.01}, {10, 10}}, 0)},
                     false});
    // The free end at (10.3, 5) is 0.3 from the side x = 10, well within 1.2. One open end is
    // enough; the other side may be the middle of a closed outline.
    cases.push_back({"a closed stroke and a free end",
                     {polylineStroke({{0, 0}, {10, 0}, {10, 10}}, 1, 1, true), polylineStroke({{10.3, 5}, {20, 5}})},
                     true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TraceIntersections g = computeTraceIntersections(c.shapes, true, 0, true);
        // Gap lines are the only shapes added, so a longer list means that a bridge was made.
        EXPECT_EQ(g.shapes.size() > c.shapes.size(), c.expectGap);
    }
}

TEST(StrokeIntersectionGraph, OnlyPairsWithTheChosenElement) {
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 10}}), polylineStroke({{0, 10}, {10, 0}}),
                                       polylineStroke({{0, 2}, {10, 2}}), polylineStroke({{2, -5}, {2, 15}})};
    // With the last argument false, element 3 is compared with the others but they are not
    // compared with each other: strokes 0 and 1 also meet at (5, 5), and that crossing must be
    // missing.
    TraceIntersections g = computeTraceIntersections(shapes, false, 3, false);
    expectWellFormed(g);
    for (int64_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        for (const TraceIntersection& r : listOf(g, s)) EXPECT_EQ(r.rhsShapeIndex, 3);
    }
    // Elements 0 and 2 both cross element 3 at (2, 2), and each gets its own record although the
    // point is the same; element 1 crosses it at (2, 8).
    EXPECT_EQ(listOf(g, 3).size(), 3u);
    TraceIntersections all = computeTraceIntersections(shapes, false, 3, true);
    // With the last argument true the chosen index no longer limits the pairs: element 0 is
    // recorded with elements 1, 2 and 3.
    EXPECT_EQ(listOf(all, 0).size(), 3u);
}

TEST(StrokeIntersectionGraph, RandomStrokesGiveConsistentLists) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<ShapeOrLine> shapes;
    for (int i = 0; i < 30; ++i) shapes.push_back(polylineStroke({{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}}, 2));
    TraceIntersections a = computeTraceIntersections(shapes, true, 0, true);
    expectWellFormed(a);
    // The sorted lists do not depend on the parallel schedule.
    TraceIntersections b = computeTraceIntersections(shapes, false, 0, true);
    TraceIntersections c = computeTraceIntersections(shapes, false, 0, true);
    // The lists are compared without any tolerance, so the order and the values must both repeat
    // exactly.
    for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(listOf(b, static_cast<int64_t>(i)), listOf(c, static_cast<int64_t>(i)));
}

TEST(StrokeIntersectionGraph, ConnectedShapesOfOneColour) {
    const uint32_t red = 0xFF0000FF, blue = 0x0000FFFF;
    // Red chain 0–1–2; element 3 is red but reached only through blue element 4.
    std::vector<ShapeOrLine> shapes = {
        polylineStroke({{0, 0}, {10, 0}}, 1, red),    polylineStroke({{8, -2}, {8, 10}}, 1, red),
        polylineStroke({{6, 8}, {20, 8}}, 1, red),    polylineStroke({{30, 0}, {40, 0}}, 1, red),
        polylineStroke({{18, 7}, {32, -1}}, 1, blue),
    };
    TraceIntersections g = computeTraceIntersections(shapes, false, 0, true);
    // Strokes 0 and 1 cross at (8, 0) and strokes 1 and 2 at (8, 8), so stroke 2 is reached only
    // by going on from stroke 1. The starting shape belongs to its own result.
    EXPECT_EQ(connectedShapeIndices(0, red, g.shapes, g.intersections, g.overlaps), (std::unordered_set<int64_t>{0, 1, 2}));

    // A red dot inside a connected red filled shape joins without touching it.
    std::vector<ShapeOrLine> withShape = {test::filledShape({test::rectangle(0, 0, 20, 20)}, red), polylineStroke({{5, 5}, {6, 5}}, 1, red),
                                          polylineStroke({{30, 30}, {31, 30}}, 1, red)};
    TraceIntersections h = computeTraceIntersections(withShape, false, 0, true);
    // The dot has no crossing record with the rectangle, so being inside the filled area has to
    // connect it. The stroke at (30, 30) has the same colour but lies outside and is left out.
    EXPECT_EQ(connectedShapeIndices(0, red, h.shapes, h.intersections, h.overlaps), (std::unordered_set<int64_t>{0, 1}));
}

TEST(StrokeIntersectionGraph, MidLocation) {
    std::vector<Bezier64> curves = {Bezier64::fromLine({0, 0}, {10, 0}), Bezier64::fromLine({10, 0}, {20, 0}),
                                    Bezier64::fromLine({20, 0}, {30, 0})};
    TraceIntersection::Info mid = midLocation({0, 0, 1, 0.2}, {0, 0, 1, 0.6}, curves);
    EXPECT_EQ(mid.curveIndex, 1);
    EXPECT_DOUBLE_EQ(mid.t, 0.4);
    // From the middle of curve 0 to the middle of curve 2: the middle curve.
    TraceIntersection::Info across = midLocation({0, 0, 0, 0.5}, {0, 0, 2, 0.5}, curves);
    // The middle is measured by length: from x = 5 to x = 25 is 20, and half of that ends at x =
    // 15, halfway along curve 1.
    EXPECT_EQ(across.curveIndex, 1);
    EXPECT_DOUBLE_EQ(across.t, 0.5);
    // Past the end of a closed list: the index is not reduced.
    TraceIntersection::Info wrapped = midLocation({0, 0, 2, 0.5}, {0, 0, 4, 0.5}, curves);
    // Index 4 stands for curve 1 on the next round. Half of the length 20 is 5 on curve 2 and 5 on
    // the following one, which is index 3; a caller has to reduce it by the curve count, here to
    // 0, before looking up the curve.
    EXPECT_EQ(wrapped.curveIndex, 3);
    // No length at all: the start.
    std::vector<Bezier64> points = {Bezier64({1, 1}, {1, 1}, {1, 1}, {1, 1}), Bezier64({1, 1}, {1, 1}, {1, 1}, {1, 1})};
    // A total length of zero leaves nothing to divide, so the start comes back unchanged, with its
    // parameter of 1.
    EXPECT_EQ(midLocation({0, 0, 0, 1}, {0, 0, 1, 0}, points), (TraceIntersection::Info{0, 0, 0, 1}));
}

}  // namespace
}  // namespace pemlark
