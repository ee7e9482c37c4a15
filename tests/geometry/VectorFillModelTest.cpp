/*
 * Pins exact answers of the vector fill model on inputs small enough to work out by hand. The
 * tests go from the values at the edge of the model (raw modes, fill ids) through point queries on
 * strokes to the records and the connectivity set of a trace. They share no state, and each builds
 * its own curves, records or sets. The near-stroke tests depend on straight() spreading t evenly,
 * since that is what turns a sample index into a known x. The connectivity tests run
 * expectConsistent after inserting, before they compare roots.
 */
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/foundation/Color.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/VectorFill+Model.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using namespace VectorFill;

// A straight curve with its controls at thirds, so t runs uniformly along it.
Bezier64 straight(Double2 p, Double2 q) { return {p, p + (q - p) / 3.0, p + (q - p) * (2.0 / 3.0), q}; }

TEST(VectorFillMode, RawValuesAndDecoding) {
    // The loop below indexes the list with raw values 0 to 2, so a wrong size has to end the test
    // here.
    ASSERT_EQ(VECTOR_FILL_MODE_ALL_CASES.size(), 3u);
    for (int64_t raw = 0; raw < 3; ++raw) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(vectorFillModeFromRaw(raw), VECTOR_FILL_MODE_ALL_CASES[static_cast<size_t>(raw)]);
        Result<VectorFillMode> decoded = vectorFillModeFromJson(toJson(VECTOR_FILL_MODE_ALL_CASES[static_cast<size_t>(raw)]));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(static_cast<int64_t>(*decoded), raw);
    }
    // The loop ties raw values to list positions; this line ties position 2 to a name, so
    // reordering the modes does not go unnoticed.
    EXPECT_EQ(VECTOR_FILL_MODE_ALL_CASES[2], VectorFillMode::addFillShapes);
    EXPECT_FALSE(vectorFillModeFromJson(json::Value(3LL)).ok());
    EXPECT_FALSE(vectorFillModeFromJson(json::Value(-1LL)).ok());
    // The text "0" must be refused although the number 0 decodes.
    EXPECT_FALSE(vectorFillModeFromJson(json::Value(std::string("0"))).ok());
}

TEST(VectorFillIds, ColoursAndFills) {
    EXPECT_EQ(rgbaToFillId(RGBAColor(1, 1, 1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(rgbaToFillId(RGBAColor(0, 0, 0, 1)), 255u);
    // Red sits in the top byte and alpha in the lowest. Alpha 0.5 is 127.5 of 255 and becomes
    // 0x80, so the half rounds up.
    EXPECT_EQ(rgbaToFillId(RGBAColor(1, 0, 0, 0.5f)), 0xFF000080u);
    EXPECT_EQ(fillToFillId(Fill::color(RGBAColor(0, 1, 0, 1))), 0x00FF00FFu);

    GradientFill empty;
    // A gradient without stops has no colour to take and gets id 0, the same id as transparent
    // black.
    EXPECT_EQ(fillToFillId(Fill::gradient(empty)), 0u);
    EXPECT_EQ(fillToFillId(Fill::gradient(empty)), rgbaToFillId(RGBAColor(0, 0, 0, 0)));
    GradientFill twoStops;
    twoStops.gradient.colors = {{RGBAColor(0, 0, 1, 1), 0}, {RGBAColor(1, 0, 0, 1), 1}};
    // The blue stop at location 0 supplies the id: 0x0000FFFF is full blue and full alpha, with
    // nothing from the red stop.
    EXPECT_EQ(fillToFillId(Fill::gradient(twoStops)), 0x0000FFFFu);
}

TEST(VectorFillNearStroke, Cases) {
    // A straight curve along the x axis from 0 to 100.
    std::vector<Bezier64> curves = {straight({0, 0}, {100, 0})};
    struct Case {
        const char* label;
        Double2 p;
        double width;
        bool expected;
    };
    const Case cases[] = {
        {"on a sample", {0, 0}, 2, true},
        {"inside half the width", {0, 0.9}, 2, true},
        {"exactly at half the width", {0, 1}, 2, false},
        {"beyond the end", {-1.5, 0}, 2, false},
        // 49 samples (the estimate 99.99… / 2 is truncated): 50 lies between two of them.
        {"on the curve between samples", {50, 0}, 2, false},
        {"width 0", {50, 0}, 0, false},
        {"negative width", {50, 0}, -3, false},
        {"NaN width", {50, 0}, std::nan(""), false},
        {"width so small the sample count overflows", {50, 0}, 5e-324, false},
    };
    // The query measures distances to sample points, not to the curve, and compares strictly with
    // half the width. With 49 steps over 100 units the samples around x = 50 lie at 48.98 and
    // 51.02, both 1.02 away, so a half width of 1 misses a point that is on the curve. For the
    // width 5e-324 the division by the width goes to infinity, which no integer count can hold,
    // and the answer must be false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(containsPointWithinStrokeWidth(c.p, c.width, curves), c.expected);
    }
    EXPECT_FALSE(containsPointWithinStrokeWidth(Double2{0, 0}, 2, std::vector<Bezier64>{}));
    // A width alone is not enough: without subpaths there is nothing to be near.
    EXPECT_FALSE(containsPointWithinStrokeWidth(StrokeShape({}, 5), Double2{0, 0}));
}

TEST(VectorFillNearStroke, SampleCountFollowsLength) {
    // 10 samples on a short curve: the sample at 0.1 lies at x = 1 (width 1 curve of length 10).
    std::vector<Bezier64> shortCurve = {straight({0, 0}, {10, 0})};
    // The sample at x = 1 is 0.49 away, just under half the width of 1. In the next check the
    // nearest samples are at x = 0 and x = 1, each about 0.70 away.
    EXPECT_TRUE(containsPointWithinStrokeWidth(Double2{1, 0.49}, 1, shortCurve));
    EXPECT_FALSE(containsPointWithinStrokeWidth(Double2{0.5, 0.49}, 1, shortCurve));  // between samples
    // At most 300 samples: on a curve 3000 widths long the samples are 10 units apart.
    std::vector<Bezier64> longCurve = {straight({0, 0}, {3000, 0})};
    // One sample per width would take 3000 samples here. With 300 the point x = 5 is 5 units from
    // both neighbours, far beyond the half width of 0.5.
    EXPECT_TRUE(containsPointWithinStrokeWidth(Double2{10, 0}, 1, longCurve));
    EXPECT_FALSE(containsPointWithinStrokeWidth(Double2{5, 0}, 1, longCurve));
}

TEST(VectorFillNearStroke, StrokeAndShapeForms) {
    VectorFill::ShapeOrLine line = test::polylineStroke({{0, 0}, {10, 0}, {10, 10}}, 2);
    EXPECT_TRUE(containsPointWithinStrokeWidth(line.asLine()->stroke, Double2{10, 5}));
    // The point (5, 5) is 5 units from both segments, against a half width of 1.
    EXPECT_FALSE(containsPointWithinStrokeWidth(line.asLine()->stroke, Double2{5, 5}));
    BezierPath64::Shape square({test::rectangle(0, 0, 10, 10)}, BezierFillRule::evenOdd);
    EXPECT_TRUE(containsPointWithinStrokeWidth(Double2{0, 5.0}, 1, square));
    // The centre is inside the fill but 5 units from each side, so being inside does not count as
    // being near the outline.
    EXPECT_FALSE(containsPointWithinStrokeWidth(Double2{5, 5}, 1, square));
}

TEST(VectorFillStrokeShape, BoundsAreTheUnionOfSubpaths) {
    EXPECT_EQ(StrokeShape({}, 1).aabb, Rect64::zero);
    // Both subpaths have no curves, so the union can come only from the boxes handed in: x runs
    // from 0 to 6 and y from -2 to 1.
    StrokeShape s({{{}, Rect64(0, 0, 1, 1), false}, {{}, Rect64(5, -2, 1, 1), false}}, 1);
    EXPECT_EQ(s.aabb, Rect64::fromMinMax({0, -2}, {6, 1}));
}

TEST(VectorFillElements, FirstPointAndBounds) {
    VectorFill::StrokeShape::Subpath empty{{}, Rect64::zero, false};
    VectorFill::StrokeShape::Subpath one{{Bezier64::fromLine({3, 4}, {5, 6})}, Rect64(3, 4, 2, 2), false};
    // The leading empty subpath is skipped. When no subpath has a curve, the answer is nullopt.
    EXPECT_EQ(firstPoint(ShapeOrLine::line(StrokeShape({empty, one}, 1), 0)), Double2(3, 4));
    EXPECT_EQ(firstPoint(ShapeOrLine::line(StrokeShape({empty}, 1), 0)), std::nullopt);
    ShapeOrLine shape = test::filledShape({test::rectangle(1, 2, 3, 4)}, 7);
    EXPECT_EQ(firstPoint(shape), Double2(1, 2));
    EXPECT_EQ(bounds(shape), Rect64(1, 2, 3, 4));
    // No closed flag was given for the filled shape; its subpaths count as closed by their nature.
    EXPECT_TRUE(isSubpathClosed(shape, 0));
}

TEST(VectorFillPointId, RoundsHalvesAwayFromZero) {
    // An id counts thousandths of a unit: 1.2345 is 1234.5 thousandths, which goes to 1235, and
    // its negative to -1235.
    EXPECT_EQ(pointId({1.2345, -1.2345}), Int2(1235, -1235));
    EXPECT_EQ(pointId({0.0004, -0.0004}), Int2(0, 0));
    EXPECT_EQ(pointId({0.0005, -0.0005}), Int2(1, -1));
    EXPECT_EQ(pointIdIfRepresentable({std::nan(""), 0}), std::nullopt);
    // In thousandths this is 1e20, past the largest 64-bit integer of about 9.2e18, so there is no
    // id to return.
    EXPECT_EQ(pointIdIfRepresentable({1e17, 0}), std::nullopt);
    EXPECT_EQ(pointIdIfRepresentable({std::numeric_limits<double>::infinity(), 0}), std::nullopt);
}

TEST(VectorFillRecords, InfoOrderAndText) {
    // Fields compare from left to right and t comes last: a precedes b because curve 2 is before
    // curve 3, although its t is larger, while a and c differ in t alone.
    TraceIntersection::Info a{0, 1, 2, 0.5}, b{0, 1, 3, 0.1}, c{0, 1, 2, 0.25};
    EXPECT_LT(a, b);
    EXPECT_GT(a, c);
    EXPECT_LE(c, a);
    EXPECT_GE(b, a);
    EXPECT_EQ((TraceIntersection::Info{2, 0, 5, 0.25}).description(), "shape: 2 subpath: 0 curve: 5 t: 0.25");
    EXPECT_EQ((TraceIntersection::Info{0, 0, 0, 1}).description(), "shape: 0 subpath: 0 curve: 0 t: 1.0");
}

TEST(VectorFillRecords, NegativeZeroHashesAsZero) {
    TraceIntersection x{1, 2, 0, 0, 3, 4, 0.0, 0.5, {0, 0}, {0, 0}};
    TraceIntersection y = x;
    // Zero and negative zero compare equal but have different bits, so a hash over the raw bits
    // would give equal records different hashes.
    y.lhsT = -0.0;
    y.point = {-0.0, 0};
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.hash(), y.hash());
    TraceCurveOverlap o{{0, 0, 0}, {1, 0, 0}, {0, 1}, {-0.0, 1}}, p{{0, 0, 0}, {1, 0, 0}, {0, 1}, {0, 1}};
    EXPECT_EQ(o.hash(), p.hash());
}

TEST(VectorFillTraceGraph, AppendEdgeExtendsTheLists) {
    TraceGraph g;
    // The second argument picks the list. Index 3 in an empty graph needs four lists, and the
    // three before it stay empty.
    g.appendEdge({7, {}, {}, false}, 3);
    ASSERT_EQ(g.edges.size(), 4u);
    EXPECT_TRUE(g.edges[0].empty());
    ASSERT_EQ(g.edges[3].size(), 1u);
    EXPECT_EQ(g.edges[3][0].targetNodeIndex, 7);
    // Index 1 already exists, so the edge joins that list and the count stays at 4.
    g.appendEdge({8, {}, {}, false}, 1);
    EXPECT_EQ(g.edges.size(), 4u);
    EXPECT_EQ(g.edges[1].size(), 1u);
}

// Invariants: exactly the roots carry a cluster; a root's cluster lists every node whose chain
// ends at it and its box contains every member's.
void expectConsistent(const AABBConnectivitySet& set) {
    for (size_t i = 0; i < set.nodes.size(); ++i) {
        const auto& n = set.nodes[i];
        EXPECT_EQ(n.parent.has_value(), !n.cluster.has_value());
        int64_t r = set.root(static_cast<int64_t>(i));
        const auto& cluster = set.nodes[static_cast<size_t>(r)].cluster;
        // The lines below dereference the cluster. A failure here leaves this helper only, and the
        // calling test goes on.
        ASSERT_TRUE(cluster.has_value());
        EXPECT_TRUE(cluster->nodeIndices.contains(static_cast<int64_t>(i)));
        EXPECT_TRUE(cluster->aabb.contains(n.aabb));
    }
}

TEST(VectorFillConnectivity, JoinsRectanglesWithinTwoUnits) {
    AABBConnectivitySet near;
    near.insert(Rect64(0, 0, 1, 1));
    // A node's box is stored grown by one unit on each side. The first reaches to x = 2 and this
    // one starts at 1.5, so they overlap; in the far set the second starts at 2.5 and they do not.
    near.insert(Rect64(2.5, 0, 1, 1));  // 1.5 apart
    expectConsistent(near);
    EXPECT_EQ(near.root(0), near.root(1));
    EXPECT_EQ(near.nodes[0].aabb, Rect64(-1, -1, 3, 3));

    AABBConnectivitySet far;
    far.insert(Rect64(0, 0, 1, 1));
    far.insert(Rect64(3.5, 0, 1, 1));  // 2.5 apart
    expectConsistent(far);
    EXPECT_NE(far.root(0), far.root(1));
}

TEST(VectorFillConnectivity, BridgeMergesClusters) {
    AABBConnectivitySet set;
    set.insert(Rect64(0, 0, 1, 1));
    set.insert(Rect64(10, 0, 1, 1));
    set.insert(Rect64(20, 0, 1, 1));
    EXPECT_NE(set.root(0), set.root(2));
    // Grown by one unit this box spans x from 0 to 21 and meets the three earlier clusters at
    // once, so a single insert has to merge them all.
    set.insert(Rect64(1, 0, 19, 1));  // touches all three
    expectConsistent(set);
    // Which node ends up as the root is left open; the nodes just have to agree on it.
    for (int64_t i = 1; i < 4; ++i) EXPECT_EQ(set.root(i), set.root(0));
    EXPECT_EQ(set.nodes[static_cast<size_t>(set.root(0))].cluster->nodeIndices.size(), 4u);
}

}  // namespace
}  // namespace pemlark
