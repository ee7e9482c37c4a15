#pragma once
// Transform helpers of the ui layer's own files.
#include "platform/graphics/Geometry.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui::detail {

inline graphics::AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

inline graphics::AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

// The axis-aligned box of a rectangle under a transform.
inline graphics::Rect boundingBox(const graphics::Rect& r, const graphics::AffineTransform& t) {
    const graphics::Point corners[] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                                       t.apply({r.maxX(), r.maxY()}), t.apply({r.minX(), r.maxY()})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const graphics::Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// The inverse, or the identity for a transform that has none.
inline graphics::AffineTransform invertedOrIdentity(const graphics::AffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0 || !std::isfinite(det)) return graphics::AffineTransform::identity;
    const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

}  // namespace pemlark::ui::detail
