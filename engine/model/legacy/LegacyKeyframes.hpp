#pragma once
// Keyframed properties of the older per-layer format: each property a list of keyframes of one
// value type, given to the current model as a plain value plus one keyframe channel.
// Stored form: TweenableProperty {"v": 1, "k": [Keyframe]} (Keyframe.hpp), every key required.
#include "engine/core/EasingCurve.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/geometry/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/Keyframe.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace pemlark {

// The value types whose properties go to a keyframe channel of the current model.
template <class V>
concept ChannelTweenable = std::is_same_v<V, float> || std::is_same_v<V, int64_t> ||
                           std::is_same_v<V, RGBColor> || std::is_same_v<V, RGBAColor> || std::is_same_v<V, Fill>;

template <class V>
struct TweenableProperty {
    std::vector<Keyframe<V>> keyframes;  // in stored order

    TweenableProperty() = default;
    // One keyframe at frame 0 with the linear curve.
    explicit TweenableProperty(V value) : keyframes{Keyframe<V>{0, EasingCurve::linear(), std::move(value)}} {}

    // The first keyframe's value; null for a property without keyframes.
    [[nodiscard]] const V* firstValue() const { return keyframes.empty() ? nullptr : &keyframes.front().value; }

    bool operator==(const TweenableProperty&) const = default;

    // The plain value becomes the first keyframe's; two or more keyframes (or one, when
    // keepSingleKeyframe) also replace the channel's data, creating the keyframe data if absent.
    // A property without keyframes changes nothing.
    void apply(V& value, const KeyframeChannel& channel, std::optional<KeyframeData>& keyframeData,
               bool keepSingleKeyframe = false) const
        requires ChannelTweenable<V>;

    [[nodiscard]] json::Value toJson() const;
    static Result<TweenableProperty> fromJson(const json::Value& value);
};

}  // namespace pemlark
