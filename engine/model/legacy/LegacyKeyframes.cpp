/*
 * Reads and writes keyframe lists and hands them to the current model. Each fromJson checks for an
 * object and its version before it reads the required keys, and an error returns in place of a
 * partly filled value. apply splits a list into the parallel frame, easing and value arrays of one
 * channel. The member templates are defined here rather than in a header, so other files can use
 * them just for the value types instantiated at the end.
 */
#include "engine/model/legacy/LegacyKeyframes.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

template <class V>
json::Value Keyframe<V>::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("f", json::Value(frame));
    o.set("e", easing.toJson());
    o.set("vl", json::encode(value));
    return o;
}

template <class V>
Result<Keyframe<V>> Keyframe<V>::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "Keyframe"));
    auto version = stored::readVersion(value, 1);
    if (!version) return version.error();
    Keyframe k;
    PEMLARK_TRY(stored::readRequired(value, "f", k.frame));
    PEMLARK_TRY(stored::readRequired(value, "e", k.easing));
    PEMLARK_TRY(stored::readRequired(value, "vl", k.value));
    return k;
}

template <class V>
void TweenableProperty<V>::apply(V& value, const KeyframeChannel& channel, std::optional<KeyframeData>& keyframeData,
                                 bool keepSingleKeyframe) const
    requires ChannelTweenable<V>
{
    if (keyframes.empty()) return;
    value = keyframes.front().value;
    // One keyframe is a constant: the plain value is enough, and a channel already in the keyframe
    // data is left alone.
    if (keyframes.size() == 1 && !keepSingleKeyframe) return;
    if (!keyframeData) keyframeData.emplace();
    // Entry i of all three arrays belongs to keyframe i. Keyframes (0, 1.0) and (10, 0.5) give the
    // plain value 1.0, frames {0, 10} and values {1.0, 0.5}.
    KeyframeChannelData data;
    std::vector<V> values;
    data.localFrames.reserve(keyframes.size());
    data.easingCurves.reserve(keyframes.size());
    values.reserve(keyframes.size());
    for (const Keyframe<V>& k : keyframes) {
        data.localFrames.push_back(k.frame);
        data.easingCurves.push_back(k.easing);
        values.push_back(k.value);
    }
    data.values = KeyframeValues{std::move(values)};
    keyframeData->set(channel, std::move(data));
}

template <class V>
json::Value TweenableProperty<V>::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("k", json::encode(keyframes));
    return o;
}

template <class V>
Result<TweenableProperty<V>> TweenableProperty<V>::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "TweenableProperty"));
    auto version = stored::readVersion(value, 1);
    if (!version) return version.error();
    TweenableProperty p;
    PEMLARK_TRY(stored::readRequired(value, "k", p.keyframes));
    return p;
}

template struct Keyframe<float>;
template struct Keyframe<int64_t>;
template struct Keyframe<RGBColor>;
template struct Keyframe<RGBAColor>;
template struct Keyframe<Fill>;
template struct Keyframe<LegacyPositionValue>;
template struct Keyframe<LegacyPath>;
template struct TweenableProperty<float>;
template struct TweenableProperty<int64_t>;
template struct TweenableProperty<RGBColor>;
template struct TweenableProperty<RGBAColor>;
template struct TweenableProperty<Fill>;
// For the two legacy value types the requires clause keeps apply out of the instantiation, so they
// get the JSON functions without it.
template struct TweenableProperty<LegacyPositionValue>;
template struct TweenableProperty<LegacyPath>;

}  // namespace pemlark
