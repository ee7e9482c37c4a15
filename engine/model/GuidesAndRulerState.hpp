#pragma once
// The drawing guides and the ruler of a project: which guide and ruler are on, the settings of
// each of the six guide kinds and the ruler's placement. A plain value, read and changed on the
// main thread; the project keeps it as one JSON document. Stored without a version; every field
// equal to its stored default is left out (colours compared by their 8-bit components).
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace pemlark {

enum class DrawingGuideType : uint8_t { grid = 0, isometric = 1, perspective = 2, ellipse = 3, rectangle = 4, symmetry = 5 };
enum class PerspectiveDrawingGuideMode : uint8_t { onePoint = 0, twoPoint = 1, threePoint = 2 };
enum class SymmetryDrawingGuideMode : uint8_t { mirror = 0, quadrant = 1, octagon = 2 };
enum class RulerType : uint8_t { line = 0, ellipse = 1, rectangle = 2 };

[[nodiscard]] std::optional<DrawingGuideType> drawingGuideTypeFromRaw(int64_t raw);
[[nodiscard]] std::optional<PerspectiveDrawingGuideMode> perspectiveDrawingGuideModeFromRaw(int64_t raw);
[[nodiscard]] std::optional<SymmetryDrawingGuideMode> symmetryDrawingGuideModeFromRaw(int64_t raw);
[[nodiscard]] std::optional<RulerType> rulerTypeFromRaw(int64_t raw);

struct DrawingGuideSettings {
    int64_t size = 1;
    PerspectiveDrawingGuideMode perspectiveMode = PerspectiveDrawingGuideMode::onePoint;
    float opacity = 0.15f;
    Float2 origin{0, 0};
    Float2 origin2{0, 0};
    Float2 origin3{0, 0};
    float rotation = 0;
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

struct GuidesAndRulerState {
    bool guidesEnabled = false;
    bool rulerEnabled = false;
    DrawingGuideType guideType = DrawingGuideType::grid;
    RulerType rulerType = RulerType::line;
    // In the order of DrawingGuideType: grid, isometric, perspective, ellipse, rectangle, symmetry.
    std::array<DrawingGuideSettings, 6> guideSettings{};
    Float2 rulerOrigin{0, 0};
    float rulerRotation = 0;
    Float2 rulerShapeSize{100, 100};
    float rulerLineWidth = 100;
    RGBAColor rulerColor{0.88f, 0.88f, 0.88f, 0.4f};
    bool assistedDrawing = true;

    // A fresh state for a canvas of canvasSize pixels: each kind with its default settings.
    explicit GuidesAndRulerState(Float2 canvasSize);

    [[nodiscard]] DrawingGuideSettings getSelectedGuideSettings() const;
    void updateSelectedGuideSettings(const std::function<void(DrawingGuideSettings&)>& update);

    bool operator==(const GuidesAndRulerState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    // Fails when one of the six settings objects is missing, a value has the wrong type or an
    // enumeration's raw value names no case.
    static Result<GuidesAndRulerState> fromJson(const json::Value& value);

private:
    GuidesAndRulerState() = default;
};

}  // namespace pemlark
