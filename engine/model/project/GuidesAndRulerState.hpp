#pragma once
// The drawing guides and the ruler of a project: which guide and ruler are on, the settings of
// each of the six guide kinds (the overlay's DrawingGuideSettings) and the ruler's placement. A plain value, read and changed on the
// main thread; the project keeps it as one JSON document. Stored without a version; every field
// equal to its stored default is left out (colours compared by their 8-bit components).
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/DrawingGuideSettings.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pemlark {

[[nodiscard]] std::optional<DrawingGuideType> drawingGuideTypeFromRaw(int64_t raw);
[[nodiscard]] std::optional<PerspectiveDrawingGuideMode> perspectiveDrawingGuideModeFromRaw(int64_t raw);
[[nodiscard]] std::optional<SymmetryDrawingGuideMode> symmetryDrawingGuideModeFromRaw(int64_t raw);
[[nodiscard]] std::optional<RulerType> rulerTypeFromRaw(int64_t raw);

// The localised names ("guides.drawing_guide_type.grid" …).
[[nodiscard]] std::string description(DrawingGuideType type);
[[nodiscard]] std::string description(PerspectiveDrawingGuideMode mode);
[[nodiscard]] std::string description(SymmetryDrawingGuideMode mode);
[[nodiscard]] std::string description(RulerType type);
// The number of mirror axes: 1, 2, 4.
[[nodiscard]] int64_t axisCount(SymmetryDrawingGuideMode mode);

// The settings a guide kind starts with on a canvas of canvasSize pixels.
[[nodiscard]] DrawingGuideSettings getDefaultSettings(DrawingGuideType type, Float2 canvasSize);
// The one set of values the stored form leaves out (size 1, opacity 0.15, the rest zero, black,
// off, onePoint, mirror), whatever the kind.
[[nodiscard]] DrawingGuideSettings storedDefaultDrawingGuideSettings();
[[nodiscard]] json::Value drawingGuideSettingsToJson(const DrawingGuideSettings& settings);
// Absent keys take the stored defaults; a colour equal to its default in 8 bits reads as it.
[[nodiscard]] Result<DrawingGuideSettings> drawingGuideSettingsFromJson(const json::Value& value);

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

    [[nodiscard]] const DrawingGuideSettings& settingsOf(DrawingGuideType type) const {
        return guideSettings[static_cast<size_t>(type)];
    }
    DrawingGuideSettings& settingsOf(DrawingGuideType type) { return guideSettings[static_cast<size_t>(type)]; }
    [[nodiscard]] const DrawingGuideSettings& gridGuideSettings() const { return settingsOf(DrawingGuideType::grid); }
    [[nodiscard]] const DrawingGuideSettings& isometricGuideSettings() const {
        return settingsOf(DrawingGuideType::isometric);
    }
    [[nodiscard]] const DrawingGuideSettings& perspectiveGuideSettings() const {
        return settingsOf(DrawingGuideType::perspective);
    }
    [[nodiscard]] const DrawingGuideSettings& ellipseGuideSettings() const { return settingsOf(DrawingGuideType::ellipse); }
    [[nodiscard]] const DrawingGuideSettings& rectangleGuideSettings() const {
        return settingsOf(DrawingGuideType::rectangle);
    }
    [[nodiscard]] const DrawingGuideSettings& symmetryGuideSettings() const { return settingsOf(DrawingGuideType::symmetry); }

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
