#pragma once
// The boundary search of the region fill: a depth-first walk over the pruned trace graph that
// finds the loop around a point (the outer boundary) and the loops inside it (the holes).
// Starting edges are those a ray from the point crosses, nearest first; at every node the
// continuation turning most sharply towards the point's side is tried first. Runs on the
// caller's thread; the hole rays and hole filters use the dispatch worker pool.
#include "engine/geometry/VectorFill+Model.hpp"
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace pemlark {
template <class T>
class Atomic;
}

namespace pemlark::VectorFill {

using CandidateList = Atomic<std::vector<PotentialFirstSegment>>;

// Candidates from the horizontal ray towards +x through every edge box the point's row meets,
// sorted by distance (stable).
void findFirstSegments(Double2 point, const TraceGraph& graph, const std::vector<ShapeIntersections>& intersections,
                       const std::vector<ShapeOrLine>& shapes, CandidateList& candidates);

// Appends one candidate per crossing of the ray with the edge; crossings along the ray are ignored.
void addRayCrossings(TraceGraph::EdgeIndex edge, const Bezier64& ray, Double2 point, CandidateList& candidates, const TraceGraph& graph,
                     const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes);

// The ray from the point to 1.2 times the midpoint of hole candidate `candidate`, crossed with
// every hole candidate edge in order.
void addHoleFirstSegments(int64_t candidate, std::span<const TraceGraph::EdgeIndex> candidates, Double2 point,
                          CandidateList& candidateList, const TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
                          const std::vector<ShapeIntersections>& intersections);

// The angle, in [0, 2π], turned from the arrival onto the outgoing segment, measured towards
// the walk's side: smaller turns sharper towards it.
[[nodiscard]] double continuationAngle(const TraceSegment& outgoing, Double2 arrivalTangent, double crossSign,
                                       const std::vector<ShapeOrLine>& shapes, const std::vector<ShapeIntersections>& intersections);

// The ways on from the target of `arrival` (every edge but arrival's own reverse), by angle.
[[nodiscard]] std::vector<ContinuationOption> continuationOptions(const TraceGraph& graph, const TraceGraph::Edge& arrival, double crossSign,
                                                                  const std::vector<ShapeOrLine>& shapes,
                                                                  const std::vector<ShapeIntersections>& intersections);

// The next step of the walk on top of `path`, backing up where the choices are used up; none
// when the walk fails. Writes the graph's per-node backtracking flags.
[[nodiscard]] std::optional<TraceSegmentAndPathChoices> nextTraceStep(std::vector<TraceSegmentAndPathChoices>& path, TraceGraph& graph,
                                                                      std::unordered_set<TraceSegment>& pathSegments,
                                                                      const std::unordered_set<TraceSegment>& usedSegments, bool outerFound,
                                                                      const Rect64& outerRect, const std::vector<ShapeOrLine>& shapes,
                                                                      const std::vector<ShapeIntersections>& intersections, double crossSign);

// The hole filters: clear flag i when hole i is not inside the outer path, or lies inside
// another hole still flagged.
void keepHoleIfInsideOuterPath(int64_t hole, const std::vector<PotentialHole>& holes, std::span<std::atomic<bool>> flags,
                               const ClosedBezierPath64& outerPath);
void dropHoleIfInsideOtherHole(int64_t hole, const std::vector<PotentialHole>& holes, std::span<std::atomic<bool>> flags);

struct RegionBoundary {
    ClosedBezierPath64 outer;
    std::vector<TraceSegment> outerSegments;  // the outer loop's steps, in loop order
    std::vector<ClosedBezierPath64> holes;    // accepted, in the order found
    int64_t lowestShapeIndex = 0;             // over the outer loop and the accepted holes
};

struct RegionSearchLimits {
    double seconds = 5.0;                // time allowed for the search
    int64_t checkInterval = 1'000'000;  // steps between looks at the clock
};

// What a search found: the boundary, if any, and why it stopped early when the time limit passed
// (ErrorCode::cancelled, "Vector Fill Trace TIMEOUT"); a boundary found before then keeps the holes
// found so far.
struct RegionTrace {
    std::optional<RegionBoundary> boundary;
    std::optional<Error> timeout;
};

// The search around `point`; no boundary when no loop contains it before the candidates run out
// or the time limit passes. With closeStrokeGaps set, edges of elements at or above
// inputElementCount (gap lines) never start a hole walk.
[[nodiscard]] RegionTrace traceRegionBoundary(Double2 point, TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
                                              const std::vector<ShapeIntersections>& intersections,
                                              int64_t inputElementCount, bool closeStrokeGaps,
                                              RegionSearchLimits limits = {});

}  // namespace pemlark::VectorFill
