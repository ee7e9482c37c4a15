#include "engine/geometry/ClosedBezierPath.hpp"

#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/geometry/BoxBands.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Two crossings of the ray with one curve, in the same direction, closer than this are one.
constexpr double SAME_CROSSING = 0.01;

// A clear crossing of a ray with a straight curve whose controls keep a tenth of the chord away
// from its ends and from each other counts as the crossing the search reports would: the curve
// runs along its chord at a speed of at least 0.3 chords there, so its tangent has the chord's
// direction; the crossing's parameter is at least a third of its chord fraction from either
// end, far beyond the joint tolerance; and it lies at least 0.1 ahead of the ray's start.
// Chords up to 1e6 keep the controls' offsets from the chord (≤ 1e-9 chord) well below that.
bool countsAsChordCrossing(const StraightMeeting& m, const Bezier64& curve) {
    constexpr double MIN_SPACING = 0.1, MAX_CHORD_SQUARED = 1e12;
    auto [a, b] = m.otherControls;
    Double2 d = curve.p3 - curve.p0;
    return a >= MIN_SPACING && b - a >= MIN_SPACING && 1 - b >= MIN_SPACING && dot(d, d) <= MAX_CHORD_SQUARED;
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

bool ClosedBezierPath64::rayCrossings(RayDirection direction, bool computeWinding, int64_t& winding, Double2 p,
                                      const BoxBands* curveBands) const {
    int64_t crossings = 0, windingSum = 0;
    bool lastWasEnd = false, firstStartSeen = false;
    size_t last = curves.size() - 1;
    // The curves the ray may meet, in index order: all of them, or those of p's band. Curves
    // left out fail the box test below, which changes no state.
    std::span<const uint32_t> banded;
    if (curveBands) {
        bool alongX = direction == RayDirection::positiveX || direction == RayDirection::negativeX;
        banded = alongX ? curveBands->withY(p.y) : curveBands->withX(p.x);
    }
    size_t count = curveBands ? banded.size() : curves.size();
    for (size_t n = 0; n < count; ++n) {
        size_t i = curveBands ? banded[n] : n;
        const Bezier64& curve = curves[i];
        Rect64 box = curve.controlPolygonBounds();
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
        Bezier64 ray = Bezier64::fromLine(p, end);
        Double2 rayDirection = end - p;
        // Parameters on the ray are not needed.
        Bezier64::IntersectionParameters found;
        if (std::optional<StraightMeeting> m = straightMeeting(ray, curve)) {
            if (!m->crosses) continue;
            if (countsAsChordCrossing(*m, curve)) {
                ++crossings;
                if (computeWinding) windingSum += m->chordCross > 0 ? 1 : -1;
                continue;
            }
            found.insertSorted({0, m->otherParameter()});
        } else {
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
    return computeWinding ? windingSum != 0 : crossings % 2 == 1;
}

bool ClosedBezierPath64::contains(Double2 p, BezierFillRule fillRule, int64_t* windingOut, const BoxBands* curveBands) const {
    bool computeWinding = fillRule == BezierFillRule::winding;
    int64_t wx = 0, wy = 0;
    bool ax = rayCrossings(RayDirection::positiveX, computeWinding, wx, p, curveBands);
    bool ay = rayCrossings(RayDirection::positiveY, computeWinding, wy, p, curveBands);
    if (ax == ay) {
        if (windingOut) *windingOut = wx;
        return ax;
    }
    int64_t w = 0;
    bool a = rayCrossings(RayDirection::negativeX, computeWinding, w, p, curveBands);
    if (windingOut) *windingOut = w;
    return a;
}

}  // namespace pemlark
