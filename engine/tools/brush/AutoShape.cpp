// Recognition of a held stroke, the ellipse fit and the three sample synthesisers (polyline,
// curve, ellipse). Editing and the conversion to path points are in AutoShape+Editing.cpp.
#include "engine/tools/brush/AutoShape.hpp"

#include "engine/tools/brush/AutoShape+Private.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace pemlark {

namespace autoshape {

// The result lies between −π and π, so callers that subtract two such angles have to bring the
// difference back into one turn, as parameterAngle does.
float angleOf(Float2 v) { return std::atan2(v.y, v.x); }

Float2 rotated(Float2 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Time runs evenly with the curve parameter, not with length: weights 0 to 0.5 belong to curve1
// and 0.5 to 1 to curve2, so timestamps keep their order across the joint.
PencilInputSet curveSamples(const CubicBezier& curve1, const CubicBezier& curve2, std::span<const float> forces,
                            float fallbackForce, const PencilInput& first, const PencilInput& last,
                            const AffineTransform& toScreen) {
    const int64_t n = int64_t(forces.size());
    PencilInputSet set;
    set.inputs.reserve(2001);
    const auto add = [&](const CubicBezier& curve, float t, int64_t i, double weight) {
        PencilInput sample;
        // Halving i maps both calls onto one profile. With 100 forces, curve1 passes 0 to 98 and
        // reads slots 0 to 49, curve2 passes 100 to 199 and reads slots 50 to 99. An empty profile
        // fails the bound and gives the fallback force.
        sample.force = (i > -2 && i / 2 < n) ? forces[size_t(i / 2)] : fallbackForce;
        sample.altitude = last.altitude;
        sample.azimuth = last.azimuth;
        sample.roll = 0;
        sample.type = last.type;
        sample.position = curve.point(t);
        sample.screenPosition = toScreen * sample.position;
        sample.timestamp = last.timestamp * weight + first.timestamp * (1 - weight);
        set.inputs.push_back(sample);
    };
    // Stops short of t = 1 because curve2 starts at that same point; running through it would put
    // the joint in the list twice.
    runTo(0, 1, 0.001f, [&](float t) { add(curve1, t, int64_t(t * float(n - 1)), double(t * 0.5f)); });
    runThrough(0, 1, 0.001f, [&](float t) { add(curve2, t, n + int64_t(t * float(n - 1)), double(t * 0.5f + 0.5f)); });
    return set;
}

PencilInputSet ellipseSamples(const AutoShape::Ellipse& e, std::span<const float> forces, const PencilInput& first,
                              const PencilInput& last, const AffineTransform& toScreen) {
    const int64_t n = int64_t(forces.size());
    // Angles count from the direction of majorAxisEnd, the same reference parameterAngle is given
    // in fitEllipse. Using majorAxisStart here would turn an arc by half a turn.
    const float axisAngle = angleOf(e.majorAxisEnd - e.center);
    const float a = distance(e.majorAxisStart, e.majorAxisEnd) / 2;
    const float b = distance(e.minorAxisStart, e.minorAxisEnd) / 2;
    const float start = e.startAngle;
    const float end = e.endAngle ? *e.endAngle
                                 : start + (e.positiveDirection ? AutoShape::FULL_TURN : -AutoShape::FULL_TURN);
    // Unwraps the end past the start in the drawing direction, so the sweep is not negative. Drawn
    // positively from 6 to 1 it is 1 + 6.283 − 6, about 1.283; drawn negatively from 1 to 6 it is
    // the same length. Equal angles give a sweep of 0 and a single sample.
    const float sweep = e.positiveDirection ? (start <= end ? end : end + AutoShape::FULL_TURN) - start
                                            : std::fabs((start >= end ? start : start + AutoShape::FULL_TURN) - end);
    PencilInputSet set;
    // The check comes before the cast because converting a non-finite float to an integer is
    // undefined. runThrough then produces nothing for such a sweep.
    if (std::isfinite(sweep)) set.inputs.reserve(size_t(std::max(sweep, 0.0f) / AutoShape::ANGLE_STEP) + 2);
    runThrough(0, sweep, AutoShape::ANGLE_STEP, [&](float phi) {
        const float alpha = e.positiveDirection ? start + phi : start - phi;
        // A sweep near zero is divided by 0.001 instead, which avoids 0/0 when start and end
        // coincide.
        const float f = sweep < 0.001f ? phi / 0.001f : phi / sweep;
        const float w = std::min(f, 1.0f);
        const int64_t i = int64_t(w * float(n - 1));
        PencilInput sample;
        sample.force = (i >= 0 && i < n) ? forces[size_t(i)] : last.force * w + first.force * (1 - w);
        // alpha is a parameter angle, not a polar one: the point is built on an ellipse lying
        // along the x axis, then turned to the major axis and moved to the centre.
        sample.position = e.center + rotated({a * std::cos(alpha), b * std::sin(alpha)}, axisAngle);
        sample.screenPosition = toScreen * sample.position;
        sample.altitude = last.altitude;
        sample.azimuth = last.azimuth;
        sample.roll = 0;
        sample.type = last.type;
        sample.timestamp = last.timestamp * double(f) + first.timestamp * double(1 - f);
        set.inputs.push_back(sample);
    });
    return set;
}

}  // namespace autoshape

using namespace autoshape;

namespace {

// The centre of the box around the points.
template <class Get>
Float2 boxCenter(size_t count, Get get) {
    // Reads the first point unconditionally, so count must be at least 1.
    Float2 lo = get(0), hi = lo;
    for (size_t i = 1; i < count; ++i) {
        lo = min(lo, get(i));
        hi = max(hi, get(i));
    }
    return (lo + hi) * 0.5f;
}

// Length of the diagonal of that box, again for at least one point. Recognition takes it in screen
// units to scale the distance below which vertices merge.
template <class Get>
float boxDiagonal(size_t count, Get get) {
    Float2 lo = get(0), hi = lo;
    for (size_t i = 1; i < count; ++i) {
        lo = min(lo, get(i));
        hi = max(hi, get(i));
    }
    return distance(lo, hi);
}

// The profile of the samples' forces spread evenly by screen arc length, then averaged over
// 31 slots.
std::vector<float> pressureProfile(std::span<const PencilInput> inputs, const std::vector<float>& steps, float total) {
    const size_t n = inputs.size();
    std::vector<float> forces(n, 0.0f);
    float covered = 0;
    int64_t previous = 0;
    for (size_t k = 0; k < n; ++k) {
        covered += steps[k];
        // A sample's slot depends on the distance covered, not on its index, so slow stretches
        // with many samples do not take up more of the profile. The caller keeps total above zero
        // for this division.
        const int64_t target = std::min(int64_t(n) - 1, int64_t(covered / total * float(n - 1)));
        const float force = inputs[k].force;
        // Neighbouring or equal slots leave no gap to fill. When several samples fall into one
        // slot, the latest force stays.
        if (target - previous < 2) {
            if (target >= 0) forces[size_t(target)] = force;
        } else {
            const float f0 = forces[size_t(previous)];
            const int64_t span = target - previous;
            // A fast stretch skips slots, which are filled by a linear ramp. From slot 3 with
            // force 0.2 to slot 7 with force 0.6, slots 3 to 7 become 0.2, 0.3, 0.4, 0.5 and 0.6.
            for (int64_t m = 0; m <= span; ++m) {
                const float w = float(m) / float(span);
                forces[size_t(previous + m)] = force * w + f0 * (1 - w);
            }
        }
        previous = std::max<int64_t>(target, 0);
    }
    for (int64_t m = 0; m < int64_t(n); ++m) {
        float sum = 0;
        float count = 0;
        // The window shrinks at the ends: slot 0 averages at most slots 0 to 15. The averages are
        // written in place, so slots to the left of m already hold averaged values when they are
        // read; a separate buffer would give a different profile.
        for (int64_t j = std::max<int64_t>(m - 15, 0); j <= std::min<int64_t>(m + 15, int64_t(n) - 1); ++j) {
            sum += forces[size_t(j)];
            count += 1;
        }
        forces[size_t(m)] = sum / std::max(count, 0.00001f);
    }
    return forces;
}

}  // namespace

// Turns the direction of a point seen from the centre into the angle t of (a·cos t, b·sin t),
// using tan t = (a / b)·tan phi. With semi-axes 2 and 1 and the axis at 0, a direction of 45°
// gives atan 2, about 63.4°, and 135° gives about 116.6°.
float AutoShape::parameterAngle(float polarAngle, float axisAngle, float semiMajor, float semiMinor) {
    // Two atan2 results can differ by nearly a full turn either way; adding one turn before fmod
    // keeps the remainder from going negative. A polar angle of −3 with an axis at 3 gives about
    // 0.283.
    const float phi = std::fmod(polarAngle - axisAngle + FULL_TURN, FULL_TURN);
    const float rho = semiMajor / semiMinor;
    // atan only answers within a quarter turn of zero, so each quadrant is folded onto the first
    // and unfolded afterwards. Without the branches, opposite points would get the same angle.
    if (phi >= 0 && phi <= QUARTER_TURN) return std::atan(rho * std::tan(phi));
    if (phi > QUARTER_TURN && phi <= HALF_TURN) return HALF_TURN - std::atan(rho * std::tan(HALF_TURN - phi));
    if (phi > HALF_TURN && phi <= THREE_QUARTER_TURN) return std::atan(rho * std::tan(phi - HALF_TURN)) + HALF_TURN;
    return FULL_TURN - std::atan(rho * std::tan(FULL_TURN - phi));
}

// Walks the corners segment by segment, placing samples evenly within each segment whatever its
// length. An inner corner appears twice, as the end of one segment and the start of the next.
PencilInputSet AutoShape::makeInputs(std::span<const PencilInput> corners, std::span<const float> forces,
                                     float defaultForce) {
    PencilInputSet set;
    if (corners.size() < 2) return set;
    set.inputs.reserve(corners.size() * 100);
    float total = 0;
    for (size_t i = 0; i + 1 < corners.size(); ++i) total += distance(corners[i].position, corners[i + 1].position);
    // Keeps the fractions finite when all corners coincide.
    total = std::max(total, 0.00001f);
    const int64_t last = int64_t(forces.size()) - 1;
    const double count = double(corners.size());
    float covered = 0;
    for (size_t i = 1; i < corners.size(); ++i) {
        const PencilInput& a = corners[i - 1];
        const PencilInput& b = corners[i];
        const float fraction = distance(a.position, b.position) / total;
        runThrough(0, 1, 0.01f, [&](float t) {
            PencilInput sample;
            // Looks the force up by the share of the whole length covered. With segments of 30 and
            // 70 and 101 forces, halfway along the second is (0.3 + 0.7 · 0.5) · 100, slot 65.
            const float at = (covered + fraction * t) * float(last);
            // A non-finite place becomes −1, which fails the range test below and selects the
            // default force. An empty profile ends there too.
            const int64_t index = std::isfinite(at) ? int64_t(at) : -1;
            sample.force = (index >= 0 && index <= last) ? forces[size_t(index)] : defaultForce;
            sample.altitude = a.altitude;
            sample.azimuth = a.azimuth;
            sample.roll = 0;
            sample.type = a.type;
            sample.position = a.position * (1 - t) + b.position * t;
            sample.screenPosition = a.screenPosition * (1 - t) + b.screenPosition * t;
            const double weight = (double(i - 1) + double(t)) / count;
            sample.timestamp = b.timestamp * weight + a.timestamp * (1 - weight);
            set.inputs.push_back(sample);
        });
        covered += fraction;
    }
    return set;
}

std::optional<AutoShape::Ellipse> AutoShape::fitEllipse(std::span<const PencilInput> inputs, Float2 center) {
    if (inputs.empty()) return std::nullopt;
    Ellipse e;
    Float2 far = inputs[0].position;
    float farthest = distance(far, center);
    float nearest = farthest;
    for (const PencilInput& input : inputs) {
        const float d = distance(input.position, center);
        if (d > farthest) {
            farthest = d;
            far = input.position;
        }
        nearest = std::min(nearest, d);
    }
    // The minor axis takes its length from the nearest sample and its direction from the major
    // axis turned by 90°. Around (0, 0) with the farthest sample at (10, 0) and the nearest 4
    // away, the major axis ends at (−10, 0) and the minor axis runs from (0, 4) to (0, −4).
    const Float2 v = normalize(far - center) * nearest;
    e.majorAxisStart = far;
    e.majorAxisEnd = center * 2.0f - far;
    e.minorAxisStart = center + Float2{-v.y, v.x};
    e.minorAxisEnd = center * 2.0f - e.minorAxisStart;
    e.center = center;

    // Which 5-degree directions around the centre the stroke passes, and which way it turns.
    std::set<int64_t> uncovered;
    for (int64_t b = 0; b < 360; b += 5) uncovered.insert(b);
    int64_t up = 0, down = 0;
    std::optional<int64_t> previous;
    const auto visit = [&](Float2 point) {
        const Float2 d = point - center;
        const float degrees = std::atan2(d.y, d.x) * 180 / HALF_TURN;
        const int64_t whole = std::isfinite(degrees) ? int64_t(degrees) : 0;
        // Rounds to the nearest multiple of 5 and wraps into 0 to 355. For example −3.7° truncates
        // to −3, rounds to −5 and becomes 355.
        const int64_t bucket = ((int64_t(std::round(float(whole) / 5)) * 5 + 360) % 360 + 360) % 360;
        uncovered.erase(bucket);
        if (!previous) {
            previous = bucket;
            return;
        }
        const int64_t prev = *previous;
        if (bucket != prev) {
            // The direction is a vote over bucket changes, compared before unwrapping. A stroke
            // passing from 355 to 0 therefore adds one step down amid its steps up.
            if (bucket > prev) ++up;
            else ++down;
            const int64_t gap = std::abs(bucket - prev);
            int64_t unwrapped = bucket;
            // Takes the short way round zero. From 355 to 10 the gap is 345, so 10 becomes 370 and
            // the span is 15.
            if (gap > 180) {
                const int64_t turns = int64_t(std::ceil(double(gap - 180) / 360));
                unwrapped = bucket + (prev < bucket ? -turns : turns) * 360;
            }
            const int64_t span = std::abs(unwrapped - prev);
            // Fills in the directions skipped between two visits, here 355, 0 and 5; the new
            // bucket was already erased above. Jumps of 90° or more, as when the stroke passes
            // close to the centre, do not count as covering what lies between.
            if (span >= 6 && span <= 89) {
                const int64_t dir = unwrapped > prev ? 1 : -1;
                for (int64_t w = prev; w != unwrapped; w += dir) uncovered.erase(((w + 360) % 360 + 360) % 360);
            }
        }
        previous = bucket;
    };
    for (size_t k = 0; k < inputs.size(); ++k) {
        const PencilInput& before = inputs[k == 0 ? 0 : k - 1];
        const Float2 from = before.position, to = inputs[k].position;
        const float len = distance(before.screenPosition, inputs[k].screenPosition);
        // Aims at one visit per 2 screen units but no more than 100 steps per segment: a length of
        // 50 gives a step of 0.04, a length of 1000 is held at 0.01. Segments shorter than 2 visit
        // just their two ends.
        const float step = len >= 2 ? std::max(2 / len, 0.01f) : 1.0f;
        runThrough(0, 1, step, [&](float t) { visit(from * (1 - t) + to * t); });
    }

    const float a = distance(center, far);
    const float b = distance(center, e.minorAxisStart);
    const float axisAngle = angleOf(e.majorAxisEnd - center);
    e.startAngle = parameterAngle(angleOf(inputs.front().position - center), axisAngle, a, b);
    // A single missed direction out of the 72 makes this an arc. Without an end angle,
    // ellipseSamples draws a full turn.
    if (!uncovered.empty())
        e.endAngle = parameterAngle(angleOf(inputs.back().position - center), axisAngle, a, b);
    // A tie, including a stroke that never changes bucket, counts as the negative direction.
    e.positiveDirection = down < up;
    return e;
}

// Measures the stroke once, then tries the kinds in a fixed order: line, curve, polyline, ellipse.
// The order matters, because a nearly straight stroke would usually pass the curve test too, and
// the ellipse takes whatever the others turned down.
std::optional<AutoShape> AutoShape::recognize(std::span<const PencilInput> inputs, const AffineTransform& toScreen) {
    const size_t n = inputs.size();
    if (n < 2) return std::nullopt;
    const PencilInput& first = inputs.front();
    const PencilInput& last = inputs.back();
    const Float2 p0 = first.position, pn = last.position;

    // One pass: deviations from the chord, screen steps, the mean force and corner candidates.
    const double chord = double(distance(p0, pn));
    const double chordLength = std::hypot(double(pn.x) - double(p0.x), double(pn.y) - double(p0.y));
    const bool sameEnds = p0 == pn;
    double negMax = 0, posMax = 0;
    bool isLine = true;
    std::vector<float> steps(n, 0.0f);
    float total = 0;
    double weightedIndex = 0;
    float avgForce = 0;
    std::vector<size_t> cornerIndices;
    size_t lastCorner = 0;
    for (size_t k = 0; k < n; ++k) {
        const Float2 p = inputs[k].position;
        double d = 0;
        // Coinciding ends have no chord line and would divide by zero, so the distance from the
        // start stands in. Once the stroke leaves that point, neither the line nor the curve test
        // can pass, as both compare with a chord of 0.
        if (sameEnds) {
            d = double(distance(p, p0));
        } else {
            // Signed distance from the chord line, the sign telling the side. For a chord from (0,
            // 0) to (10, 0), the point (5, 2) gives 2.
            d = ((double(p0.y) - double(pn.y)) * double(p.x) + (double(pn.x) - double(p0.x)) * double(p.y) +
                 double(pn.y) * double(p0.x) - double(p0.y) * double(pn.x)) /
                chordLength;
        }
        if (d < 0) negMax = std::max(negMax, -d);
        else posMax = std::max(posMax, d);
        if (std::fabs(d) > 0.1 * chord) isLine = false;
        if (k >= 1) steps[k] = distance(inputs[k - 1].screenPosition, inputs[k].screenPosition);
        total += steps[k];
        weightedIndex += double(k) * double(steps[k]);
        avgForce += inputs[k].force * (1.0f / float(n));

        // A corner needs 15 samples on either side to compare directions over, so strokes of fewer
        // than 32 samples have no corners.
        if (k > 14 && k + 16 < n) {
            const Float2 a = p - inputs[k - 15].position;
            const Float2 b = inputs[k + 15].position - p;
            // Compares the directions into and out of the sample: a cosine below 0.9, a turn of
            // more than about 26°, marks a corner. Zero vectors are excluded first because they
            // have no direction and would give 0/0.
            if (a != Float2::zero && b != Float2::zero && k > lastCorner + 15 &&
                std::fabs(dot(a, b) / (length(a) * length(b)) - 1) > 0.1f) {
                // The first candidate is taken as it is; later ones must also lie over 20 screen
                // units from the last accepted corner, so one rounded bend does not yield a
                // cluster.
                if (cornerIndices.empty() ||
                    distance(inputs[k].screenPosition, inputs[lastCorner].screenPosition) > 20) {
                    cornerIndices.push_back(k);
                    lastCorner = k;
                }
            }
        }
    }
    // Has to precede the divisions by total below and in pressureProfile; a stroke that never
    // moved on screen would otherwise give 0/0.
    total = std::max(total, 0.0001f);
    // The mean sample index weighted by screen movement. Samples recorded while the stylus rests
    // add nothing, so holding still at the end does not drag the middle towards it. With 101
    // evenly spaced samples it is 50.5, and the curve uses sample 50.
    const double middle = weightedIndex / double(total);

    AutoShape shape;
    shape.forces = pressureProfile(inputs, steps, total);
    shape.avgForce = avgForce;
    shape.lastInput = last;

    // Each shape leaves through this check, so callers do not receive one with non-finite geometry
    // or without samples.
    const auto finish = [](AutoShape s) -> std::optional<AutoShape> {
        if (!s.isFinite() || s.inputs.inputs.empty()) return std::nullopt;
        return s;
    };

    const double larger = std::max(negMax, posMax), smaller = std::min(negMax, posMax);
    // Accepts one bulge of moderate height. On a chord of 100, deviations of 30 and 5 make a
    // curve; 15 on both sides, an S, does not, nor does a bulge of 45.
    const bool oneSided = larger < 0.4 * chord && smaller < 0.1 * chord;
    if (isLine) {
        shape.type = ShapeType::line;
        shape.controlPoints = {p0, pn};
        const PencilInput ends[] = {first, last};
        shape.inputs = makeInputs(ends, shape.forces, 1.0f);
        return finish(std::move(shape));
    }
    if (oneSided) {
        shape.type = ShapeType::curve;
        const size_t mid = middle < 1 ? 0 : std::min(size_t(middle), n - 1);
        const Float2 m = inputs[mid].position;
        // Both halves get this handle at the middle, parallel to the chord, so they join without a
        // kink. From (0, 0) to (100, 0) with the middle at (50, 30), the inner handles are (20,
        // 30) and (80, 30).
        const Float2 h = normalize(pn - p0) * float(0.3 * chord);
        shape.curve1 = CubicBezier(p0, p0, m - h, m);
        shape.curve2 = CubicBezier(m, m + h, pn, pn);
        shape.controlPoints = {p0, m, pn};
        shape.inputs = curveSamples(*shape.curve1, *shape.curve2, shape.forces, avgForce, first, last, toScreen);
        return finish(std::move(shape));
    }

    if (!cornerIndices.empty()) {
        std::vector<PencilInput> vertices{first};
        // Runs parallel to vertices and holds each one's sample index, so the samples belonging to
        // an edge can be found below.
        std::vector<size_t> indices{0};
        for (size_t k : cornerIndices) {
            vertices.push_back(inputs[k]);
            indices.push_back(k);
        }
        vertices.push_back(last);
        indices.push_back(n - 1);

        double deviation = 0;
        for (size_t g = 0; g + 1 < vertices.size(); ++g) {
            const Float2 A = vertices[g].position, B = vertices[g + 1].position;
            const double ab = double(distance(A, B));
            const double cross = double(A.x) * double(B.y) - double(A.y) * double(B.x);
            // The end index is excluded because it opens the next edge; including it would count
            // each corner twice.
            for (size_t k = indices[g]; k < indices[g + 1]; ++k) {
                const Float2 p = inputs[k].position;
                const double dist =
                    std::fabs(cross + (double(A.y) - double(B.y)) * double(p.x) + (double(B.x) - double(A.x)) * double(p.y)) / ab;
                // The offset is taken relative to the edge's length and weighted by screen
                // movement: a sample 4 units off an edge of 100 enters as 0.04, whatever the zoom.
                deviation += double(steps[k]) * dist / std::max(ab, 0.00001);
            }
        }
        deviation /= double(total);
        // Coincident vertices leave the deviation undefined: no shape rather than a guess.
        if (!std::isfinite(deviation)) return std::nullopt;

        const float diag = boxDiagonal(vertices.size(), [&](size_t i) { return vertices[i].screenPosition; });
        // Vertices closer than a fifth of the shape's screen diagonal merge, with a ceiling of 60:
        // a diagonal of 200 gives 40, one of 400 gives 60.
        const float limit = std::min(0.2f * diag, 60.0f);
        std::vector<bool> removed(vertices.size(), false);
        for (size_t g = 0; g + 1 < vertices.size(); ++g) {
            if (distance(vertices[g].screenPosition, vertices[g + 1].screenPosition) < limit) {
                removed[g + 1] = true;
                // Only two inner vertices meet at their midpoint. Next to the first vertex, the
                // first keeps its place; next to the last, the inner one stays and becomes the
                // end.
                if (g + 1 > 1 && g + 1 < vertices.size() - 1) {
                    vertices[g].position = (vertices[g].position + vertices[g + 1].position) * 0.5f;
                    vertices[g].screenPosition = (vertices[g].screenPosition + vertices[g + 1].screenPosition) * 0.5f;
                }
            }
        }
        // Erases from the back so that the remaining flags still match their positions. Vertex 0
        // is never flagged, so the list does not become empty.
        for (size_t g = vertices.size(); g-- > 0;)
            if (removed[g]) vertices.erase(vertices.begin() + std::ptrdiff_t(g));

        // The deviation was measured against the corners before merging. A looser fit drops these
        // vertices and goes on to the ellipse.
        if (deviation < 0.05) {
            shape.type = ShapeType::polyline;
            shape.initialAABBCenter = boxCenter(vertices.size(), [&](size_t i) { return vertices[i].position; });
            // Ends within 30 screen units close the outline by moving the last vertex onto the
            // first. The duplicate stays in the list, so a closed square has five vertices.
            if (vertices.size() >= 2 && distance(vertices.front().screenPosition, vertices.back().screenPosition) < 30) {
                vertices.back().position = vertices.front().position;
                vertices.back().screenPosition = vertices.front().screenPosition;
                shape.isClosedPolyline = true;
            }
            for (const PencilInput& v : vertices) shape.controlPoints.push_back(v.position);
            // Must run before the vertices are moved into corners on the next line.
            shape.inputs = makeInputs(vertices, shape.forces, avgForce);
            shape.corners = std::move(vertices);
            return finish(std::move(shape));
        }
    }

    const Float2 center = boxCenter(n, [&](size_t i) { return inputs[i].position; });
    std::optional<Ellipse> fit = fitEllipse(inputs, center);
    if (!fit) return std::nullopt;
    // A sample on the centre gives no minor axis: the ellipse is degenerate.
    if (!std::isfinite(distance(fit->majorAxisStart, fit->center) / distance(fit->minorAxisStart, fit->center)))
        return std::nullopt;
    shape.type = ShapeType::ellipse;
    shape.controlPoints = {fit->majorAxisStart, fit->minorAxisStart, fit->majorAxisEnd, fit->minorAxisEnd};
    shape.inputs = ellipseSamples(*fit, shape.forces, first, last, toScreen);
    shape.ellipse = fit;
    return finish(std::move(shape));
}

// Optional parts are tested only when present, and empty lists pass, which is why recognize tests
// for missing samples separately.
bool AutoShape::isFinite() const {
    const auto finite = [](Float2 p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    const auto finiteSample = [&](const PencilInput& s) {
        return finite(s.position) && finite(s.screenPosition) && std::isfinite(s.force) && std::isfinite(s.timestamp);
    };
    if (!std::all_of(controlPoints.begin(), controlPoints.end(), finite)) return false;
    if (!std::all_of(inputs.inputs.begin(), inputs.inputs.end(), finiteSample)) return false;
    if (!finiteSample(lastInput) || !finite(initialAABBCenter)) return false;
    for (const std::optional<CubicBezier>* c : {&curve1, &curve2})
        if (*c && !(finite((*c)->p0) && finite((*c)->p1) && finite((*c)->p2) && finite((*c)->p3))) return false;
    if (corners && !std::all_of(corners->begin(), corners->end(), finiteSample)) return false;
    if (ellipse) {
        const Ellipse& e = *ellipse;
        if (!(finite(e.majorAxisStart) && finite(e.majorAxisEnd) && finite(e.minorAxisStart) && finite(e.minorAxisEnd) &&
              finite(e.center) && std::isfinite(e.startAngle) && (!e.endAngle || std::isfinite(*e.endAngle))))
            return false;
    }
    return std::isfinite(avgForce) && std::all_of(forces.begin(), forces.end(), [](float f) { return std::isfinite(f); });
}

}  // namespace pemlark
