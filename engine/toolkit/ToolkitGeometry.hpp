#pragma once
// Small helpers on the graphics layer's points and rectangles that the widgets share.
#include "platform/graphics/Geometry.hpp"

#include <cmath>

namespace pemlark {

[[nodiscard]] inline double distance(graphics::Point a, graphics::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Edges included at the origin, excluded at the far side.
[[nodiscard]] constexpr bool rectContains(const graphics::Rect& r, graphics::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}
[[nodiscard]] constexpr graphics::Point rectCenter(const graphics::Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}
// The rectangle of the size centred on the point.
[[nodiscard]] constexpr graphics::Rect rectCentered(graphics::Point c, graphics::Size s) {
    return {{c.x - s.width / 2, c.y - s.height / 2}, s};
}
// A turn by angle radians (positive: clockwise on screen, y pointing down).
[[nodiscard]] inline graphics::AffineTransform rotationTransform(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}
// A scale about the origin.
[[nodiscard]] constexpr graphics::AffineTransform scaleTransform(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

}  // namespace pemlark
