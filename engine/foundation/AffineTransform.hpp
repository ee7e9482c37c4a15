#pragma once
// 2-D affine transforms in row-major layout: (x, y) maps to (a·x + b·y + tx, c·x + d·y + ty).
// A * B applies B first. The graphics layer's transform has b and c exchanged; convert with
// the graphics constructor and cgTransform(). JSON form: [a, b, c, d, tx, ty].
// `AffineTransform` (float) and `AffineTransform64` (double) are one template; operations only
// the float one offers are constrained to it. Members that are not inline are defined in
// AffineTransform.cpp for float and double.
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>

namespace pemlark {

template <class T>
struct AffineTransformOf {
    using Scalar = T;
    using Vector = Simd2<T>;

    T a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransformOf() = default;
    constexpr AffineTransformOf(T a_, T b_, T c_, T d_, T tx_, T ty_) : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    // The float version rounds each field to float.
    explicit constexpr AffineTransformOf(const graphics::AffineTransform& t)
        : a(static_cast<T>(t.a)), b(static_cast<T>(t.c)), c(static_cast<T>(t.b)), d(static_cast<T>(t.d)),
          tx(static_cast<T>(t.tx)), ty(static_cast<T>(t.ty)) {}

    static const AffineTransformOf identity;

    bool operator==(const AffineTransformOf&) const = default;

    friend constexpr AffineTransformOf operator*(const AffineTransformOf& l, const AffineTransformOf& r) {
        return {l.a * r.a + l.b * r.c,           l.a * r.b + l.b * r.d,
                l.c * r.a + l.d * r.c,           l.c * r.b + l.d * r.d,
                l.a * r.tx + l.b * r.ty + l.tx, l.c * r.tx + l.d * r.ty + l.ty};
    }
    friend constexpr AffineTransformOf operator*(const std::optional<AffineTransformOf>& l, const AffineTransformOf& r) {
        return l ? *l * r : r;
    }
    friend constexpr AffineTransformOf operator*(const AffineTransformOf& l, const std::optional<AffineTransformOf>& r) {
        return r ? l * *r : l;
    }
    friend constexpr Vector operator*(const AffineTransformOf& t, Vector p) {
        return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
    }
    // All six fields scaled, translation included.
    friend constexpr AffineTransformOf operator*(const AffineTransformOf& t, T s)
        requires std::same_as<T, float>
    {
        return {t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s, t.ty * s};
    }
    friend constexpr AffineTransformOf operator+(const AffineTransformOf& l, const AffineTransformOf& r)
        requires std::same_as<T, float>
    {
        return {l.a + r.a, l.b + r.b, l.c + r.c, l.d + r.d, l.tx + r.tx, l.ty + r.ty};
    }

    // The inverse; a transform whose determinant is exactly 0 comes back unchanged. A point
    // taken back through a transform that may squash the plane takes inverse().
    [[nodiscard]] AffineTransformOf inverted() const;
    // The inverse; none when the transform squashes the plane (its determinant is 0) or it or its
    // inverse is not finite.
    [[nodiscard]] std::optional<AffineTransformOf> inverse() const;
    // Position, rotation in [−π/2, π/2] and signed scale; skew is lost. The double version
    // computes in double and narrows to the float layer transform.
    [[nodiscard]] Transform decompose() const;
    [[nodiscard]] T decomposeScaleX() const
        requires std::same_as<T, float>;
    // translate(p) · scale(s) · translate(−p).
    static AffineTransformOf forScale(Vector scale, Vector around);
    // translate(p) · rotate(angle) · translate(−p); positive angles turn clockwise when y is down.
    static AffineTransformOf forRotation(T angle, Vector around);

    [[nodiscard]] constexpr graphics::AffineTransform cgTransform() const { return {a, c, b, d, tx, ty}; }
    // Carries a distance (stroke width, tolerance) through the linear part: the length of the
    // image of the diagonal (L/√2, L/√2). Equals |s|·L for a rotation-free uniform scale s.
    [[nodiscard]] T transformedLength(T length) const
        requires std::same_as<T, float>;
    // The linear part only.
    [[nodiscard]] constexpr Vector transformVector(Vector v) const
        requires std::same_as<T, float>
    {
        return {a * v.x + b * v.y, c * v.x + d * v.y};
    }

    [[nodiscard]] size_t hash() const;
    [[nodiscard]] json::Value toJson() const;
    static Result<AffineTransformOf> fromJson(const json::Value& v);
};

template <class T>
inline constexpr AffineTransformOf<T> AffineTransformOf<T>::identity{};

using AffineTransform = AffineTransformOf<float>;
// The double-precision twin, for the exact vector geometry.
using AffineTransform64 = AffineTransformOf<double>;

extern template struct AffineTransformOf<float>;
extern template struct AffineTransformOf<double>;

}  // namespace pemlark

template <class T>
struct std::hash<pemlark::AffineTransformOf<T>> {
    size_t operator()(const pemlark::AffineTransformOf<T>& t) const { return t.hash(); }
};
