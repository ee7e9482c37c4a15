/*
 * Evaluates one keyframable property of a layer at a frame. The channel's tweened keyframe value
 * is tried first, and whatever cannot give one falls back to the rest value read through the
 * reference.
 */
#include "engine/model/layers/KeyframePropertyRef.hpp"

namespace pemlark {

float clampPropertyValue(float v, std::optional<float> lo, std::optional<float> hi) {
    // The tests are negated because a NaN fails every comparison: with limits 0 and 1 it gives 0,
    // with only an upper limit it gives that limit, and with none it passes through.
    if (lo && !(v > *lo)) return *lo;
    if (hi && !(v < *hi)) return *hi;
    return v;
}

namespace {

template <class V>
std::optional<KeyframeSingleValue> tweened(const KeyframeChannelData& d, int64_t frame) {
    auto v = KeyframeData::getTweenedKeyframe<V>(d, frame);
    if (!v) return std::nullopt;
    return KeyframeSingleValue{std::move(*v)};
}

}  // namespace

KeyframeSingleValue findKeyframeValue(const BaseLayer& layer, const KeyframePropertyRef& property, int64_t frame) {
    const KeyframeChannelData* d = layer.keyframes ? layer.keyframes->get(property.channel()) : nullptr;
    // Keyframes stored with another value type are ignored, so the result keeps the type the
    // reference reads and writes.
    if (d && d->count() > 0 && d->valueType() == property.getValueType()) {
        std::optional<KeyframeSingleValue> v;
        switch (d->valueType()) {
            case KeyframeValueType::float_: v = tweened<float>(*d, frame); break;
            case KeyframeValueType::int_: v = tweened<int64_t>(*d, frame); break;
            case KeyframeValueType::position: v = tweened<PathControlPoint>(*d, frame); break;
            case KeyframeValueType::fill: v = tweened<Fill>(*d, frame); break;
            case KeyframeValueType::legacyPath: v = tweened<Path>(*d, frame); break;
            case KeyframeValueType::rgbColor: v = tweened<RGBColor>(*d, frame); break;
            case KeyframeValueType::rgbaColor: v = tweened<RGBAColor>(*d, frame); break;
        }
        // A channel without a tweened value at this frame also ends at the rest value below.
        if (v) return *v;
    }
    return property.getValue(layer);
}

std::optional<KeyframeSingleValue> tryFindKeyframeValue(const BaseLayer* layer, const KeyframePropertyRef& property,
                                                        std::optional<int64_t> frame) {
    if (!layer) return std::nullopt;
    return findKeyframeValue(*layer, property, frame.value_or(0));
}

}  // namespace pemlark
