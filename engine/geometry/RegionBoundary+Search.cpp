/*
 * Finds the boundary around a point by walking the edges of a trace graph: first the closed loop
 * that contains the point, then loops that may be holes in it. One candidate list drives both
 * phases and is replaced once the outer loop is found. A walk starts on a candidate's edge, grows
 * through nextTraceStep and succeeds when it is back at its start node; its segments are then
 * barred as starts and passed on to later walks as used. At the end the holes are filtered against
 * the outer path and then against one another.
 */
#include "engine/geometry/RegionBoundary.hpp"

#include "engine/foundation/Atomic.hpp"
#include "engine/geometry/RegionTraceGraph.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace pemlark::VectorFill {

namespace {

// Hole candidate edges may be up to this times the outer rectangle's size.
constexpr double HOLE_SIZE_LIMIT = 1.2;

using Clock = std::chrono::steady_clock;

// The result of one closed walk. The segments cover every step, even those that add no curve, and
// lowest is the smallest shape index among them.
struct Loop {
    std::vector<Bezier64> curves;
    std::vector<TraceSegment> segments;
    int64_t lowest = 0;
};

// The curves of a closed walk in walking order; steps between two entries at the same place
// add nothing, and point-sized pieces are dropped.
Loop loopOf(const std::vector<TraceSegmentAndPathChoices>& path, const TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
            const std::vector<ShapeIntersections>& intersections) {
    Loop loop;
    // Starts at the highest index there is, so the minimum over the steps can only lower it.
    loop.lowest = static_cast<int64_t>(shapes.size()) - 1;
    for (const TraceSegmentAndPathChoices& step : path) {
        const TraceSegment& seg = graph.edges[static_cast<size_t>(step.fromNodeIndex)][static_cast<size_t>(step.edgeIndex)].segment;
        loop.segments.push_back(seg);
        loop.lowest = std::min(loop.lowest, seg.shapeIndex);
        const std::vector<TraceIntersection>& list = crossingList(intersections, seg.shapeIndex, seg.subpathIndex);
        const TraceIntersection& a = list[static_cast<size_t>(seg.intersectionIndex)];
        const TraceIntersection& b = list[static_cast<size_t>(seg.nextIntersectionIndex)];
        if (a.lhsInfo() == b.lhsInfo()) continue;
        const std::vector<Bezier64>& curves = subpathCurves(shapes[static_cast<size_t>(seg.shapeIndex)], seg.subpathIndex);
        SegmentCurveWalk walk = curveWalk(seg, curves, list);
        for (int64_t i = 0; i < walk.pieceCount; ++i) {
            SegmentCurveWalk::Piece p = walk.piece(i);
            Bezier64 c = pieceBezier(curves[static_cast<size_t>(p.curveIndex)], p);
            // A piece walked against its curve is turned round, so that the collected curves all
            // run in walking direction.
            if (p.reversed) c = c.reversed();
            if (!c.isDegenerate()) loop.curves.push_back(c);
        }
    }
    return loop;
}

// Replaces the candidates by the crossings of the hole rays, nearest first.
void collectHoleCandidates(Double2 point, const Rect64& outerRect, const TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
                           const std::vector<ShapeIntersections>& intersections, int64_t inputElementCount, bool closeStrokeGaps,
                           CandidateList& candidates) {
    candidates.set({});
    std::vector<TraceGraph::EdgeIndex> holeEdges;
    for (size_t n = 0; n < graph.edges.size(); ++n) {
        const auto& list = graph.edges[n];
        for (size_t k = 0; k < list.size(); ++k) {
            const TraceGraph::Edge& e = list[k];
            // Only forward edges are listed, which keeps a segment and its reverse from both being
            // tested against the ray.
            if (e.segment.direction != TraceDirection::forwards) continue;
            if (closeStrokeGaps && e.segment.shapeIndex >= inputElementCount) continue;
            if (!e.aabb.overlaps(outerRect)) continue;
            // One side over the limit is enough to drop the edge: with an outer rectangle 100 wide
            // and high, a box of 130 by 10 is left out and one of 110 by 110 stays.
            if (e.aabb.width() > HOLE_SIZE_LIMIT * outerRect.width() || e.aabb.height() > HOLE_SIZE_LIMIT * outerRect.height()) continue;
            holeEdges.push_back({static_cast<int64_t>(n), static_cast<int64_t>(k)});
        }
    }
    // The parallel calls may add their finds in any order, so sorting has to wait until all of
    // them are done.
    dispatch::concurrentPerform(holeEdges.size(), [&](size_t i) {
        addHoleFirstSegments(static_cast<int64_t>(i), holeEdges, point, candidates, graph, shapes, intersections);
    });
    candidates.update([](auto& list) {
        std::stable_sort(list.begin(), list.end(), [](const PotentialFirstSegment& a, const PotentialFirstSegment& b) {
            return a.distanceToStartPoint < b.distanceToStartPoint;
        });
    });
}

}  // namespace

RegionTrace traceRegionBoundary(Double2 point, TraceGraph& graph, const std::vector<ShapeOrLine>& shapes,
                                const std::vector<ShapeIntersections>& intersections, int64_t inputElementCount,
                                bool closeStrokeGaps, RegionSearchLimits limits) {
    CandidateList candidates;
    findFirstSegments(point, graph, intersections, shapes, candidates);
    if (candidates.update([](auto& list) { return list.empty(); })) return {};

    int64_t steps = 0;
    Clock::time_point start = Clock::now();
    // At least 1, since an interval of 0 would divide by zero in the modulo below.
    int64_t checkInterval = std::max<int64_t>(limits.checkInterval, 1);

    std::unordered_set<TraceSegment> usedSegments, pathSegments;
    std::vector<TraceSegmentAndPathChoices> path;
    bool outerFound = false;
    Rect64 outerRect;
    Loop outer;
    std::vector<PotentialHole> holes;

    size_t u = 0;
    bool timedOut = false;
    while (!timedOut) {
        // The entry is copied out by index on each pass, because the list is replaced during the
        // loop when the outer path is found.
        std::optional<PotentialFirstSegment> candidate = candidates.update([&](auto& list) -> std::optional<PotentialFirstSegment> {
            if (u < list.size()) return list[u];
            return std::nullopt;
        });
        if (!candidate) break;
        TraceGraph::Edge& E = graph.edges[static_cast<size_t>(candidate->nodeIndex)][static_cast<size_t>(candidate->edgeIndex)];
        if (E.hasBeenFirstTraceSegment) {
            ++u;
            continue;
        }
        // Set before the walk, so an edge that led nowhere isn't tried again, not even when it
        // returns as a hole candidate. The mark lives in the caller's graph and isn't cleared
        // here.
        E.hasBeenFirstTraceSegment = true;
        if (usedSegments.contains(E.segment) || usedSegments.contains(E.segment.reversed())) {
            ++u;
            continue;
        }

        // These marks belong to a single walk; left over from the previous one, they would affect
        // the next search for a way on.
        for (TraceGraph::Node& node : graph.nodes) node.alreadyVisitedDuringBacktracking = false;
        path.clear();
        pathSegments.clear();
        double crossSign = candidate->crossSign;
        TraceSegmentAndPathChoices step{candidate->nodeIndex, E.targetNodeIndex, candidate->edgeIndex,
                                        continuationOptions(graph, E, crossSign, shapes, intersections), 0};
        bool closed = false;
        while (true) {
            pathSegments.insert(graph.edges[static_cast<size_t>(step.fromNodeIndex)][static_cast<size_t>(step.edgeIndex)].segment);
            path.push_back(std::move(step));
            // Tested after the step is stored, so the closing edge is part of the path. An edge
            // that leads back to its own start node closes at once.
            if (path.back().toNodeIndex == candidate->nodeIndex) {
                closed = true;
                break;
            }
            std::optional<TraceSegmentAndPathChoices> next =
                nextTraceStep(path, graph, pathSegments, usedSegments, outerFound, outerRect, shapes, intersections, crossSign);
            // A dead end gives up this candidate only. Its segments don't enter usedSegments and
            // stay open to other walks.
            if (!next) {
                ++steps;
                break;
            }
            // The count runs over all walks, so many short ones still reach the limit. With an
            // interval of 100 the clock is read here at 100 or 200 steps, but not at 0 or 150.
            if (steps > 0 && steps % checkInterval == 0 &&
                std::chrono::duration<double>(Clock::now() - start).count() > limits.seconds) {
                path.clear();
                candidates.set({});
                timedOut = true;
                break;
            }
            ++steps;
            step = std::move(*next);
        }
        if (timedOut) break;
        if (!closed) {
            ++u;
            continue;
        }

        Loop loop = loopOf(path, graph, shapes, intersections);
        for (const TraceSegment& s : loop.segments) {
            // Both directions are entered, so the same stretch can't start another walk the
            // opposite way.
            usedSegments.insert(s);
            usedSegments.insert(s.reversed());
        }
        bool switched = false;
        // A loop closed before the outer one that doesn't contain the point is kept as a possible
        // hole and judged once the outer path is known.
        if (!outerFound && ClosedBezierPath64{loop.curves}.contains(point, BezierFillRule::evenOdd)) {
            outerFound = true;
            // Must come before the move, which empties the loop's curves. The rectangle then
            // limits the hole candidates and the later walks.
            outerRect = controlPolygonAABB(loop.curves);
            outer = std::move(loop);
            collectHoleCandidates(point, outerRect, graph, shapes, intersections, inputElementCount, closeStrokeGaps, candidates);
            switched = true;
        } else if (!loop.curves.empty()) {
            holes.push_back({ClosedBezierPath64{std::move(loop.curves)}, loop.lowest});
        }
        ++steps;
        // The replaced list is read from its beginning; otherwise the index moves to the next
        // candidate.
        u = switched ? 0 : u + 1;
    }

    RegionTrace trace;
    // A timeout doesn't discard the outer path or the loops closed so far, so a trace can carry
    // both an error and a boundary.
    if (timedOut) trace.timeout = Error(ErrorCode::cancelled, "Vector Fill Trace TIMEOUT");
    // Without an outer path the collected loops have nothing to be holes of and are dropped.
    if (!outerFound) return trace;

    RegionBoundary result;
    result.outer = ClosedBezierPath64{outer.curves};
    result.outerSegments = outer.segments;
    result.lowestShapeIndex = outer.lowest;
    if (!holes.empty()) {
        // Atomics can't be copied or moved, hence a plain array. Every hole starts as kept, and
        // the two passes work on these flags.
        auto flags = std::make_unique<std::atomic<bool>[]>(holes.size());
        for (size_t i = 0; i < holes.size(); ++i) flags[i].store(true);
        std::span<std::atomic<bool>> flagSpan(flags.get(), holes.size());
        dispatch::concurrentPerform(holes.size(),
                                    [&](size_t i) { keepHoleIfInsideOuterPath(static_cast<int64_t>(i), holes, flagSpan, result.outer); });
        // One after another in index order: of two holes inside each other the later one stays.
        for (size_t i = 0; i < holes.size(); ++i) dropHoleIfInsideOtherHole(static_cast<int64_t>(i), holes, flagSpan);
        for (size_t i = 0; i < holes.size(); ++i) {
            if (!flags[i].load()) continue;
            result.holes.push_back(holes[i].path);
            // Only kept holes count: with 4 for the outer path, a kept hole at 2 and a dropped one
            // at 1, the result is 2.
            result.lowestShapeIndex = std::min(result.lowestShapeIndex, holes[i].lowestEdgeShapeIndex);
        }
    }
    trace.boundary = std::move(result);
    return trace;
}

}  // namespace pemlark::VectorFill
