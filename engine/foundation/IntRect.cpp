/*
 * Builds pixel rectangles from float ones, combines them, and narrows them for callers that need
 * 32-bit values. The set operations work on two corners, origin and maxPoint(), and turn the
 * result back into origin and size. They use Int2's checked operators, so a corner past the 64-bit
 * range stops the program; tryContaining does its own checks and returns nothing instead.
 */
#include "engine/foundation/IntRect.hpp"

#include "engine/foundation/Rect.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

IntRect IntRect::containing(const Rect& r) {
    Int2 lo(floor(r.origin));
    // The far corner is rounded, not the size: origin 0.5 with size 2 ends at 2.5, so the result
    // spans 0 to 3 and is 3 wide.
    Int2 hi(ceil(r.origin + r.size));
    return {lo, hi - lo};
}

std::optional<IntRect> IntRect::tryContaining(const Rect& r) {
    // Corners in double: a float sum past the 64-bit range still compares as such.
    const double corners[4] = {std::floor(double(r.origin.x)), std::floor(double(r.origin.y)),
                               std::ceil(double(r.origin.x) + double(r.size.x)),
                               std::ceil(double(r.origin.y) + double(r.size.y))};
    int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        // Negating the whole range test also rejects NaN, and it must come before the cast, which
        // is undefined for values out of range.
        if (!(corners[i] >= -9223372036854775808.0 && corners[i] < 9223372036854775808.0)) return std::nullopt;
        v[i] = static_cast<int64_t>(corners[i]);
    }
    int64_t w = 0;
    int64_t h = 0;
    // Two corners that each fit can still lie too far apart, for example -2^63 and 2^62.
    if (__builtin_sub_overflow(v[2], v[0], &w) || __builtin_sub_overflow(v[3], v[1], &h)) return std::nullopt;
    return IntRect(v[0], v[1], w, h);
}

gpu::Region IntRect::mtlRegion() const {
    auto narrow = [](int64_t v) {
        precondition(v >= 0 && v <= std::numeric_limits<uint32_t>::max(), "IntRect::mtlRegion: value outside 32 bits");
        return static_cast<uint32_t>(v);
    };
    return gpu::Region::make2D(narrow(origin.x), narrow(origin.y), narrow(size.x), narrow(size.y));
}

std::array<int32_t, 4> IntRect::int32_4() const {
    auto narrow = [](int64_t v) {
        precondition(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(),
                     "IntRect::int32_4: value outside 32 bits");
        return static_cast<int32_t>(v);
    };
    return {narrow(origin.x), narrow(origin.y), narrow(size.x), narrow(size.y)};
}

IntRect IntRect::unionWith(const IntRect& other) const {
    // Only (0, 0) is skipped; a rectangle of size (0, 5) still extends the bounds. If both are (0,
    // 0), other is returned with its origin.
    if (size == Int2::zero) return other;
    if (other.size == Int2::zero) return *this;
    Int2 lo = min(origin, other.origin);
    Int2 hi = max(maxPoint(), other.maxPoint());
    return {lo, hi - lo};
}

IntRect IntRect::intersect(const IntRect& other) const {
    Int2 lo = max(origin, other.origin);
    Int2 hi = min(maxPoint(), other.maxPoint());
    // Strict comparisons let touching rectangles through: (0, 0, 4, 4) and (4, 0, 2, 4) give (4,
    // 0, 0, 4), which overlaps() counts because its height is 4.
    if (hi.x < lo.x || hi.y < lo.y) return zero;
    return {lo, hi - lo};
}

bool IntRect::overlaps(const IntRect& other) const {
    IntRect i = intersect(other);
    return i.size.x != 0 || i.size.y != 0;
}

bool IntRect::contains(Int2 p) const {
    Int2 hi = maxPoint();
    return origin.x <= p.x && p.x <= hi.x && origin.y <= p.y && p.y <= hi.y;
}

IntRect IntRect::inset(int64_t d) const {
    // The origin moves by the full d even when the size is clamped: a width of 10 with d = 6
    // becomes 0, not -2. A negative d grows the rectangle.
    return {origin + Int2{d, d}, Int2::clampToGreaterEqualZero(size - Int2{d, d} * 2)};
}

std::string IntRect::description() const {
    std::string s = "(x: ";
    s += std::to_string(origin.x);
    s += ", y: ";
    s += std::to_string(origin.y);
    s += ", w: ";
    s += std::to_string(size.x);
    s += ", h: ";
    s += std::to_string(size.y);
    s += ")";
    return s;
}

size_t IntRect::hash() const {
    size_t h = 0;
    // Each step mixes in the hash so far, so the order of the four values matters.
    for (int64_t v : {origin.x, origin.y, size.x, size.y})
        h ^= std::hash<int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

json::Value IntRect::toJson() const {
    json::Value o = json::Value::object();
    o.set("o", origin.toJson());
    o.set("s", size.toJson());
    return o;
}

Result<IntRect> IntRect::fromJson(const json::Value& v) {
    if (!v.isObject()) return Error::invalid("IntRect: expected an object");
    auto o = json::field<Int2>(v, "o");
    if (!o) return o.error();
    auto s = json::field<Int2>(v, "s");
    if (!s) return s.error();
    return IntRect{*o, *s};
}

}  // namespace pemlark
