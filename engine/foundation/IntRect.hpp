#pragma once
// Integer pixel rectangle of textures and canvases. Arithmetic is overflow-checked: results
// outside the 64-bit range stop the program. JSON form: {"o": {"x", "y"}, "s": {"x", "y"}}.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Int2.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/gpu/Types.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pemlark {

struct IntRect {
    Int2 origin;
    Int2 size;

    constexpr IntRect() = default;
    constexpr IntRect(Int2 origin_, Int2 size_) : origin(origin_), size(size_) {}
    constexpr IntRect(int64_t x, int64_t y, int64_t width, int64_t height) : origin(x, y), size(width, height) {}
    // floor(origin) to ceil(origin + size), converted like Int2 from a Float vector.
    static IntRect containing(const Rect& r);
    // The same, or nothing when a corner is not finite or outside the 64-bit range, or the size
    // overflows.
    static std::optional<IntRect> tryContaining(const Rect& r);

    static const IntRect zero;

    bool operator==(const IntRect&) const = default;

    [[nodiscard]] constexpr int64_t x() const { return origin.x; }
    [[nodiscard]] constexpr int64_t y() const { return origin.y; }
    [[nodiscard]] constexpr int64_t width() const { return size.x; }
    [[nodiscard]] constexpr int64_t height() const { return size.y; }
    [[nodiscard]] Int2 maxPoint() const { return origin + size; }
    [[nodiscard]] float aspectRatio() const { return static_cast<float>(size.x) / static_cast<float>(size.y); }
    // The GPU region with origin (x, y, 0) and size (width, height, 1); every value must be
    // a non-negative 32-bit value.
    [[nodiscard]] gpu::Region mtlRegion() const;
    // (x, y, width, height); every value must fit in 32 bits.
    [[nodiscard]] std::array<int32_t, 4> int32_4() const;
    [[nodiscard]] constexpr std::array<int64_t, 4> int64_4() const { return {origin.x, origin.y, size.x, size.y}; }

    // A rectangle of size exactly (0, 0) takes no part; otherwise the bounds of both.
    [[nodiscard]] IntRect unionWith(const IntRect& other) const;
    // `zero` when disjoint; touching rectangles give a zero-width or zero-height rectangle.
    [[nodiscard]] IntRect intersect(const IntRect& other) const;
    // True when the intersection has a non-zero width or height: a shared edge overlaps, a
    // shared corner does not.
    [[nodiscard]] bool overlaps(const IntRect& other) const;
    // Inclusive on all four sides.
    [[nodiscard]] bool contains(Int2 p) const;
    // origin + d, size − 2d with each lane at least 0.
    [[nodiscard]] IntRect inset(int64_t d) const;
    [[nodiscard]] IntRect relative(const IntRect& other) const { return {origin - other.origin, size}; }

    // "(x: 1, y: 2, w: 3, h: 4)".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] std::string debugDescription() const { return description(); }
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] json::Value toJson() const;
    static Result<IntRect> fromJson(const json::Value& v);
};

inline constexpr IntRect IntRect::zero{};

}  // namespace pemlark

template <>
struct std::hash<pemlark::IntRect> {
    size_t operator()(const pemlark::IntRect& r) const { return r.hash(); }
};
