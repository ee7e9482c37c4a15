#pragma once
// A closed range of floating-point numbers, lower ≤ upper, with the operations the geometry and
// the effects share. Bounds are never NaN where a result is clamped or mapped.
#include <algorithm>
#include <concepts>

namespace pemlark {

template <std::floating_point T>
struct ClosedRange {
    T lower = 0, upper = 0;
    bool operator==(const ClosedRange&) const = default;

    [[nodiscard]] constexpr bool contains(T v) const { return lower <= v && v <= upper; }
    [[nodiscard]] constexpr T length() const { return upper - lower; }
    [[nodiscard]] constexpr T center() const { return (lower + upper) * T(0.5); }
    // How far the ranges overlap; 0 when they do not meet (or the difference is NaN).
    [[nodiscard]] constexpr T overlapLength(ClosedRange other) const {
        const T d = std::min(upper, other.upper) - std::max(lower, other.lower);
        return d > 0 ? d : T(0);
    }
    // Widened by d on both sides; d is never below minus half the length.
    [[nodiscard]] constexpr ClosedRange extended(T d) const { return {lower - d, upper + d}; }
    // The overlap with other; disjoint ranges collapse to the larger lower bound.
    [[nodiscard]] constexpr ClosedRange clamped(ClosedRange other) const {
        const T lo = lower > other.lower ? lower : other.lower;
        const T hi = upper < other.upper ? upper : other.upper;
        return {lo, hi < lo ? lo : hi};
    }
    // The sub-range s, given in 0…1 of this range, in this range's units.
    [[nodiscard]] constexpr ClosedRange relativeSegment(ClosedRange s) const {
        const T lo = (1 - s.lower) * lower + s.lower * upper;
        const T hi = (1 - s.upper) * lower + s.upper * upper;
        return {lo, hi < lo ? lo : hi};
    }
};

using ClosedRange32 = ClosedRange<float>;
using ClosedRange64 = ClosedRange<double>;

}  // namespace pemlark
