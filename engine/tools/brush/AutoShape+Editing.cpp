// Editing a recognised shape: following the pencil, dragging one control point, transforming
// the whole shape, and the conversion into path control points.
#include "engine/geometry/Bezier64.hpp"
#include "engine/tools/brush/AutoShape+Private.hpp"
#include "engine/tools/brush/AutoShape.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace pemlark {

using namespace autoshape;

namespace {

// Floor for the distances that scales divide by, so a reference point lying on the pivot does not
// cause a division by zero.
constexpr float MIN_REFERENCE = 0.0000001f;

// Rotation about the pivot by angle, then the uniform scale about it.
Float2 rotateAndScale(Float2 p, Float2 pivot, float angle, float scale) { return pivot + rotated(p - pivot, angle) * scale; }

CubicBezier mapCurve(const CubicBezier& c, const auto& f) { return {f(c.p0), f(c.p1), f(c.p2), f(c.p3)}; }

// Control points are copies of the axis ends, so this must run after each change to them. The
// order matters: moveControlPoint maps indices 0 to 3 back to these same ends. The caller must
// have checked that the ellipse is set.
void resetEllipseControlPoints(AutoShape& shape) {
    const AutoShape::Ellipse& e = *shape.ellipse;
    shape.controlPoints = {e.majorAxisStart, e.minorAxisStart, e.majorAxisEnd, e.minorAxisEnd};
}

// Both handles are offsets from the position, not absolute points; an empty one means a straight
// start or end.
PathControlPoint pointOf(Float2 position, Float2 in, Float2 out) { return {position, in, out}; }

// The four quarters of the unrotated ellipse, quarter q over the parameter angles q·π/2 to
// (q + 1)·π/2.
std::array<CubicBezier, 4> ellipseQuarters(Float2 center, float width, float height) {
    // Handle length, 4/3·(√2 − 1), with which a cubic approximates a quarter of the unit circle.
    constexpr float KAPPA = 0.5522847498f;
    const Float2 r{width / 2, height / 2};
    std::array<CubicBezier, 4> quarters;
    for (int q = 0; q < 4; ++q) {
        const float s = float(q) * AutoShape::QUARTER_TURN, e = s + AutoShape::QUARTER_TURN;
        // The quarter is built on the unit circle and stretched per component by the radii. For
        // width 4 and height 2, quarter 0 runs from center + (2, 0) to center + (0, 1) with its
        // inner points at (2, 0.55) and (1.10, 1) from the center.
        const Float2 a{std::cos(s), std::sin(s)}, b{std::cos(e), std::sin(e)};
        const Float2 ta{-a.y, a.x}, tb{-b.y, b.x};
        quarters[size_t(q)] = CubicBezier(center + a * r, center + (a + ta * KAPPA) * r, center + (b - tb * KAPPA) * r,
                                          center + b * r);
    }
    return quarters;
}

// The fraction counts arc length, unlike partByParameter, which cuts at curve parameters.
CubicBezier partByLength(const CubicBezier& c, float fraction, bool after) {
    const auto [before, rest] = Bezier64::fromBezier32(c).splitAtLengthPercentage(double(fraction), 0.001);
    return CubicBezier::fromBezier64(after ? rest : before);
}

// The first cut leaves a curve with its own 0 to 1 range, so the second parameter is rescaled to
// it: from 0.25 to 0.75 cuts the rest at 0.5 / 0.75 = 0.67. The floor on the divisor covers from =
// 1.
CubicBezier partByParameter(const CubicBezier& c, float from, float to) {
    const CubicBezier rest = c.split(from).second;
    return rest.split((to - from) / std::max(1 - from, FLT_MIN)).first;
}

}  // namespace

// Reshapes the control geometry so that it follows the pencil, then regenerates the samples from
// it. The previous pencil position is read before lastInput is overwritten because the ellipse
// case measures its motion from there. lastInput moves even when a case returns early for lack of
// data.
void AutoShape::followPencil(const PencilInput& input, bool snap, const AffineTransform& toScreen) {
    const Float2 n = input.position;
    const Float2 o = lastInput.position;
    lastInput.position = input.position;
    lastInput.screenPosition = input.screenPosition;
    switch (type) {
        case ShapeType::line: {
            if (controlPoints.size() < 2 || inputs.inputs.size() < 2) return;
            controlPoints[1] = n;
            const PencilInput ends[] = {inputs.inputs.front(), lastInput};
            inputs = makeInputs(ends, forces, 1.0f);
            return;
        }
        case ShapeType::curve: {
            // The start stays fixed and the whole curve turns and scales about it so that its end
            // lands on the pencil. With the start at (0, 0), the end at (10, 0) and the pencil at
            // (0, 20), the angle is a quarter turn and the scale 2, so a middle point (5, 3) goes
            // to (-6, 10).
            if (!curve1 || !curve2 || inputs.inputs.empty() || controlPoints.size() < 3) return;
            const Float2 pivot = curve1->p0, end = curve2->p3;
            const float angle = angleOf(n - pivot) - angleOf(end - pivot);
            const float scale = distance(pivot, n) / std::max(distance(pivot, end), MIN_REFERENCE);
            const auto f = [&](Float2 p) { return rotateAndScale(p, pivot, angle, scale); };
            curve1 = mapCurve(*curve1, f);
            curve2 = mapCurve(*curve2, f);
            controlPoints[1] = f(controlPoints[1]);
            // Set directly to the pencil position, so rounding in the rotation cannot leave the
            // end beside it.
            controlPoints[2] = n;
            const PencilInput firstSample = inputs.inputs.front();
            inputs = curveSamples(*curve1, *curve2, forces, avgForce, firstSample, lastInput, toScreen);
            return;
        }
        case ShapeType::polyline: {
            // Corners and control points are written with the same index below, so their counts
            // must match.
            if (!corners || corners->size() < 3 || corners->size() != controlPoints.size()) return;
            std::vector<PencilInput>& vertices = *corners;
            const Float2 a = vertices.front().position, z = vertices.back().position;
            Float2 lo = a, hi = a;
            for (const PencilInput& v : vertices) {
                lo = min(lo, v.position);
                hi = max(hi, v.position);
            }
            Float2 pivot = a;
            float reference = distance(a, z);
            // When the ends nearly meet, their distance is too short a reference and small pencil
            // moves would give huge scales, so the shape turns about the box center instead. With
            // a box diagonal of 100, ends 20 apart use the center and ends 30 apart use the first
            // vertex.
            if (distance(a, z) < 0.25f * distance(lo, hi)) {
                pivot = initialAABBCenter;
                reference = distance(initialAABBCenter, z);
            }
            const float angle = angleOf(n - pivot) - angleOf(z - pivot);
            const float scale = distance(pivot, n) / std::max(reference, MIN_REFERENCE);
            for (Float2& p : controlPoints) p = rotateAndScale(p, pivot, angle, scale);
            for (PencilInput& v : vertices) {
                v.position = rotateAndScale(v.position, pivot, angle, scale);
                v.screenPosition = toScreen * v.position;
            }
            // Snapping replaces the vertices with a regular polygon around the box center,
            // starting at the pencil. The closing vertex repeats the first, hence count - 1 steps:
            // 5 vertices give quarter-turn steps, a square whose vertex 4 falls back on vertex 0.
            if (isClosedPolyline && snap) {
                const Float2 c = initialAABBCenter;
                const float radius = distance(n, c);
                const float start = angleOf(n - c);
                const float count = float(vertices.size());
                for (size_t m = 0; m < vertices.size(); ++m) {
                    const float at = start + FULL_TURN / (count - 1) * float(m);
                    const Float2 p = c + Float2{std::cos(at), std::sin(at)} * radius;
                    vertices[m].position = p;
                    vertices[m].screenPosition = toScreen * p;
                    controlPoints[m] = p;
                }
            }
            inputs = makeInputs(vertices, forces, avgForce);
            return;
        }
        case ShapeType::ellipse: {
            if (!ellipse || inputs.inputs.empty()) return;
            Ellipse& e = *ellipse;
            const Float2 c = e.center;
            // The motion is measured from the previous pencil position, not from an axis end, so
            // the pencil may be anywhere on the outline. Moving from 10 to 12 away from the center
            // scales the axes by 1.2.
            const float angle = angleOf(n - c) - angleOf(o - c);
            const float scale = distance(c, n) / std::max(distance(c, o), MIN_REFERENCE);
            for (Float2* p : {&e.majorAxisStart, &e.majorAxisEnd, &e.minorAxisStart, &e.minorAxisEnd}) {
                *p = rotateAndScale(*p, c, angle, scale);
                // Putting the axis ends at the pencil's distance makes the ellipse a circle. An
                // end lying on the center has no direction to normalize and stays there.
                if (snap && *p != c) *p = c + normalize(*p - c) * distance(c, n);
            }
            resetEllipseControlPoints(*this);
            const PencilInput firstSample = inputs.inputs.front();
            inputs = ellipseSamples(e, forces, firstSample, lastInput, toScreen);
            return;
        }
    }
}

// Moves one control point and adjusts the geometry tied to it, then regenerates the samples; an
// index out of range changes nothing. The delta is taken before the control point is overwritten,
// since the curve case shifts the neighbouring handles by it.
void AutoShape::moveControlPoint(int64_t index, Float2 position, const AffineTransform& toScreen) {
    if (index < 0 || index >= int64_t(controlPoints.size())) return;
    const size_t i = size_t(index);
    const Float2 x = position;
    const Float2 delta = x - controlPoints[i];
    switch (type) {
        case ShapeType::line: {
            if (inputs.inputs.empty()) return;
            PencilInput& moved = i == 0 ? inputs.inputs.front() : inputs.inputs.back();
            moved.position = x;
            moved.screenPosition = toScreen * x;
            controlPoints[i] = x;
            // The ends are copied out first because makeInputs' result replaces the samples they
            // come from.
            const PencilInput ends[] = {inputs.inputs.front(), inputs.inputs.back()};
            inputs = makeInputs(ends, forces, 1.0f);
            return;
        }
        case ShapeType::curve: {
            if (!curve1 || !curve2 || inputs.inputs.empty() || controlPoints.size() != 3) return;
            // The handle next to a moved end shifts by the same delta, which keeps the tangent
            // there.
            if (i == 0) {
                curve1->p0 = x;
                curve1->p1 += delta;
            } else if (i == 1) {
                // The joint is stored in both curves, so both copies must move or the curve would
                // tear. Shifting the handles on either side equally keeps the angle between them.
                curve1->p3 = x;
                curve2->p0 = x;
                curve1->p2 += delta;
                curve2->p1 += delta;
            } else {
                curve2->p3 = x;
                curve2->p2 += delta;
                // lastInput is handed to curveSamples along with the curves, so it has to follow
                // the moved end.
                lastInput.position = x;
                lastInput.screenPosition = toScreen * x;
            }
            controlPoints[i] = x;
            const PencilInput firstSample = inputs.inputs.front();
            inputs = curveSamples(*curve1, *curve2, forces, avgForce, firstSample, lastInput, toScreen);
            return;
        }
        case ShapeType::polyline: {
            if (!corners || corners->size() < 3 || i >= corners->size()) return;
            std::vector<PencilInput>& vertices = *corners;
            const auto place = [&](PencilInput& v) {
                v.position = x;
                v.screenPosition = toScreen * x;
            };
            place(vertices[i]);
            // A closed polyline stores its first vertex again at the end. Both copies move
            // together, or the outline would open: with 5 vertices, dragging 0 also places 4, and
            // the reverse.
            if (isClosedPolyline && i == 0) place(vertices.back());
            if (isClosedPolyline && i == vertices.size() - 1) place(vertices.front());
            for (size_t k = 0; k < controlPoints.size() && k < vertices.size(); ++k) controlPoints[k] = vertices[k].position;
            inputs = makeInputs(vertices, forces, avgForce);
            return;
        }
        case ShapeType::ellipse: {
            if (!ellipse || inputs.inputs.empty()) return;
            Ellipse& e = *ellipse;
            // The opposite end of the dragged axis stays put, and the other axis is recentered on
            // the new midpoint, perpendicular, with its half lengths kept. Dragging the major
            // start from (-4, 0) to (-6, 0) with its end at (4, 0) gives the midpoint (-1, 0), and
            // minor ends at (0, ∓2) move to (-1, ∓2).
            Float2 mid, dir;
            Float2 *otherStart = nullptr, *otherEnd = nullptr;
            switch (i) {
                case 0:
                    e.majorAxisStart = x;
                    mid = (e.majorAxisEnd + x) * 0.5f;
                    // dir runs from end to start on the major axis but from start to end on the
                    // minor one. With these signs the normal points to the other axis's start in
                    // all four cases, so start and end do not swap when the axes are dragged in
                    // turn.
                    dir = x - e.majorAxisEnd;
                    otherStart = &e.minorAxisStart, otherEnd = &e.minorAxisEnd;
                    break;
                case 1:
                    e.minorAxisStart = x;
                    mid = (e.minorAxisEnd + x) * 0.5f;
                    dir = e.minorAxisEnd - x;
                    otherStart = &e.majorAxisStart, otherEnd = &e.majorAxisEnd;
                    break;
                case 2:
                    e.majorAxisEnd = x;
                    mid = (e.majorAxisStart + x) * 0.5f;
                    dir = e.majorAxisStart - x;
                    otherStart = &e.minorAxisStart, otherEnd = &e.minorAxisEnd;
                    break;
                default:
                    e.minorAxisEnd = x;
                    mid = (e.minorAxisStart + x) * 0.5f;
                    dir = x - e.minorAxisStart;
                    otherStart = &e.majorAxisStart, otherEnd = &e.majorAxisEnd;
                    break;
            }
            const float dirLength = length(dir);
            // When the point is dropped on the opposite end the axis has no direction, so the
            // other axis is left as it is and the division by zero is avoided.
            if (dirLength > 0) {
                // The half lengths must be measured before either end of the other axis is
                // overwritten.
                const Float2 oldMid = (*otherStart + *otherEnd) * 0.5f;
                const Float2 normal = Float2{-dir.y, dir.x} / dirLength;
                const float toStart = distance(*otherStart, oldMid), toEnd = distance(*otherEnd, oldMid);
                *otherStart = mid + normal * toStart;
                *otherEnd = mid - normal * toEnd;
            }
            // Either axis would do here once the other has been recentered; the center must be
            // current before the samples are made.
            e.center = (e.majorAxisStart + e.majorAxisEnd) * 0.5f;
            resetEllipseControlPoints(*this);
            const PencilInput firstSample = inputs.inputs.front();
            inputs = ellipseSamples(e, forces, firstSample, lastInput, toScreen);
            return;
        }
    }
}

// Maps the existing samples and the control geometry together instead of resampling, so sample
// counts stay the same. Screen positions are derived from the already transformed positions, so
// that order inside move matters.
void AutoShape::apply(const AffineTransform& transform, const AffineTransform& toScreen) {
    const auto move = [&](PencilInput& s) {
        s.position = transform * s.position;
        s.screenPosition = toScreen * s.position;
    };
    move(lastInput);
    for (PencilInput& s : inputs.inputs) move(s);
    if (ellipse) {
        Ellipse& e = *ellipse;
        // The center is mapped like the ends; an affine map keeps midpoints, so it stays in the
        // middle of both axes.
        for (Float2* p : {&e.majorAxisStart, &e.majorAxisEnd, &e.minorAxisStart, &e.minorAxisEnd, &e.center})
            *p = transform * *p;
        resetEllipseControlPoints(*this);
    }
    switch (type) {
        case ShapeType::polyline:
            if (corners)
                for (size_t i = 0; i < corners->size(); ++i) {
                    move((*corners)[i]);
                    if (i < controlPoints.size()) controlPoints[i] = (*corners)[i].position;
                }
            break;
        case ShapeType::curve:
            if (curve1 && curve2 && controlPoints.size() == 3) {
                const auto f = [&](Float2 p) { return transform * p; };
                // Mapping the four control points of a cubic by an affine transform maps the whole
                // curve. The control points are then read back from the curves so that the two
                // agree.
                curve1 = mapCurve(*curve1, f);
                curve2 = mapCurve(*curve2, f);
                controlPoints = {curve1->p0, curve1->p3, curve2->p3};
            }
            break;
        case ShapeType::line:
            for (Float2& p : controlPoints) p = transform * p;
            break;
        case ShapeType::ellipse: break;
    }
}

// Builds the path from the control geometry, not from the samples. Returns none when the geometry
// for the type is missing.
std::optional<Path::Subpath> AutoShape::fitShape() const {
    Path::Subpath subpath;
    std::vector<PathControlPoint>& points = subpath.controlPoints;
    switch (type) {
        case ShapeType::line:
            if (controlPoints.size() < 2) return std::nullopt;
            points = {pointOf(controlPoints[0], {}, {}), pointOf(controlPoints[1], {}, {})};
            return subpath;
        case ShapeType::curve:
            if (!curve1 || !curve2) return std::nullopt;
            // The joint gets a handle from each curve, while the outer ends have none on their
            // open side.
            points = {pointOf(curve1->p0, {}, curve1->p1 - curve1->p0),
                      pointOf(curve1->p3, curve1->p2 - curve1->p3, curve2->p1 - curve2->p0),
                      pointOf(curve2->p3, curve2->p2 - curve2->p3, {})};
            return subpath;
        case ShapeType::polyline: {
            // The repeated last vertex is dropped because the closed flag supplies the final edge:
            // 5 stored vertices give 4 points. The empty check keeps the unsigned count from
            // wrapping below zero.
            const size_t count = isClosedPolyline && !controlPoints.empty() ? controlPoints.size() - 1 : controlPoints.size();
            for (size_t k = 0; k < count; ++k) points.push_back(pointOf(controlPoints[k], {}, {}));
            subpath.closed = isClosedPolyline;
            return subpath;
        }
        case ShapeType::ellipse: break;
    }
    if (!ellipse) return std::nullopt;
    const Ellipse& e = *ellipse;
    const std::array<CubicBezier, 4> quarters = ellipseQuarters(e.center, distance(e.majorAxisStart, e.majorAxisEnd),
                                                                distance(e.minorAxisStart, e.minorAxisEnd));
    // Angle 0 of the unrotated ellipse lies at the end of the major axis. Arcs are cut from the
    // unrotated quarters and turned afterwards, which leaves the curve parameters unchanged.
    const float axisAngle = angleOf(e.majorAxisEnd - e.center);
    const auto rotate = [&](const CubicBezier& c) {
        return mapCurve(c, [&](Float2 p) { return e.center + rotated(p - e.center, axisAngle); });
    };
    std::vector<CubicBezier> pieces;
    // Without an end angle the shape is a full ellipse. Each point takes its incoming handle from
    // the quarter before it, and (k + 3) % 4 makes quarter 3 the one before quarter 0.
    if (!e.endAngle) {
        for (const CubicBezier& q : quarters) pieces.push_back(rotate(q));
        for (size_t k = 0; k < 4; ++k) {
            const CubicBezier& previous = pieces[(k + 3) % 4];
            points.push_back(pointOf(pieces[k].p0, previous.p2 - previous.p3, pieces[k].p1 - pieces[k].p0));
        }
        subpath.closed = true;
        return subpath;
    }
    // Brings an angle into one positive turn: remainder yields -π to π, and negatives gain a full
    // turn. So -π/2 becomes 3π/2 and 5π/2 becomes π/2.
    const auto reduce = [](float angle) {
        float r = std::remainder(angle, FULL_TURN);
        if (r < 0) r += FULL_TURN;
        return r;
    };
    // The arc is walked with rising angles from u to v, so a stroke in the negative direction has
    // its ends exchanged and its path begins at the end angle.
    const float u = reduce(e.positiveDirection ? e.startAngle : *e.endAngle);
    const float v = reduce(e.positiveDirection ? *e.endAngle : e.startAngle);
    // If rounding brings u up to a full turn, the division gives 4; the clamp keeps that in the
    // last quarter.
    const int64_t firstQuarter = std::clamp<int64_t>(int64_t(std::floor(u / QUARTER_TURN)), 0, 3);
    // Five steps, because an arc that ends just behind its start visits the first quarter twice.
    // From 45° to 200° it takes half of quarter 0, all of quarter 1 and the first 0.22 of quarter
    // 2.
    for (int64_t j = 0; j <= 4; ++j) {
        const int64_t q = (firstQuarter + j) % 4;
        const float i0 = float(q) * QUARTER_TURN, i1 = i0 + QUARTER_TURN;
        const CubicBezier& quarter = quarters[size_t(q)];
        const bool endHere = i0 <= v && v < i1;
        const float endAt = (v - i0) / QUARTER_TURN;
        if (i0 <= u && u < i1) {
            const float startAt = (u - i0) / QUARTER_TURN;
            // The arc starts and ends in this quarter without passing through the others, so one
            // piece is enough.
            if (endHere && endAt >= startAt) {
                pieces.push_back(rotate(partByParameter(quarter, startAt, endAt)));
                break;
            }
            // The end lies behind the start in the same quarter. From 80° to 30°, step 0 takes the
            // part after 0.89, steps 1 to 3 add whole quarters, and step 4 returns here for the
            // part before 0.33.
            if (endHere) {
                if (j == 0) {
                    pieces.push_back(rotate(partByLength(quarter, startAt, true)));
                    continue;
                }
                pieces.push_back(rotate(partByLength(quarter, endAt, false)));
                break;
            }
            // Back at the starting quarter with no end found in any quarter: stop instead of
            // adding the start a second time.
            if (j != 0) break;
            pieces.push_back(rotate(partByParameter(quarter, startAt, 1)));
            continue;
        }
        if (endHere) {
            pieces.push_back(rotate(partByParameter(quarter, 0, endAt)));
            break;
        }
        pieces.push_back(rotate(quarter));
    }
    // The first and last pieces are read below, so there must be at least one.
    if (pieces.empty()) return std::nullopt;
    // An open arc of n pieces gives n + 1 points. Inner points join the handles of two
    // neighbouring pieces; the first has no incoming handle and the last no outgoing one.
    points.push_back(pointOf(pieces.front().p0, {}, pieces.front().p1 - pieces.front().p0));
    for (size_t k = 1; k < pieces.size(); ++k)
        points.push_back(pointOf(pieces[k].p0, pieces[k - 1].p2 - pieces[k - 1].p3, pieces[k].p1 - pieces[k].p0));
    points.push_back(pointOf(pieces.back().p3, pieces.back().p2 - pieces.back().p3, {}));
    return subpath;
}

}  // namespace pemlark
