/*
 * Converts brush settings and brush texture records to and from JSON objects. One table ties each
 * stored key to a member of BrushSettings, its kind and its range, and reading, default comparison
 * and writing all go through that table by visiting the member's variant. Decoding starts from a
 * copy of the shared default settings, overwrites what the object holds, then upgrades values of
 * older versions; encoding compares with the same defaults to decide which optional keys to leave
 * out. The version number of the settings is neither read nor written here, so the caller has to
 * supply it when decoding and store it beside the keys.
 */
#include "engine/brush/BrushSettings.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>
#include <variant>

namespace pemlark {
namespace {

using S = BrushSettings;

// A float member and the inclusive range its stored value is forced into. With clamped false the
// bounds are ignored.
struct FloatField {
    float S::*member;
    float lower;
    float upper;
    bool clamped = true;
};
// An integer member with inclusive bounds that apply on every read; there is no unclamped form.
struct IntField {
    int64_t S::*member;
    int64_t lower;
    int64_t upper;
};
// An enumeration member together with the function that turns a stored number into a case. One
// template serves every enumeration in the table, but each instantiation also has to be listed in
// Member.
template <class E>
struct EnumField {
    E S::*member;
    // Gives nullopt for a number that is no case, which makes the read fail instead of falling
    // back to a default.
    std::optional<E> (*fromRaw)(int64_t);
};

using Member = std::variant<FloatField, IntField, bool S::*, GUID S::*, BrushSmoothingSettings S::*,
                            EnumField<BrushMode>, EnumField<BlendMode>, EnumField<GrainRenderingMode>,
                            EnumField<LineCapStyle>, EnumField<LineJoinStyle>>;

// A field written only when it differs from the default settings' value.
constexpr bool UNLESS_DEFAULT = true;

// One row of the table. A new stored setting needs only a row here if its type is already an
// alternative of Member; a new type also needs a branch in readField and storedValue, unless their
// generic branch fits it.
struct Field {
    // The key is the file format and may differ from the member's name: "defaultSize" fills
    // relativeDefaultSize and "opacityTiltControl" fills flowTiltControl. Renaming a member is
    // harmless, but renaming a key makes existing documents fall back to the default without an
    // error.
    const char* key;
    Member member;
    bool unlessDefault = false;
};

// The two zeros are placeholders that clampedToRange never looks at.
FloatField unclamped(float S::*member) { return {member, 0, 0, false}; }
// Signed strength from -1 to 1, so a control can work in either direction; unit below is for
// amounts that cannot be negative.
FloatField weight(float S::*member) { return {member, -1, 1}; }
FloatField unit(float S::*member) { return {member, 0, 1}; }

// Every stored field in the order it is written. "name" is handled apart: it is required.
const Field FIELDS[] = {
    {"tiltControlThresholdInRadians", unclamped(&S::tiltControlThresholdInRadians), UNLESS_DEFAULT},
    {"rollRelativeToStartOfStroke", &S::rollRelativeToStartOfStroke, UNLESS_DEFAULT},
    {"brushMode", EnumField<BrushMode>{&S::brushMode, brushModeFromRaw}, UNLESS_DEFAULT},
    {"spacing", FloatField{&S::spacing, 0, 2}},
    {"smoothing", unit(&S::smoothing)},
    {"smoothingOptions", &S::smoothingOptions},
    {"fallOff", unit(&S::fallOff)},
    {"antiAliasing", &S::antiAliasing},
    {"pixelPerfect", &S::pixelPerfect},
    {"blendMode", EnumField<BlendMode>{&S::blendMode, blendModeFromRaw}},
    {"linearBlend", &S::linearBlend},
    {"drawBehind", &S::drawBehind},
    {"autoFill", &S::autoFill},
    {"shapeTexture", &S::shapeTexture},
    {"shapeInverted", &S::shapeInverted},
    {"shapeFlipX", &S::shapeFlipX},
    {"shapeFlipY", &S::shapeFlipY},
    {"grainTexture", &S::grainTexture},
    {"grainInverted", &S::grainInverted},
    {"grainRenderingMode", EnumField<GrainRenderingMode>{&S::grainRenderingMode, grainRenderingModeFromRaw}},
    {"grainBlendMode", EnumField<BlendMode>{&S::grainBlendMode, blendModeFromRaw}},
    {"grainMovement", unit(&S::grainMovement)},
    {"grainScale", FloatField{&S::grainScale, 0.1f, 10}},
    {"grainBrightness", weight(&S::grainBrightness)},
    {"grainContrast", weight(&S::grainContrast)},
    {"grainDepth", unit(&S::grainDepth)},
    {"grainDepthJitter", unit(&S::grainDepthJitter)},
    {"grainDepthPressureControl", weight(&S::grainDepthPressureControl)},
    {"grainDepthTiltControl", unit(&S::grainDepthTiltControl)},
    {"grainDepthSpeedControl", weight(&S::grainDepthSpeedControl)},
    {"scatter", FloatField{&S::scatter, 0, 10}},
    {"scatterAllDirections", &S::scatterAllDirections},
    {"scatterPressureControl", weight(&S::scatterPressureControl)},
    {"stampCount", IntField{&S::stampCount, 1, 10}},
    {"stampCountJitter", unit(&S::stampCountJitter)},
    {"stampCountPressureControl", weight(&S::stampCountPressureControl)},
    {"sizeJitter", unit(&S::sizeJitter)},
    {"sizePressureControl", weight(&S::sizePressureControl)},
    {"sizeTiltControl", unit(&S::sizeTiltControl)},
    {"sizeSpeedControl", weight(&S::sizeSpeedControl)},
    {"sizeRollControl", weight(&S::sizeRollControl), UNLESS_DEFAULT},
    {"sizeCompression", &S::sizeCompression, UNLESS_DEFAULT},
    {"sizeTiltControlHorizStretch", &S::sizeTiltControlOnlyHorizontalStretch, UNLESS_DEFAULT},
    {"sizeTiltControlShift", &S::sizeTiltControlShift, UNLESS_DEFAULT},
    {"minSize", IntField{&S::minSize, 1, 5000}},
    {"maxSize", IntField{&S::maxSize, 1, 5000}},
    {"defaultSize", unit(&S::relativeDefaultSize)},
    {"relativeDualBrushSize", unclamped(&S::relativeDualBrushSize), UNLESS_DEFAULT},
    {"flow", FloatField{&S::flow, 0.01f, 1}},
    {"opacityJitter", unit(&S::opacityJitter)},
    {"flowPressureControl", weight(&S::flowPressureControl)},
    {"flowRollControl", weight(&S::flowRollControl), UNLESS_DEFAULT},
    {"opacityPressureControl", weight(&S::opacityPressureControl)},
    {"opacityTiltControl", unit(&S::flowTiltControl)},
    {"opacitySpeedControl", weight(&S::flowSpeedControl)},
    {"flowGradationTiltControl", unit(&S::flowGradationTiltControl)},
    {"bleedTiltControl", unit(&S::bleedTiltControl), UNLESS_DEFAULT},
    {"minRelativeOpacity", unit(&S::minRelativeOpacity)},
    {"maxRelativeOpacity", unit(&S::maxRelativeOpacity)},
    {"rotationJitter", unit(&S::rotationJitter)},
    {"baseRotation", FloatField{&S::baseRotation, 0, 6.283185f}},
    {"randomBaseRotation", &S::randomBaseRotation},
    {"rotationBehaviour", weight(&S::rotationBehaviour)},
    {"rotationRollControl", unit(&S::rotationRollControl), UNLESS_DEFAULT},
    {"wetness", unit(&S::wetness)},
    {"wetnessPressureControl", weight(&S::wetnessPressureControl)},
    {"wetnessJitter", unit(&S::wetnessJitter)},
    {"load", unit(&S::load)},
    {"attack", unit(&S::attack)},
    {"attackPressureControl", weight(&S::attackPressureControl)},
    {"attackTiltControl", unit(&S::attackTiltControl)},
    {"attackRollControl", weight(&S::attackRollControl), UNLESS_DEFAULT},
    {"attackJitter", unit(&S::attackJitter)},
    {"cleanAfterStroke", &S::cleanAfterStroke},
    {"loadAfterStroke", &S::loadAfterStroke},
    {"primarySecondaryJitter", unit(&S::primarySecondaryJitter)},
    {"primarySecondaryPressureControl", unit(&S::primarySecondaryPressureControl)},
    {"hueJitter", unit(&S::hueJitter)},
    {"saturationJitter", unit(&S::saturationJitter)},
    {"brightnessJitter", unit(&S::brightnessJitter)},
    {"vectorSmoothing", unit(&S::vectorSmoothing)},
    {"vectorLineCap", EnumField<LineCapStyle>{&S::vectorLineCap, lineCapStyleFromRaw}},
    {"vectorLineJoin", EnumField<LineJoinStyle>{&S::vectorLineJoin, lineJoinStyleFromRaw}},
};

// Built on the first call and shared from then on; the language makes that first initialisation
// thread-safe. decodeFields copies it and equalsDefault compares with it, and both must use the
// same values: a key left out on writing comes back as whatever stands here. Changing a default
// therefore also changes how stored documents without that key are read.
const BrushSettings& defaultSettings() {
    // Braces: with parentheses clang reads a declaration of a function.
    static const BrushSettings settings{GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE),
                                        GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE)};
    return settings;
}

// Brings a stored float into its field's range. For spacing, with range 0 to 2, 3 becomes 2, -1
// becomes 0 and 0.5 stays. Unclamped fields pass through untouched.
float clampedToRange(float value, const FloatField& f) {
    if (!f.clamped) return value;
    // NaN and both infinities end at the lower bound, so for flow they give 0.01. The test has to
    // come before std::min, which would hand a NaN value straight back.
    if (!std::isfinite(value) || !(value > f.lower)) return f.lower;
    return std::min(value, f.upper);
}

// Joins several lambdas into one callable for std::visit by inheriting their call operators. Where
// a typed lambda and a generic one both match exactly, overload resolution prefers the typed one,
// so the const auto& branches below receive only the alternatives that are not named.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Lets Visit{...} deduce its base types from the lambdas given in the braces.
template <class... F>
Visit(F...) -> Visit<F...>;

// Decodes one stored value into the member the row points at. Each branch assigns only after its
// conversion has succeeded, so on an error the member keeps its earlier value. Out-of-range
// numbers are corrected, whereas wrong types and unknown cases are reported.
Status readField(const Field& field, const json::Value& stored, BrushSettings& s) {
    return std::visit(
        Visit{
            [&](const FloatField& f) -> Status {
                auto v = stored.toFloat();
                if (!v) return v.error();
                s.*f.member = clampedToRange(*v, f);
                return {};
            },
            [&](const IntField& f) -> Status {
                auto v = stored.toInt();
                if (!v) return v.error();
                // For stampCount, with range 1 to 10, a stored 0 becomes 1 and 25 becomes 10.
                s.*f.member = std::clamp(*v, f.lower, f.upper);
                return {};
            },
            [&](bool S::*m) -> Status {
                auto v = stored.toBool();
                if (!v) return v.error();
                s.*m = *v;
                return {};
            },
            [&](GUID S::*m) -> Status {
                auto v = GUID::fromJson(stored);
                if (!v) return v.error();
                s.*m = *v;
                return {};
            },
            [&](BrushSmoothingSettings S::*m) -> Status {
                auto v = BrushSmoothingSettings::fromJson(stored);
                if (!v) return v.error();
                s.*m = *v;
                return {};
            },
            [&](const auto& e) -> Status {
                // Only the EnumField alternatives arrive here. s.*e.member is an lvalue, so
                // decltype yields a reference, which is stripped to get the enumeration type
                // itself.
                auto v = stored::decodeRaw<std::remove_reference_t<decltype(s.*e.member)>>(stored, e.fromRaw, "enumeration");
                if (!v) return v.error();
                s.*e.member = *v;
                return {};
            },
        },
        field.member);
}

// Exact comparison, also for floats: a value that differs from the default in its last bit counts
// as changed and is written.
bool equalsDefault(const Field& field, const BrushSettings& s) {
    const BrushSettings& d = defaultSettings();
    return std::visit(Visit{
                          [&](const FloatField& f) { return s.*f.member == d.*f.member; },
                          [&](const IntField& f) { return s.*f.member == d.*f.member; },
                          [&](const auto& m) {
                              // The generic branch gets both EnumField rows, which carry the
                              // pointer in .member, and plain member pointers such as bool S::*.
                              // The requires test picks the right access at compile time; the
                              // other form would not compile for that type.
                              if constexpr (requires { m.member; }) return s.*m.member == d.*m.member;
                              else return s.*m == d.*m;
                          },
                      },
                      field.member);
}

// The counterpart of readField: each kind must be written in the form that readField accepts.
// Nothing is clamped here, so an out-of-range value set in memory is stored as it is and corrected
// on the next read.
json::Value storedValue(const Field& field, const BrushSettings& s) {
    return std::visit(Visit{
                          [&](const FloatField& f) { return json::Value(s.*f.member); },
                          [&](const IntField& f) { return json::Value(s.*f.member); },
                          [&](bool S::*m) { return json::Value(s.*m); },
                          [&](GUID S::*m) { return (s.*m).toJson(); },
                          [&](BrushSmoothingSettings S::*m) { return (s.*m).toJson(); },
                          [&](const auto& e) { return stored::raw(s.*e.member); },
                      },
                      field.member);
}

}  // namespace

// The template argument is the number of cases, here raw values 0 to 2. Adding a case to the
// enumeration means raising it too, and the same goes for the functions below.
std::optional<BrushMode> brushModeFromRaw(int64_t raw) { return stored::contiguousFromRaw<BrushMode, 3>(raw); }
std::optional<GrainRenderingMode> grainRenderingModeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<GrainRenderingMode, 2>(raw);
}
std::optional<BrushTextureType> brushTextureTypeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<BrushTextureType, 2>(raw);
}

// Works on a local copy and returns it only when every key has been read, so a failure leaves no
// half-filled settings with the caller. Unknown keys in the object are ignored.
Result<BrushSettings> BrushSettings::decodeFields(const json::Value& object, int64_t version) {
    PEMLARK_TRY(stored::requireObject(object, "BrushSettings"));
    BrushSettings s = defaultSettings();
    PEMLARK_TRY(stored::readRequired(object, "name", s.name));
    for (const Field& field : FIELDS) {
        // The key is skipped before its value is looked at, so in these versions even a mistyped
        // "pixelPerfect" does not fail the read.
        if (version < 2 && std::string_view(field.key) == "pixelPerfect") continue;
        const json::Value* stored = object.find(field.key);
        if (!stored || stored->isNull()) continue;
        // The key is attached to the error so that the message tells which setting was at fault.
        if (Status read = readField(field, *stored, s); !read) return stored::withKey(read.error(), field.key);
    }
    // Converts smoothing from the scale of versions up to 2: 1 becomes about 0.349 and 0.5 about
    // 0.237. It has to follow the loop, where clamping to 0 to 1 keeps the base of pow from being
    // negative, which would give NaN. It also applies when the key was absent, turning the default
    // 0.1 into about 0.097. Running it on settings that are already converted would change them
    // again.
    if (version <= 2) s.smoothing = std::pow(s.smoothing * 0.15f, 0.5555556f);
    // The default is true, so skipping the key in the loop is not enough to switch it off.
    if (version < 2) s.pixelPerfect = false;
    return s;
}

// Adds to whatever the object already holds, which lets the container put its own keys beside
// these. The values are in the current version's scale, so they must be stored with a version
// above 2 or the next read would convert smoothing again.
void BrushSettings::encodeFields(json::Value& object) const {
    object.set("name", json::Value(name));
    for (const Field& field : FIELDS) {
        // Leaving the key out loses nothing, because decodeFields starts from the same defaults.
        // Rows without the flag are written even at their default, which fixes their value in the
        // document should the default change later.
        if (field.unlessDefault && equalsDefault(field, *this)) continue;
        object.set(field.key, storedValue(field, *this));
    }
}

// Built from the id and the size alone: shape and grain images share one pixel format, and the
// type plays no part.
TextureHandle BrushTexture::textureHandle() const {
    return TextureHandle(id, Int2{resolution.width, resolution.height},
                         TexturePixelFormat::bgra8, true);
}

// The version here belongs to the texture record and is independent of the brush document's
// version.
json::Value BrushTexture::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("id", id.toJson());
    o.set("name", json::Value(name));
    o.set("ty", stored::raw(type));
    o.set("rs", resolution.toJson());
    return o;
}

// Every key is required, unlike in the brush settings, so no member is left at its default in a
// returned texture. The 1 passed to readVersion must rise together with the "v" that toJson
// writes.
Result<BrushTexture> BrushTexture::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "BrushTexture"));
    auto version = stored::readVersion(value, 1);
    if (!version) return version.error();
    BrushTexture t;
    PEMLARK_TRY(stored::readRequired(value, "id", t.id));
    PEMLARK_TRY(stored::readRequired(value, "name", t.name));
    PEMLARK_TRY(stored::readRawRequired(value, "ty", brushTextureTypeFromRaw, "BrushTextureType", t.type));
    PEMLARK_TRY(stored::readRequired(value, "rs", t.resolution));
    return t;
}

}  // namespace pemlark
