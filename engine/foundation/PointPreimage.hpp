#pragma once
// The points of a space that an affine map takes to one point, as a hit test takes a point back
// through the map that draws what it tests: the one point where the map has an inverse; where
// the map squashes the plane onto a line and the point lies on that line (within rounding), the
// line of points it takes there; none where it takes no point there (off the line, a map that
// squashes the plane to a point, or one that is not finite).
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"

#include <optional>

namespace pemlark {

struct PointPreimage {
    Float2 point;                 // one point taken there
    std::optional<Float2> along;  // for a line: its unit direction through point
    bool operator==(const PointPreimage&) const = default;

    static std::optional<PointPreimage> of(const AffineTransform& map, Float2 image);

    // Whether some point of it lies in the rectangle, edges included.
    [[nodiscard]] bool meets(const Rect& r) const;
};

}  // namespace pemlark
