#pragma once
// Origin-and-size rectangles: `Rect` (single precision; bounds, dirty regions, crops, layout
// frames) and `Rect64` (double precision, for the exact vector geometry). Both are one template;
// operations only one of the two offers are constrained to its scalar type.
// Nothing normalises a rectangle: a negative size is kept and every formula applies to it as
// it is. The top is at origin.y, the bottom at origin.y + height (y grows downwards).
// JSON form: {"o": [x, y], "s": [width, height]}.
// Members that are not inline are defined in Rect.cpp for float and double.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <concepts>
#include <optional>
#include <span>
#include <string>

namespace pemlark {

struct IntRect;

template <class T>
struct RectOf {
    using Scalar = T;
    using Vector = Simd2<T>;

    struct Insets {
        T left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };

    Vector origin;
    Vector size;

    constexpr RectOf() = default;
    constexpr RectOf(Vector origin_, Vector size_) : origin(origin_), size(size_) {}
    constexpr RectOf(T x, T y, T width, T height) : origin(x, y), size(width, height) {}
    explicit RectOf(const IntRect& r);
    // Extents are the absolute width and height; non-finite values become 0.
    explicit RectOf(const graphics::Rect& r);

    static constexpr RectOf fromCenter(Vector center, Vector size) { return {center + size * T(-0.5), size}; }
    static constexpr RectOf fromCenter(T centerX, T centerY, T width, T height) {
        return fromCenter({centerX, centerY}, {width, height});
    }
    // Not reordered: a maximum below the minimum gives a negative size.
    static constexpr RectOf fromMinMax(Vector minPoint, Vector maxPoint) { return {minPoint, maxPoint - minPoint}; }
    // Lane-wise bounds of a non-empty list; NaN lanes are ignored against numbers.
    static RectOf aabbOf(std::span<const Vector> points);
    static RectOf aabbOf(Vector p0, Vector p1, Vector p2, Vector p3)
        requires std::same_as<T, float>;
    // floor(origin) to ceil(origin + size).
    static RectOf roundedContaining(const RectOf& r)
        requires std::same_as<T, float>;

    static const RectOf zero;

    bool operator==(const RectOf&) const = default;

    [[nodiscard]] constexpr T x() const { return origin.x; }
    [[nodiscard]] constexpr T y() const { return origin.y; }
    [[nodiscard]] constexpr T minX() const { return origin.x; }
    [[nodiscard]] constexpr T minY() const { return origin.y; }
    [[nodiscard]] constexpr T width() const { return size.x; }
    [[nodiscard]] constexpr T height() const { return size.y; }
    [[nodiscard]] constexpr T maxX() const { return origin.x + size.x; }
    [[nodiscard]] constexpr T maxY() const { return origin.y + size.y; }
    [[nodiscard]] constexpr T midX() const { return origin.x + T(0.5) * size.x; }
    [[nodiscard]] constexpr T midY() const { return origin.y + T(0.5) * size.y; }
    [[nodiscard]] constexpr Vector center() const { return origin + size * T(0.5); }
    [[nodiscard]] constexpr Vector maxPoint() const { return origin + size; }
    [[nodiscard]] constexpr Vector topRight() const
        requires std::same_as<T, float>
    {
        return origin + Vector{size.x, 0};
    }
    [[nodiscard]] constexpr Vector bottomLeft() const
        requires std::same_as<T, float>
    {
        return origin + Vector{0, size.y};
    }
    [[nodiscard]] constexpr T area() const { return size.x * size.y; }
    [[nodiscard]] constexpr T aspectRatio() const { return size.x / size.y; }
    [[nodiscard]] T diagonalLength() const
        requires std::same_as<T, float>
    {
        return length(size);
    }
    [[nodiscard]] graphics::Rect cgRect() const { return {{origin.x, origin.y}, {size.x, size.y}}; }

    // A rectangle of size exactly (0, 0) takes no part; otherwise the lane-wise bounds of both.
    [[nodiscard]] RectOf unionWith(const RectOf& other) const;
    static RectOf unionWith(const std::optional<RectOf>& first, const RectOf& second)
        requires std::same_as<T, float>;
    // The bounds of both, zero-sized rectangles included.
    [[nodiscard]] RectOf unionWithoutIgnoringZeroSizedRects(const RectOf& other) const
        requires std::same_as<T, float>;
    static RectOf unionWithoutIgnoringZeroSizedRects(const std::optional<RectOf>& first, const RectOf& second)
        requires std::same_as<T, float>;
    // `zero` when disjoint; touching rectangles give a zero-width or zero-height rectangle.
    [[nodiscard]] RectOf intersect(const RectOf& other) const;
    // Inclusive: touching rectangles overlap.
    [[nodiscard]] bool overlaps(const RectOf& other) const;
    // Inclusive on all four sides.
    [[nodiscard]] bool contains(Vector p) const {
        return origin.x <= p.x && p.x <= origin.x + size.x && origin.y <= p.y && p.y <= origin.y + size.y;
    }
    // Both the other's origin and its maximum point lie inside (inclusive).
    [[nodiscard]] bool contains(const RectOf& other) const
        requires std::same_as<T, double>
    {
        return contains(other.origin) && contains(other.maxPoint());
    }
    [[nodiscard]] RectOf expandToInclude(Vector p) const;
    // Nothing expands to the point itself with size (0, 0).
    static RectOf expandToInclude(const std::optional<RectOf>& rect, Vector p)
        requires std::same_as<T, float>;
    // Size lanes are clamped to at least 0 (NaN becomes 0).
    [[nodiscard]] RectOf inset(T d) const;
    [[nodiscard]] RectOf inset(const Insets& insets) const;
    [[nodiscard]] RectOf expanded(T d) const
        requires std::same_as<T, float>;
    [[nodiscard]] RectOf expanded(const Insets& insets) const
        requires std::same_as<T, float>;
    [[nodiscard]] constexpr RectOf relative(const RectOf& other) const { return {origin - other.origin, size}; }
    // Same size, centred at self.center − other.center.
    [[nodiscard]] constexpr RectOf relativeCenter(const RectOf& other) const {
        return {(center() - other.center()) - size * T(0.5), size};
    }
    // (p − origin) / size; nothing when the width or height is 0.
    [[nodiscard]] std::optional<Vector> absoluteToRelative(Vector p) const {
        if (size.x == 0 || size.y == 0) return std::nullopt;
        return (p - origin) / size;
    }
    [[nodiscard]] constexpr Vector relativeToAbsolute(Vector p) const { return p * size + origin; }
    [[nodiscard]] std::optional<Vector> relativeToAbsoluteOpt(const std::optional<Vector>& p) const
        requires std::same_as<T, float>
    {
        if (!p) return std::nullopt;
        return relativeToAbsolute(*p);
    }
    // Bounds of the four transformed corners.
    [[nodiscard]] RectOf aabbAfterTransform(const AffineTransform& t) const
        requires std::same_as<T, float>;

    // "(x: 1.0, y: 2.0, w: 3.0, h: 4.0)".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    [[nodiscard]] json::Value toJson() const;
    static Result<RectOf> fromJson(const json::Value& v);
};

template <class T>
inline constexpr RectOf<T> RectOf<T>::zero{};

using Rect = RectOf<float>;
using Rect64 = RectOf<double>;

extern template struct RectOf<float>;
extern template struct RectOf<double>;

}  // namespace pemlark
