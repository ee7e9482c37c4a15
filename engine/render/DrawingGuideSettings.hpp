#pragma once
// The kinds of drawing guide and ruler, and the settings of one guide: what the guide overlay
// draws from, and what the project's guide state (engine/model/GuidesAndRulerState) keeps for each
// kind. The stored form and the per-kind defaults are the model's (GuidesAndRulerState.cpp).
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

enum class DrawingGuideType : uint8_t { grid = 0, isometric = 1, perspective = 2, ellipse = 3, rectangle = 4, symmetry = 5 };
enum class PerspectiveDrawingGuideMode : uint8_t { onePoint = 0, twoPoint = 1, threePoint = 2 };
enum class SymmetryDrawingGuideMode : uint8_t { mirror = 0, quadrant = 1, octagon = 2 };
enum class RulerType : uint8_t { line = 0, ellipse = 1, rectangle = 2 };

struct DrawingGuideSettings {
    int64_t size = 1;  // spacing of grid lines, world units
    PerspectiveDrawingGuideMode perspectiveMode = PerspectiveDrawingGuideMode::onePoint;
    float opacity = 0.15f;
    Float2 origin{0, 0};  // world space, as the other two
    Float2 origin2{0, 0};
    Float2 origin3{0, 0};
    float rotation = 0;  // radians
    Float2 shapeSize{0, 0};
    RGBColor color = RGBColor::black;
    RGBColor color2 = RGBColor::black;
    RGBColor color3 = RGBColor::black;
    bool rotationSymmetry = false;
    SymmetryDrawingGuideMode symmetryMode = SymmetryDrawingGuideMode::mirror;

    // The settings a guide kind starts with on a canvas of canvasSize pixels.
    static DrawingGuideSettings getDefaultSettings(DrawingGuideType type, Float2 canvasSize);

    bool operator==(const DrawingGuideSettings&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<DrawingGuideSettings> fromJson(const json::Value& value);
};

}  // namespace pemlark
