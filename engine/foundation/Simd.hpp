#pragma once
// Two-lane vectors: points, offsets, directions and sizes (x is the width, y the height).
// Float2 serves the model, the renderer and the tools; Double2 the exact vector geometry.
// Arithmetic is lane-wise. JSON form: [x, y].
#include "engine/foundation/Int2.hpp"
#include "platform/foundation/NumberText.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

namespace pemlark {

namespace simd_detail {
// IEEE minNum / maxNum: a NaN operand is ignored when the other one is a number.
template <class T>
constexpr T minNum(T a, T b) { return (a < b || b != b) ? a : b; }
template <class T>
constexpr T maxNum(T a, T b) { return (a > b || b != b) ? a : b; }
}  // namespace simd_detail

template <class T>
struct Simd2 {
    static_assert(std::is_floating_point_v<T>);
    using Scalar = T;

    T x = 0, y = 0;

    constexpr Simd2() = default;
    constexpr Simd2(T x_, T y_) : x(x_), y(y_) {}
    // Lane-wise conversion from the other precision; narrowing rounds to nearest.
    template <class U>
        requires(std::is_floating_point_v<U> && !std::is_same_v<U, T>)
    explicit constexpr Simd2(Simd2<U> v) : x(static_cast<T>(v.x)), y(static_cast<T>(v.y)) {}
    explicit constexpr Simd2(Int2 v) : x(static_cast<T>(v.x)), y(static_cast<T>(v.y)) {}
    explicit constexpr Simd2(graphics::Point p) : x(static_cast<T>(p.x)), y(static_cast<T>(p.y)) {}
    explicit constexpr Simd2(graphics::Size s) : x(static_cast<T>(s.width)), y(static_cast<T>(s.height)) {}

    static constexpr Simd2 repeating(T v) { return {v, v}; }
    static const Simd2 zero;
    static const Simd2 one;

    constexpr T& operator[](size_t i) { return i == 0 ? x : y; }
    constexpr T operator[](size_t i) const { return i == 0 ? x : y; }

    bool operator==(const Simd2&) const = default;

    constexpr Simd2 operator-() const { return {-x, -y}; }
    constexpr Simd2& operator+=(Simd2 o) { x += o.x; y += o.y; return *this; }
    constexpr Simd2& operator-=(Simd2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Simd2& operator*=(Simd2 o) { x *= o.x; y *= o.y; return *this; }
    constexpr Simd2& operator/=(Simd2 o) { x /= o.x; y /= o.y; return *this; }
    constexpr Simd2& operator+=(T s) { x += s; y += s; return *this; }
    constexpr Simd2& operator-=(T s) { x -= s; y -= s; return *this; }
    constexpr Simd2& operator*=(T s) { x *= s; y *= s; return *this; }
    constexpr Simd2& operator/=(T s) { x /= s; y /= s; return *this; }

    friend constexpr Simd2 operator+(Simd2 a, Simd2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Simd2 operator-(Simd2 a, Simd2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Simd2 operator*(Simd2 a, Simd2 b) { return {a.x * b.x, a.y * b.y}; }
    friend constexpr Simd2 operator/(Simd2 a, Simd2 b) { return {a.x / b.x, a.y / b.y}; }
    friend constexpr Simd2 operator+(Simd2 a, T s) { return {a.x + s, a.y + s}; }
    friend constexpr Simd2 operator-(Simd2 a, T s) { return {a.x - s, a.y - s}; }
    friend constexpr Simd2 operator*(Simd2 a, T s) { return {a.x * s, a.y * s}; }
    friend constexpr Simd2 operator/(Simd2 a, T s) { return {a.x / s, a.y / s}; }
    friend constexpr Simd2 operator+(T s, Simd2 a) { return {s + a.x, s + a.y}; }
    friend constexpr Simd2 operator-(T s, Simd2 a) { return {s - a.x, s - a.y}; }
    friend constexpr Simd2 operator*(T s, Simd2 a) { return {s * a.x, s * a.y}; }
    friend constexpr Simd2 operator/(T s, Simd2 a) { return {s / a.x, s / a.y}; }

    // Self divided by its length; a zero vector gives NaN lanes.
    [[nodiscard]] Simd2 normalized() const { return *this / std::sqrt(x * x + y * y); }
    // Nothing when the length is exactly 0; a NaN length still divides (NaN lanes).
    [[nodiscard]] std::optional<Simd2> normalizedSafe() const {
        T len = std::sqrt(x * x + y * y);
        if (len == 0) return std::nullopt;
        return *this / len;
    }
    [[nodiscard]] T distance(Simd2 p) const { return distance(*this, p); }
    static T distance(Simd2 lhs, Simd2 rhs) {
        T dx = lhs.x - rhs.x, dy = lhs.y - rhs.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    // Radians in (−π, π].
    [[nodiscard]] T polarAngle(Simd2 origin) const { return std::atan2(y - origin.y, x - origin.x); }
    static T polarAngle(Simd2 origin, Simd2 to)
        requires std::is_same_v<T, double>
    {
        return std::atan2(to.y - origin.y, to.x - origin.x);
    }
    static Simd2 unitVec(T angle)
        requires std::is_same_v<T, float>
    {
        return {std::cos(angle), std::sin(angle)};
    }
    [[nodiscard]] constexpr Simd2 perpendicular() const { return {y, -x}; }
    [[nodiscard]] constexpr Simd2 perpendicularOpposite() const { return {-y, x}; }
    // Self reflected through the point `around`.
    [[nodiscard]] constexpr Simd2 mirror(Simd2 around) const { return around * T(2) - *this; }
    [[nodiscard]] bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    [[nodiscard]] bool containsNaN() const
        requires std::is_same_v<T, float>
    {
        return std::isnan(x) || std::isnan(y);
    }
    // Self when both lanes are finite, otherwise (0, 0).
    [[nodiscard]] Simd2 finiteValue() const { return isFinite() ? *this : Simd2(); }

    // Lane-wise minimum / maximum of a non-empty list, NaN lanes ignored against numbers.
    static Simd2 min(std::span<const Simd2> list);
    static Simd2 max(std::span<const Simd2> list);
    static Simd2 min(std::initializer_list<Simd2> list) { return min(std::span<const Simd2>(list.begin(), list.size())); }
    static Simd2 max(std::initializer_list<Simd2> list) { return max(std::span<const Simd2>(list.begin(), list.size())); }

    // "(1.0, -2.5)": each lane in its shortest round-trip form.
    [[nodiscard]] std::string description() const {
        std::string s = "(";
        s += shortestText(x);
        s += ", ";
        s += shortestText(y);
        s += ")";
        return s;
    }
    [[nodiscard]] std::string debugDescription() const { return description(); }

    [[nodiscard]] json::Value toJson() const;
    static Result<Simd2> fromJson(const json::Value& v);
};

using Float2 = Simd2<float>;
using Double2 = Simd2<double>;

template <class T>
inline constexpr Simd2<T> Simd2<T>::zero{};
template <class T>
inline constexpr Simd2<T> Simd2<T>::one{1, 1};

template <class T>
Simd2<T> Simd2<T>::min(std::span<const Simd2> list) {
    precondition(!list.empty(), "Simd2::min of an empty list");
    Simd2 r = list[0];
    for (size_t i = 1; i < list.size(); ++i) {
        r.x = simd_detail::minNum(r.x, list[i].x);
        r.y = simd_detail::minNum(r.y, list[i].y);
    }
    return r;
}

template <class T>
Simd2<T> Simd2<T>::max(std::span<const Simd2> list) {
    precondition(!list.empty(), "Simd2::max of an empty list");
    Simd2 r = list[0];
    for (size_t i = 1; i < list.size(); ++i) {
        r.x = simd_detail::maxNum(r.x, list[i].x);
        r.y = simd_detail::maxNum(r.y, list[i].y);
    }
    return r;
}

// Free functions on two-lane vectors. Scalar parameters take std::type_identity_t so that
// `clamp(v, 0, 1)` converts the literals to the vector's lane type.
template <class T>
constexpr T dot(Simd2<T> a, Simd2<T> b) { return a.x * b.x + a.y * b.y; }
template <class T>
constexpr T lengthSquared(Simd2<T> v) { return v.x * v.x + v.y * v.y; }
template <class T>
T length(Simd2<T> v) { return std::sqrt(v.x * v.x + v.y * v.y); }
template <class T>
constexpr T distanceSquared(Simd2<T> a, Simd2<T> b) { return lengthSquared(a - b); }
template <class T>
T distance(Simd2<T> a, Simd2<T> b) { return length(a - b); }
template <class T>
Simd2<T> normalize(Simd2<T> v) { return v / length(v); }
// z of the 3-D cross product of (a, 0) and (b, 0).
template <class T>
constexpr T cross(Simd2<T> a, Simd2<T> b) { return a.x * b.y - a.y * b.x; }

template <class T>
constexpr Simd2<T> min(Simd2<T> a, Simd2<T> b) {
    return {simd_detail::minNum(a.x, b.x), simd_detail::minNum(a.y, b.y)};
}
template <class T>
constexpr Simd2<T> max(Simd2<T> a, Simd2<T> b) {
    return {simd_detail::maxNum(a.x, b.x), simd_detail::maxNum(a.y, b.y)};
}
// min(max(v, lo), hi) lane by lane.
template <class T>
constexpr Simd2<T> clamp(Simd2<T> v, Simd2<T> lo, Simd2<T> hi) { return min(max(v, lo), hi); }
template <class T>
constexpr Simd2<T> clamp(Simd2<T> v, std::type_identity_t<T> lo, std::type_identity_t<T> hi) {
    return min(max(v, Simd2<T>(lo, lo)), Simd2<T>(hi, hi));
}
// a + t·(b − a).
template <class T>
constexpr Simd2<T> mix(Simd2<T> a, Simd2<T> b, std::type_identity_t<T> t) { return a + t * (b - a); }
template <class T>
constexpr Simd2<T> mix(Simd2<T> a, Simd2<T> b, Simd2<T> t) { return a + t * (b - a); }

template <class T>
Simd2<T> abs(Simd2<T> v) { return {std::fabs(v.x), std::fabs(v.y)}; }
template <class T>
Simd2<T> floor(Simd2<T> v) { return {std::floor(v.x), std::floor(v.y)}; }
template <class T>
Simd2<T> ceil(Simd2<T> v) { return {std::ceil(v.x), std::ceil(v.y)}; }
template <class T>
Simd2<T> trunc(Simd2<T> v) { return {std::trunc(v.x), std::trunc(v.y)}; }
// Halves away from zero.
template <class T>
Simd2<T> round(Simd2<T> v) { return {std::round(v.x), std::round(v.y)}; }
// Halves to even (the current rounding mode).
template <class T>
Simd2<T> rint(Simd2<T> v) { return {std::rint(v.x), std::rint(v.y)}; }

template <class T>
constexpr T reduceMin(Simd2<T> v) { return simd_detail::minNum(v.x, v.y); }
template <class T>
constexpr T reduceMax(Simd2<T> v) { return simd_detail::maxNum(v.x, v.y); }
template <class T>
constexpr T reduceAdd(Simd2<T> v) { return v.x + v.y; }

}  // namespace pemlark
