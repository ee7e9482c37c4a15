#pragma once
// Single-precision quadratic bezier curve, used by the GPU vector renderer's tessellation and
// the tight bounds of vector paths. p0 and p2 are the ends, p1 the control point.
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"

#include <utility>
#include <vector>

namespace pemlark {

struct QuadraticBezier {
    Float2 p0, p1, p2;

    constexpr QuadraticBezier() = default;
    constexpr QuadraticBezier(Float2 p0_, Float2 p1_, Float2 p2_) : p0(p0_), p1(p1_), p2(p2_) {}

    [[nodiscard]] Float2 point(float t) const {
        float u = 1 - t;
        return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
    }
    [[nodiscard]] Float2 tangent(float t) const { return (p1 - p0) * (2 * (1 - t)) + (p2 - p1) * (2 * t); }
    [[nodiscard]] std::pair<QuadraticBezier, QuadraticBezier> split(float t) const {
        Float2 a = lerp(p0, p1, t), b = lerp(p1, p2, t);
        Float2 m = lerp(a, b, t);
        return {{p0, a, m}, {m, b, p2}};
    }
    // |p2 − p0|·2/3 + (|p1 − p0| + |p2 − p1|)·1/3.
    [[nodiscard]] float approximatedLength() const {
        return length(p2 - p0) * 0.6666667f + (length(p1 - p0) + length(p2 - p1)) * 0.33333334f;
    }
    [[nodiscard]] Rect calculatePreciseAABB() const;

    // Flattens the curve: `result` receives the end points of the flat enough pieces in curve
    // order (p0 excluded). Both lists are emptied first and keep their storage; `tmpBuffer`
    // serves as the work stack.
    void approximateAsLines(float tolerance, std::vector<Float2>& result, std::vector<QuadraticBezier>& tmpBuffer) const;
};

}  // namespace pemlark
