#include "engine/foundation/PointPreimage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

// How far off the line a point may lie and still count as on it: the rounding of the map's
// products, relative to the coordinates.
constexpr float PREIMAGE_ROUNDING = 1e-5f;

float largestMagnitude(Float2 p) { return std::max(std::abs(p.x), std::abs(p.y)); }

}  // namespace

std::optional<PointPreimage> PointPreimage::of(const AffineTransform& map, Float2 image) {
    if (const std::optional<AffineTransform> inverse = map.inverse()) return PointPreimage{*inverse * image, std::nullopt};
    for (float v : {map.a, map.b, map.c, map.d, map.tx, map.ty})
        if (!std::isfinite(v)) return std::nullopt;
    if (!std::isfinite(image.x) || !std::isfinite(image.y)) return std::nullopt;
    // Of rank 1 the linear part is u ⊗ v: it takes q to u (v · q), u being its longer column.
    const Float2 first{map.a, map.c}, second{map.b, map.d};
    const bool firstLonger = dot(first, first) >= dot(second, second);
    const Float2 u = firstLonger ? first : second;
    const float uLength = length(u);
    if (!(uLength > 0)) return std::nullopt;
    const float ratio = dot(firstLonger ? second : first, u) / (uLength * uLength);
    const Float2 v = firstLonger ? Float2{1, ratio} : Float2{ratio, 1};
    const Float2 origin{map.tx, map.ty};
    const Float2 w = image - origin;
    const Float2 unit = u / uLength;
    const float tolerance = PREIMAGE_ROUNDING * (1 + std::max(largestMagnitude(image), largestMagnitude(origin)));
    if (std::abs(cross(unit, w)) > tolerance) return std::nullopt;
    // v · q = s for every point q taken to the image: a line across v.
    const float s = dot(w, unit) / uLength;
    return PointPreimage{v * (s / dot(v, v)), normalize(Float2{-v.y, v.x})};
}

bool PointPreimage::meets(const Rect& r) const {
    if (!along) return r.contains(point);
    if (!(r.size.x >= 0) || !(r.size.y >= 0)) return false;
    // The span of the line's parameter inside each slab of the rectangle, both intersected.
    float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
    const auto slab = [&](float p, float direction, float min, float max) {
        if (direction == 0) return min <= p && p <= max;
        const float t1 = (min - p) / direction, t2 = (max - p) / direction;
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
        return lo <= hi;
    };
    return slab(point.x, along->x, r.minX(), r.maxX()) && slab(point.y, along->y, r.minY(), r.maxY());
}

}  // namespace pemlark
