#pragma once
// The trace graph of the region fill: built from the crossing lists of the intersection graph,
// then pruned of second copies of coinciding stretches and, when the tap hit a filled shape, of
// edges hidden under a fill or drawn in the colour of the fill around them.
#include "engine/foundation/IndexPair.hpp"
#include "engine/geometry/VectorFill+Model.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {
template <class T>
class Atomic;
}

namespace pemlark::VectorFill {

// The curves a TraceSegment covers, in walking order.
struct SegmentCurveWalk {
    // One covered part of one curve; tStart ≤ tEnd in the curve's own direction.
    struct Piece {
        int64_t curveIndex = 0;
        bool reversed = false;  // the walk runs from tEnd to tStart
        double tStart = 0, tEnd = 0;
        [[nodiscard]] double length() const { return tEnd - tStart; }
    };

    int64_t startCurveIndex = 0, endCurveIndex = 0;
    int64_t pieceCount = 1;
    int64_t subpathCurveCount = 0;
    double startT = 0, endT = 0;
    TraceSegment segment;
    bool reversed = false;

    // Ranges are kept inside 0…1 and never inverted: crossing parameters that came out slightly
    // outside the curve or out of order are clamped onto it.
    [[nodiscard]] Piece piece(int64_t i) const;
};

[[nodiscard]] SegmentCurveWalk curveWalk(const TraceSegment& segment, std::span<const Bezier64> curves,
                                         std::span<const TraceIntersection> intersections);
// The part of `curve` the piece covers, in the curve's own direction.
[[nodiscard]] Bezier64 pieceBezier(const Bezier64& curve, const SegmentCurveWalk::Piece& piece);

// The walk of a segment of the shape list.
[[nodiscard]] SegmentCurveWalk curveWalk(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                         const std::vector<ShapeIntersections>& intersections);
// The crossing list of a subpath.
[[nodiscard]] const std::vector<TraceIntersection>& crossingList(const std::vector<ShapeIntersections>& intersections, int64_t shape,
                                                                 int64_t subpath);

// The location halfway along the segment, its curve index reduced to the subpath.
[[nodiscard]] TraceIntersection::Info midLocation(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                                  const std::vector<ShapeIntersections>& intersections);
// The point there.
[[nodiscard]] Double2 midPoint(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                               const std::vector<ShapeIntersections>& intersections);

// The union of the control boxes of the segment's pieces.
[[nodiscard]] Rect64 edgeBox(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                             const std::vector<ShapeIntersections>& intersections);

// The graph of every non-empty crossing list, elements visited from the last to the first.
[[nodiscard]] TraceGraph buildTraceGraph(const std::vector<ShapeOrLine>& shapes, const std::vector<ShapeIntersections>& intersections);

// The fill of the topmost filled shape under the segment's midpoint, other than its own element.
struct CoveringFill {
    uint32_t fillId = 0;
    bool isAbove = false;
};
[[nodiscard]] std::optional<CoveringFill> coveringFill(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                                       const std::vector<ShapeIntersections>& intersections);

// The fills just beside the segment's midpoint on either side, and its own colours.
struct SideFills {
    std::optional<uint32_t> first, second;
    uint32_t ownOutlineFillId = 0;
    bool ownShapeHasNoOutline = false;
    bool belowBoth = false;
};
[[nodiscard]] SideFills sideFills(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                  const std::vector<ShapeIntersections>& intersections);

using RemovalSet = Atomic<std::unordered_set<TraceGraph::EdgeIndex>>;
// One mutex per unordered node pair, made on first request; the map's nodes never move.
using PairLocks = Atomic<std::unordered_map<ReversibleIndexPair, std::unique_ptr<std::mutex>>>;

// The lock of the node pair {a, b}. The table's own mutex is held only while finding it.
[[nodiscard]] std::mutex& pairLock(int64_t a, int64_t b, PairLocks& locks);

// The pruning work of one node: adds the edges to remove to `removals`. A pair lock may be held
// while the removal set's mutex is taken, never the reverse.
void collectRedundantEdges(int64_t node, const TraceGraph& graph, RemovalSet& removals,
                           const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes,
                           const TraceOverlaps& overlaps, PairLocks& locks, std::optional<uint32_t> tappedFill);

// Removes the edges, sorted by node then edge, both descending, so no removal shifts a later one.
void applyRemovals(TraceGraph& graph, std::vector<TraceGraph::EdgeIndex> removals);

// Pruning of every node in parallel, then the removals. The graph is only read meanwhile.
void pruneTraceGraph(TraceGraph& graph, const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes,
                     const TraceOverlaps& overlaps, std::optional<uint32_t> tappedFill);

}  // namespace pemlark::VectorFill
