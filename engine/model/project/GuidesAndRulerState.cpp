/*
 * Supplies the starting values of the guides and ruler and converts them to and from compact JSON.
 * Two sets of defaults are at work: getDefaultSettings fits a new state to its canvas, while
 * storedDefaultDrawingGuideSettings says what an absent key means. Writer and reader must both use
 * the second set, since a field equal to it is not written. Enumerations are stored as raw numbers
 * and checked on reading, and the first failure ends the decoding. The settings array, its JSON
 * keys and the guide names are all indexed by the numeric value of DrawingGuideType.
 */
#include "engine/model/project/GuidesAndRulerState.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"

#include <numbers>

namespace pemlark {
namespace {

// The position in this table ties a key to its guide kind: index 0 is grid, index 5 symmetry.
// Reordering it, or the enumeration, would attach stored settings to the wrong kind.
constexpr const char* GUIDE_SETTINGS_KEYS[6] = {"grS", "isS", "peS", "elS", "reS", "syS"};

template <class E>
void guidesWriteRaw(json::Value& object, std::string_view key, E value, E defaultValue) {
    // A default value leaves no key behind, so the reader must start from the same default for the
    // round trip to hold.
    if (value != defaultValue) object.set(key, stored::raw(value));
}

}  // namespace

std::optional<DrawingGuideType> drawingGuideTypeFromRaw(int64_t raw) {
    // The 6 is the number of guide kinds. It belongs together with the size of guideSettings, the
    // key table and the loops over them; a new kind has to change them all.
    return stored::contiguousFromRaw<DrawingGuideType, 6>(raw);
}
std::optional<PerspectiveDrawingGuideMode> perspectiveDrawingGuideModeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<PerspectiveDrawingGuideMode, 3>(raw);
}
std::optional<SymmetryDrawingGuideMode> symmetryDrawingGuideModeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<SymmetryDrawingGuideMode, 3>(raw);
}
std::optional<RulerType> rulerTypeFromRaw(int64_t raw) { return stored::contiguousFromRaw<RulerType, 3>(raw); }

std::string description(DrawingGuideType type) {
    static constexpr const char* KEYS[] = {"guides.drawing_guide_type.grid",        "guides.drawing_guide_type.isometric",
                                           "guides.drawing_guide_type.perspective", "guides.drawing_guide_type.ellipse",
                                           "guides.drawing_guide_type.rectangle",   "guides.drawing_guide_type.symmetry"};
    // The value is used as an index without a range check, so it must be a real case. Numbers from
    // stored data pass through drawingGuideTypeFromRaw first.
    return localized(KEYS[static_cast<size_t>(type)]);
}

std::string description(PerspectiveDrawingGuideMode mode) {
    static constexpr const char* KEYS[] = {"guides.perspective_mode.one_point", "guides.perspective_mode.two_point",
                                           "guides.perspective_mode.three_point"};
    return localized(KEYS[static_cast<size_t>(mode)]);
}

std::string description(SymmetryDrawingGuideMode mode) {
    static constexpr const char* KEYS[] = {"guides.symmetry_mode.mirror", "guides.symmetry_mode.quadrant",
                                           "guides.symmetry_mode.octagon"};
    return localized(KEYS[static_cast<size_t>(mode)]);
}

std::string description(RulerType type) {
    static constexpr const char* KEYS[] = {"guides.ruler_type.line", "guides.ruler_type.ellipse",
                                           "guides.ruler_type.rectangle"};
    return localized(KEYS[static_cast<size_t>(type)]);
}

int64_t axisCount(SymmetryDrawingGuideMode mode) {
    switch (mode) {
    case SymmetryDrawingGuideMode::mirror: return 1;
    case SymmetryDrawingGuideMode::quadrant: return 2;
    case SymmetryDrawingGuideMode::octagon: return 4;
    }
    // Reached just when a number outside the enumeration was cast to it. The switch has no
    // default, which lets a compiler warn about a case that was added but not handled.
    fatalError("SymmetryDrawingGuideMode without a case");
}

// These values are part of the stored format. An opacity of 0.15 is saved as no "op" key at all,
// so changing the number here would change the opacity of documents already saved.
DrawingGuideSettings storedDefaultDrawingGuideSettings() {
    DrawingGuideSettings s;
    s.size = 1;
    s.opacity = 0.15f;
    return s;
}

DrawingGuideSettings getDefaultSettings(DrawingGuideType type, Float2 canvasSize) {
    const float w = canvasSize.x, h = canvasSize.y;
    // Taking the shorter side keeps the ellipse and rectangle equal in width and height and inside
    // the canvas. On 1000 by 800, m is 800, so the shape is about 240 by 240, with its origin at
    // (500, 400).
    const float m = std::min(w, h);
    DrawingGuideSettings s = storedDefaultDrawingGuideSettings();
    switch (type) {
        case DrawingGuideType::grid:
        case DrawingGuideType::isometric:
            // The opacity equals the stored default but the size does not, so an untouched grid
            // guide is written with just the "s" key.
            s.size = 60;
            s.opacity = 0.15f;
            break;
        case DrawingGuideType::perspective:
            s.size = 1;
            s.opacity = 0.2f;
            s.perspectiveMode = PerspectiveDrawingGuideMode::twoPoint;
            // On a canvas of 1000 by 500 the points are about (200, 250), (800, 250) and (500,
            // 400). The third is set although the mode is twoPoint, so it already has a position
            // if the mode changes to threePoint.
            s.origin = {0.2f * w, 0.5f * h};
            s.origin2 = {0.8f * w, 0.5f * h};
            s.origin3 = {0.5f * w, 0.8f * h};
            s.color = RGBColor(0.94f, 0.27f, 0.16f);
            s.color2 = RGBColor(0.30f, 0.69f, 0.69f);
            s.color3 = RGBColor(0.80f, 0.65f, 0.08f);
            break;
        case DrawingGuideType::ellipse:
        case DrawingGuideType::rectangle:
            s.origin = {0.5f * w, 0.5f * h};
            s.shapeSize = {0.3f * m, 0.3f * m};
            break;
        case DrawingGuideType::symmetry:
            s.origin = {0.5f * w, 0.5f * h};
            // A quarter turn in radians. It differs from the stored default of zero, so it is
            // written out.
            s.rotation = std::numbers::pi_v<float> / 2;
            break;
    }
    return s;
}

json::Value drawingGuideSettingsToJson(const DrawingGuideSettings& settings) {
    const DrawingGuideSettings d = storedDefaultDrawingGuideSettings();
    // The binding has to name every member in the order of declaration. A field added to
    // DrawingGuideSettings stops this from compiling until it is dealt with here; the reader below
    // has no such check and needs its own line for the field.
    const auto& [size, perspectiveMode, opacity, origin, origin2, origin3, rotation, shapeSize, color, color2, color3,
                 rotationSymmetry, symmetryMode] = settings;
    json::Value o = json::Value::object();
    json::encodeIfNotDefault(o, "s", size, d.size);
    guidesWriteRaw(o, "pM", perspectiveMode, d.perspectiveMode);
    json::encodeIfNotDefault(o, "op", opacity, d.opacity);
    json::encodeIfNotDefault(o, "o", origin, d.origin);
    json::encodeIfNotDefault(o, "o2", origin2, d.origin2);
    json::encodeIfNotDefault(o, "o3", origin3, d.origin3);
    json::encodeIfNotDefault(o, "r", rotation, d.rotation);
    json::encodeIfNotDefault(o, "sS", shapeSize, d.shapeSize);
    json::encodeIfNotDefault(o, "c", color, d.color);
    json::encodeIfNotDefault(o, "c2", color2, d.color2);
    json::encodeIfNotDefault(o, "c3", color3, d.color3);
    json::encodeIfNotDefault(o, "rS", rotationSymmetry, d.rotationSymmetry);
    guidesWriteRaw(o, "sM", symmetryMode, d.symmetryMode);
    return o;
}

Result<DrawingGuideSettings> drawingGuideSettingsFromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "DrawingGuideSettings"));
    // Start from the stored defaults, not from getDefaultSettings: the canvas size is unknown
    // here, and an absent key means that the writer found the stored default.
    DrawingGuideSettings s = storedDefaultDrawingGuideSettings();
    PEMLARK_TRY(stored::readIfPresent(value, "s", s.size));
    PEMLARK_TRY(stored::readRawIfPresent(value, "pM", perspectiveDrawingGuideModeFromRaw, "PerspectiveDrawingGuideMode",
                              s.perspectiveMode));
    PEMLARK_TRY(stored::readIfPresent(value, "op", s.opacity));
    PEMLARK_TRY(stored::readIfPresent(value, "o", s.origin));
    PEMLARK_TRY(stored::readIfPresent(value, "o2", s.origin2));
    PEMLARK_TRY(stored::readIfPresent(value, "o3", s.origin3));
    PEMLARK_TRY(stored::readIfPresent(value, "r", s.rotation));
    PEMLARK_TRY(stored::readIfPresent(value, "sS", s.shapeSize));
    PEMLARK_TRY(stored::readIfPresent(value, "c", s.color));
    PEMLARK_TRY(stored::readIfPresent(value, "c2", s.color2));
    PEMLARK_TRY(stored::readIfPresent(value, "c3", s.color3));
    PEMLARK_TRY(stored::readIfPresent(value, "rS", s.rotationSymmetry));
    PEMLARK_TRY(stored::readRawIfPresent(value, "sM", symmetryDrawingGuideModeFromRaw, "SymmetryDrawingGuideMode", s.symmetryMode));
    // A colour that equals its default in 8 bits reads back as exactly the default.
    const DrawingGuideSettings d = storedDefaultDrawingGuideSettings();
    // Not an empty assignment, because == compares 8-bit components. A component of 0.001 counts
    // as equal to the default 0 and is set to exactly 0, the value it would get anyway after being
    // left out by the next save.
    if (s.color == d.color) s.color = d.color;
    if (s.color2 == d.color2) s.color2 = d.color2;
    if (s.color3 == d.color3) s.color3 = d.color3;
    return s;
}

GuidesAndRulerState::GuidesAndRulerState(Float2 canvasSize) {
    // The loop counter becomes the guide kind, so the kinds must be numbered 0 to 5 without gaps.
    for (uint8_t t = 0; t < 6; ++t)
        guideSettings[t] = getDefaultSettings(static_cast<DrawingGuideType>(t), canvasSize);
}

DrawingGuideSettings GuidesAndRulerState::getSelectedGuideSettings() const {
    // Returns a copy; changing it does not touch the state. Changes go through
    // updateSelectedGuideSettings.
    return guideSettings[static_cast<size_t>(guideType)];
}

void GuidesAndRulerState::updateSelectedGuideSettings(const std::function<void(DrawingGuideSettings&)>& update) {
    // The callback edits the array element in place. It must hold a function, since calling an
    // empty std::function throws. The element is picked before the call, so changing guideType
    // inside the callback does not redirect the edit.
    update(guideSettings[static_cast<size_t>(guideType)]);
}

json::Value GuidesAndRulerState::toJson() const {
    // The private default constructor gives the member initialisers from the header, which thereby
    // act as the stored defaults of this object. assistedDrawing starts as true, for example, so
    // "aD" is written just when it is false.
    const GuidesAndRulerState d;
    json::Value o = json::Value::object();
    json::encodeIfNotDefault(o, "gE", guidesEnabled, d.guidesEnabled);
    json::encodeIfNotDefault(o, "rE", rulerEnabled, d.rulerEnabled);
    guidesWriteRaw(o, "gT", guideType, d.guideType);
    guidesWriteRaw(o, "rT", rulerType, d.rulerType);
    // The six settings objects are written even when they come out empty, because fromJson
    // requires each of these keys.
    for (size_t i = 0; i < 6; ++i) o.set(GUIDE_SETTINGS_KEYS[i], drawingGuideSettingsToJson(guideSettings[i]));
    json::encodeIfNotDefault(o, "rO", rulerOrigin, d.rulerOrigin);
    json::encodeIfNotDefault(o, "rR", rulerRotation, d.rulerRotation);
    json::encodeIfNotDefault(o, "rSS", rulerShapeSize, d.rulerShapeSize);
    json::encodeIfNotDefault(o, "rLW", rulerLineWidth, d.rulerLineWidth);
    json::encodeIfNotDefault(o, "rC", rulerColor, d.rulerColor);
    json::encodeIfNotDefault(o, "aD", assistedDrawing, d.assistedDrawing);
    return o;
}

Result<GuidesAndRulerState> GuidesAndRulerState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "GuidesAndRulerState"));
    GuidesAndRulerState s;
    PEMLARK_TRY(stored::readIfPresent(value, "gE", s.guidesEnabled));
    PEMLARK_TRY(stored::readIfPresent(value, "rE", s.rulerEnabled));
    PEMLARK_TRY(stored::readRawIfPresent(value, "gT", drawingGuideTypeFromRaw, "DrawingGuideType", s.guideType));
    PEMLARK_TRY(stored::readRawIfPresent(value, "rT", rulerTypeFromRaw, "RulerType", s.rulerType));
    for (size_t i = 0; i < 6; ++i) {
        auto settings = value.require(GUIDE_SETTINGS_KEYS[i]);
        if (!settings) return settings.error();
        // The first star unwraps the result, the second follows what it holds to the JSON value
        // itself.
        auto decoded = drawingGuideSettingsFromJson(**settings);
        // Adds the key to the error; otherwise the message could not tell which of the six guides
        // failed, as they share the same inner keys.
        if (!decoded) return stored::withKey(decoded.error(), GUIDE_SETTINGS_KEYS[i]);
        s.guideSettings[i] = *decoded;
    }
    PEMLARK_TRY(stored::readIfPresent(value, "rO", s.rulerOrigin));
    PEMLARK_TRY(stored::readIfPresent(value, "rR", s.rulerRotation));
    PEMLARK_TRY(stored::readIfPresent(value, "rSS", s.rulerShapeSize));
    PEMLARK_TRY(stored::readIfPresent(value, "rLW", s.rulerLineWidth));
    PEMLARK_TRY(stored::readIfPresent(value, "rC", s.rulerColor));
    PEMLARK_TRY(stored::readIfPresent(value, "aD", s.assistedDrawing));
    const GuidesAndRulerState d;
    // The same adjustment as for the guide colours: a red of 0.879 and the default 0.88 are both
    // 224 in 8 bits, so the stored value becomes exactly 0.88 if the other components match as
    // well.
    if (s.rulerColor == d.rulerColor) s.rulerColor = d.rulerColor;
    return s;
}

}  // namespace pemlark
