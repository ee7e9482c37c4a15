/*
 * Translates the nested dictionaries of a preset into BrushSettings. The small readers at the top
 * give null or nothing for a missing key or an unexpected unit, and applyDescriptor then leaves
 * the field as it was, so the result depends on the settings passed in, normally those of
 * presetDefaults. dualBrush runs applyDescriptor a second time on the nested dual dictionary and
 * uses the tip scale it returns to relate the two brush sizes. Texture ids must be mapped before
 * either is called, since tips and grains are looked up by record id.
 */
#include "engine/io/import/ABRPresets.hpp"

#include "engine/io/import/ABRHardness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark::abr {

namespace {

// A missing key gives null, which the callers test before they read from the result.
const Dictionary* dictionary(const Dictionary& d, const std::string& key) {
    const auto found = d.find(key);
    return found == d.end() ? nullptr : found->second.as<Dictionary>();
}
// A null dictionary is accepted and gives null, so callers can pass an optional sub-dictionary
// such as the tip or the texture without testing it first.
template <class T>
const T* item(const Dictionary* d, const std::string& key) {
    if (!d)
        return nullptr;
    const auto found = d->find(key);
    return found == d->end() ? nullptr : found->second.as<T>();
}
// A percent value as a fraction, computed in 64 bits and taken as 32.
std::optional<float> percent(const Dictionary* d, const std::string& key) {
    const auto* unit = item<UnitFloat>(d, key);
    // A number in another unit counts as absent; dividing it by 100 would give a meaningless
    // share.
    if (!unit || unit->unit != PSDUnitType::percent)
        return std::nullopt;
    return float(unit->value / 100.0);
}
// a when x is not above a (NaN included), else the smaller of x and b.
float clamp(float x, float a, float b) { return !(x > a) ? a : std::min(x, b); }

// The control of a dynamics dictionary: 2 pressure, 3 tilt; others feed nothing.
std::optional<int32_t> control(const Dictionary* d) {
    // The value 0 and 6 are let through as well, but the callers compare only with 2 and 3, so
    // those two change no setting.
    const auto* type = item<int32_t>(d, "bVTy");
    if (!type || (*type != 0 && *type != 2 && *type != 3 && *type != 6))
        return std::nullopt;
    return *type;
}
// Turns the least share that stays at no pressure or tilt into the strength of the control: a
// minimum of 25 % gives 0.75, 100 % gives 0. With no minimum the control has full strength, 1.
float minimum(std::optional<float> p) { return p ? 1.0f - clamp(*p, 0, 1) : 1.0f; }

// A missing flag equals neither true nor false. Asking for true therefore makes a feature need its
// flag, while negating a question for false leaves the feature on when the flag is missing.
bool flagIs(const Dictionary& d, const std::string& key, bool value) {
    const bool* flag = item<bool>(&d, key);
    return flag && *flag == value;
}

// The width-to-height share of the texture (at most 1), 1 when the library lacks it.
float aspectOf(const BrushLibrary& library, const GUID& id) {
    // A texture of 100 by 200 gives 0.5; one of 200 by 100 would give 2 and is held at 1. A height
    // of 0 is passed over, which avoids the division.
    for (const BrushTexture& texture : library.textures)
        if (texture.id == id && texture.resolution.height > 0)
            return std::min(float(texture.resolution.width) / float(texture.resolution.height), 1.0f);
    return 1.0f;
}

}  // namespace

std::optional<BlendMode> blendMode(std::string_view key) {
    // Built once, on the first call. The keys view string literals, so they stay valid, and they
    // match exactly, trailing spaces included. Several keys share the normal mode.
    static const std::map<std::string_view, BlendMode> MODES = {
        {"Nrml", BlendMode::normal},           {"Dslv", BlendMode::normal},
        {"Bhnd", BlendMode::normal},           {"Mltp", BlendMode::multiply},
        {"Drkn", BlendMode::darken},           {"Lghn", BlendMode::lighten},
        {"CDdg", BlendMode::colorDodge},       {"Scrn", BlendMode::screen},
        {"CBrn", BlendMode::colorBurn},        {"linearDodge", BlendMode::add},
        {"linearBurn", BlendMode::linearBurn}, {"lighterColor", BlendMode::lighterColor},
        {"darkerColor", BlendMode::darkerColor}, {"SftL", BlendMode::softLight},
        {"HrdL", BlendMode::hardLight},        {"vividLight", BlendMode::vividLight},
        {"linearLight", BlendMode::linearLight}, {"pinLight", BlendMode::pinLight},
        {"Dfrn", BlendMode::difference},       {"Xclu", BlendMode::exclusion},
        {"Sbtr", BlendMode::subtract},         {"blendDivide", BlendMode::divide},
        {"H   ", BlendMode::hue},              {"Strt", BlendMode::saturation},
        {"Clr ", BlendMode::color},            {"Lmns", BlendMode::luminosity},
        {"Ovrl", BlendMode::overlay},          {"hardMix", BlendMode::hardMix},
        {"linearHeight", BlendMode::linearHeight}, {"Hght", BlendMode::height},
    };
    const auto found = MODES.find(key);
    if (found == MODES.end())
        return std::nullopt;
    return found->second;
}

BrushSettings presetDefaults() {
    BrushSettings settings =
        BrushSettings(GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE), GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE));
    // Set here and not touched by applyDescriptor, so these three hold for main and dual brushes
    // alike.
    settings.smoothingOptions.showGap = false;
    settings.smoothingOptions.catchUpWhenStrokeEnds = true;
    settings.smoothingOptions.adjustWithSpeed = true;
    return settings;
}

// Order matters inside: the shape texture is chosen before the spacing, and the grain's inversion
// before its brightness, because the later value is computed from the earlier one.
float applyDescriptor(const Dictionary& d, BrushSettings& s, const TextureIds& textureIds, const BrushLibrary& library) {
    // Stays 1 for a sampled tip and for full hardness; only a softer computed tip changes it.
    float tipScale = 1;
    const Dictionary* b = dictionary(d, "Brsh");
    const Dictionary* t = dictionary(d, "Txtr");
    const Dictionary* o = dictionary(d, "toolOptions");

    if (const auto* name = item<std::string>(&d, "Nm  "))
        s.name = *name;
    if (b) {
        bool found = false;
        if (const auto* sampled = item<std::string>(b, "sampledData"))
            if (const auto id = textureIds.find(*sampled); id != textureIds.end()) {
                s.shapeTexture = id->second;
                found = true;
            }
        // The hardness is the fallback for a preset without a sampled tip, or with one whose id is
        // not among the textures read from the pack.
        if (!found)
            if (const auto hardness = percent(b, "Hrdn")) {
                const float h = clamp(*hardness, 0, 1);
                if (h == 1) {
                    s.shapeTexture = GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE);
                } else {
                    const HardnessTip tip = hardnessTip(h);
                    s.shapeTexture = GUID(tip.textureId);
                    tipScale = tip.tipScale;
                }
            }
        if (const bool* flip = item<bool>(b, "flipX"))
            s.shapeFlipX = *flip;
        if (const bool* flip = item<bool>(b, "flipY"))
            s.shapeFlipY = *flip;
        // The share is limited to 0 to 2 before the tip scale is applied. For a 100 by 200 texture
        // and 25 % spacing this is 0.5 * 0.25 = 0.125, times the tip scale.
        if (const auto spacing = percent(b, "Spcn"))
            s.spacing = tipScale * clamp(aspectOf(library, s.shapeTexture) * *spacing, 0, 2);
    }
    // The mode from the tool options wins. The preset's own mode is used when that one is missing
    // and also when its key is not in the table.
    bool blendSet = false;
    if (o) {
        // Only an explicit false has an effect; true or a missing flag keeps the default amount.
        if (const bool* smoothing = item<bool>(o, "smoothing"); smoothing && !*smoothing)
            s.smoothing = 0;
        if (const auto* mode = item<EnumValue>(o, "Md  "))
            if (const auto blend = blendMode(mode->value)) {
                s.blendMode = *blend;
                blendSet = true;
            }
    }
    if (!blendSet)
        if (const auto* mode = item<EnumValue>(&d, "BlnM"))
            if (const auto blend = blendMode(mode->value))
                s.blendMode = *blend;

    // Runs unless the flag is present and false, so a preset without the flag still gets its
    // texture settings.
    if (!flagIs(d, "useTexture", false)) {
        if (const auto* id = item<std::string>(t, "Idnt"))
            if (const auto found = textureIds.find(*id); found != textureIds.end())
                s.grainTexture = found->second;
        if (const bool* inverted = item<bool>(&d, "InvT"))
            s.grainInverted = *inverted;
        if (const bool* perStamp = item<bool>(&d, "TxtC"))
            s.grainRenderingMode = *perStamp ? GrainRenderingMode::perStamp : GrainRenderingMode::perStroke;
        if (const auto* mode = item<EnumValue>(&d, "textureBlendMode"))
            if (const auto blend = blendMode(mode->value))
                s.grainBlendMode = *blend;
        s.grainMovement = 1;
        // Held between 0.1 and 10. The comparison is written so that NaN also ends at 0.1.
        if (const auto scale = percent(&d, "textureScale"))
            s.grainScale = *scale > 0.1f ? std::min(*scale, 10.0f) : 0.1f;
        // 75 becomes 0.5, and -0.5 on an inverted grain. grainInverted must be set by now, or the
        // sign would follow the default.
        if (const auto* v = item<int32_t>(&d, "textureBrightness")) {
            const float brightness = std::clamp(float(*v) / 150.0f, -1.0f, 1.0f);
            s.grainBrightness = s.grainInverted ? -brightness : brightness;
        }
        // The two directions have different ranges: -25 gives -0.5 and 50 gives 0.5, so the limits
        // are reached at -50 and at 100.
        if (const auto* v = item<int32_t>(&d, "textureContrast"))
            s.grainContrast = std::clamp(*v < 0 ? float(*v) / 50.0f : float(*v) / 100.0f, -1.0f, 1.0f);
        if (const auto depth = percent(&d, "textureDepth"))
            s.grainDepth = clamp(*depth, 0, 1);
    }

    const bool scatterOn = flagIs(d, "useScatter", true);
    // Scatter needs its flag set to true. The jitter may go up to 10, which is 1000 %, unlike the
    // other jitters that end at 1.
    if (scatterOn)
        if (const Dictionary* scatter = dictionary(d, "scatterDynamics")) {
            if (const auto jitter = percent(scatter, "jitter"))
                s.scatter = clamp(*jitter, 0, 10);
            if (const bool* both = item<bool>(&d, "bothAxes"))
                s.scatterAllDirections = *both;
            if (control(scatter) == 2)
                s.scatterPressureControl = minimum(percent(scatter, "Mnm "));
        }
    // A count that is not finite or does not fit keeps the default.
    if (const double* count = item<double>(&d, "Cnt "))
        if (std::isfinite(*count) && *count > -9.2e18 && *count < 9.2e18)
            s.stampCount = int64_t(std::trunc(*count));
    // The stamp count above is taken with scatter off too; only its jitter and pressure control
    // depend on the flag.
    if (scatterOn)
        if (const Dictionary* countDynamics = dictionary(d, "countDynamics")) {
            if (const auto jitter = percent(countDynamics, "jitter"))
                s.stampCountJitter = clamp(*jitter, 0, 1);
            if (control(countDynamics) == 2)
                s.stampCountPressureControl = minimum(percent(countDynamics, "Mnm "));
        }
    // The minimum comes from the preset itself, not from this dictionary. The one value feeds
    // either the pressure or the tilt control, depending on which drives the size.
    if (const Dictionary* size = dictionary(d, "szVr")) {
        if (const auto jitter = percent(size, "jitter"))
            s.sizeJitter = clamp(*jitter, 0, 1);
        const auto sizeControl = control(size);
        if (sizeControl == 2)
            s.sizePressureControl = minimum(percent(&d, "minimumDiameter"));
        else if (sizeControl == 3)
            s.sizeTiltControl = minimum(percent(&d, "minimumDiameter"));
    }
    if (o)
        if (const auto* flow = item<int32_t>(o, "flow"))
            s.flow = clamp(float(*flow) / 100.0f, 0, 1);
    if (const Dictionary* opacity = dictionary(d, "opVr")) {
        if (const auto jitter = percent(opacity, "jitter"))
            s.opacityJitter = clamp(*jitter, 0, 1);
        const auto opacityControl = control(opacity);
        if (opacityControl == 2)
            s.opacityPressureControl = minimum(percent(opacity, "Mnm "));
        else if (opacityControl == 3)
            s.flowTiltControl = minimum(percent(opacity, "Mnm "));
    }
    if (const Dictionary* angle = dictionary(d, "angleDynamics")) {
        if (const auto jitter = percent(angle, "jitter"))
            s.rotationJitter = clamp(*jitter, 0, 1);
        // Read directly and not through control, because here 3 and 6 choose a rotation behaviour
        // instead of a pressure or tilt strength. Other values keep the default.
        if (const auto* behaviour = item<int32_t>(angle, "bVTy")) {
            if (*behaviour == 3)
                s.rotationBehaviour = -1;
            else if (*behaviour == 6)
                s.rotationBehaviour = 1;
        }
        // Degrees become radians: 90 gives about 1.571. A value in a unit other than angle is
        // ignored.
        if (const auto* base = item<UnitFloat>(b, "Angl"); base && base->unit == PSDUnitType::angle)
            s.baseRotation = float(base->value) * 3.1415925f / 180.0f;
    }
    if (flagIs(d, "useColorDynamics", true))
        if (const Dictionary* colour = dictionary(d, "clVr")) {
            if (const auto jitter = percent(colour, "jitter"))
                s.primarySecondaryJitter = clamp(*jitter, 0, 1);
            // Unlike minimum(), a missing value keeps the default here instead of giving full
            // strength.
            if (control(colour) == 2)
                if (const auto least = percent(colour, "Mnm "))
                    s.primarySecondaryPressureControl = 1.0f - clamp(*least, 0, 1);
            if (const auto hue = percent(&d, "H   "))
                s.hueJitter = clamp(*hue, 0, 1);
            if (const auto saturation = percent(&d, "Strt"))
                s.saturationJitter = clamp(*saturation, 0, 1);
            if (const auto brightness = percent(&d, "Brgh"))
                s.brightnessJitter = clamp(*brightness, 0, 1);
        }
    return tipScale;
}

// The dual dictionary uses the same keys as a preset, which is why applyDescriptor can read it. It
// counts as on unless its flag is present and false.
std::optional<BrushSettings> dualBrush(const Dictionary& d, const BrushSettings& main, const TextureIds& textureIds,
                                       const BrushLibrary& library) {
    const Dictionary* dual = dictionary(d, "dualBrush");
    if (!dual || flagIs(*dual, "useDualBrush", false))
        return std::nullopt;
    BrushSettings settings = presetDefaults();
    const float dualScale = applyDescriptor(*dual, settings, textureIds, library);
    // Set after applyDescriptor, so it replaces whatever jitter the descriptor gave.
    settings.rotationJitter = 1;
    // A diameter in another unit gives none, because the ratio below needs both in pixels.
    const auto pixels = [](const Dictionary* tip) -> std::optional<double> {
        const auto* diameter = item<UnitFloat>(tip, "Dmtr");
        if (!diameter || diameter->unit != PSDUnitType::pixel)
            return std::nullopt;
        return diameter->value;
    };
    const auto mainDiameter = pixels(dictionary(d, "Brsh"));
    const auto dualDiameter = pixels(dictionary(*dual, "Brsh"));
    // Without two pixel diameters, or with a main diameter of 0, there is no ratio and the default
    // relative size stays.
    if (mainDiameter && dualDiameter && *mainDiameter > 0) {
        // Main 50 pixels, dual 100 pixels and tip scale 1 give 2: the dual brush is twice as
        // large.
        const float r = dualScale * float(*dualDiameter / *mainDiameter);
        settings.relativeDualBrushSize = r;
        if (r > 1) {
            // A dual brush larger than the main one needs room to grow with it: ratio 2 and a main
            // maximum of 300 ask for 600. A higher maximum already set is kept as the starting
            // point.
            const double c = std::max(std::ceil(double(r) * double(main.maxSize)), double(settings.maxSize));
            // The cap of 5000 is applied before the conversion to an integer, so a huge ratio
            // cannot overflow it. A result not above minSize + 1 is replaced by that value.
            settings.maxSize = c > double(settings.minSize + 1) ? int64_t(std::min(c, 5000.0)) : settings.minSize + 1;
        }
    }
    return settings;
}

}  // namespace pemlark::abr
