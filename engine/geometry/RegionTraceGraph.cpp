/*
 * Turns the crossing lists of the subpaths into a graph whose nodes are the distinct crossing
 * points and whose edges are the stretches between neighbouring crossings. Building the graph
 * drives the rest: each stretch gets a box from its walk over the curves, and one whose ends share
 * an id is first tested by its midpoint. A stretch holds only indices, so the shapes and crossing
 * lists must be the ones it was made from, unchanged. Subpaths are treated as cycles, so a stretch
 * may run past the last curve onto the first.
 */
#include "engine/geometry/RegionTraceGraph.hpp"

#include "engine/geometry/StrokeIntersectionGraph.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::VectorFill {

namespace {

// The % operator keeps the sign of i, so one remainder is not enough: for i = -1 and n = 4 it
// gives -1, and adding 4 before the second remainder gives 3. n must be positive.
int64_t wrapIndex(int64_t i, int64_t n) { return ((i % n) + n) % n; }

// Into 0…1; NaN becomes 0.
double clampUnit(double t) { return t > 0 ? (t < 1 ? t : 1.0) : 0.0; }

const TraceIntersection& entry(std::span<const TraceIntersection> list, int64_t i) {
    precondition(i >= 0 && i < static_cast<int64_t>(list.size()), "VectorFill: crossing index out of range");
    return list[static_cast<size_t>(i)];
}

}  // namespace

// The result refers into `intersections`, so it must not be kept once that structure is resized or
// destroyed.
const std::vector<TraceIntersection>& crossingList(const std::vector<ShapeIntersections>& intersections, int64_t shape, int64_t subpath) {
    precondition(shape >= 0 && shape < static_cast<int64_t>(intersections.size()), "VectorFill: shape index out of range");
    const auto& lists = intersections[static_cast<size_t>(shape)].subpathIntersections;
    precondition(subpath >= 0 && subpath < static_cast<int64_t>(lists.size()), "VectorFill: subpath index out of range");
    return lists[static_cast<size_t>(subpath)];
}

SegmentCurveWalk curveWalk(const TraceSegment& segment, std::span<const Bezier64> curves,
                           std::span<const TraceIntersection> intersections) {
    const TraceIntersection& A = entry(intersections, segment.intersectionIndex);
    const TraceIntersection& B = entry(intersections, segment.nextIntersectionIndex);
    auto n = static_cast<int64_t>(curves.size());
    precondition(n > 0, "curveWalk on a subpath without curves");
    int64_t a = A.lhsCurveIndex, b = B.lhsCurveIndex;

    SegmentCurveWalk walk;
    walk.startCurveIndex = a;
    walk.endCurveIndex = b;
    walk.subpathCurveCount = n;
    walk.startT = A.lhsT;
    walk.endT = B.lhsT;
    walk.segment = segment;
    walk.reversed = segment.direction == TraceDirection::backwards;
    if (!walk.reversed) {
        // Equal positions give one empty piece, not a full turn. With n = 4, curve 1 to curve 3
        // gives 3 pieces, and curve 3 to curve 1 wraps to 4 - 3 + 1 + 1 = 3 pieces: 3, 0, 1. When
        // both ends are on one curve and B comes before A, the count is n + 1, because that curve
        // is entered at both ends of the walk.
        bool atOrAfter = b > a || (b == a && B.lhsT >= A.lhsT);
        walk.pieceCount = atOrAfter ? b - a + 1 : n - a + b + 1;
    } else {
        bool atOrBefore = b < a || (b == a && B.lhsT <= A.lhsT);
        // The mirror case: from curve 0 back to curve 3 with n = 4 gives 4 - 3 + 0 + 1 = 2 pieces.
        walk.pieceCount = atOrBefore ? a - b + 1 : n - b + a + 1;
    }
    return walk;
}

SegmentCurveWalk::Piece SegmentCurveWalk::piece(int64_t i) const {
    precondition(i >= 0 && i < pieceCount, "SegmentCurveWalk::piece index out of range");
    int64_t n = subpathCurveCount, c = startCurveIndex, m = pieceCount;
    double s = clampUnit(startT), e = clampUnit(endT);
    Piece p;
    p.reversed = reversed;
    if (!reversed) {
        if (m == 1) p = {c, false, s, e};
        else if (i == 0) p = {c, false, s, 1};
        else if (i < m - 1) p = {wrapIndex(c + i, n), false, 0, 1};
        else p = {wrapIndex(c + m - 1, n), false, 0, e};
    } else {
        // Going backwards, the first piece is the part of its curve before the start (0 to s) and
        // the last is the part after the end (e to 1). The ranges stay in the curve's direction;
        // only the flag tells that the walk runs against it.
        if (m == 1) p = {c, true, e, s};
        else if (i == 0) p = {c, true, 0, s};
        else if (i < m - 1) p = {wrapIndex(c - i, n), true, 0, 1};
        else p = {wrapIndex(c - (m - 1), n), true, e, 1};
    }
    // Imprecise crossings (tangent curves, coincident edges, imported paths) can leave the two
    // ends of a one-piece walk out of order; such a piece is empty.
    if (p.tEnd < p.tStart) p.tEnd = p.tStart;
    return p;
}

// The reversed flag is not applied here, so a caller that needs walking order must turn the result
// round itself.
Bezier64 pieceBezier(const Bezier64& curve, const SegmentCurveWalk::Piece& piece) { return curve.clip({piece.tStart, piece.tEnd}); }

SegmentCurveWalk curveWalk(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                           const std::vector<ShapeIntersections>& intersections) {
    precondition(segment.shapeIndex >= 0 && segment.shapeIndex < static_cast<int64_t>(shapes.size()), "curveWalk: shape index out of range");
    return curveWalk(segment, subpathCurves(shapes[static_cast<size_t>(segment.shapeIndex)], segment.subpathIndex),
                     crossingList(intersections, segment.shapeIndex, segment.subpathIndex));
}

TraceIntersection::Info midLocation(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes,
                                    const std::vector<ShapeIntersections>& intersections) {
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(segment.shapeIndex)], segment.subpathIndex);
    const std::vector<TraceIntersection>& list = crossingList(intersections, segment.shapeIndex, segment.subpathIndex);
    bool forwards = segment.direction == TraceDirection::forwards;
    // The ends are swapped for a backward segment, so the stretch is measured forwards whichever
    // way it is walked.
    TraceIntersection::Info start = entry(list, forwards ? segment.intersectionIndex : segment.nextIntersectionIndex).lhsInfo();
    TraceIntersection::Info end = entry(list, forwards ? segment.nextIntersectionIndex : segment.intersectionIndex).lhsInfo();
    auto n = static_cast<int64_t>(curves.size());
    // Unwraps a stretch that passes the subpath's start: curve 3 to curve 1 of 4 becomes 3 to 5.
    // The averaging of curve numbers then lands between the ends, and wrapIndex below maps a
    // result of 5 back to 1.
    if (end.curveIndex < start.curveIndex || (end.curveIndex == start.curveIndex && end.t < start.t)) end.curveIndex += n;
    TraceIntersection::Info mid = VectorFill::midLocation(start, end, curves);
    mid.curveIndex = wrapIndex(mid.curveIndex, n);
    return mid;
}

Double2 midPoint(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes, const std::vector<ShapeIntersections>& intersections) {
    TraceIntersection::Info mid = midLocation(segment, shapes, intersections);
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(segment.shapeIndex)], segment.subpathIndex);
    return curves[static_cast<size_t>(mid.curveIndex)].point(mid.t);
}

Rect64 edgeBox(const TraceSegment& segment, const std::vector<ShapeOrLine>& shapes, const std::vector<ShapeIntersections>& intersections) {
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(segment.shapeIndex)], segment.subpathIndex);
    SegmentCurveWalk walk = curveWalk(segment, curves, crossingList(intersections, segment.shapeIndex, segment.subpathIndex));
    Rect64 box;
    for (int64_t i = 0; i < walk.pieceCount; ++i) {
        SegmentCurveWalk::Piece p = walk.piece(i);
        // A Bézier curve lies inside the hull of its control points, so this box holds the piece
        // but may be larger than it. Clipping first keeps the rest of the curve from widening it.
        box = box.unionWith(pieceBezier(curves[static_cast<size_t>(p.curveIndex)], p).controlPolygonBounds());
    }
    return box;
}

TraceGraph buildTraceGraph(const std::vector<ShapeOrLine>& shapes, const std::vector<ShapeIntersections>& intersections) {
    TraceGraph graph;
    auto nodeOf = [&](const TraceIntersection& x) {
        auto it = graph.pointIdToNodeIndex.find(x.pointId);
        precondition(it != graph.pointIdToNodeIndex.end(), "buildTraceGraph: crossing without a node");
        return it->second;
    };
    for (size_t si = shapes.size(); si-- > 0;) {
        auto s = static_cast<int64_t>(si);
        const ShapeOrLine& element = shapes[si];
        // An element beyond the end of `intersections`, or a subpath without a list, adds nothing
        // to the graph.
        int64_t subpaths = std::min<int64_t>(subpathCount(element),
                                             si < intersections.size() ? static_cast<int64_t>(intersections[si].subpathIntersections.size()) : 0);
        for (int64_t p = 0; p < subpaths; ++p) {
            const std::vector<TraceIntersection>& L = intersections[si].subpathIntersections[static_cast<size_t>(p)];
            if (L.empty()) continue;
            for (const TraceIntersection& X : L) {
                // Crossings with the same id share one node, and the first one visited supplies
                // its position. All crossings of a list get their nodes before its edges are made,
                // which is what lets nodeOf find both ends.
                if (graph.pointIdToNodeIndex.contains(X.pointId)) continue;
                graph.pointIdToNodeIndex.emplace(X.pointId, static_cast<int64_t>(graph.nodes.size()));
                graph.nodes.push_back({X.point, X.pointId, false});
            }
            auto n = static_cast<int64_t>(L.size());
            bool openLine = isLine(element) && !isSubpathClosed(element, p);
            for (int64_t j = 0; j < n; ++j) {
                int64_t k = (j + 1) % n;
                // The last crossing joins back to the first except on an open line, where nothing
                // is drawn between them. A filled shape's subpath wraps even when it is not marked
                // closed.
                if (j == n - 1 && openLine) continue;
                TraceSegment segment{s, p, j, k, TraceDirection::forwards};
                const TraceIntersection& from = L[static_cast<size_t>(j)];
                const TraceIntersection& to = L[static_cast<size_t>(k)];
                // Equal ids mean either a stretch of almost no length or a real loop back to the
                // same node. The midpoint decides: if it has the same id too, the stretch is
                // dropped. A midpoint without a representable id keeps the edge.
                if (from.pointId == to.pointId) {
                    std::optional<Int2> mid = pointIdIfRepresentable(midPoint(segment, shapes, intersections));
                    if (mid && *mid == from.pointId) continue;
                }
                int64_t a = nodeOf(from), b = nodeOf(to);
                Rect64 box = edgeBox(segment, shapes, intersections);
                // Each stretch is stored twice, once under each end and pointing at the other, so
                // it can be followed from both nodes.
                graph.appendEdge({b, segment, box, false}, a);
                graph.appendEdge({a, segment.reversed(), box, false}, b);
            }
        }
    }
    return graph;
}

}  // namespace pemlark::VectorFill
