/*
 * Runs strokes and filled shapes through the steps that turn a drawing into a graph of crossings,
 * and checks the nodes and edges that come out. The shared helper computes the intersections,
 * builds the graph from them and, unless told otherwise, prunes it; the tests then compare edge
 * counts per shape, so they need no fixed edge order. The remaining tests skip the drawing and
 * feed hand-made records to the curve walk, the batch removal of edges and the pair locks.
 */
#include "tests/testkit/GeometryTestSupport.hpp"
#include "tests/geometry/VectorFillTestSupport.hpp"

#include "engine/foundation/Atomic.hpp"
#include "engine/geometry/RegionTraceGraph.hpp"
#include "engine/geometry/StrokeIntersectionGraph.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using namespace VectorFill;
using test::polylineStroke;

struct Built {
    TraceIntersections data;
    TraceGraph graph;
};

// The order is fixed: the graph is built from the intersection result, and pruning changes that
// graph in place while reading the same result. Both later steps take the shapes from the result
// and not from the argument, because the shape indices in the records refer to that list. Passing
// false for prune leaves the raw graph for comparison.
Built build(const std::vector<ShapeOrLine>& shapes, std::optional<uint32_t> tappedFill = std::nullopt, bool prune = true) {
    Built b{computeTraceIntersections(shapes, false, 0, true), {}};
    b.graph = buildTraceGraph(b.data.shapes, b.data.intersections);
    if (prune) pruneTraceGraph(b.graph, b.data.intersections, b.data.shapes, b.data.overlaps, tappedFill);
    return b;
}

// Edges are stored per node they leave, so a stretch between two crossings counts twice, once for
// each direction.
size_t edgeCount(const TraceGraph& g) {
    size_t n = 0;
    for (const auto& list : g.edges) n += list.size();
    return n;
}

size_t edgesOfShape(const TraceGraph& g, int64_t shape) {
    size_t n = 0;
    for (const auto& list : g.edges)
        for (const auto& e : list) n += e.segment.shapeIndex == shape;
    return n;
}

TEST(RegionTraceGraph, CrossingOpenStrokesGiveANodeAndNoEdges) {
    // Each stroke has a single crossing, at (5, 5). An edge needs a stretch between two list
    // entries, so the loose ends on both sides give none.
    Built b = build({polylineStroke({{0, 0}, {10, 10}}), polylineStroke({{0, 10}, {10, 0}})});
    EXPECT_EQ(b.graph.nodes.size(), 1u);
    EXPECT_EQ(edgeCount(b.graph), 0u);
}

TEST(RegionTraceGraph, LensGivesTwoNodesAndTwoStretchesEachWay) {
    // Two arcs crossing at two points.
    std::vector<ShapeOrLine> shapes = {test::curveStroke({Bezier64({-2, 0}, {3, 12}, {7, 12}, {12, 0})}),
                                       test::curveStroke({Bezier64({-2, 8}, {3, -4}, {7, -4}, {12, 8})})};
    // Both arcs share the same x(t), with y = 36t(1 − t) for one and 8 − 36t(1 − t) for the other.
    // They are equal where t(1 − t) = 1/9, so at t ≈ 0.127 and t ≈ 0.873. One stretch per arc, two
    // arcs and two directions make the four edges.
    Built b = build(shapes);
    EXPECT_EQ(b.graph.nodes.size(), 2u);
    EXPECT_EQ(edgeCount(b.graph), 4u);
    EXPECT_EQ(edgesOfShape(b.graph, 0), 2u);
    EXPECT_EQ(edgesOfShape(b.graph, 1), 2u);
    // Each edge's reverse leaves the other node.
    for (size_t n = 0; n < b.graph.edges.size(); ++n)
        for (const auto& e : b.graph.edges[n]) {
            // The target index of an edge selects the list to search, since the way back must
            // start at the node where this edge ends.
            const auto& back = b.graph.edges[static_cast<size_t>(e.targetNodeIndex)];
            EXPECT_TRUE(std::any_of(back.begin(), back.end(), [&](const TraceGraph::Edge& r) {
                return r.segment == e.segment.reversed() && r.targetNodeIndex == static_cast<int64_t>(n) && r.aabb == e.aabb;
            }));
        }
}

TEST(RegionTraceGraph, ClosedStrokeKeepsItsLoopAroundOneNode) {
    // No second stroke is involved: the closed stroke has a node of its own, so a loop that
    // crosses nothing can still be traced.
    Built b = build({polylineStroke({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, 1, true)});
    ASSERT_EQ(b.graph.nodes.size(), 1u);
    // The stretch around the whole loop, both ways; the empty stretch across the joint is gone.
    ASSERT_EQ(edgeCount(b.graph), 2u);
    // The loop leaves node 0 and comes back to it. The box has to cover all four sides, although
    // both ends of the edge are the same node.
    EXPECT_EQ(b.graph.edges[0][0].targetNodeIndex, 0);
    EXPECT_EQ(b.graph.edges[0][0].aabb, Rect64(0, 0, 10, 10));
}

TEST(RegionTraceGraph, CurveWalkPieces) {
    std::vector<Bezier64> curves = {Bezier64::fromLine({0, 0}, {10, 0}), Bezier64::fromLine({10, 0}, {10, 10}),
                                    Bezier64::fromLine({10, 10}, {0, 10}), Bezier64::fromLine({0, 10}, {0, 0})};
    auto at = [](int64_t curve, double t) { return TraceIntersection{0, 1, 0, 0, curve, 0, t, 0, {}, {}}; };
    // Entry 0 lies at (5, 0) and entry 1 at (7.5, 10). Entry 2 repeats entry 1 so that a stretch
    // without length can be asked for.
    std::vector<TraceIntersection> list = {at(0, 0.5), at(2, 0.25), at(2, 0.25)};

    struct Case {
        const char* label;
        TraceSegment segment;
        // The range of a piece runs upwards even when it is walked backwards; only the reversed
        // flag tells the direction.
        std::vector<SegmentCurveWalk::Piece> pieces;
    };
    // Going forwards from entry 0 to entry 1 covers half of curve 0, all of curve 1 and a quarter
    // of curve 2. Going forwards from entry 1 to entry 0 takes the rest: 0.25 to 1 on curve 2, all
    // of curve 3, then on past the last curve to 0.5 on curve 0. The backwards cases give the same
    // ranges in the opposite order.
    const Case cases[] = {
        {"forwards over three curves", {0, 0, 0, 1, TraceDirection::forwards}, {{0, false, 0.5, 1}, {1, false, 0, 1}, {2, false, 0, 0.25}}},
        {"backwards from the later entry", {0, 0, 1, 0, TraceDirection::backwards}, {{2, true, 0, 0.25}, {1, true, 0, 1}, {0, true, 0.5, 1}}},
        {"forwards past the end", {0, 0, 1, 0, TraceDirection::forwards},
         {{2, false, 0.25, 1}, {3, false, 0, 1}, {0, false, 0, 0.5}}},
        {"backwards past the start", {0, 0, 0, 1, TraceDirection::backwards},
         {{0, true, 0, 0.5}, {3, true, 0, 1}, {2, true, 0.25, 1}}},
        {"two entries at one place", {0, 0, 1, 2, TraceDirection::forwards}, {{2, false, 0.25, 0.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SegmentCurveWalk walk = curveWalk(c.segment, curves, list);
        // Must stop the test on a mismatch, because the loop runs to the walk's own count and uses
        // it to index the expected pieces.
        ASSERT_EQ(walk.pieceCount, static_cast<int64_t>(c.pieces.size()));
        for (int64_t i = 0; i < walk.pieceCount; ++i) {
            SegmentCurveWalk::Piece p = walk.piece(i);
            const SegmentCurveWalk::Piece& e = c.pieces[static_cast<size_t>(i)];
            EXPECT_EQ(p.curveIndex, e.curveIndex);
            EXPECT_EQ(p.reversed, e.reversed);
            EXPECT_DOUBLE_EQ(p.tStart, e.tStart);
            EXPECT_DOUBLE_EQ(p.tEnd, e.tEnd);
        }
    }
}

// Crossing parameters from near-degenerate geometry may lie a hair outside the curve or out of
// order; the pieces stay valid ranges instead of stopping the program.
TEST(RegionTraceGraph, ImpreciseCrossingParametersGiveValidPieces) {
    std::vector<Bezier64> curves = {Bezier64::fromLine({0, 0}, {10, 0}), Bezier64::fromLine({10, 0}, {10, 10})};
    auto at = [](int64_t curve, double t) { return TraceIntersection{0, 1, 0, 0, curve, 0, t, 0, {}, {}}; };
    // One parameter lies just above 1, one just below 0, and NaN stands once as the first and once
    // as the second entry, so either end of a stretch can be the bad one.
    const std::vector<TraceIntersection> lists[] = {
        {at(0, 1.0000000000002), at(1, 0.5)},
        {at(0, 0.3), at(1, -1e-12)},
        {at(0, std::nan("")), at(0, 0.5)},
        {at(0, 0.5), at(0, std::nan(""))},
    };
    for (const auto& list : lists) {
        for (TraceDirection d : {TraceDirection::forwards, TraceDirection::backwards}) {
            for (auto [from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
                SegmentCurveWalk walk = curveWalk({0, 0, from, to, d}, curves, list);
                for (int64_t i = 0; i < walk.pieceCount; ++i) {
                    SegmentCurveWalk::Piece p = walk.piece(i);
                    // Comparisons with NaN are false, so these three checks also fail if a NaN
                    // gets through to a piece.
                    EXPECT_GE(p.tStart, 0);
                    EXPECT_LE(p.tEnd, 1);
                    EXPECT_LE(p.tStart, p.tEnd);
                }
            }
        }
    }
}

TEST(RegionTraceGraph, CoincidingStretchesKeepOneCopy) {
    // Two strokes drawn along each other between the same two crossings with a third stroke
    // bent around them.
    std::vector<ShapeOrLine> shapes = {polylineStroke({{0, 0}, {10, 0}}), polylineStroke({{0, 0}, {10, 0}}),
                                       polylineStroke({{2, -5}, {2, 5}, {8, 5}, {8, -5}})};
    // The straight strokes meet the bent one at x = 2 and x = 8. Unpruned, each copy gives one
    // stretch in two directions, four edges together; pruning leaves two.
    Built unpruned = build(shapes, std::nullopt, false);
    Built pruned = build(shapes);
    // Per node pair between the crossings: the bent stroke and one of the two straight copies.
    EXPECT_EQ(edgesOfShape(unpruned.graph, 0) + edgesOfShape(unpruned.graph, 1), 4u);
    EXPECT_EQ(edgesOfShape(pruned.graph, 0) + edgesOfShape(pruned.graph, 1), 2u);
    EXPECT_EQ(edgesOfShape(pruned.graph, 2), edgesOfShape(unpruned.graph, 2));
}

TEST(RegionTraceGraph, TappedFillRemovesHiddenAndSameColourEdges) {
    const uint32_t red = 1, blue = 2;
    // The three squares lie apart from each other and inside the filled rectangle, which spans -5
    // to 45 in x and -5 to 15 in y. No outlines cross, so list order and colour alone decide which
    // edges go.
    auto square = [](double x) { return polylineStroke({{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}, 1, blue, true); };
    // A stroke under a filled shape that comes later in the list loses its edges; one above it of
    // another colour keeps them; one of the fill's own colour loses them even on top.
    std::vector<ShapeOrLine> shapes = {square(0), test::filledShape({test::rectangle(-5, -5, 50, 20)}, red), square(15),
                                       polylineStroke({{30, 0}, {40, 0}, {40, 10}, {30, 10}}, 1, red, true)};
    Built none = build(shapes);
    Built tapped = build(shapes, red);
    // Without these two checks, the zeros expected after the tap would also pass if the loops had
    // never produced edges.
    EXPECT_GT(edgesOfShape(none.graph, 0), 0u);
    EXPECT_GT(edgesOfShape(none.graph, 3), 0u);
    EXPECT_EQ(edgesOfShape(tapped.graph, 0), 0u);
    EXPECT_EQ(edgesOfShape(tapped.graph, 2), edgesOfShape(none.graph, 2));
    EXPECT_EQ(edgesOfShape(tapped.graph, 3), 0u);
}

TEST(RegionTraceGraph, RemovalsAreAppliedFromTheBack) {
    TraceGraph g;
    // The target index of each edge equals its original position in the list, so the survivors can
    // be recognised after the removal.
    for (int64_t n = 0; n < 6; ++n)
        for (int64_t e = 0; e < 4; ++e) g.appendEdge({e, {n, 0, e, e, TraceDirection::forwards}, {}, false}, n);
    // Each entry names a node and an edge position as it was before any removal. Taking position 1
    // of node 5 out first would move edge 3 to position 2 and leave position 3 past the end. From
    // the back, 3 and then 1 go, and edges 0 and 2 remain.
    applyRemovals(g, {{2, 0}, {5, 1}, {5, 3}});
    ASSERT_EQ(g.edges[5].size(), 2u);
    EXPECT_EQ(g.edges[5][0].targetNodeIndex, 0);
    EXPECT_EQ(g.edges[5][1].targetNodeIndex, 2);
    ASSERT_EQ(g.edges[2].size(), 3u);
    EXPECT_EQ(g.edges[2][0].targetNodeIndex, 1);
}

TEST(RegionTraceGraph, PairLocksAreSharedByBothOrders) {
    PairLocks locks;
    // Addresses are compared because two callers exclude each other only if they hold the very
    // same lock, whichever shape each names first.
    EXPECT_EQ(&pairLock(3, 7, locks), &pairLock(7, 3, locks));
    EXPECT_NE(&pairLock(3, 7, locks), &pairLock(3, 8, locks));
}

}  // namespace
}  // namespace pemlark
