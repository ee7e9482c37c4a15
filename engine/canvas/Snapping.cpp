/*
 * Matches dragged geometry against collected targets. Each target is stored twice: as plain
 * numbers per axis, from which a snapped position is picked, and as a point or edge, which is
 * scanned afterwards to find what the result lies on. Those findings go to activeSnaps, from which
 * the visible lines are built. The constrained and box setups compute from the targets present at
 * that moment, so targets must be added first.
 */
#include "engine/canvas/Snapping.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Alignments closer than this count as exact.
constexpr float EXACT = 0.01f;
// Constraint lines more nearly parallel to a snap line than this give no point.
constexpr float PARALLEL = 0.00001f;

bool exactly(float a, float b) { return std::abs(a - b) < EXACT; }

// The first value within the threshold, in insertion order.
float firstWithin(float v, const std::vector<float>& values, float threshold) {
    // For 10 with a threshold of 6, candidates 14 and 11 in that order give 14, although 11 is
    // nearer. Without a match the value comes back unchanged.
    for (const float candidate : values)
        if (std::abs(candidate - v) < threshold) return candidate;
    return v;
}

// The edge and an outside point: from the point (when it lies beyond the near end) or from the
// near end, to the far end.
LineNode::Line pointToEdge(Float2 p, const SnappingEdge& e, float width) {
    // For an edge from (0, 0) to (10, 0), a point at (15, 0) gives a line from the point to (0,
    // 0), while a point at (4, 0) lies within the edge and gives the whole edge.
    const bool startIsFar = distance(p, e.start) >= distance(p, e.end);
    const Float2 far = startIsFar ? e.start : e.end;
    const Float2 near = startIsFar ? e.end : e.start;
    const Float2 from = distance(p, far) > distance(near, far) ? p : near;
    return {from, far, width};
}

LineNode::Line longestBetween(const SnappingEdge& l, const SnappingEdge& r, float width) {
    // For edges on a common line the longest pairing spans both: 0 to 10 and 4 to 20 give 0 to 20.
    const std::pair<Float2, Float2> segments[] = {{l.start, r.start}, {l.start, r.end}, {l.end, r.start},
                                                  {l.end, r.end},     {l.start, l.end}, {r.start, r.end}};
    size_t best = 0;
    float bestLength = distance(segments[0].first, segments[0].second);
    for (size_t i = 1; i < std::size(segments); ++i) {
        const float length = distance(segments[i].first, segments[i].second);
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return {segments[best].first, segments[best].second, width};
}

}  // namespace

void SnappingContext::add(Float2 point) {
    snapValuesX.push_back(point.x);
    snapValuesY.push_back(point.y);
    snappingPoints.push_back(point);
}

void SnappingContext::add(const SnappingEdge& edge) {
    // An edge counts as exactly upright or level: only its start supplies the snap value. Equal
    // extents, and so an edge of no length, go to the horizontal list.
    if (std::abs(edge.end.y - edge.start.y) > std::abs(edge.end.x - edge.start.x)) {
        snapValuesX.push_back(edge.start.x);
        verticalEdges.push_back(edge);
    } else {
        snapValuesY.push_back(edge.start.y);
        horizontalEdges.push_back(edge);
    }
}

void SnappingContext::addEdgesFromRect(const Rect& r) {
    const float x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The order sets the priority. On a box 4 wide with a threshold of 6, a point on the right
    // edge snaps to the left one.
    add(SnappingEdge{{x, y}, {x, y + h}});
    add(SnappingEdge{{x + w / 2, y}, {x + w / 2, y + h}});
    add(SnappingEdge{{x + w, y}, {x + w, y + h}});
    add(SnappingEdge{{x, y}, {x + w, y}});
    add(SnappingEdge{{x, y + h / 2}, {x + w, y + h / 2}});
    add(SnappingEdge{{x, y + h}, {x + w, y + h}});
}

// Solves the line for the missing coordinate at each snap value: with a = 1, b = -1, c = 0, an x
// of 5 gives (5, 5). An empty result is stored all the same and keeps snap in constrained mode,
// where the point then stays unmoved.
void SnappingContext::setupForConstrainedSnapping(const Line& line) {
    std::vector<Float2> points;
    if (std::abs(line.b) > PARALLEL)
        for (const float e : snapValuesX) points.push_back({e, (-line.c - line.a * e) / line.b});
    if (std::abs(line.a) > PARALLEL)
        for (const float e : snapValuesY) points.push_back({(line.b * e + line.c) / -line.a, e});
    snapPointsForConstrainedSnapping = std::move(points);
}

// Removing the list, not merely emptying it, is what returns snap to its free mode.
void SnappingContext::setupForUnconstrainedSnapping() { snapPointsForConstrainedSnapping.reset(); }

// For a box at x 10 and 20 wide, a target at 50 gives displacements of 40, 30 and 20. The values
// are rebuilt from the stored points and edges, so calling again with another box starts afresh.
// Afterwards they are no longer positions, so the point version of snap and the constrained setup
// cannot use them.
void SnappingContext::setupForBoxSnapping(const Rect& bounds) {
    snapValuesX.clear();
    snapValuesY.clear();
    const float l = bounds.x(), t = bounds.y(), w = bounds.width(), h = bounds.height();
    const auto addX = [&](float v) {
        snapValuesX.push_back(v - l);
        snapValuesX.push_back(v - (l + w / 2));
        snapValuesX.push_back(v - (l + w));
    };
    const auto addY = [&](float v) {
        snapValuesY.push_back(v - t);
        snapValuesY.push_back(v - (t + h / 2));
        snapValuesY.push_back(v - (t + h));
    };
    // Points go in before edges, so here they take priority whatever order the targets were added
    // in.
    for (const Float2 p : snappingPoints) {
        addX(p.x);
        addY(p.y);
    }
    for (const SnappingEdge& e : verticalEdges) addX(e.start.x);
    for (const SnappingEdge& e : horizontalEdges) addY(e.start.y);
    contentBounds = bounds;
}

std::vector<LineNode::Line> SnappingContext::createVisualizationLines(float width) const {
    std::vector<LineNode::Line> lines;
    lines.reserve(activeSnaps.size());
    for (const ActiveSnap& s : activeSnaps) {
        if (s.lhsPoint && s.rhsPoint)
            lines.push_back({*s.lhsPoint, *s.rhsPoint, width});
        else if (s.lhsPoint && s.rhsEdge)
            lines.push_back(pointToEdge(*s.lhsPoint, *s.rhsEdge, width));
        else if (s.lhsEdge && s.rhsPoint)
            lines.push_back(pointToEdge(*s.rhsPoint, *s.lhsEdge, width));
        else if (s.lhsEdge && s.rhsEdge)
            lines.push_back(longestBetween(*s.lhsEdge, *s.rhsEdge, width));
    }
    return lines;
}

Float2 snap(Float2 p, SnappingContext& c) {
    c.activeSnaps.clear();
    if (c.snapPointsForConstrainedSnapping) {
        for (const Float2 q : *c.snapPointsForConstrainedSnapping) {
            if (distance(q, p) < c.threshold) {
                // Stopping here matters: p has changed, and further candidates would be measured
                // from the snapped point instead of the dragged one.
                p = q;
                break;
            }
        }
    } else {
        // Each axis matches by itself, so x and y may come from different targets.
        p = {firstWithin(p.x, c.snapValuesX, c.threshold), firstWithin(p.y, c.snapValuesY, c.threshold)};
    }
    // The scans use the final position whether or not it moved, so an alignment that already held
    // is reported too. A target point that coincides with p is recorded twice, once for each axis.
    for (const Float2 q : c.snappingPoints)
        if (exactly(q.y, p.y)) c.activeSnaps.push_back({std::nullopt, p, std::nullopt, q});
    for (const SnappingEdge& e : c.horizontalEdges)
        if (exactly(e.start.y, p.y)) c.activeSnaps.push_back({std::nullopt, p, e, std::nullopt});
    for (const Float2 q : c.snappingPoints)
        if (exactly(q.x, p.x)) c.activeSnaps.push_back({std::nullopt, p, std::nullopt, q});
    for (const SnappingEdge& e : c.verticalEdges)
        if (exactly(e.start.x, p.x)) c.activeSnaps.push_back({std::nullopt, p, e, std::nullopt});
    return p;
}

Float2 snapBounds(Float2 d, SnappingContext& c) {
    if (!c.contentBounds) return d;
    c.activeSnaps.clear();
    d = {firstWithin(d.x, c.snapValuesX, c.threshold), firstWithin(d.y, c.snapValuesY, c.threshold)};
    const Rect& b = *c.contentBounds;
    // The displacement is applied to the box given at setup, so it must be the total since then
    // and not a step since the last call.
    const float L = b.x() + d.x, T = b.y() + d.y, R = L + b.width(), B = T + b.height();
    // All three lines are tested because several can align at once, as when the box meets a target
    // of its own width.
    for (const float x : {L, L + b.width() / 2, R}) {
        const SnappingEdge line{{x, T}, {x, B}};
        for (const Float2 q : c.snappingPoints)
            if (exactly(q.x, x)) c.activeSnaps.push_back({line, std::nullopt, std::nullopt, q});
        for (const SnappingEdge& e : c.verticalEdges)
            if (exactly(e.start.x, x)) c.activeSnaps.push_back({line, std::nullopt, e, std::nullopt});
    }
    for (const float y : {T, T + b.height() / 2, B}) {
        const SnappingEdge line{{L, y}, {R, y}};
        for (const Float2 q : c.snappingPoints)
            if (exactly(q.y, y)) c.activeSnaps.push_back({line, std::nullopt, std::nullopt, q});
        for (const SnappingEdge& e : c.horizontalEdges)
            if (exactly(e.start.y, y)) c.activeSnaps.push_back({line, std::nullopt, e, std::nullopt});
    }
    return d;
}

float snap(float rotation, float step, float threshold) {
    // remainder gives the signed distance to the nearest multiple: with a step of 0.785 and a
    // threshold of 0.1, a rotation of 0.8 is 0.015 away and becomes 0.785. A step of 0 gives NaN,
    // which fails the comparison and leaves the rotation unchanged.
    if (std::abs(std::remainder(rotation, step)) < threshold) return std::round(rotation / step) * step;
    return rotation;
}

float snap(float rotation, const SnappingContext& context) {
    return snap(rotation, context.rotationSnapStep, context.threshold);
}

}  // namespace pemlark
