/*
 * Scales sizes, projects points, measures distances to and between rectangles and reads the free
 * disk space. The fit and fill variants share one template, and the integer fit goes through it in
 * double.
 */
#include "engine/foundation/GeometryHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pemlark {

namespace {

template <class V>
V fitOrFill(V size, V box, bool fill) {
    // A negative lane would turn the sign of the ratio and spoil the comparison below.
    if (size.x < 0 || size.y < 0) size = abs(size);
    if (size.x == 0 || size.y == 0) return box;
    bool taller = size.x / size.y < box.x / box.y;
    // Fitting takes the scale of the tighter side, filling that of the other. For 4 × 2 in a 2 × 2
    // box, fitting scales by 2 / 4 to 2 × 1, and filling by 2 / 2 keeps 4 × 2.
    auto factor = (taller != fill) ? box.y / size.y : box.x / size.x;
    return size * factor;
}

}  // namespace

Float2 MathUtils::sizeThatFits(Float2 size, Float2 box) { return fitOrFill(size, box, false); }
Double2 MathUtils::sizeThatFits(Double2 size, Double2 box) { return fitOrFill(size, box, false); }
Float2 MathUtils::sizeThatFills(Float2 size, Float2 box) { return fitOrFill(size, box, true); }
Double2 MathUtils::sizeThatFills(Double2 size, Double2 box) { return fitOrFill(size, box, true); }

Int2 MathUtils::sizeThatFits(Int2 size, Int2 box) {
    if (size.x == 0 || size.y == 0) return box;
    // Truncation keeps the result from rounding up past the box: 4 × 3 in 2 × 2 gives 2 × 1.5,
    // hence 2 × 1.
    return Int2(fitOrFill(Double2(size), Double2(box), false));
}

Int2 MathUtils::proportionallyDownscaleSizeIfNecessary(Int2 size, Int2 maximum) {
    if (maximum.x < size.x || maximum.y < size.y) return sizeThatFits(size, maximum);
    return size;
}

Float2 MathUtils::project(Float2 a, Float2 onto) { return onto * (dot(a, onto) / dot(onto, onto)); }

Float2 MathUtils::project(Float2 point, Float2 p0, Float2 p1) {
    Float2 d = p1 - p0;
    // The quotient is 0 at p0 and 1 at p1 and is not clamped, so the foot may lie past either end.
    // Equal points give NaN.
    return p0 + d * (dot(point - p0, d) / dot(d, d));
}

// The second product is rounded before the fused step, the first is not, so parallel vectors can
// give a tiny non-zero value.
float MathUtils::crossZ(Float2 a, Float2 b) { return std::fma(a.x, b.y, -(a.y * b.x)); }
double MathUtils::crossZ(Double2 a, Double2 b) { return std::fma(a.x, b.y, -(a.y * b.x)); }

float MathUtils::signedDistance(Float2 point, const Rect& rect) {
    Float2 half = rect.size * 0.5f;
    Float2 center = rect.origin + half;
    // Folds the point into one quadrant; a positive lane lies beyond that side. For a 4 × 2
    // rectangle, an offset of (5, 5) from the centre gives q = (3, 4) and distance 5, and the
    // centre itself gives −1.
    Float2 q = abs(point - center) - half;
    float outside = length(max(q, Float2::zero));
    float inside = std::min(std::max(q.x, q.y), 0.0f);
    return inside + outside;
}

double MathUtils::calculateMaxDistanceBetween(const graphics::Rect& inner, const graphics::Rect& outer) {
    // Where inner reaches past outer the margin is negative and counts as 0.
    auto atLeastZero = [](double m) { return m > 0 ? m : 0.0; };
    double left = atLeastZero(inner.minX() - outer.minX());
    double top = atLeastZero(inner.minY() - outer.minY());
    double right = atLeastZero(outer.maxX() - inner.maxX());
    double bottom = atLeastZero(outer.maxY() - inner.maxY());
    return std::max(std::max(left, top), std::max(right, bottom));
}

int64_t MathUtils::availableStorageCapacity() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return -1;
    std::error_code error;
    auto info = std::filesystem::space(home, error);
    // The standard library marks a figure it cannot determine with this value, so it is checked
    // besides the error code.
    if (error || info.available == static_cast<std::uintmax_t>(-1)) return -1;
    return static_cast<int64_t>(info.available);
}

}  // namespace pemlark
