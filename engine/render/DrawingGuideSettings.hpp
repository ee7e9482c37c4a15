#pragma once
// What the overlay operations read of the canvas's drawing guides and ruler: the kinds and the
// settings of one guide. The canvas owns the full state; these are the values it hands down.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>

namespace pemlark {

enum class DrawingGuideType : uint8_t { grid = 0, isometric = 1, perspective = 2, ellipse = 3, rectangle = 4, symmetry = 5 };
enum class PerspectiveDrawingGuideMode : uint8_t { onePoint = 0, twoPoint = 1, threePoint = 2 };
enum class SymmetryDrawingGuideMode : uint8_t { mirror = 0, quadrant = 1, octagon = 2 };
enum class RulerType : uint8_t { line = 0, ellipse = 1, rectangle = 2 };

struct DrawingGuideSettings {
    int64_t size = 0;  // spacing of grid lines, world units
    PerspectiveDrawingGuideMode perspectiveMode = PerspectiveDrawingGuideMode::onePoint;
    float opacity = 1;
    Float2 origin{}, origin2{}, origin3{};  // world space
    float rotation = 0;                     // radians
    Float2 shapeSize{};
    RGBColor color, color2, color3;
    bool rotationSymmetry = false;
    SymmetryDrawingGuideMode symmetryMode = SymmetryDrawingGuideMode::mirror;

    bool operator==(const DrawingGuideSettings&) const = default;
};

}  // namespace pemlark
