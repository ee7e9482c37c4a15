/*
 * Gathers starting edges by crossing rays with the trace graph, then picks the steps of a walk
 * from them one at a time. Each crossing carries a sign for the direction in which the edge passes
 * the ray, and the same kind of sign tells the angle functions which side counts as the sharper
 * turn. A step holds its own sorted ways on, and nextTraceStep uses up the list on top of the path
 * before it backs up. The path, the set of its segments and the node flags have to stay in step
 * with each other. Two filters then clear the flags of loops that don't count as holes.
 */
#include "engine/geometry/RegionBoundary.hpp"

#include "engine/foundation/Atomic.hpp"
#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/RegionTraceGraph.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark::VectorFill {

namespace {

constexpr double TWO_PI = 2 * std::numbers::pi;
constexpr double RAY_OVERSHOOT = 10;      // the horizontal ray runs this far past the edge box
constexpr double ANGLE_STEP = 0.1;        // in curve parameter, for continuation angles
constexpr double HOLE_RAY_REACH = 1.2;    // hole rays reach this times the midpoint distance
constexpr int64_t RAY_INTERSECTION_LIMIT = 4;

// The reference points into the node's edge list, so it must not be kept across a change to that
// list.
const TraceGraph::Edge& edgeAt(const TraceGraph& graph, int64_t node, int64_t edge) {
    precondition(node >= 0 && node < static_cast<int64_t>(graph.edges.size()), "VectorFill: node index out of range");
    const auto& list = graph.edges[static_cast<size_t>(node)];
    precondition(edge >= 0 && edge < static_cast<int64_t>(list.size()), "VectorFill: edge index out of range");
    return list[static_cast<size_t>(edge)];
}

// Equal distances are common where both directions of one stretch are in the graph; a stable sort
// keeps them in the order they were added.
void sortByDistance(std::vector<PotentialFirstSegment>& list) {
    std::stable_sort(list.begin(), list.end(), [](const PotentialFirstSegment& a, const PotentialFirstSegment& b) {
        return a.distanceToStartPoint < b.distanceToStartPoint;
    });
}

}  // namespace

// Works piece by piece, since an edge can run over several curves and cover only part of one. One
// edge may add several candidates, and candidates already in the list are left alone.
void addRayCrossings(TraceGraph::EdgeIndex edgeIndex, const Bezier64& ray, Double2 point, CandidateList& candidates, const TraceGraph& graph,
                     const std::vector<ShapeIntersections>& intersections, const std::vector<ShapeOrLine>& shapes) {
    const TraceGraph::Edge& edge = edgeAt(graph, edgeIndex.node, edgeIndex.edge);
    // Edges whose box misses the ray are dropped before their walk is built.
    if (!ray.controlPolygonBounds().overlaps(edge.aabb)) return;
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(edge.segment.shapeIndex)], edge.segment.subpathIndex);
    SegmentCurveWalk walk = curveWalk(edge.segment, curves, crossingList(intersections, edge.segment.shapeIndex, edge.segment.subpathIndex));
    bool backwards = edge.segment.direction == TraceDirection::backwards;
    Double2 V = ray.p0 - ray.p3;

    std::vector<PotentialFirstSegment> found;
    for (int64_t i = 0; i < walk.pieceCount; ++i) {
        SegmentCurveWalk::Piece p = walk.piece(i);
        Bezier64 piece = pieceBezier(curves[static_cast<size_t>(p.curveIndex)], p);
        Bezier64::IntersectionResult r = ray.intersect(piece, RAY_INTERSECTION_LIMIT, true, std::nullopt);
        for (const auto& [tR, tC] : r.t) {
            Double2 D = piece.tangent(tC);
            // Pieces keep the curve's own direction, so the tangent is flipped to follow the
            // edge's travel.
            if (backwards) D = -D;
            // V points back along the ray. For a ray of length L towards +x it is (-L, 0) and c
            // becomes D.y * L, so an edge heading to +y gets 1 and its reverse gets -1. An edge
            // that only grazes along the ray gives 0 and has no side to report.
            double c = D.x * V.y - D.y * V.x;
            if (c == 0 || std::isnan(c)) continue;
            // The distance is measured in the plane, not in ray parameter, because each edge may
            // get a ray of a different length.
            found.push_back({edgeIndex.node, edgeIndex.edge, c > 0 ? 1.0 : -1.0, length(ray.point(tR) - point)});
        }
    }
    if (found.empty()) return;
    // One update for the whole edge keeps its crossings next to each other in the list.
    candidates.update([&](auto& list) { list.insert(list.end(), found.begin(), found.end()); });
}

void findFirstSegments(Double2 point, const TraceGraph& graph, const std::vector<ShapeIntersections>& intersections,
                       const std::vector<ShapeOrLine>& shapes, CandidateList& candidates) {
    for (size_t n = 0; n < graph.edges.size(); ++n) {
        const auto& list = graph.edges[n];
        for (size_t k = 0; k < list.size(); ++k) {
            const Rect64& B = list[k].aabb;
            // A box that lies wholly to the left of the point, or above or below its row, can't
            // meet the ray.
            if (!(point.x <= B.maxX() && B.minY() <= point.y && point.y <= B.maxY())) continue;
            // Each box gets its own ray, ending beyond its right side. With the point at (3, 5)
            // and a box reaching x = 20, the ray ends at (30, 5).
            Bezier64 ray = Bezier64::fromLine(point, {B.maxX() + RAY_OVERSHOOT, point.y});
            addRayCrossings({static_cast<int64_t>(n), static_cast<int64_t>(k)}, ray, point, candidates, graph, intersections, shapes);
        }
    }
    candidates.update([](auto& list) { sortByDistance(list); });
}

// Aims a ray at the midpoint of one candidate but records crossings with all of them, so a nearer
// edge in the way is found too. Nothing is sorted here, unlike in findFirstSegments.
void addHoleFirstSegments(int64_t candidate, std::span<const TraceGraph::EdgeIndex> candidates, Double2 point,
                          CandidateList& candidateList, const TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
                          const std::vector<ShapeIntersections>& intersections) {
    precondition(candidate >= 0 && candidate < static_cast<int64_t>(candidates.size()), "addHoleFirstSegments: candidate out of range");
    const TraceGraph::EdgeIndex& own = candidates[static_cast<size_t>(candidate)];
    Double2 M = midPoint(edgeAt(graph, own.node, own.edge).segment, shapes, intersections);
    // Going past the midpoint makes the ray cross the edge rather than stop on it: from (0, 0)
    // with M at (10, 0) it ends at (12, 0). If M equals the point the ray has no length, every
    // cross product is 0 and no candidate is added.
    Bezier64 ray = Bezier64::fromLine(point, point + (M - point) * HOLE_RAY_REACH);
    for (const TraceGraph::EdgeIndex& e : candidates) addRayCrossings(e, ray, point, candidateList, graph, intersections, shapes);
}

// Compares the way back along the arrival with a chord from the crossing to a point a small step
// along the outgoing segment. A chord, unlike a tangent, also tells apart curves that leave the
// crossing in the same direction and then bend away.
double continuationAngle(const TraceSegment& outgoing, Double2 arrivalTangent, double crossSign, const std::vector<ShapeOrLine>& shapes,
                         const std::vector<ShapeIntersections>& intersections) {
    const ShapeOrLine& element = shapes[static_cast<size_t>(outgoing.shapeIndex)];
    const std::vector<Bezier64>& curves = subpathCurves(element, outgoing.subpathIndex);
    const std::vector<TraceIntersection>& list = crossingList(intersections, outgoing.shapeIndex, outgoing.subpathIndex);
    precondition(outgoing.intersectionIndex >= 0 && outgoing.intersectionIndex < static_cast<int64_t>(list.size()),
                 "continuationAngle: crossing index out of range");
    const TraceIntersection& X = list[static_cast<size_t>(outgoing.intersectionIndex)];
    auto n = static_cast<int64_t>(curves.size());
    bool closed = isSubpathClosed(element, outgoing.subpathIndex);
    int64_t c = X.lhsCurveIndex;
    double t = X.lhsT + (outgoing.direction == TraceDirection::forwards ? ANGLE_STEP : -ANGLE_STEP);
    // Past an end of the curve the step continues on its neighbour; an open subpath's first
    // and last curves extrapolate instead.
    if (t < 0 && (closed || c >= 1)) {
        // On a closed subpath of 4 curves, stepping backwards from t = 0.04 on curve 0 gives t =
        // -0.06, which becomes t = 0.94 on curve 3. The second modulo keeps the index from going
        // negative.
        c = ((c - 1) % n + n) % n;
        t += 1;
    } else if (t > 1 && (closed || c + 1 < n)) {
        c = (c + 1) % n;
        t -= 1;
    }
    Double2 Q = curves[static_cast<size_t>(c)].pointPossiblyExtrapolating(t);
    Double2 d = Q - X.point;
    // The difference of two atan2 results can be as low as -2π, so 2π is added before fmod to keep
    // h from being negative.
    double h = std::fmod(std::atan2(d.y, d.x) - std::atan2(-arrivalTangent.y, -arrivalTangent.x) + TWO_PI, TWO_PI);
    // With arrival tangent (1, 0), a way on towards +y has h = 1.5π. A positive sign turns that
    // into 0.5π, ahead of straight on at π, while a negative sign keeps 1.5π and puts it behind.
    return crossSign > 0 ? TWO_PI - h : h;
}

// The option indexes refer to the target node's edge list as it is now, so edges must not be added
// or removed while a path still holds them. An empty result is a dead end, which nextTraceStep
// answers by backing up.
std::vector<ContinuationOption> continuationOptions(const TraceGraph& graph, const TraceGraph::Edge& arrival, double crossSign,
                                                    const std::vector<ShapeOrLine>& shapes,
                                                    const std::vector<ShapeIntersections>& intersections) {
    const TraceSegment& a = arrival.segment;
    const std::vector<TraceIntersection>& list = crossingList(intersections, a.shapeIndex, a.subpathIndex);
    precondition(a.nextIntersectionIndex >= 0 && a.nextIntersectionIndex < static_cast<int64_t>(list.size()),
                 "continuationOptions: crossing index out of range");
    const TraceIntersection& end = list[static_cast<size_t>(a.nextIntersectionIndex)];
    const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(a.shapeIndex)], a.subpathIndex);
    // The tangent is taken where the arrival ends, at its next crossing, and turned to point the
    // way the walk travels.
    Double2 T = curves[static_cast<size_t>(end.lhsCurveIndex)].tangent(end.lhsT);
    if (a.direction == TraceDirection::backwards) T = -T;

    std::vector<ContinuationOption> options;
    int64_t v = arrival.targetNodeIndex;
    if (v < 0 || v >= static_cast<int64_t>(graph.edges.size())) return options;
    TraceSegment ownReverse = a.reversed();
    const auto& edges = graph.edges[static_cast<size_t>(v)];
    for (size_t i = 0; i < edges.size(); ++i) {
        // Without this the walk could turn straight back along the edge it came by.
        if (edges[i].segment == ownReverse) continue;
        options.push_back({static_cast<int64_t>(i), continuationAngle(edges[i].segment, T, crossSign, shapes, intersections)});
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const ContinuationOption& x, const ContinuationOption& y) { return x.angleForSort < y.angleForSort; });
    return options;
}

// Returns the step without pushing it or adding its segment to pathSegments, though backing up
// erases segments from that set. Whenever the result is empty, the path is empty too. Node flags
// are set here but not cleared, so flags left from an earlier walk would bar those nodes in the
// next one.
std::optional<TraceSegmentAndPathChoices> nextTraceStep(std::vector<TraceSegmentAndPathChoices>& path, TraceGraph& graph,
                                                        std::unordered_set<TraceSegment>& pathSegments,
                                                        const std::unordered_set<TraceSegment>& usedSegments, bool outerFound,
                                                        const Rect64& outerRect, const std::vector<ShapeOrLine>& shapes,
                                                        const std::vector<ShapeIntersections>& intersections, double crossSign) {
    auto segmentOf = [&](const TraceSegmentAndPathChoices& s) -> const TraceSegment& {
        return edgeAt(graph, s.fromNodeIndex, s.edgeIndex).segment;
    };
    while (!path.empty()) {
        TraceSegmentAndPathChoices& S = path.back();
        if (S.nextPathChoice >= static_cast<int64_t>(S.sortedPathChoices.size())) {
            // Back up to the nearest step that still has a choice left.
            while (!path.empty()) {
                TraceSegmentAndPathChoices& top = path.back();
                if (top.nextPathChoice < static_cast<int64_t>(top.sortedPathChoices.size())) break;
                // The segment and the node index are read before pop_back, which ends the life of
                // the step that top refers to.
                pathSegments.erase(segmentOf(top));
                int64_t node = top.toNodeIndex;
                path.pop_back();
                // Every way on from this node has been tried, so later steps don't enter it again.
                graph.nodes[static_cast<size_t>(node)].alreadyVisitedDuringBacktracking = true;
            }
            continue;
        }
        ContinuationOption option = S.sortedPathChoices[static_cast<size_t>(S.nextPathChoice)];
        // The choice is counted as used before it is tested, so a rejected one isn't tried again
        // after the loop comes round.
        S.nextPathChoice += 1;
        int64_t from = S.toNodeIndex;
        const TraceGraph::Edge& e = edgeAt(graph, from, option.index);
        const TraceSegment& seg = e.segment;
        TraceSegment rev = seg.reversed();
        // These conflicts rule out just this option, and the next one in angle order gets its
        // turn.
        if (pathSegments.contains(seg) || pathSegments.contains(rev) ||
            graph.nodes[static_cast<size_t>(e.targetNodeIndex)].alreadyVisitedDuringBacktracking)
            continue;
        // These end the whole walk instead: a segment in usedSegments, in either direction, or,
        // once the outer loop is known, an edge whose box doesn't meet the outer box.
        if (usedSegments.contains(seg) || usedSegments.contains(rev) || (outerFound && !e.aabb.overlaps(outerRect))) {
            path.clear();
            pathSegments.clear();
            return std::nullopt;
        }
        return TraceSegmentAndPathChoices{from, e.targetNodeIndex, option.index,
                                          continuationOptions(graph, e, crossSign, shapes, intersections), 0};
    }
    return std::nullopt;
}

// Only ever clears the flag, so flags must start out true. Two of the three sample points have to
// lie inside the outer path, which tolerates one that falls on its edge.
void keepHoleIfInsideOuterPath(int64_t hole, const std::vector<PotentialHole>& holes, std::span<std::atomic<bool>> flags,
                               const ClosedBezierPath64& outerPath) {
    auto i = static_cast<size_t>(hole);
    std::optional<ClosedBezierPath64::ThreePoints> p = holes[i].path.getThreePointsOnPath();
    if (!p || !outerPath.containsMajority(p->p0, p->p1, p->p2)) flags[i].store(false);
}

// Reads the flags of the other holes, so the outer-path filter should be finished first; otherwise
// a loop outside the outer path could still knock out a real hole. With A around B around C, C
// goes even if B was cleared earlier, because A still holds it.
void dropHoleIfInsideOtherHole(int64_t hole, const std::vector<PotentialHole>& holes, std::span<std::atomic<bool>> flags) {
    auto i = static_cast<size_t>(hole);
    if (!flags[i].load()) return;
    std::optional<ClosedBezierPath64::ThreePoints> p = holes[i].path.getThreePointsOnPath();
    if (!p) {
        flags[i].store(false);
        return;
    }
    for (size_t j = 0; j < holes.size(); ++j) {
        // A hole that has been cleared can't rule out another.
        if (j == i || !flags[j].load()) continue;
        if (holes[j].path.containsMajority(p->p0, p->p1, p->p2)) {
            flags[i].store(false);
            return;
        }
    }
}

}  // namespace pemlark::VectorFill
