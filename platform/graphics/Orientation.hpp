#pragma once
// How a picture stored in one of the eight orientations is drawn upright into a width × height
// bitmap: draw the stored pixels into `rect` (the stored size: sides swapped for the quarter
// turns) under `transform`, which maps it onto (0, 0, width, height).
#include "platform/graphics/Geometry.hpp"
#include "platform/image/Image.hpp"

namespace pemlark::graphics {

struct OrientedDrawing {
    AffineTransform transform;
    Rect rect;
    bool operator==(const OrientedDrawing&) const = default;
};

[[nodiscard]] OrientedDrawing orientationTransform(image::Orientation orientation, double width, double height);

}  // namespace pemlark::graphics
