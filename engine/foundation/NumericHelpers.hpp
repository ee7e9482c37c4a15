#pragma once
// Interpolation, clamping, safe float-to-integer conversion and binary search.
#include "engine/foundation/Simd.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

namespace pemlark {

// b·t + a·(1 − t), the two products formed first, so t = 0 gives a and t = 1 gives b exactly.
inline Float2 lerp(Float2 a, Float2 b, float t) { return b * t + a * (1.0f - t); }
inline double lerp(double a, double b, double t) { return b * t + a * (1.0 - t); }
inline Double2 lerp(Double2 a, Double2 b, double t) { return b * t + a * (1.0 - t); }

// Float's keyframe interpolation: b·t + (1 − t)·a.
inline float tween(float a, float b, float t) { return b * t + (1.0f - t) * a; }

// x when lo < x < hi, hi when lo < x and x ≥ hi, lo otherwise (a NaN x gives lo).
// The bounds are not checked.
constexpr float clamp(float x, float lo, float hi) { return lo < x ? (x < hi ? x : hi) : lo; }
constexpr double clamp(double x, double lo, double hi) { return lo < x ? (x < hi ? x : hi) : lo; }
template <std::integral I>
constexpr I clamp(I x, I lo, I hi) { return lo < x ? (x < hi ? x : hi) : lo; }

// v when finite, else fallback.
inline float makeFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Truncation toward zero that saturates: ≥ 2^63 gives INT64_MAX, < −2^63 gives INT64_MIN.
// NaN gives 0.
int64_t safeInt(float v);

// a + b and a − b, saturating at the limits of int64_t instead of overflowing.
[[nodiscard]] int64_t saturatingAdd(int64_t a, int64_t b);
[[nodiscard]] int64_t saturatingSub(int64_t a, int64_t b);

// Index of an element equal to value in a list sorted ascending, or nothing. With duplicates,
// whichever equal element the bisection meets first.
std::optional<int64_t> binarySearch(std::span<const int64_t> list, int64_t value);
// The same over the slice [begin, end) of list; the index returned is one of list.
std::optional<int64_t> binarySearch(std::span<const int64_t> list, size_t begin, size_t end, int64_t value);

}  // namespace pemlark
