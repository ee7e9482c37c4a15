#pragma once
// The fill tool on vector content: recolours the tapped element (or everything of its colour
// connected to it), or finds the closed region around the tapped point and answers it as a new
// filled shape together with the edge elements split where the region meets them. Synchronous;
// the parallel phases run on the dispatch worker pool. Two fills may run at once.
#include "engine/geometry/VectorFill+Model.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark::VectorFill {

// None when the point lies in no closed region (the area is not closed).
[[nodiscard]] std::optional<FillResult> fill(Double2 point, const std::vector<ShapeOrLine>& shapes, bool closeStrokeGaps,
                                             VectorFillMode mode);

// The splits recorded so far, with the keys in the order first recorded.
struct CurveSplits {
    std::unordered_map<CurveModificationIndex, std::vector<CurveModificationSplit>> splits;
    std::vector<CurveModificationIndex> order;

    void add(const CurveModificationIndex& key, CurveModificationSplit split);
    [[nodiscard]] bool empty() const { return order.empty(); }
};

// Records the splits of one crossing entry of a boundary step: on its own curve unless it lies
// within `distance` of an end of it, and on the curves that run along that curve.
void recordCurveSplits(const TraceIntersection& entry, int64_t shapeIndex, int64_t subpathIndex, const std::vector<ShapeOrLine>& shapes,
                       CurveSplits& splits, const TraceOverlaps& overlaps, const std::vector<ShapeIntersections>& intersections,
                       double distance);

// Every split curve replaced by its pieces, per element: its complete new list of subpaths.
[[nodiscard]] std::unordered_map<int64_t, ReplacedEdgeShape> applyCurveSplits(const CurveSplits& splits,
                                                                            const std::vector<ShapeOrLine>& shapes);

}  // namespace pemlark::VectorFill
