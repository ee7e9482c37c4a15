#pragma once
// Integer two-lane vector: pixel positions, texture and thumbnail sizes.
// Lane overflow and division by zero stop the program. JSON form: {"x": x, "y": y}.
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pemlark {

template <class T>
struct Simd2;

struct Int2 {
    int64_t x = 0, y = 0;

    constexpr Int2() = default;
    constexpr Int2(int64_t x_, int64_t y_) : x(x_), y(y_) {}
    // Each lane truncated toward zero; lanes must be finite and inside the 64-bit range.
    explicit Int2(const Simd2<float>& v);
    explicit Int2(const Simd2<double>& v);
    // Each lane rounded to nearest, halves away from zero; same domain as the truncating form.
    static Int2 rounding(const Simd2<float>& v);
    // Each lane raised to at least 1.
    static constexpr Int2 clampToGreaterZero(Int2 v) { return {v.x < 1 ? 1 : v.x, v.y < 1 ? 1 : v.y}; }
    // Each lane raised to at least 0.
    static constexpr Int2 clampToGreaterEqualZero(Int2 v) { return {v.x < 0 ? 0 : v.x, v.y < 0 ? 0 : v.y}; }

    static const Int2 zero;

    bool operator==(const Int2&) const = default;

    [[nodiscard]] constexpr int64_t minComponent() const { return x < y ? x : y; }
    [[nodiscard]] constexpr int64_t maxComponent() const { return x > y ? x : y; }

    friend Int2 operator+(Int2 a, Int2 b) { return {add(a.x, b.x), add(a.y, b.y)}; }
    friend Int2 operator-(Int2 a, Int2 b) { return {sub(a.x, b.x), sub(a.y, b.y)}; }
    friend Int2 operator*(Int2 a, Int2 b) { return {mul(a.x, b.x), mul(a.y, b.y)}; }
    friend Int2 operator*(Int2 a, int64_t s) { return {mul(a.x, s), mul(a.y, s)}; }
    friend Int2 operator*(int64_t s, Int2 a) { return {mul(s, a.x), mul(s, a.y)}; }
    // Truncates toward zero.
    friend Int2 operator/(Int2 a, Int2 b) { return {div(a.x, b.x), div(a.y, b.y)}; }
    friend Int2 operator/(Int2 a, int64_t s) { return {div(a.x, s), div(a.y, s)}; }

    // "(3, -4)".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<Int2> fromJson(const json::Value& v);

private:
    static int64_t add(int64_t a, int64_t b) {
        int64_t r;
        precondition(!__builtin_add_overflow(a, b, &r), "Int2: addition overflow");
        return r;
    }
    static int64_t sub(int64_t a, int64_t b) {
        int64_t r;
        precondition(!__builtin_sub_overflow(a, b, &r), "Int2: subtraction overflow");
        return r;
    }
    static int64_t mul(int64_t a, int64_t b) {
        int64_t r;
        precondition(!__builtin_mul_overflow(a, b, &r), "Int2: multiplication overflow");
        return r;
    }
    static int64_t div(int64_t a, int64_t b) {
        precondition(b != 0, "Int2: division by zero");
        precondition(!(a == INT64_MIN && b == -1), "Int2: division overflow");
        return a / b;
    }
};

inline constexpr Int2 Int2::zero{};

constexpr Int2 min(Int2 a, Int2 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
constexpr Int2 max(Int2 a, Int2 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
// Both points converted to Float first; the distance is computed in Float.
float distance(Int2 a, Int2 b);

}  // namespace pemlark

template <>
struct std::hash<pemlark::Int2> {
    size_t operator()(const pemlark::Int2& v) const { return v.hash(); }
};
