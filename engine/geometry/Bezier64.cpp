/*
 * Extends a cubic past its ends, splits it at a share of its length, samples its distance to a
 * point, boxes a run of curves and prints control points as text. Extrapolation and splitting both
 * measure length with weightedChordAndControlLength(), so they must agree with that estimate
 * rather than with exact arc length. Nothing here changes the curve or keeps state between calls.
 */
#include "engine/geometry/Bezier64.hpp"

#include "engine/geometry/CubicBezier.hpp"
#include "platform/foundation/NumberText.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Derivative at t = 0.001 (weights 3(1−t)², 6(1−t)t, 3t²) and at t = 0.999 (reversed).
constexpr double W0 = 2.994003, W1 = 0.005994, W2 = 3e-6;

std::string pointText(Double2 p) { return "Double2(" + shortestText(p.x) + ", " + shortestText(p.y) + ")"; }

}  // namespace

Bezier64 Bezier64::fromBezier32(const CubicBezier& c) {
    return {Double2(c.p0), Double2(c.p1), Double2(c.p2), Double2(c.p3)};
}

Double2 Bezier64::pointPossiblyExtrapolating(double t) const {
    if (t >= 0 && t <= 1) return point(t);
    // With both ends doubled the cubic follows its chord at 3t² − 2t³, which turns back outside
    // 0…1: at t = 1.5 that is 0, the start point again. The linear form gives 1.5 chords instead.
    if (p0 == p1 && p2 == p3) return p0 * (1 - t) + p3 * t;
    // A doubled end control makes the derivative zero at that end, so the direction is taken
    // slightly inside the curve. Here t is negative, which steps backwards from p0; without a
    // usable direction the result stays at p0.
    if (t < 0 && p0 == p1) {
        Double2 d = (p1 - p0) * W0 + (p2 - p1) * W1 + (p3 - p2) * W2;
        Double2 dir = d.normalizedSafe().value_or(Double2::zero);
        return p0 + dir * weightedChordAndControlLength() * t;
    }
    if (t > 1 && p2 == p3) {
        Double2 d = (p1 - p0) * W2 + (p2 - p1) * W1 + (p3 - p2) * W0;
        Double2 dir = d.normalizedSafe().value_or(Double2::zero);
        return p3 + dir * weightedChordAndControlLength() * (t - 1);
    }
    return point(t);
}

std::pair<Bezier64, Bezier64> Bezier64::splitAtLengthPercentage(double f, double precision) const {
    // Clamped to 1e-7…0.001, which maps s to 1…0 and the iteration limit to about 40…12; 1e-5
    // gives s = 0.5 and about 26.
    double h = precision > 1e-7 ? std::min(precision, 0.001) : 1e-7;
    double s = (std::log10(1 / h) - 3) * 0.25;
    int iterations = static_cast<int>(40 * s + 12 * (1 - s));
    double target = f > 0 ? std::min(f, 1.0) : 0;
    double lo = 0, hi = 1, t = target;
    std::pair<Bezier64, Bezier64> halves{*this, *this};
    for (int i = 0; i < iterations; ++i) {
        halves = split(t);
        double wa = halves.first.weightedChordAndControlLength();
        double wb = halves.second.weightedChordAndControlLength();
        double r = wa / (wa + wb);
        if (std::fabs(r - target) < h) break;
        double err = r - target;
        // Early steps assume the length share grows one for one with t: target 0.5 with r = 0.6 at
        // t = 0.5 tries 0.4 next.
        double k = static_cast<double>(i) / iterations;
        // A secant step that turns into bisection as the iterations proceed.
        double next = ((lo + hi) * 0.5) * k + (1 - k) * (t - err);
        if (err < 0) lo = t;
        else hi = t;
        // Keeps the guess inside the bracket just narrowed. When the iterations run out, this last
        // t is not split; the previous halves are returned.
        t = clamp(next, lo, hi);
    }
    return halves;
}

double Bezier64::approxDistance(Double2 p, int64_t subdivisions) const {
    double step = 1.0 / static_cast<double>(subdivisions);
    double best = distance(point(0), p);
    if (!(step > 0)) return step == 0 || std::isnan(step) ? best : std::numeric_limits<double>::infinity();
    // Four subdivisions test t = 0, 0.25, 0.5, 0.75 and 1. Only samples count, so the result can
    // exceed the true distance.
    for (int64_t i = 1;; ++i) {
        double t = static_cast<double>(i) * step;
        if (!(t <= 1)) break;
        best = std::min(best, distance(point(t), p));
    }
    return best;
}

std::string Bezier64::debugDescription() const {
    return "Bezier64(p0: " + pointText(p0) + ", p1: " + pointText(p1) + ", p2: " + pointText(p2) + ", p3: " + pointText(p3) +
           ")";
}

std::string Bezier64::debugDescriptionMultiline() const {
    return "Bezier64(\n  p0: " + pointText(p0) + ",\n  p1: " + pointText(p1) + ", \n  p2: " + pointText(p2) +
           ",\n  p3: " + pointText(p3) + "\n)";
}

Rect64 controlPolygonAABB(std::span<const Bezier64> curves) {
    if (curves.empty()) return Rect64::zero;
    // Only the first curve's p0 is read, so each later curve must start at a point already
    // covered, such as the previous p3. The box holds the controls and may be larger than the
    // curves themselves.
    Double2 lo = curves[0].p0, hi = curves[0].p0;
    for (const Bezier64& c : curves) {
        lo = min(min(lo, c.p1), min(c.p2, c.p3));
        hi = max(max(hi, c.p1), max(c.p2, c.p3));
    }
    return {lo, hi - lo};
}

}  // namespace pemlark
