#include "engine/geometry/ClosedBezierPath.hpp"
#include "engine/geometry/ClosedBezierPath+Rays.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/BoxBands.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Two crossings of the ray with one curve, in the same direction, closer than this are one.
constexpr double SAME_CROSSING = 0.01;

enum class ChordRay : uint8_t { misses, crosses, open };

// An axis ray from p against a curve that runs steadily along its chord, decided where the ray's
// line clearly crosses the chord: at 6° or more, 0.01 or more from the chord's ends, and ahead of
// p (a crossing) or behind it (a miss) by more than the reach of the error. The ray reaches
// beyond the curve's box, so its far end never matters. At that angle the controls' 1e-9 leeway
// moves the crossing by at most 1e-8 chords, and rounding by some 1e-15 of the coordinates; the
// reach is ten times both. So the curve crosses there and only there; its parameter is then at
// least a third of its chord fraction from either end, far beyond the joint tolerance of the
// search, which would report that one crossing with the same direction.
ChordRay chordRay(RayDirection direction, Double2 p, const Bezier64& c, bool& positive) {
    constexpr double SINE = 0.1, END_MARGIN = 0.01;
    bool alongX = direction == RayDirection::positiveX || direction == RayDirection::negativeX;
    double ahead = direction == RayDirection::positiveX || direction == RayDirection::positiveY ? 1 : -1;
    Double2 d = c.p3 - c.p0;
    double across0 = alongX ? c.p0.y - p.y : c.p0.x - p.x, along0 = alongX ? c.p0.x - p.x : c.p0.y - p.y;
    double dAcross = alongX ? d.y : d.x, dAlong = alongX ? d.x : d.y;
    double chord2 = dAcross * dAcross + dAlong * dAlong;
    if (!(dAcross * dAcross > SINE * SINE * chord2)) return ChordRay::open;
    double f = -across0 / dAcross;  // of the chord, where it meets the ray's line
    if (!(f > 0 && f < 1 && f * f * chord2 > END_MARGIN * END_MARGIN && (1 - f) * (1 - f) * chord2 > END_MARGIN * END_MARGIN))
        return ChordRay::open;
    double along = (along0 + f * dAlong) * ahead;
    double reach = 1e-7 * (std::fabs(dAcross) + std::fabs(dAlong)) +
                   1e-13 * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(c.p0.x) + std::fabs(c.p0.y) + std::fabs(along0));
    if (along < -reach) return ChordRay::misses;
    if (!(along > reach)) return ChordRay::open;
    // The sign of cross(ray direction, chord).
    positive = (alongX ? d.y : -d.x) * ahead > 0;
    return ChordRay::crosses;
}

int64_t wrapped(int64_t i, int64_t n) {
    int64_t r = i % n;
    return r < 0 ? r + n : r;
}

}  // namespace

ClosedBezierPath ClosedBezierPath::from64(const ClosedBezierPath64& path) {
    ClosedBezierPath result;
    result.curves.reserve(path.curves.size());
    for (const Bezier64& c : path.curves) result.curves.push_back(CubicBezier::fromBezier64(c));
    return result;
}

Double2 ClosedBezierPath64::operator[](Location location) const {
    precondition(location.curve >= 0 && location.curve < static_cast<int64_t>(curves.size()),
                 "ClosedBezierPath64: curve index out of range");
    return curves[static_cast<size_t>(location.curve)].point(location.t);
}

int64_t numberOfCurvesBetween(std::span<const Bezier64> curves, int64_t startIndex, int64_t endIndex) {
    int64_t n = static_cast<int64_t>(curves.size());
    precondition(n > 0, "numberOfCurvesBetween on a path without curves");
    return endIndex >= startIndex ? endIndex - startIndex + 1 : n - startIndex + endIndex + 1;
}

int64_t midCurveIndexInClosedRange(std::span<const Bezier64> curves, int64_t startIndex, int64_t endIndex) {
    int64_t n = static_cast<int64_t>(curves.size());
    precondition(n > 0, "midCurveIndexInClosedRange on a path without curves");
    if (endIndex >= startIndex) return (startIndex + endIndex) / 2;
    return (startIndex + (n - 1 - startIndex + endIndex + 1) / 2) % n;
}

ClosedBezierPath64::Location ClosedBezierPath64::midLocationInClosedRange(std::span<const Bezier64> curves,
                                                                         Location startLocation, Location endLocation) {
    int64_t n = static_cast<int64_t>(curves.size());
    precondition(n > 0, "midLocationInClosedRange on a path without curves");
    int64_t c = startLocation.curve, d = endLocation.curve;
    double g = startLocation.t, h = endLocation.t;
    if ((c == d && h < g) || d < c) d += n;  // the stretch runs once around the loop
    if (c == d) return {wrapped(c, n), g * 0.5 + h * 0.5};

    int64_t m = d >= c ? d - c + 1 : n - c + d + 1;
    int64_t o = pemlark::midCurveIndexInClosedRange(curves, c + 1, d - 1);
    auto len = [&](int64_t i) { return curves[static_cast<size_t>(wrapped(i, n))].controlPolygonLength(); };
    double r = m - 2 >= 1 ? len(o) : 0;
    double u = (1 - g) * len(c);
    double v = h * len(d);
    double R = r * static_cast<double>(std::max<int64_t>(m - 2, 0));
    double W = R + u + v;
    double q = W == 0 ? 0 : std::round((R * static_cast<double>(o) + u * static_cast<double>(c) + v * static_cast<double>(d)) / W);
    int64_t i = std::isfinite(q) ? static_cast<int64_t>(q) : 0;
    int64_t i2 = i % n;
    Location result;
    if (i2 == c) result = {c, g * 0.5 + 0.5};
    else if (i == d || i2 == d) result = {i2, h * 0.5};
    else result = {i2, 0.5};
    result.curve = wrapped(result.curve, n);
    return result;
}

ClosedBezierPath64::RayIndex ClosedBezierPath64::RayIndex::of(const ClosedBezierPath64& path) {
    RayIndex index;
    index.boxes.reserve(path.curves.size());
    index.steadyChord.reserve(path.curves.size());
    for (const Bezier64& c : path.curves) {
        index.boxes.push_back(c.controlPolygonBounds());
        index.steadyChord.push_back(runsSteadilyAlongChord(c));
    }
    index.bands = BoxBands::of(index.boxes);
    return index;
}

bool ClosedBezierPath64::rayCrossings(RayDirection direction, bool computeWinding, int64_t& winding, Double2 p,
                                      const RayIndex* index, bool* exact) const {
    int64_t crossings = 0, windingSum = 0;
    bool lastWasEnd = false, firstStartSeen = false, decided = true;
    size_t last = curves.size() - 1;
    bool moderateStart = std::fabs(p.x) <= StraightMeeting::MAX_COORDINATE && std::fabs(p.y) <= StraightMeeting::MAX_COORDINATE;
    // The curves the ray may meet, in index order: all of them, or those of p's band. Curves
    // left out fail the box test below, which changes no state.
    const BoxBands* bands = index && index->bands ? &*index->bands : nullptr;
    std::span<const uint32_t> banded;
    if (bands) {
        bool alongX = direction == RayDirection::positiveX || direction == RayDirection::negativeX;
        banded = alongX ? bands->withY(p.y) : bands->withX(p.x);
    }
    size_t count = bands ? banded.size() : curves.size();
    for (size_t n = 0; n < count; ++n) {
        size_t i = bands ? banded[n] : n;
        const Bezier64& curve = curves[i];
        Rect64 box = index ? index->boxes[i] : curve.controlPolygonBounds();
        Double2 lo = box.origin, hi = box.maxPoint();
        Double2 end;
        switch (direction) {
            case RayDirection::positiveX:
                if (!(hi.x >= p.x && lo.y <= p.y && p.y <= hi.y)) continue;
                end = {hi.x + 10, p.y};
                break;
            case RayDirection::negativeX:
                if (!(p.x >= lo.x && lo.y <= p.y && p.y <= hi.y)) continue;
                end = {lo.x - 10, p.y};
                break;
            case RayDirection::negativeY:
                if (!(lo.y <= p.y && lo.x <= p.x && p.x <= hi.x)) continue;
                end = {p.x, lo.y - 10};
                break;
            case RayDirection::positiveY:
                if (!(p.y <= hi.y && lo.x <= p.x && p.x <= hi.x)) continue;
                end = {p.x, hi.y + 10};
                break;
        }
        bool steady = moderateStart && (index ? index->steadyChord[i] != 0 : runsSteadilyAlongChord(curve));
        if (steady) {
            bool positive = false;
            ChordRay decision = chordRay(direction, p, curve, positive);
            if (decision == ChordRay::misses) continue;
            if (decision == ChordRay::crosses) {
                ++crossings;
                if (computeWinding) windingSum += positive ? 1 : -1;
                continue;
            }
        }
        Bezier64 ray = Bezier64::fromLine(p, end);
        Double2 rayDirection = end - p;
        // Parameters on the ray are not needed.
        Bezier64::IntersectionParameters found;
        if (std::optional<StraightMeeting> m = straightMeeting(ray, curve)) {
            if (!m->crosses) continue;
            if (m->atSharedEnd) {
                decided = false;  // the joints' bookkeeping below decides
            } else if (steady) {  // as chordRay argues
                ++crossings;
                if (computeWinding) windingSum += m->chordCross > 0 ? 1 : -1;
                continue;
            }
            found.insertSorted({0, m->otherParameter()});
        } else {
            decided = false;
            Bezier64::IntersectionResult r = ray.intersect(curve, 4, true, std::nullopt);
            if (r.overlap) {
                lastWasEnd = false;
                continue;
            }
            found = r.t;
        }
        if (found.empty()) continue;
        double s = 0.0001 / curve.averageChordAndControlLength();
        std::optional<Double2> lastCounted;
        bool lastPositive = false;
        for (const auto& [tRay, t] : found) {
            (void)tRay;
            Double2 c = curve.point(t);
            bool behind = false;
            switch (direction) {
                case RayDirection::positiveX: behind = c.x < p.x; break;
                case RayDirection::negativeX: behind = c.x > p.x; break;
                case RayDirection::negativeY: behind = c.y > p.y; break;
                case RayDirection::positiveY: behind = c.y < p.y; break;
            }
            if (behind) continue;
            bool counts = true;
            if (std::fabs(t) <= s) {
                // A joint already counted at the end of the previous curve.
                if (lastWasEnd) counts = false;
                else lastWasEnd = false;
                if (i == 0) firstStartSeen = true;
            } else if (std::fabs(t - 1) <= s) {
                // The closing joint, already counted at the start of curve 0.
                if (i == last && firstStartSeen) counts = false;
                lastWasEnd = true;
            }
            if (!counts) continue;
            // A shallow crossing can be found twice a little apart; two real crossings of one
            // curve this close to each other cross in opposite directions.
            bool positive = cross(rayDirection, curve.tangent(t)) > 0;
            if (lastCounted && positive == lastPositive && distance(*lastCounted, c) < SAME_CROSSING) continue;
            lastCounted = c;
            lastPositive = positive;
            ++crossings;
            if (computeWinding) windingSum += positive ? 1 : -1;
        }
    }
    winding += windingSum;
    if (exact) *exact = decided;
    return computeWinding ? windingSum != 0 : crossings % 2 == 1;
}

bool ClosedBezierPath64::contains(Double2 p, BezierFillRule fillRule, int64_t* windingOut, const RayIndex* index) const {
    bool computeWinding = fillRule == BezierFillRule::winding;
    int64_t wx = 0, wy = 0;
    // A second ray checks the first where a search had to decide some curve.
    bool exact = false;
    bool ax = rayCrossings(RayDirection::positiveX, computeWinding, wx, p, index, &exact);
    if (exact) {
        if (windingOut) *windingOut = wx;
        return ax;
    }
    bool ay = rayCrossings(RayDirection::positiveY, computeWinding, wy, p, index);
    if (ax == ay) {
        if (windingOut) *windingOut = wx;
        return ax;
    }
    int64_t w = 0;
    bool a = rayCrossings(RayDirection::negativeX, computeWinding, w, p, index);
    if (windingOut) *windingOut = w;
    return a;
}

}  // namespace pemlark
