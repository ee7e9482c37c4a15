/*
 * Plain float lanes stand in for a vector register: the operators take their operands by value and
 * return a new vector, so nothing is shared or modified except through the mutable operator[].
 */
#pragma once
// Three- and four-lane Float vectors: colour components (r, g, b[, a]) and the Oklab lanes
// (L, a, b). Arithmetic is lane-wise.
#include <cstddef>

namespace pemlark {

struct Float3 {
    float x = 0, y = 0, z = 0;

    constexpr Float3() = default;
    constexpr Float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    static constexpr Float3 repeating(float v) { return {v, v, v}; }

    // Not range-checked: 0 gives x, 1 gives y, and every other index falls through to z.
    constexpr float& operator[](size_t i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr float operator[](size_t i) const { return i == 0 ? x : i == 1 ? y : z; }

    // Exact float comparison per lane, so a NaN lane makes a vector unequal to itself, while 0 and
    // -0 match.
    bool operator==(const Float3&) const = default;

    friend constexpr Float3 operator+(Float3 a, Float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Float3 operator-(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Float3 operator*(Float3 a, Float3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend constexpr Float3 operator*(Float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Float3 operator*(float s, Float3 a) { return {s * a.x, s * a.y, s * a.z}; }
};

struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Float4(Float3 xyz, float w_) : x(xyz.x), y(xyz.y), z(xyz.z), w(w_) {}

    // Here the fall-through lane is w, for 3 and everything above.
    constexpr float& operator[](size_t i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr float operator[](size_t i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    bool operator==(const Float4&) const = default;
};

}  // namespace pemlark
