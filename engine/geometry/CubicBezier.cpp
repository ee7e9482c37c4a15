/*
 * Evaluates, trims, bounds and measures single-precision cubics, mostly by working on the four
 * control points directly. Splitting by length is the exception: it widens the curve to double
 * precision, searches there and rounds both halves back.
 */
#include "engine/geometry/CubicBezier.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/Bezier64.hpp"
#include "platform/foundation/NumberText.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Derivative at t = 0.001 (weights 3(1−t)², 6(1−t)t, 3t²) and at t = 0.999 (the same reversed).
constexpr float WEIGHT0 = 2.994003f, WEIGHT1 = 0.005994f, WEIGHT2 = 3e-6f;

std::string pointText(Float2 p) { return "Float2(" + shortestText(p.x) + ", " + shortestText(p.y) + ")"; }

}  // namespace

CubicBezier CubicBezier::fromBezier64(const Bezier64& c) {
    return {Float2(c.p0), Float2(c.p1), Float2(c.p2), Float2(c.p3)};
}

Float2 CubicBezier::pointPossiblyExtrapolating(float t) const {
    if (t >= 0 && t <= 1) return point(t);
    // With both handles collapsed the cubic would turn back outside [0, 1]. From 0 to 10 at t = 2
    // it gives −40, while this line gives 20.
    if (p0 == p1 && p2 == p3) return p0 * (1 - t) + p3 * t;
    if (t < 0 && p0 == p1) {
        // The derivative at t = 0 is zero when p0 equals p1, so the direction is taken just inside
        // the curve. If that is zero too, the result stays at p0.
        Float2 d = (p1 - p0) * WEIGHT0 + (p2 - p1) * WEIGHT1 + (p3 - p2) * WEIGHT2;
        Float2 dir = d.normalizedSafe().value_or(Float2::zero);
        return p0 + dir * weightedChordAndControlLength() * t;
    }
    if (t > 1 && p2 == p3) {
        Float2 d = (p1 - p0) * WEIGHT2 + (p2 - p1) * WEIGHT1 + (p3 - p2) * WEIGHT0;
        Float2 dir = d.normalizedSafe().value_or(Float2::zero);
        return p3 + dir * weightedChordAndControlLength() * (t - 1);
    }
    return point(t);
}

CubicBezier CubicBezier::clip(float lower, float upper) const {
    CubicBezier rest = split(lower).second;
    // The rest covers lower to 1, so upper is rescaled: 0.25 to 0.75 cuts it at 0.5/0.75 = 2/3.
    // The tiny floor avoids 0/0 when both bounds are 1.
    float denom = std::max(1 - lower, std::numeric_limits<float>::denorm_min());
    return rest.split((upper - lower) / denom).first;
}

std::pair<CubicBezier, CubicBezier> CubicBezier::splitAtLengthPercentage(float f) const {
    auto [a, b] = Bezier64::fromBezier32(*this).splitAtLengthPercentage(f, 0.001);
    return {fromBezier64(a), fromBezier64(b)};
}

Rect CubicBezier::calculatePreciseAABB() const {
    Float2 lo = min(p0, p3), hi = max(p0, p3);
    Rect box{lo, hi - lo};
    auto inside = [&](Float2 p) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; };
    // A cubic stays within the hull of its control points, so the end points alone give the box
    // here.
    if (inside(p1) && inside(p2)) return box;

    constexpr float EPS = 1.1920929e-7f;
    for (size_t axis = 0; axis < 2; ++axis) {
        float w0 = p0[axis], w1 = p1[axis], w2 = p2[axis], w3 = p3[axis];
        // Coefficients of the derivative a·t² + b·t + c, whose roots are the turning points. For
        // 0, 1, 1, 0 they are 0, −6 and 3, so t = 0.5 and the box reaches 0.75, not 1.
        float a = 3 * (-w0 + 3 * w1 - 3 * w2 + w3);
        float b = 6 * w0 - 12 * w1 + 6 * w2;
        float c = 3 * (w1 - w0);
        float roots[2];
        int count = 0;
        if (std::fabs(a) < EPS) {
            if (std::fabs(b) > EPS) roots[count++] = -c / b;
        } else {
            float disc = b * b - 4 * a * c;
            if (disc > EPS) {
                float s = std::sqrt(disc);
                roots[count++] = (s - b) / (2 * a);
                roots[count++] = (-s - b) / (2 * a);
            }
        }
        for (int i = 0; i < count; ++i) {
            float t = roots[i];
            // The ends are already in the box. The negated form also drops a NaN root.
            if (!(t > EPS && t < 0.9999999f)) continue;
            float u = 1 - t;
            float v = w0 * (u * u * u) + w1 * (3 * u * u * t) + w2 * (3 * u * t * t) + w3 * (t * t * t);
            lo[axis] = simd_detail::minNum(lo[axis], v);
            hi[axis] = simd_detail::maxNum(hi[axis], v);
        }
    }
    return {lo, hi - lo};
}

float CubicBezier::squaredError(std::span<const Float2> path) const {
    precondition(!path.empty(), "CubicBezier::squaredError of an empty path");
    size_t n = path.size();
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // A single point is compared with the start (i/(n−1) would be 0/0).
        float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        sum += lengthSquared(point(t) - path[i]);
    }
    return sum;
}

float CubicBezier::averageSquaredError(std::span<const Float2> path) const {
    float sum = squaredError(path);
    // Divides by the number of intervals, so five points divide by 4; a single point keeps its
    // sum, as n − 1 would be zero.
    return path.size() >= 2 ? sum / static_cast<float>(path.size() - 1) : sum;
}

std::string CubicBezier::debugDescription() const {
    return "CubicBezier(p0: " + pointText(p0) + ", p1: " + pointText(p1) + ", p2: " + pointText(p2) +
           ", p3: " + pointText(p3) + ")";
}

CubicBezier operator*(const AffineTransform& t, const CubicBezier& c) {
    return {t * c.p0, t * c.p1, t * c.p2, t * c.p3};
}

Rect controlPolygonAABB(std::span<const CubicBezier> curves) {
    if (curves.empty()) return Rect::zero;
    Float2 lo = curves[0].p0, hi = curves[0].p0;
    for (const CubicBezier& c : curves) {
        // The p0 of later curves is not read, so a chain with gaps could reach outside the box.
        lo = min(min(lo, c.p1), min(c.p2, c.p3));
        hi = max(max(hi, c.p1), max(c.p2, c.p3));
    }
    return {lo, hi - lo};
}

}  // namespace pemlark
