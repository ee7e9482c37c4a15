/*
 * Tests whether a point lies in a polygon by counting the edges that cross the ray from the point
 * towards positive x, and computes the bounds of the corners.
 */
#include "engine/geometry/Polygon.hpp"

namespace pemlark {

bool Polygon::contains(Double2 p) const {
    size_t n = corners.size();
    if (n < 3) return false;
    int64_t crossings = 0;
    for (size_t k = 0; k < n; ++k) {
        Double2 s = corners[k] - p;
        Double2 e = corners[k + 1 == n ? 0 : k + 1] - p;
        double px = s.x, py = s.y, nx = e.x, ny = e.y;
        double cross = px * ny - py * nx;
        if ((py < 0 && ny < 0) || (py > 0 && ny > 0)) continue;
        // An end at y = 0 counts as below the ray, so a corner on the ray isn't counted for both
        // its edges. An upward edge from (2, -1) to (2, 1) gives cross = 4 and counts; at x = -2
        // it gives -4 and doesn't.
        if (py <= 0 && ny > 0) {
            if (cross == 0) return true;
            if (cross > 0) ++crossings;
        } else if (py > 0 && ny <= 0) {
            if (cross == 0) return true;
            if (cross < 0) ++crossings;
        } else if (py < 0 && ny == 0) {
            if (cross == 0) return true;
        } else if (py == 0) {
            if (ny < 0) {
                if (cross == 0) return true;
            } else if (ny == 0) {
                if ((nx <= 0 && px >= 0) || (px <= 0 && nx >= 0)) return true;
            }
        }
    }
    return crossings % 2 == 1;
}

Rect64 Polygon::AABB() const {
    if (corners.empty()) return Rect64::zero;
    return Rect64::aabbOf(corners);
}

}  // namespace pemlark
