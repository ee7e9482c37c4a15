#pragma once
// Single-precision cubic bezier curve: the stored and drawn form of vector curves (drawing,
// the GPU vector renderer, path layers, the vectorizer). Geometry that intersects or combines
// curves widens them to Bezier64 first.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

struct Bezier64;
struct QuadraticBezier;

struct CubicBezier {
    Float2 p0, p1, p2, p3;

    constexpr CubicBezier() = default;
    constexpr CubicBezier(Float2 p0_, Float2 p1_, Float2 p2_, Float2 p3_) : p0(p0_), p1(p1_), p2(p2_), p3(p3_) {}

    bool operator==(const CubicBezier&) const = default;

    // Control points at 0.3 and 0.6 of the segment, not at thirds.
    static constexpr CubicBezier fromLine(Float2 q0, Float2 q1) {
        return {q0, q0 * (1 - 0.3f) + q1 * 0.3f, q0 * (1 - 0.6f) + q1 * 0.6f, q1};
    }
    // Degree elevation of the quadratic (q0, q1, q2).
    static constexpr CubicBezier fromQuadratic(Float2 q0, Float2 q1, Float2 q2) {
        constexpr float k = 0.6666667f;
        return {q0, q0 + (q1 - q0) * k, q2 + (q1 - q2) * k, q2};
    }
    // Each coordinate rounded to single precision.
    static CubicBezier fromBezier64(const Bezier64& c);

    // Four quarter arcs of the unit circle, built once.
    static const std::array<CubicBezier, 4>& unitCircle();
    // Four curves around the ellipse of the given width and height, starting at the top.
    static std::array<CubicBezier, 4> approximateEllipse(Float2 center, float width, float height);
    // Arcs from start to end around center, running clockwise on screen (y down); empty when
    // start and end lie in the same direction or the input is not finite.
    static std::vector<CubicBezier> clockwiseArc(Float2 center, Float2 start, Float2 end);

    [[nodiscard]] Float2 point(float t) const {
        float u = 1 - t;
        return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    }
    [[nodiscard]] Float2 pointPossiblyExtrapolating(float t) const;
    [[nodiscard]] Float2 tangent(float t) const {
        float u = 1 - t;
        return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
    }
    // de Casteljau subdivision; t = 0 and t = 1 give a collapsed half and the curve itself.
    [[nodiscard]] std::pair<CubicBezier, CubicBezier> split(float t) const {
        if (t == 0) return {{p0, p0, p0, p0}, *this};
        if (t == 1) return {*this, {p3, p3, p3, p3}};
        Float2 a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
        Float2 d = lerp(a, b, t), e = lerp(b, c, t);
        Float2 m = lerp(d, e, t);
        return {{p0, a, d, m}, {m, e, c, p3}};
    }
    [[nodiscard]] CubicBezier clip(float lower, float upper) const;
    // Through the double-precision search with precision 0.001.
    [[nodiscard]] std::pair<CubicBezier, CubicBezier> splitAtLengthPercentage(float f) const;
    [[nodiscard]] constexpr CubicBezier reversed() const { return {p3, p2, p1, p0}; }

    [[nodiscard]] float controlPolygonLength() const { return length(p1 - p0) + length(p2 - p1) + length(p3 - p2); }
    [[nodiscard]] float weightedChordAndControlLength() const {
        return length(p3 - p0) * 0.6666667f + controlPolygonLength() * 0.33333334f;
    }
    [[nodiscard]] float approximatedLength() const { return weightedChordAndControlLength(); }
    // The tight box, from the extrema of each axis.
    [[nodiscard]] Rect calculatePreciseAABB() const;

    // Appends between 1 and maxQuadratics quadratics to `into` (never cleared): the fewest
    // pieces whose error stays within maxError; the last attempt has no error limit.
    void approximateAsQuadratics(std::vector<QuadraticBezier>& into, float maxError, int64_t maxQuadratics) const;
    // One attempt with `pieces` quadratics; appends them and returns true when all pass the
    // error limit, else leaves `into` as it was.
    bool appendQuadraticApproximation(std::vector<QuadraticBezier>& into, int64_t pieces, float maxError) const;

    // Sum of squared distances between path[i] and the curve at i/(n−1); path must not be empty.
    [[nodiscard]] float squaredError(std::span<const Float2> path) const;
    [[nodiscard]] float averageSquaredError(std::span<const Float2> path) const;

    // "CubicBezier(p0: Float2(0.0, 0.0), p1: …)".
    [[nodiscard]] std::string debugDescription() const;
};

// All four control points mapped by the transform.
CubicBezier operator*(const AffineTransform& t, const CubicBezier& c);

// Box of a chain of curves: p0 of the first curve widened by p1, p2 and p3 of every curve;
// the zero rectangle for no curves.
Rect controlPolygonAABB(std::span<const CubicBezier> curves);

}  // namespace pemlark
