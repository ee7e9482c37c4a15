#include "platform/graphics/Orientation.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark::graphics {

OrientedDrawing orientationTransform(image::Orientation orientation, double width, double height) {
    using image::Orientation;
    const double w = width, h = height;
    // (x, y) of the stored picture to (a·x + c·y + tx, b·x + d·y + ty) of the upright one.
    switch (orientation) {
        case Orientation::up: return {{1, 0, 0, 1, 0, 0}, {{0, 0}, {w, h}}};
        case Orientation::upMirrored: return {{-1, 0, 0, 1, w, 0}, {{0, 0}, {w, h}}};
        case Orientation::down: return {{-1, 0, 0, -1, w, h}, {{0, 0}, {w, h}}};
        case Orientation::downMirrored: return {{1, 0, 0, -1, 0, h}, {{0, 0}, {w, h}}};
        // Quarter turns: the stored picture is h wide and w high.
        case Orientation::left: return {{0, -1, 1, 0, 0, h}, {{0, 0}, {h, w}}};
        case Orientation::right: return {{0, 1, -1, 0, w, 0}, {{0, 0}, {h, w}}};
        case Orientation::leftMirrored: return {{0, 1, 1, 0, 0, 0}, {{0, 0}, {h, w}}};
        case Orientation::rightMirrored: return {{0, -1, -1, 0, w, h}, {{0, 0}, {h, w}}};
    }
    fatalError("graphics::orientationTransform: orientation without a case");
}

}  // namespace pemlark::graphics
