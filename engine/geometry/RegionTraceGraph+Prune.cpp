/*
 * Removes edges that would mislead the boundary walk: duplicates of a stretch shared by several
 * elements and, when a tapped fill is given, stretches that separate no differing colours. One
 * pass per node runs concurrently, reads the graph and only collects edge indexes in a shared set.
 * The edges are erased afterwards in a single pass, so the indexes stay valid throughout the
 * collecting. Locks per pair of nodes keep two workers from each removing the other's copy of a
 * shared stretch.
 */
#include "engine/geometry/RegionTraceGraph.hpp"

#include "engine/foundation/Atomic.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark::VectorFill {

namespace {

// The sample offset beside a midpoint; also the length below which a piece counts as empty.
constexpr double SIDE_OFFSET = 0.0002;
// Both uses are strict: a piece of exactly this length is ignored, and an overlap of exactly this
// length doesn't count.
constexpr double MIN_PIECE = 0.0001;

double rangeOverlap(double lo1, double hi1, double lo2, double hi2) { return std::min(hi1, hi2) - std::max(lo1, lo2); }

// Whether the element's own colours all equal `fill`: a stroke of that id, or a filled shape of
// that id without an outline or with an outline of that id.
bool ownColoursEqual(const ShapeOrLine& e, uint32_t fill) {
    if (const auto* line = e.asLine()) return line->fillId == fill;
    const auto* shape = e.asShape();
    return shape->fillId == fill && (!shape->stroke || shape->stroke->fillId == fill);
}

// A check followed by add is two separate updates, so another worker can get in between; callers
// for whom that matters hold the pair lock.
bool contains(RemovalSet& removals, TraceGraph::EdgeIndex e) {
    return removals.update([&](auto& set) { return set.contains(e); });
}

void add(RemovalSet& removals, TraceGraph::EdgeIndex e) {
    removals.update([&](auto& set) { set.insert(e); });
}

// The edge of node f that walks e's stretch the other way.
std::optional<int64_t> reverseEdgeIndex(const TraceGraph& graph, int64_t f, const TraceSegment& segment) {
    if (f < 0 || f >= static_cast<int64_t>(graph.edges.size())) return std::nullopt;
    TraceSegment rev = segment.reversed();
    const auto& list = graph.edges[static_cast<size_t>(f)];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].segment == rev) return static_cast<int64_t>(i);
    return std::nullopt;
}

// Takes a stretch out in both directions, as one left behind would still let the walk pass. If no
// reverse is found, only the given edge is added.
void removeWithReverse(const TraceGraph& graph, RemovalSet& removals, int64_t node, int64_t e) {
    const TraceGraph::Edge& edge = graph.edges[static_cast<size_t>(node)][static_cast<size_t>(e)];
    add(removals, {node, e});
    if (auto r = reverseEdgeIndex(graph, edge.targetNodeIndex, edge.segment)) add(removals, {edge.targetNodeIndex, *r});
}

// Whether some piece of the segment's walk lies on `curve` of the segment's subpath and overlaps
// the range by more than the minimum piece length.
bool walkOverlaps(const TraceSegment& segment, const TraceCurveIndex& curve, ClosedRange64 range, const std::vector<ShapeOrLine>& shapes,
                  const std::vector<ShapeIntersections>& intersections) {
    // Settles segments of another subpath before a walk is built for them.
    if (segment.shapeIndex != curve.shapeIndex || segment.subpathIndex != curve.subpathIndex) return false;
    SegmentCurveWalk walk = curveWalk(segment, shapes, intersections);
    for (int64_t i = 0; i < walk.pieceCount; ++i) {
        SegmentCurveWalk::Piece p = walk.piece(i);
        if (p.length() <= MIN_PIECE || p.curveIndex != curve.curveIndex) continue;
        if (rangeOverlap(p.tStart, p.tEnd, range.lower, range.upper) > MIN_PIECE) return true;
    }
    return false;
}

}  // namespace

// Judges by the segment's midpoint alone and goes from the last element down, so the topmost shape
// containing it wins. For a segment of element 2 covered by shapes 1 and 4, the result is the fill
// of 4 with isAbove true; with 1 alone, isAbove is false.
std::optional<CoveringFill> coveringFill(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                         const std::vector<ShapeIntersections>& intersections) {
    Double2 M = midPoint(segment, shapes, intersections);
    for (size_t i = shapes.size(); i-- > 0;) {
        if (static_cast<int64_t>(i) == segment.shapeIndex) continue;
        const auto* shape = shapes[i].asShape();
        if (!shape || !shape->shape || !shape->shape->contains(M)) continue;
        return CoveringFill{shape->fillId, static_cast<int64_t>(i) > segment.shapeIndex};
    }
    return std::nullopt;
}

// Samples the topmost fill just beside the midpoint on either side. Unlike coveringFill, the
// segment's own shape takes part, since it usually fills one of the two sides.
SideFills sideFills(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                    const std::vector<ShapeIntersections>& intersections) {
    TraceIntersection::Info mid = midLocation(segment, shapes, intersections);
    const Bezier64& curve =
        subpathCurves(shapes[static_cast<size_t>(segment.shapeIndex)], segment.subpathIndex)[static_cast<size_t>(mid.curveIndex)];
    Double2 M = curve.point(mid.t), T = curve.tangent(mid.t);
    // With M at (5, 5) and tangent (1, 0), the samples are (5, 4.9998) and (5, 5.0002). A tangent
    // with no usable direction falls back to an offset along x.
    std::optional<Double2> normal = Double2{T.y, -T.x}.normalizedSafe();
    Double2 offset = normal ? *normal * SIDE_OFFSET : Double2{SIDE_OFFSET, 0};

    auto fillAt = [&](Double2 p) -> std::optional<std::pair<uint32_t, int64_t>> {
        for (size_t i = shapes.size(); i-- > 0;) {
            const auto* shape = shapes[i].asShape();
            if (shape && shape->shape && shape->shape->contains(p)) return std::pair{shape->fillId, static_cast<int64_t>(i)};
        }
        return std::nullopt;
    };
    auto a = fillAt(M + offset), b = fillAt(M - offset);

    SideFills result;
    if (a) result.first = a->first;
    if (b) result.second = b->first;
    const ShapeOrLine& own = shapes[static_cast<size_t>(segment.shapeIndex)];
    if (const auto* line = own.asLine()) {
        result.ownOutlineFillId = line->fillId;
    } else {
        const auto* shape = own.asShape();
        // A missing outline is reported as 0, so ownShapeHasNoOutline is what tells it from an
        // outline with that id.
        result.ownOutlineFillId = shape->stroke ? shape->stroke->fillId : 0;
        result.ownShapeHasNoOutline = !shape->stroke;
    }
    // A side without any fill makes this false, even if the other side is covered by a higher
    // shape.
    result.belowBoth = a && b && segment.shapeIndex < a->second && segment.shapeIndex < b->second;
    return result;
}

// Hands out the mutex without locking it, so waiting for one pair doesn't hold up the table. The
// mutex sits behind a unique_ptr, which keeps the reference good when the table grows; entries
// must stay in the table while workers run.
std::mutex& pairLock(int64_t a, int64_t b, PairLocks& locks) {
    return locks.update([&](auto& table) -> std::mutex& {
        std::unique_ptr<std::mutex>& slot = table[ReversibleIndexPair{a, b}];
        if (!slot) slot = std::make_unique<std::mutex>();
        return *slot;
    });
}

// Only adds to removals and leaves the graph untouched, as other workers are reading it. Of
// tappedFill just its presence is used here, not its value.
void collectRedundantEdges(int64_t node, const TraceGraph& graph, RemovalSet& removals,
                           const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes,
                           const TraceOverlaps& overlaps, PairLocks& locks, std::optional<uint32_t> tappedFill) {
    const auto& edges = graph.edges[static_cast<size_t>(node)];
    for (size_t ei = 0; ei < edges.size(); ++ei) {
        const TraceGraph::Edge& e = edges[ei];
        auto eIndex = static_cast<int64_t>(ei);
        // A stretch is handled from its forwards edge only; the backwards one is reached through
        // the reverse lookup.
        if (e.segment.direction != TraceDirection::forwards) continue;
        if (contains(removals, {node, eIndex})) continue;
        int64_t f = e.targetNodeIndex;

        SegmentCurveWalk walk = curveWalk(e.segment, shapes, intersections);
        // The first piece of real length stands for the whole edge in the overlap lookup. An edge
        // with no such piece is kept.
        std::optional<SegmentCurveWalk::Piece> representative;
        for (int64_t i = 0; i < walk.pieceCount && !representative; ++i) {
            SegmentCurveWalk::Piece p = walk.piece(i);
            if (p.length() > MIN_PIECE) representative = p;
        }
        if (!representative) continue;

        auto found = overlaps.find({e.segment.shapeIndex, e.segment.subpathIndex, representative->curveIndex});
        if (found != overlaps.end()) {
            // Suppose edge A from node to f coincides with edge B from f to node. Without a lock
            // common to both ends, one worker could remove B while the other removes A, and the
            // stretch would be lost.
            std::lock_guard pair(pairLock(node, f, locks));
            // Checked again, as another worker may have removed this edge while this one waited
            // for the lock.
            if (contains(removals, {node, eIndex})) continue;
            if (tappedFill) {
                // The midpoint may lie on another shape's outline here, where containment is a
                // matter of rounding, so the two sides are sampled instead.
                SideFills sides = sideFills(e.segment, shapes, intersections);
                // Equal fills on both sides aren't enough: the edge must also be hidden under both
                // or have that same colour, or else it's a visible line.
                if (sides.first && sides.second && *sides.first == *sides.second &&
                    (sides.belowBoth || ownColoursEqual(shapes[static_cast<size_t>(e.segment.shapeIndex)], *sides.first)))
                    removeWithReverse(graph, removals, node, eIndex);
            }
            // Runs even if the edge itself was just removed, so copies of it go as well.
            for (const TraceCurveOverlap& K : found->second) {
                // A piece over 0.2 to 0.7 goes on with an overlap range of 0.5 to 1, but not with
                // one of 0.7 to 1.
                if (rangeOverlap(K.lhsRange.lower, K.lhsRange.upper, representative->tStart, representative->tEnd) <= MIN_PIECE) continue;
                for (size_t i = 0; i < edges.size(); ++i) {
                    // Only edges between the same two nodes are duplicates; one that overlaps but
                    // ends elsewhere still leads to another place.
                    if (i == ei || edges[i].targetNodeIndex != f) continue;
                    auto iIndex = static_cast<int64_t>(i);
                    if (contains(removals, {node, iIndex})) continue;
                    if (walkOverlaps(edges[i].segment, K.rhsCurveIndex, K.rhsRange, shapes, intersections)) add(removals, {node, iIndex});
                }
                if (f < 0 || f >= static_cast<int64_t>(graph.edges.size())) continue;
                TraceSegment ownReverse = e.segment.reversed();
                const auto& farEdges = graph.edges[static_cast<size_t>(f)];
                for (size_t i = 0; i < farEdges.size(); ++i) {
                    // The edge's own reverse is spared, so the surviving stretch can be walked
                    // both ways.
                    if (farEdges[i].targetNodeIndex != node || farEdges[i].segment == ownReverse) continue;
                    auto iIndex = static_cast<int64_t>(i);
                    if (contains(removals, {f, iIndex})) continue;
                    if (walkOverlaps(farEdges[i].segment, K.rhsCurveIndex, K.rhsRange, shapes, intersections)) add(removals, {f, iIndex});
                }
            }
            continue;
        }

        if (tappedFill) {
            std::optional<CoveringFill> cover = coveringFill(e.segment, shapes, intersections);
            // A cover above hides the segment whatever its colour. A cover beneath makes it
            // redundant only when the segment's own colours match that fill.
            if (cover && (cover->isAbove || ownColoursEqual(shapes[static_cast<size_t>(e.segment.shapeIndex)], cover->fillId)))
                removeWithReverse(graph, removals, node, eIndex);
        }
    }
}

// Erases from the highest index down, so the indexes still to come don't shift: for 1 and 3, edge
// 3 goes first. The list must hold no duplicates, as a repeated index would erase a neighbour or
// fail the range check.
void applyRemovals(TraceGraph& graph, std::vector<TraceGraph::EdgeIndex> removals) {
    std::sort(removals.begin(), removals.end(), [](const TraceGraph::EdgeIndex& a, const TraceGraph::EdgeIndex& b) {
        return a.node != b.node ? a.node > b.node : a.edge > b.edge;
    });
    for (const TraceGraph::EdgeIndex& r : removals) {
        precondition(r.node >= 0 && r.node < static_cast<int64_t>(graph.edges.size()), "applyRemovals: node out of range");
        auto& list = graph.edges[static_cast<size_t>(r.node)];
        precondition(r.edge >= 0 && r.edge < static_cast<int64_t>(list.size()), "applyRemovals: edge out of range");
        list.erase(list.begin() + r.edge);
    }
}

// Nodes stay in place even when they lose all their edges, so target node indexes remain valid.
// Edge indexes taken before this call do not.
void pruneTraceGraph(TraceGraph& graph, const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes,
                     const TraceOverlaps& overlaps, std::optional<uint32_t> tappedFill) {
    RemovalSet removals;
    PairLocks locks;
    const TraceGraph& reading = graph;
    dispatch::concurrentPerform(graph.edges.size(), [&](size_t node) {
        collectRedundantEdges(static_cast<int64_t>(node), reading, removals, intersections, shapes, overlaps, locks, tappedFill);
    });
    // The set has no fixed order but holds each edge once, which is what applyRemovals needs.
    std::unordered_set<TraceGraph::EdgeIndex> set = removals.value();
    applyRemovals(graph, {set.begin(), set.end()});
}

}  // namespace pemlark::VectorFill
