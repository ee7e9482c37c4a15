// Text layer records of versions 0 to 4: each animatable property a keyframe list, most of them
// optional; the font as family, weight and style below version 4, as a font name in version 4;
// below version 3 the line-break width is a keyframe list of which only the first value counts.
#include "engine/model/layers/text/TextLayer.hpp"

#include "engine/core/Font.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyValues.hpp"

#include <limits>

namespace pemlark {
namespace {

std::optional<FontWeight> legacyFontWeightFromRaw(int64_t raw) {
    // Checked before the cast, which would wrap: 65936 would reach fontWeightFromRaw as 400.
    if (raw < 0 || raw > std::numeric_limits<uint16_t>::max()) return std::nullopt;
    return fontWeightFromRaw(static_cast<uint16_t>(raw));
}

std::optional<FontStyle> legacyFontStyleFromRaw(int64_t raw) {
    // The same guard for eight bits: 257 would otherwise arrive as 1.
    if (raw < 0 || raw > std::numeric_limits<uint8_t>::max()) return std::nullopt;
    return fontStyleFromRaw(static_cast<uint8_t>(raw));
}

}  // namespace

// Animatable properties are read into locals and applied only after the last read, so a record
// that fails to decode adds no keyframes. Text, blend mode, alignment, font and line-break fields
// go straight into the members and may already have changed when an error returns.
Status TextLayer::decodeLegacy(const json::Value& o, int64_t version) {
    // Absent properties count as one keyframe of the default, which writes no channel.
    TweenableProperty<float> storedOpacity(1.0f);
    TweenableProperty<RGBAColor> storedColor(RGBAColor::black);
    TweenableProperty<RGBAColor> storedStrokeColor(RGBAColor::black);
    TweenableProperty<float> storedStrokeWidth(0.0f);
    // No default is given here: "fS" is required, so a record without it fails before the value is
    // used.
    TweenableProperty<float> storedFontSize;
    TweenableProperty<float> storedLineSpacing(1.0f);
    TweenableProperty<float> storedLetterSpacing(0.0f);
    TweenableProperty<float> storedEndTrim(1.0f);
    LegacyTransformProperty storedTransform;

    PEMLARK_TRY(stored::readIfPresent(o, "op", storedOpacity));
    PEMLARK_TRY(stored::readRawIfPresent(o, "bM", blendModeFromRaw, "BlendMode", blendMode));
    PEMLARK_TRY(stored::readRequired(o, "tf", storedTransform));
    PEMLARK_TRY(stored::readRequired(o, "t", text));
    PEMLARK_TRY(stored::readIfPresent(o, "co", storedColor));
    PEMLARK_TRY(stored::readIfPresent(o, "sC", storedStrokeColor));
    PEMLARK_TRY(stored::readIfPresent(o, "sW", storedStrokeWidth));
    PEMLARK_TRY(stored::readRawIfPresent(o, "al", stored::contiguousFromRaw<TextAlignment, 3>, "TextAlignment",
                                         alignment));
    // Version 4 may leave the font name out, and the member then keeps its value; older records
    // must carry all three parts.
    if (version >= 4) {
        PEMLARK_TRY(stored::readIfPresent(o, "fN", fontName));
    } else {
        std::string family;
        FontWeight weight = FontWeight::normal;
        FontStyle style = FontStyle::normal;
        PEMLARK_TRY(stored::readRequired(o, "ty", family));
        PEMLARK_TRY(stored::readRawRequired(o, "wg", legacyFontWeightFromRaw, "FontWeight", weight));
        PEMLARK_TRY(stored::readRawRequired(o, "st", legacyFontStyleFromRaw, "FontStyle", style));
        // Only the resolved name is kept; family, weight and style end with this block.
        fontName = Font::getFontName(family, weight, style);
    }
    PEMLARK_TRY(stored::readRequired(o, "fS", storedFontSize));
    PEMLARK_TRY(stored::readIfPresent(o, "li", storedLineSpacing));
    PEMLARK_TRY(stored::readIfPresent(o, "le", storedLetterSpacing));
    PEMLARK_TRY(stored::readIfPresent(o, "eT", storedEndTrim));
    PEMLARK_TRY(stored::readRawIfPresent(o, "lBM", stored::contiguousFromRaw<LineBreakMode, 2>, "LineBreakMode",
                                         lineBreakMode));
    if (version < 3) {
        TweenableProperty<float> storedWidth;
        PEMLARK_TRY(stored::readRequired(o, "lBW", storedWidth));
        // Keyframes of 200 and 300 give a fixed width of 200, since no channel is written for it.
        // A list without a first value gives null and leaves the member as it was.
        if (const float* first = storedWidth.firstValue()) lineBreakWidth = *first;
    } else {
        // From version 3 the same key holds a plain value instead of a keyframe list, so the
        // version has to pick the reader.
        PEMLARK_TRY(stored::readIfPresent(o, "lBW", lineBreakWidth));
    }

    // Channel names are not the record's keys: "sC" goes to "sc", "li" to "lis", "le" to "les".
    // The keys must match old records and the channel names the current model, so neither can be
    // changed to follow the other.
    storedOpacity.apply(opacity, KeyframeChannel::channel("op"), keyframes);
    storedTransform.apply(transform, keyframes);
    storedColor.apply(color, KeyframeChannel::channel("co"), keyframes);
    storedStrokeColor.apply(strokeColor, KeyframeChannel::channel("sc"), keyframes);
    storedStrokeWidth.apply(strokeWidth, KeyframeChannel::channel("sw"), keyframes);
    storedFontSize.apply(fontSize, KeyframeChannel::channel("fs"), keyframes);
    storedLineSpacing.apply(lineSpacing, KeyframeChannel::channel("lis"), keyframes);
    storedLetterSpacing.apply(letterSpacing, KeyframeChannel::channel("les"), keyframes);
    storedEndTrim.apply(endTrim, KeyframeChannel::channel("et"), keyframes);
    return {};
}

}  // namespace pemlark
