#pragma once
// The perspective distortion of content inside its unit square: four corner offsets. The corners
// of the distorted quad are P0 = (0, 0) + p0, P1 = (1, 0) + p1, P2 = (0, 1) + p2 and
// P3 = (1, 1) + p3; all zero is the undistorted square.
//
//   P0 ---- P1
//   |        |      x runs along a row, y across the rows
//   P2 ---- P3
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/Float3x3.hpp"

#include <cstdint>

namespace pemlark {

struct PerspectiveTransformOffsets {
    Float2 p0, p1, p2, p3;

    bool operator==(const PerspectiveTransformOffsets&) const = default;

    // 0 or below → p0, 1 → p1, 2 → p2, anything else → p3.
    Float2& operator[](int64_t index);
    Float2 operator[](int64_t index) const;

    // The handle at a place of the 3 × 3 handle grid in unit space: corners, edge midpoints and
    // the centre (which answers p0). A coordinate ≤ 0.34 is low, ≥ 0.66 high, else middle.
    [[nodiscard]] Float2 at(float x, float y) const;
    // A corner takes the value; an edge midpoint moves both corners of its edge by the change;
    // the centre changes nothing.
    void setAt(float x, float y, Float2 value);

    // Strictly convex and not flipped: every turn around P0, P1, P3, P2 is above 0.01.
    [[nodiscard]] bool isValid() const;
    // The projective map that takes the unit corners to P0 … P3.
    [[nodiscard]] Float3x3 homography() const;
    // The bounds of the distorted rectangle r; the zero rectangle when the quad is not valid.
    [[nodiscard]] Rect transformedGridPoints(const Rect& r) const;

    // Blends the offsets linearly; a blend that is not valid holds the start value while t < 1
    // and the end value from t = 1.
    static PerspectiveTransformOffsets tween(const PerspectiveTransformOffsets& a,
                                             const PerspectiveTransformOffsets& b, float t);
};

// The same quad after t, again as offsets from the unit corners.
PerspectiveTransformOffsets operator*(const AffineTransform& t, const PerspectiveTransformOffsets& offsets);

// (X, Y) / max(W, FLT_EPSILON) with (X, Y, W) = h · (x, y, 1).
Float2 perspectivePoint(const Float3x3& h, float x, float y);
// The same through the inverse of h.
Float2 inversePerspectivePoint(const Float3x3& h, float x, float y);

}  // namespace pemlark
