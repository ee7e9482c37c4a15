// The stored forms of the image effects: the base record, then each own key only where the
// value differs from its default (colours compared in 8-bit components), no version key. A
// record is read over the defaults; an absent key keeps its default, a key of the wrong type
// fails the layer.
#include "engine/core/StoredForm.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include "platform/json/Codec.hpp"

namespace pemlark {
namespace {

// Serves the types without an overload of their own below, such as int64_t and the colours. Both
// value arguments must have the same type, or T can't be deduced.
template <class T>
void writeUnlessDefault(json::Value& o, std::string_view key, const T& value, const T& defaultValue) {
    if (!(value == defaultValue)) o.set(key, json::encode(value));
}

// Preferred over the template for floats. The comparison is exact, with no tolerance: a radius of
// 20 leaves no key, 20.5 writes one. A NaN differs from every default and so reaches the record,
// while -0 equals 0 and is left out.
void writeUnlessDefault(json::Value& o, std::string_view key, float value, float defaultValue) {
    if (value != defaultValue) o.set(key, json::Value(value));
}

// One differing component is enough to store the pair: an offset of {20, 25} against {20, 20}
// writes both numbers.
void writeUnlessDefault(json::Value& o, std::string_view key, Float2 value, Float2 defaultValue) {
    if (value.x != defaultValue.x || value.y != defaultValue.y) o.set(key, value.toJson());
}

// An empty result marks a raw number that is no StrokeAlignment. StrokeEffect::decode passes this
// function on as the converter.
std::optional<StrokeAlignment> storedStrokeAlignment(int64_t raw) {
    return stored::contiguousFromRaw<StrokeAlignment, 3>(raw);
}

}  // namespace

void GaussianBlurEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // The default stands in the class, here and in decode, and the three must agree. If this one
    // became 25 while decode kept 20, a radius of 25 would be left out and read back as 20.
    // Changing all three still alters existing records that omit the key.
    writeUnlessDefault(o, "r", radius, 20.0f);
    if (clipToBounds) o.set("cB", json::Value(true));
}

Status GaussianBlurEffect::decode(const json::Value& o) {
    // Defaults are set before anything is read, so a layer decoded a second time doesn't keep old
    // values for absent keys. A failure further on leaves the fields read so far changed, so the
    // returned Status decides whether the layer is usable.
    radius = 20;
    clipToBounds = false;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "r", radius));
    return stored::readIfPresent(o, "cB", clipToBounds);
}

void DropShadowEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    writeUnlessDefault(o, "r", radius, 20.0f);
    // A colour equal to black in 8-bit components is dropped, and comes back as exact black.
    writeUnlessDefault(o, "c", color, RGBColor::black);
    writeUnlessDefault(o, "op", opacity, 0.6f);
    writeUnlessDefault(o, "os", offset, Float2{20, 20});
    // The default is true, so the key appears only to say false; clipToBounds in
    // GaussianBlurEffect works the other way round.
    if (!inGlobalSpace) o.set("gs", json::Value(false));
}

Status DropShadowEffect::decode(const json::Value& o) {
    radius = 20;
    color = RGBColor::black;
    opacity = 0.6f;
    offset = {20, 20};
    inGlobalSpace = true;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "r", radius));
    PEMLARK_TRY(stored::readIfPresent(o, "c", color));
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    PEMLARK_TRY(stored::readIfPresent(o, "os", offset));
    return stored::readIfPresent(o, "gs", inGlobalSpace);
}

void PixelateEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // The int64_t{20} matters: with a plain 20 the template could not deduce T, and the call would
    // fall to the float overload, rounding large cell sizes.
    writeUnlessDefault(o, "cs", cellSize, int64_t{20});
    writeUnlessDefault(o, "pv", pivot, Float2{0.5f, 0.5f});
}

Status PixelateEffect::decode(const json::Value& o) {
    cellSize = 20;
    pivot = {0.5f, 0.5f};
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "cs", cellSize));
    return stored::readIfPresent(o, "pv", pivot);
}

void ChromaKeyEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // Encode and decode share this constant, so they can't drift apart as repeated literals can.
    writeUnlessDefault(o, "co", keyColor, DEFAULT_KEY_COLOR);
    writeUnlessDefault(o, "t", threshold, 0.12f);
    writeUnlessDefault(o, "f", feathering, 0.2f);
}

Status ChromaKeyEffect::decode(const json::Value& o) {
    keyColor = DEFAULT_KEY_COLOR;
    threshold = 0.12f;
    feathering = 0.2f;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "co", keyColor));
    PEMLARK_TRY(stored::readIfPresent(o, "t", threshold));
    return stored::readIfPresent(o, "f", feathering);
}

void AdjustmentsEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    writeUnlessDefault(o, "h", hue, 0.0f);
    writeUnlessDefault(o, "s", saturation, 0.0f);
    writeUnlessDefault(o, "b", brightness, 0.0f);
    // "c" is the contrast here but the colour in the drop shadow and stroke records. Keys need to
    // be unique only within one record, including those the base writes.
    writeUnlessDefault(o, "c", contrast, 0.0f);
}

Status AdjustmentsEffect::decode(const json::Value& o) {
    hue = saturation = brightness = contrast = 0;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "h", hue));
    PEMLARK_TRY(stored::readIfPresent(o, "s", saturation));
    PEMLARK_TRY(stored::readIfPresent(o, "b", brightness));
    return stored::readIfPresent(o, "c", contrast);
}

void SharpnessEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // The default is not zero, so a sharpness of 0 is written, and a missing key means 0.2.
    writeUnlessDefault(o, "sh", sharpness, 0.2f);
}

Status SharpnessEffect::decode(const json::Value& o) {
    sharpness = 0.2f;
    PEMLARK_TRY(BaseLayer::decode(o));
    return stored::readIfPresent(o, "sh", sharpness);
}

void HalftoneEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    writeUnlessDefault(o, "cs", cellSize, 10.0f);
    // The angle is not wrapped: a full turn, about 6.28, is stored as it is and not treated as 0.
    writeUnlessDefault(o, "ro", rotation, 0.0f);
    writeUnlessDefault(o, "bl", bleed, 0.7f);
}

Status HalftoneEffect::decode(const json::Value& o) {
    cellSize = 10;
    rotation = 0;
    bleed = 0.7f;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "cs", cellSize));
    PEMLARK_TRY(stored::readIfPresent(o, "ro", rotation));
    return stored::readIfPresent(o, "bl", bleed);
}

void StrokeEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    writeUnlessDefault(o, "w", width, 5.0f);
    // Stored as the enumerator's raw number, so renumbering StrokeAlignment would change the
    // meaning of existing records.
    if (alignment != StrokeAlignment::outside) o.set("a", stored::raw(alignment));
    writeUnlessDefault(o, "c", color, RGBAColor::black);
    if (!antialias) o.set("aA", json::Value(false));
}

Status StrokeEffect::decode(const json::Value& o) {
    width = 5;
    alignment = StrokeAlignment::outside;
    color = RGBAColor::black;
    antialias = true;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "w", width));
    // Read through the converter, so a number outside the enum is not simply cast into alignment.
    // With no "a" key it stays outside, as set above.
    PEMLARK_TRY(stored::readRawIfPresent(o, "a", storedStrokeAlignment, "StrokeAlignment", alignment));
    PEMLARK_TRY(stored::readIfPresent(o, "c", color));
    return stored::readIfPresent(o, "aA", antialias);
}

}  // namespace pemlark
