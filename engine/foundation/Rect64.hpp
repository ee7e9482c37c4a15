/*
 * Stores a rectangle as an origin and a size and derives the edges, centre and far corner from
 * them on each call, so no second copy can fall out of step. The size is taken as given: a
 * negative one puts the maximum below the minimum. Short formulas are inline here, while those
 * that combine rectangles or convert them to text and JSON are defined in Rect64.cpp.
 */
#pragma once
// Double-precision rectangle of the exact vector geometry; the twin of Rect.
// JSON form: {"o": [x, y], "s": [width, height]}.
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/json/Forward.hpp"

#include <optional>
#include <span>
#include <string>

namespace pemlark {

// A forward declaration is enough, since the header only takes an IntRect by reference.
struct IntRect;

struct Rect64 {
    // Distances for each side, which may differ. Brace initialisation takes them as left, right,
    // top, bottom.
    struct Insets {
        double left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };

    // The corner with the smallest x and y as long as the size is not negative.
    Double2 origin;
    Double2 size;

    constexpr Rect64() = default;
    constexpr Rect64(Double2 origin_, Double2 size_) : origin(origin_), size(size_) {}
    constexpr Rect64(double x, double y, double width, double height) : origin(x, y), size(width, height) {}
    explicit Rect64(const IntRect& r);
    // Extents are the absolute width and height; non-finite values become 0.
    explicit Rect64(const graphics::Rect& r);

    // Steps back half the size from the centre: centre (5, 5) and size (4, 2) give origin (3, 4).
    static constexpr Rect64 fromCenter(Double2 center, Double2 size) { return {center + size * -0.5, size}; }
    static constexpr Rect64 fromCenter(double centerX, double centerY, double width, double height) {
        return fromCenter({centerX, centerY}, {width, height});
    }
    // The corners are not reordered: (5, 0) to (2, 4) gives a width of -3.
    static constexpr Rect64 fromMinMax(Double2 minPoint, Double2 maxPoint) { return {minPoint, maxPoint - minPoint}; }
    static Rect64 aabbOf(std::span<const Double2> points);

    // Defined after the struct, because a constant of the struct's own type needs the complete
    // type.
    static const Rect64 zero;

    bool operator==(const Rect64&) const = default;

    [[nodiscard]] constexpr double x() const { return origin.x; }
    [[nodiscard]] constexpr double y() const { return origin.y; }
    [[nodiscard]] constexpr double minX() const { return origin.x; }
    [[nodiscard]] constexpr double minY() const { return origin.y; }
    [[nodiscard]] constexpr double width() const { return size.x; }
    [[nodiscard]] constexpr double height() const { return size.y; }
    [[nodiscard]] constexpr double maxX() const { return origin.x + size.x; }
    [[nodiscard]] constexpr double maxY() const { return origin.y + size.y; }
    [[nodiscard]] constexpr double midX() const { return origin.x + 0.5 * size.x; }
    [[nodiscard]] constexpr double midY() const { return origin.y + 0.5 * size.y; }
    [[nodiscard]] constexpr Double2 center() const { return origin + size * 0.5; }
    [[nodiscard]] constexpr Double2 maxPoint() const { return origin + size; }
    // Signed: one negative extent gives a negative area, two give a positive one.
    [[nodiscard]] constexpr double area() const { return size.x * size.y; }
    [[nodiscard]] constexpr double aspectRatio() const { return size.x / size.y; }
    [[nodiscard]] graphics::Rect cgRect() const { return {{origin.x, origin.y}, {size.x, size.y}}; }

    [[nodiscard]] Rect64 unionWith(const Rect64& other) const;
    [[nodiscard]] Rect64 intersect(const Rect64& other) const;
    [[nodiscard]] bool overlaps(const Rect64& other) const;
    // Inclusive on all four sides, so a zero-sized rectangle contains its own origin. From x 0, a
    // width of -3 leaves no x that passes.
    [[nodiscard]] bool contains(Double2 p) const {
        return origin.x <= p.x && p.x <= origin.x + size.x && origin.y <= p.y && p.y <= origin.y + size.y;
    }
    // Both the other's origin and its maximum point lie inside (inclusive).
    [[nodiscard]] bool contains(const Rect64& other) const { return contains(other.origin) && contains(other.maxPoint()); }
    [[nodiscard]] Rect64 expandToInclude(Double2 p) const;
    // The same distance on all four sides; a negative d expands.
    [[nodiscard]] Rect64 inset(double d) const;
    [[nodiscard]] Rect64 inset(const Insets& insets) const;
    // Only the origin shifts: (7, 5) relative to (4, 4) becomes (3, 1).
    [[nodiscard]] constexpr Rect64 relative(const Rect64& other) const { return {origin - other.origin, size}; }
    [[nodiscard]] constexpr Rect64 relativeCenter(const Rect64& other) const {
        // The centre difference becomes the new centre, so two rectangles with equal centres give
        // an origin of minus half the size.
        return {(center() - other.center()) - size * 0.5, size};
    }
    [[nodiscard]] std::optional<Double2> absoluteToRelative(Double2 p) const {
        // One zero extent is enough to refuse, since that lane would divide by zero.
        if (size.x == 0 || size.y == 0) return std::nullopt;
        // With origin (10, 20) and size (4, 8), the point (11, 24) gives (0.25, 0.5). Points
        // outside the rectangle give values outside 0 to 1.
        return (p - origin) / size;
    }
    // The way back from absoluteToRelative, up to rounding: (0.25, 0.5) in that rectangle gives
    // (11, 24) again. It needs no zero test, as it does not divide.
    [[nodiscard]] constexpr Double2 relativeToAbsolute(Double2 p) const { return p * size + origin; }

    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    [[nodiscard]] json::Value toJson() const;
    static Result<Rect64> fromJson(const json::Value& v);
};

inline constexpr Rect64 Rect64::zero{};

}  // namespace pemlark
