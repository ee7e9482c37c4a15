/*
 * Answers a tap of the fill tool by first finding the element under the point and then either
 * recolouring or searching for a region. The search runs in fixed stages, each using the results
 * before it: crossings, graph, pruning, boundary trace. Where the outer boundary meets the
 * caller's elements, the crossings are collected as curve splits and applied to copies of those
 * elements, so the input list stays unchanged. Gap lines may follow the caller's elements in the
 * working list, so an index at or beyond the input count must not reach the result.
 */
#include "engine/geometry/VectorRegionFill.hpp"

#include "engine/geometry/RegionBoundary.hpp"
#include "engine/geometry/RegionTraceGraph.hpp"
#include "engine/geometry/StrokeIntersectionGraph.hpp"
#include "engine/foundation/Logger.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark::VectorFill {

namespace {

// Pieces between splits this close (in distance and in t) are dropped.
constexpr double SPLIT_MERGE_DISTANCE = 0.1;
constexpr double SPLIT_MERGE_T = 0.2;
// Crossings of a curve running along the split curve are matched within this distance.
constexpr double OVERLAP_MATCH_DISTANCE = 0.001;

// The answer refers into the list itself and is valid only while that element's curves stay
// unmodified.
const Bezier64& curveAt(const std::vector<ShapeOrLine>& shapes, int64_t shape, int64_t subpath, int64_t curve) {
    precondition(shape >= 0 && shape < static_cast<int64_t>(shapes.size()), "VectorFill: shape index out of range");
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(shape)], subpath);
    precondition(curve >= 0 && curve < static_cast<int64_t>(curves.size()), "VectorFill: curve index out of range");
    return curves[static_cast<size_t>(curve)];
}

struct Hit {
    int64_t index = 0;
    uint32_t fillId = 0;
    bool interior = false;  // the inside of a filled shape
};

// The search runs from the end of the list, so the last element under the point wins. In
// addFillShapes mode strokes and outlines are passed over, and a tap on a line reaches the filled
// shape beneath it.
std::optional<Hit> hitTest(Double2 p, const std::vector<ShapeOrLine>& shapes, VectorFillMode mode) {
    bool strokesCount = mode != VectorFillMode::addFillShapes;
    for (size_t i = shapes.size(); i-- > 0;) {
        auto index = static_cast<int64_t>(i);
        if (const auto* shape = shapes[i].asShape()) {
            if (!shape->shape) continue;
            // The outline is tested before the inside: where the two overlap, the answer is the
            // stroke's colour and does not count as interior.
            if (strokesCount && shape->stroke && containsPointWithinStrokeWidth(p, shape->stroke->width, *shape->shape))
                return Hit{index, shape->stroke->fillId, false};
            if (shape->shape->contains(p)) return Hit{index, shape->fillId, true};
        } else if (strokesCount && containsPointWithinStrokeWidth(shapes[i].asLine()->stroke, p)) {
            return Hit{index, shapes[i].asLine()->fillId, false};
        }
    }
    return std::nullopt;
}

}  // namespace

void CurveSplits::add(const CurveModificationIndex& key, CurveModificationSplit split) {
    auto [it, inserted] = splits.try_emplace(key);
    // The key list and the map must grow together, because empty() reads only the list and
    // applyCurveSplits looks up each listed key with at(). The list also gives a repeatable order,
    // which the unordered map does not.
    if (inserted) order.push_back(key);
    it->second.push_back(split);
}

void recordCurveSplits(const TraceIntersection& entry, int64_t shapeIndex, int64_t subpathIndex, const std::vector<ShapeOrLine>& shapes,
                       CurveSplits& splits, const TraceOverlaps& overlaps, const std::vector<ShapeIntersections>& intersections,
                       double distance) {
    const Bezier64& C = curveAt(shapes, shapeIndex, subpathIndex, entry.lhsCurveIndex);
    // A crossing near an end of its curve needs no split, as the curves already part there. The
    // return also skips the overlapping curves below.
    if (!(length(entry.point - C.p0) > distance && length(entry.point - C.p3) > distance)) return;
    splits.add({shapeIndex, subpathIndex, entry.lhsCurveIndex}, {entry.lhsT, entry.point});

    auto found = overlaps.find({shapeIndex, subpathIndex, entry.lhsCurveIndex});
    if (found == overlaps.end()) return;
    for (const TraceCurveOverlap& O : found->second) {
        const TraceCurveIndex& rhs = O.rhsCurveIndex;
        // The entry holds the parameter on its own curve only. The parameter on the overlapping
        // curve is taken from that curve's own crossing at the same place; without a match it is
        // not split.
        for (const TraceIntersection& Y : crossingList(intersections, rhs.shapeIndex, rhs.subpathIndex)) {
            if (Y.lhsCurveIndex != rhs.curveIndex || !(length(Y.point - entry.point) < OVERLAP_MATCH_DISTANCE)) continue;
            const Bezier64& C2 = curveAt(shapes, rhs.shapeIndex, rhs.subpathIndex, rhs.curveIndex);
            if (length(Y.point - C2.p0) > distance || length(Y.point - C2.p3) > distance)
                splits.add({rhs.shapeIndex, rhs.subpathIndex, rhs.curveIndex}, {Y.lhsT, Y.point});
        }
    }
}

// An element is copied whole when its first key comes up, and its later keys edit the same copy,
// so the result holds untouched curves and subpaths as well.
std::unordered_map<int64_t, ReplacedEdgeShape> applyCurveSplits(const CurveSplits& splits, const std::vector<ShapeOrLine>& shapes) {
    std::unordered_map<int64_t, ReplacedEdgeShape> replaced;
    std::vector<CurveModificationIndex> keys = splits.order;
    // Later curves first, so inserting pieces never shifts a curve still to be split.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CurveModificationIndex& a, const CurveModificationIndex& b) { return a.curveIndex > b.curveIndex; });

    for (const CurveModificationIndex& key : keys) {
        std::vector<CurveModificationSplit> list = splits.splits.at(key);
        // Pieces run from one split to the next, so the parameters must ascend whatever order they
        // were recorded in.
        std::stable_sort(list.begin(), list.end(), [](const CurveModificationSplit& a, const CurveModificationSplit& b) { return a.t < b.t; });

        auto [it, inserted] = replaced.try_emplace(key.shapeIndex);
        const ShapeOrLine& element = shapes[static_cast<size_t>(key.shapeIndex)];
        if (inserted) {
            if (const auto* line = element.asLine()) {
                it->second.subpaths = line->stroke.subpaths;
            } else {
                for (const ClosedBezierPath64& s : element.asShape()->shape->subpaths) it->second.subpaths.push_back({s.curves, Rect64::zero, true});
            }
        }
        std::vector<Bezier64>& curves = it->second.subpaths[static_cast<size_t>(key.subpathIndex)].curves;
        // This refers to the original list, not to the copy being edited, so the insertions below
        // cannot invalidate it. The index fits both, since only later curves of the copy have
        // changed so far.
        const Bezier64& C = curveAt(shapes, key.shapeIndex, key.subpathIndex, key.curveIndex);
        // New pieces go in behind the old curve, with m as the offset of the next one; the old
        // curve is erased last. Splits at 0.25 and 0.75 give the pieces 0 to 0.25, 0.25 to 0.75
        // and 0.75 to 1.
        int64_t c = key.curveIndex, m = 1;
        auto insertAt = [&](int64_t position, const Bezier64& piece) { curves.insert(curves.begin() + position, piece); };
        for (size_t i = 0; i < list.size(); ++i) {
            double ti = list[i].t, tn = i + 1 < list.size() ? list[i + 1].t : 1.0;
            Double2 Pi = list[i].point, Pn = i + 1 < list.size() ? list[i + 1].point : C.p3;
            if (i == 0 && ti > 0) {
                Bezier64 first = C.split(ti).first;
                // The recorded crossing replaces the computed end, so neighbouring pieces share
                // exactly the same point despite rounding.
                first.p3 = Pi;
                insertAt(c + m++, first);
            }
            // A piece is dropped only when it is short in both measures. From 0.3 to 0.4 with ends
            // 0.05 apart it goes; a loop from 0.1 to 0.9 stays even if its ends coincide.
            if (length(Pi - Pn) > SPLIT_MERGE_DISTANCE || ti + SPLIT_MERGE_T < tn) {
                Bezier64 piece = C.clip({ti, tn});
                piece.p0 = Pi;
                piece.p3 = Pn;
                insertAt(c + m++, piece);
            }
        }
        curves.erase(curves.begin() + c);
    }
    return replaced;
}

std::optional<FillResult> fill(Double2 point, const std::vector<ShapeOrLine>& shapes, bool closeStrokeGaps, VectorFillMode mode) {
    if (shapes.empty()) return std::nullopt;
    auto inputCount = static_cast<int64_t>(shapes.size());

    bool closeGaps = closeStrokeGaps;
    std::optional<uint32_t> tappedFill;
    std::optional<int64_t> indexOfTappedShape;
    // Without a hit, the recolour modes also go on to the region search and may answer a new
    // shape.
    if (std::optional<Hit> hit = hitTest(point, shapes, mode)) {
        // A tap inside a filled shape turns gap closing off, whatever the caller asked for.
        if (hit->interior) closeGaps = false;
        if (mode == VectorFillMode::recolorOnlyTappedShape) return FillResult{FillResult::Recolor{{hit->index}, hit->fillId}};
        if (mode == VectorFillMode::recolorConnectedShapes) {
            TraceIntersections data = computeTraceIntersections(shapes, closeGaps, 0, true);
            std::unordered_set<int64_t> set = connectedShapeIndices(hit->index, hit->fillId, data.shapes, data.intersections, data.overlaps);
            // Gap lines carry the connection but are no elements of the caller's list.
            std::erase_if(set, [&](int64_t i) { return i >= inputCount; });
            return FillResult{FillResult::Recolor{std::move(set), hit->fillId}};
        }
        tappedFill = hit->fillId;
        indexOfTappedShape = hit->index;
    }

    // From here on data.shapes is the list that the indices refer to; it may be longer than the
    // caller's.
    TraceIntersections data = computeTraceIntersections(shapes, closeGaps, 0, true);
    TraceGraph graph = buildTraceGraph(data.shapes, data.intersections);
    pruneTraceGraph(graph, data.intersections, data.shapes, data.overlaps, tappedFill);
    RegionTrace trace = traceRegionBoundary(point, graph, data.shapes, data.intersections, inputCount, closeGaps);
    // A timeout is only logged: a boundary that came with it is still used.
    if (trace.timeout) Logger::shared().warning(trace.timeout->message);
    std::optional<RegionBoundary>& boundary = trace.boundary;
    if (!boundary) return std::nullopt;

    CurveSplits splits;
    // Only the outer boundary splits elements; the edges of holes are left as they are.
    for (const TraceSegment& seg : boundary->outerSegments) {
        if (seg.shapeIndex >= inputCount) continue;
        const std::vector<TraceIntersection>& list = crossingList(data.intersections, seg.shapeIndex, seg.subpathIndex);
        // Both ends of the segment are crossings in this one list. The working list is passed
        // because an overlapping curve may belong to a gap line, whose index would fail the range
        // check against the caller's list.
        for (int64_t e : {seg.intersectionIndex, seg.nextIntersectionIndex})
            recordCurveSplits(list[static_cast<size_t>(e)], seg.shapeIndex, seg.subpathIndex, data.shapes, splits, data.overlaps,
                              data.intersections, SPLIT_MERGE_DISTANCE);
    }

    FillResult::NewShape result;
    // The outer boundary comes first and the holes follow. They are moved out of the trace, so
    // they must not be read from it afterwards.
    result.path.subpaths.push_back(std::move(boundary->outer));
    for (ClosedBezierPath64& hole : boundary->holes) result.path.subpaths.push_back(std::move(hole));
    result.indexOfTappedShape = indexOfTappedShape;
    // A boundary made of gap lines alone still answers an element of the caller's list.
    result.indexOfLowestBoundaryShape = std::min(boundary->lowestShapeIndex, inputCount - 1);
    if (!splits.empty()) {
        result.replacedEdgeShapes = applyCurveSplits(splits, data.shapes);
        // Overlaps can record splits on gap lines too, and the caller has no element to replace
        // for those.
        std::erase_if(result.replacedEdgeShapes, [&](const auto& entry) { return entry.first >= inputCount; });
    }
    return FillResult{std::move(result)};
}

}  // namespace pemlark::VectorFill
