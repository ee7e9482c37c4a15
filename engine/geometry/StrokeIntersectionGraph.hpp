#pragma once
// The intersection graph of a drawing: where the curves of its strokes and filled shapes cross,
// touch or run along each other, and the short lines that bridge gaps between stroke ends.
// Computed on the dispatch worker pool; every call is synchronous and keeps nothing.
#include "engine/geometry/VectorFill+Model.hpp"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace pemlark::VectorFill {

struct TraceIntersections {
    // Per element, per subpath: every crossing involving that subpath, seen from it, sorted
    // along it by compareTraceIntersections.
    std::vector<ShapeIntersections> intersections;
    TraceOverlaps overlaps;
    // The input list followed by the gap-closing lines of this call.
    std::vector<ShapeOrLine> shapes;
};

// With allPairs every pair of subpaths is intersected; otherwise only pairs with a side in
// element onlyShapeIndex. Gap lines are added only when closeStrokeGaps is set.
[[nodiscard]] TraceIntersections computeTraceIntersections(const std::vector<ShapeOrLine>& shapes, bool closeStrokeGaps,
                                                           int64_t onlyShapeIndex, bool allPairs);

// Along the lhs side ascending (shape, subpath, curve, t); ties by the rhs side descending.
[[nodiscard]] bool compareTraceIntersections(const TraceIntersection& a, const TraceIntersection& b);

// The elements of fill id `fillId` that touch `start` directly or through others, plus the ones
// of that id lying inside a connected filled shape. `start` is always a member.
[[nodiscard]] std::unordered_set<int64_t> connectedShapeIndices(int64_t start, uint32_t fillId, const std::vector<ShapeOrLine>& shapes,
                                                                const std::vector<ShapeIntersections>& intersections,
                                                                const TraceOverlaps& overlaps);

// The location about halfway from `from` to `to` on one subpath, weighted by curve lengths.
// to.curveIndex may exceed the curve count (a stretch past the end of a closed subpath); the
// result's curveIndex is not reduced either.
[[nodiscard]] TraceIntersection::Info midLocation(const TraceIntersection::Info& from, const TraceIntersection::Info& to,
                                                  std::span<const Bezier64> curves);

}  // namespace pemlark::VectorFill
