#pragma once
// Double-precision cubic bezier curve: the working curve of intersection, booleans, cutting
// and filling. p0 and p3 are the end points, p1 and p2 the controls; t runs from 0 to 1.
// No invariant: coincident and non-finite points are accepted and follow IEEE arithmetic.
#include "engine/foundation/ClosedRange.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/foundation/Rect64.hpp"
#include "engine/foundation/Simd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace pemlark {

struct CubicBezier;

struct Bezier64 {
    Double2 p0, p1, p2, p3;

    // Default geometric tolerance of the intersection search.
    static constexpr double INTERSECT_ACCURACY = 0.0001;

    struct IntersectionParameters;
    struct IntersectionResult;
    struct FatLine;
    struct GeometricInterval;

    constexpr Bezier64() = default;
    constexpr Bezier64(Double2 p0_, Double2 p1_, Double2 p2_, Double2 p3_) : p0(p0_), p1(p1_), p2(p2_), p3(p3_) {}

    bool operator==(const Bezier64&) const = default;

    // Control points at 0.3 and 0.6 of the segment, not at thirds.
    static constexpr Bezier64 fromLine(Double2 q0, Double2 q1) {
        return {q0, q0 * (1 - 0.3) + q1 * 0.3, q0 * (1 - 0.6) + q1 * 0.6, q1};
    }
    // Degree elevation of the quadratic (q0, q1, q2).
    static constexpr Bezier64 fromQuadratic(Double2 q0, Double2 q1, Double2 q2) {
        constexpr double k = 2.0 / 3.0;
        return {q0, q0 + (q1 - q0) * k, q2 + (q1 - q2) * k, q2};
    }
    static Bezier64 fromBezier32(const CubicBezier& c);

    // Bernstein form; any t is accepted (outside 0…1 the polynomial extrapolates).
    [[nodiscard]] constexpr Double2 point(double t) const {
        double u = 1 - t;
        return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    }
    // Outside 0…1 a curve whose end handle is collapsed continues along the straight tangent
    // at that end, one unit of t worth one approximate curve length.
    [[nodiscard]] Double2 pointPossiblyExtrapolating(double t) const;
    // The unnormalised derivative.
    [[nodiscard]] constexpr Double2 tangent(double t) const {
        double u = 1 - t;
        return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
    }
    // de Casteljau subdivision at t.
    [[nodiscard]] std::pair<Bezier64, Bezier64> split(double t) const {
        Double2 a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
        Double2 d = lerp(a, b, t), e = lerp(b, c, t);
        Double2 m = lerp(d, e, t);
        return {{p0, a, d, m}, {m, e, c, p3}};
    }
    // The piece between range.lower and range.upper; self when the range covers 0…1.
    [[nodiscard]] Bezier64 clip(ClosedRange64 range) const {
        if (range.lower <= 0 && range.upper >= 1) return *this;
        Bezier64 rest = split(range.lower).second;
        double denom = std::max(1 - range.lower, std::numeric_limits<double>::denorm_min());
        return rest.split((range.upper - range.lower) / denom).first;
    }
    // Splits where the first half has the fraction f of the curve's estimated length.
    [[nodiscard]] std::pair<Bezier64, Bezier64> splitAtLengthPercentage(double f, double precision) const;
    [[nodiscard]] constexpr Bezier64 reversed() const { return {p3, p2, p1, p0}; }
    // All four control points equal.
    [[nodiscard]] constexpr bool isDegenerate() const { return p0 == p1 && p1 == p2 && p2 == p3; }

    [[nodiscard]] double controlPolygonLength() const { return length(p1 - p0) + length(p2 - p1) + length(p3 - p2); }
    [[nodiscard]] double chordLength() const { return length(p3 - p0); }
    // chord·2/3 + control polygon·1/3.
    [[nodiscard]] double weightedChordAndControlLength() const {
        return chordLength() * (2.0 / 3.0) + controlPolygonLength() * (1.0 / 3.0);
    }
    [[nodiscard]] double averageChordAndControlLength() const { return (chordLength() + controlPolygonLength()) * 0.5; }
    [[nodiscard]] double approximatedLength() const { return weightedChordAndControlLength(); }
    // Per-axis bounds of the four control points (NaN coordinates ignored against numbers).
    [[nodiscard]] Rect64 controlPolygonBounds() const {
        Double2 lo = min(min(p0, p1), min(p2, p3));
        Double2 hi = max(max(p0, p1), max(p2, p3));
        return {lo, hi - lo};
    }
    // Smallest distance from p to the samples at t = i/n, i = 0 … n.
    [[nodiscard]] double approxDistance(Double2 p, int64_t subdivisions) const;

    // Intersection of this curve with other; pairs are (t on this, t on other). Defined with
    // the search in Bezier64+Intersection.cpp.
    [[nodiscard]] IntersectionResult intersect(const Bezier64& other, int64_t intersectionLimit, bool calculateOverlapRange,
                                               std::optional<double> gapCloseDistance) const;
    // The bezier-clipping search alone, without pre-tests or overlap analysis.
    [[nodiscard]] IntersectionParameters bezierClipping(const Bezier64& other, int64_t intersectionLimit,
                                                        std::optional<double> gapCloseDistance) const;

    // "Bezier64(p0: Double2(0.0, 0.0), p1: …)".
    [[nodiscard]] std::string debugDescription() const;
    [[nodiscard]] std::string debugDescriptionMultiline() const;
};

// Box of a chain of curves: p0 of the first curve widened by p1, p2 and p3 of every curve
// (later p0s are not visited); the zero rectangle for no curves.
Rect64 controlPolygonAABB(std::span<const Bezier64> curves);

}  // namespace pemlark
