#pragma once
// Single-precision origin-and-size rectangle: bounds, dirty regions, crops, layout frames.
// Nothing normalises a rectangle: a negative size is kept and every formula applies to it as
// it is. The top is at origin.y, the bottom at origin.y + height (y grows downwards).
// JSON form: {"o": [x, y], "s": [width, height]}.
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <optional>
#include <span>
#include <string>

namespace pemlark {

struct AffineTransform;
struct IntRect;

struct Rect {
    struct Insets {
        float left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };

    Float2 origin;
    Float2 size;

    constexpr Rect() = default;
    constexpr Rect(Float2 origin_, Float2 size_) : origin(origin_), size(size_) {}
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    explicit Rect(const IntRect& r);
    // Extents are the absolute width and height; non-finite values become 0.
    explicit Rect(const graphics::Rect& r);

    static constexpr Rect fromCenter(Float2 center, Float2 size) { return {center + size * -0.5f, size}; }
    static constexpr Rect fromCenter(float centerX, float centerY, float width, float height) {
        return fromCenter({centerX, centerY}, {width, height});
    }
    // Not reordered: a maximum below the minimum gives a negative size.
    static constexpr Rect fromMinMax(Float2 minPoint, Float2 maxPoint) { return {minPoint, maxPoint - minPoint}; }
    // Lane-wise bounds of a non-empty list; NaN lanes are ignored against numbers.
    static Rect aabbOf(std::span<const Float2> points);
    static Rect aabbOf(Float2 p0, Float2 p1, Float2 p2, Float2 p3);
    // floor(origin) to ceil(origin + size).
    static Rect roundedContaining(const Rect& r);

    static const Rect zero;

    bool operator==(const Rect&) const = default;

    [[nodiscard]] constexpr float x() const { return origin.x; }
    [[nodiscard]] constexpr float y() const { return origin.y; }
    [[nodiscard]] constexpr float minX() const { return origin.x; }
    [[nodiscard]] constexpr float minY() const { return origin.y; }
    [[nodiscard]] constexpr float width() const { return size.x; }
    [[nodiscard]] constexpr float height() const { return size.y; }
    [[nodiscard]] constexpr float maxX() const { return origin.x + size.x; }
    [[nodiscard]] constexpr float maxY() const { return origin.y + size.y; }
    [[nodiscard]] constexpr float midX() const { return origin.x + 0.5f * size.x; }
    [[nodiscard]] constexpr float midY() const { return origin.y + 0.5f * size.y; }
    [[nodiscard]] constexpr Float2 center() const { return origin + size * 0.5f; }
    [[nodiscard]] constexpr Float2 maxPoint() const { return origin + size; }
    [[nodiscard]] constexpr Float2 topRight() const { return origin + Float2{size.x, 0}; }
    [[nodiscard]] constexpr Float2 bottomLeft() const { return origin + Float2{0, size.y}; }
    [[nodiscard]] constexpr float area() const { return size.x * size.y; }
    [[nodiscard]] constexpr float aspectRatio() const { return size.x / size.y; }
    [[nodiscard]] float diagonalLength() const { return length(size); }
    [[nodiscard]] graphics::Rect cgRect() const { return {{origin.x, origin.y}, {size.x, size.y}}; }

    // A rectangle of size exactly (0, 0) takes no part; otherwise the lane-wise bounds of both.
    [[nodiscard]] Rect unionWith(const Rect& other) const;
    static Rect unionWith(const std::optional<Rect>& first, const Rect& second);
    // The bounds of both, zero-sized rectangles included.
    [[nodiscard]] Rect unionWithoutIgnoringZeroSizedRects(const Rect& other) const;
    static Rect unionWithoutIgnoringZeroSizedRects(const std::optional<Rect>& first, const Rect& second);
    // `zero` when disjoint; touching rectangles give a zero-width or zero-height rectangle.
    [[nodiscard]] Rect intersect(const Rect& other) const;
    // Inclusive: touching rectangles overlap.
    [[nodiscard]] bool overlaps(const Rect& other) const;
    // Inclusive on all four sides.
    [[nodiscard]] bool contains(Float2 p) const {
        return origin.x <= p.x && p.x <= origin.x + size.x && origin.y <= p.y && p.y <= origin.y + size.y;
    }
    [[nodiscard]] Rect expandToInclude(Float2 p) const;
    // Nothing expands to the point itself with size (0, 0).
    static Rect expandToInclude(const std::optional<Rect>& rect, Float2 p);
    // Size lanes are clamped to at least 0 (NaN becomes 0).
    [[nodiscard]] Rect inset(float d) const;
    [[nodiscard]] Rect inset(const Insets& insets) const;
    [[nodiscard]] Rect expanded(float d) const;
    [[nodiscard]] Rect expanded(const Insets& insets) const;
    [[nodiscard]] constexpr Rect relative(const Rect& other) const { return {origin - other.origin, size}; }
    // Same size, centred at self.center − other.center.
    [[nodiscard]] constexpr Rect relativeCenter(const Rect& other) const {
        return {(center() - other.center()) - size * 0.5f, size};
    }
    // (p − origin) / size; nothing when the width or height is 0.
    [[nodiscard]] std::optional<Float2> absoluteToRelative(Float2 p) const {
        if (size.x == 0 || size.y == 0) return std::nullopt;
        return (p - origin) / size;
    }
    [[nodiscard]] constexpr Float2 relativeToAbsolute(Float2 p) const { return p * size + origin; }
    [[nodiscard]] std::optional<Float2> relativeToAbsoluteOpt(const std::optional<Float2>& p) const {
        if (!p) return std::nullopt;
        return relativeToAbsolute(*p);
    }
    // Bounds of the four transformed corners.
    [[nodiscard]] Rect aabbAfterTransform(const AffineTransform& t) const;

    // "(x: 1.0, y: 2.0, w: 3.0, h: 4.0)".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    [[nodiscard]] json::Value toJson() const;
    static Result<Rect> fromJson(const json::Value& v);
};

inline constexpr Rect Rect::zero{};

}  // namespace pemlark
