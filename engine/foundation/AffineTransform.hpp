#pragma once
// 2-D affine transforms in row-major layout: (x, y) maps to (a·x + b·y + tx, c·x + d·y + ty).
// A * B applies B first. The graphics layer's transform has b and c exchanged; convert with
// the graphics constructor and cgTransform(). JSON form: [a, b, c, d, tx, ty].
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace pemlark {

struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    explicit AffineTransform(const graphics::AffineTransform& t)
        : a(static_cast<float>(t.a)), b(static_cast<float>(t.c)), c(static_cast<float>(t.b)),
          d(static_cast<float>(t.d)), tx(static_cast<float>(t.tx)), ty(static_cast<float>(t.ty)) {}

    static const AffineTransform identity;

    bool operator==(const AffineTransform&) const = default;

    friend constexpr AffineTransform operator*(const AffineTransform& l, const AffineTransform& r) {
        return {l.a * r.a + l.b * r.c,           l.a * r.b + l.b * r.d,
                l.c * r.a + l.d * r.c,           l.c * r.b + l.d * r.d,
                l.a * r.tx + l.b * r.ty + l.tx, l.c * r.tx + l.d * r.ty + l.ty};
    }
    friend constexpr AffineTransform operator*(const std::optional<AffineTransform>& l, const AffineTransform& r) {
        return l ? *l * r : r;
    }
    friend constexpr AffineTransform operator*(const AffineTransform& l, const std::optional<AffineTransform>& r) {
        return r ? l * *r : l;
    }
    friend constexpr Float2 operator*(const AffineTransform& t, Float2 p) {
        return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
    }
    // All six fields scaled, translation included.
    friend constexpr AffineTransform operator*(const AffineTransform& t, float s) {
        return {t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s};
    }
    friend constexpr AffineTransform operator+(const AffineTransform& l, const AffineTransform& r) {
        return {l.a + r.a, l.b + r.b, l.c + r.c, l.d + r.d, l.tx + r.tx, l.ty + r.ty};
    }

    // The inverse; a transform whose determinant is exactly 0 comes back unchanged.
    [[nodiscard]] AffineTransform inverted() const;
    // Position, rotation in [−π/2, π/2] and signed scale; skew is lost.
    [[nodiscard]] Transform decompose() const;
    [[nodiscard]] float decomposeScaleX() const;
    // translate(p) · scale(s) · translate(−p).
    static AffineTransform forScale(Float2 scale, Float2 around);
    // translate(p) · rotate(angle) · translate(−p); positive angles turn clockwise when y is down.
    static AffineTransform forRotation(float angle, Float2 around);

    [[nodiscard]] graphics::AffineTransform cgTransform() const { return {a, c, b, d, tx, ty}; }
    // Carries a distance (stroke width, tolerance) through the linear part: the length of the
    // image of the diagonal (L/√2, L/√2). Equals |s|·L for a rotation-free uniform scale s.
    [[nodiscard]] float transformedLength(float length) const;
    // The linear part only.
    [[nodiscard]] constexpr Float2 transformVector(Float2 v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }

    [[nodiscard]] size_t hash() const;
    [[nodiscard]] json::Value toJson() const;
    static Result<AffineTransform> fromJson(const json::Value& v);
};

inline constexpr AffineTransform AffineTransform::identity{};

// The double-precision twin, for the exact vector geometry.
struct AffineTransform64 {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform64() = default;
    constexpr AffineTransform64(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    explicit constexpr AffineTransform64(const graphics::AffineTransform& t)
        : a(t.a), b(t.c), c(t.b), d(t.d), tx(t.tx), ty(t.ty) {}

    static const AffineTransform64 identity;

    bool operator==(const AffineTransform64&) const = default;

    friend constexpr AffineTransform64 operator*(const AffineTransform64& l, const AffineTransform64& r) {
        return {l.a * r.a + l.b * r.c,           l.a * r.b + l.b * r.d,
                l.c * r.a + l.d * r.c,           l.c * r.b + l.d * r.d,
                l.a * r.tx + l.b * r.ty + l.tx, l.c * r.tx + l.d * r.ty + l.ty};
    }
    friend constexpr AffineTransform64 operator*(const std::optional<AffineTransform64>& l, const AffineTransform64& r) {
        return l ? *l * r : r;
    }
    friend constexpr AffineTransform64 operator*(const AffineTransform64& l, const std::optional<AffineTransform64>& r) {
        return r ? l * *r : l;
    }
    friend constexpr Double2 operator*(const AffineTransform64& t, Double2 p) {
        return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
    }

    [[nodiscard]] AffineTransform64 inverted() const;
    // Computed in Double, narrowed to the Float layer transform.
    [[nodiscard]] Transform decompose() const;
    static AffineTransform64 forScale(Double2 scale, Double2 around);
    static AffineTransform64 forRotation(double angle, Double2 around);

    [[nodiscard]] constexpr graphics::AffineTransform cgTransform() const { return {a, c, b, d, tx, ty}; }

    [[nodiscard]] size_t hash() const;
    [[nodiscard]] json::Value toJson() const;
    static Result<AffineTransform64> fromJson(const json::Value& v);
};

inline constexpr AffineTransform64 AffineTransform64::identity{};

}  // namespace pemlark

template <>
struct std::hash<pemlark::AffineTransform> {
    size_t operator()(const pemlark::AffineTransform& t) const { return t.hash(); }
};
template <>
struct std::hash<pemlark::AffineTransform64> {
    size_t operator()(const pemlark::AffineTransform64& t) const { return t.hash(); }
};
