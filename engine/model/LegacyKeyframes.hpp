#pragma once
// Keyframed properties of the older per-layer format: each property a list of keyframes of one
// value type, given to the current model as a plain value plus one keyframe channel.
// Stored forms: Keyframe {"v": 1, "f": frame, "e": easing, "vl": value};
// TweenableProperty {"v": 1, "k": [keyframes]}. Every key is required.
#include "engine/core/EasingCurve.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace pemlark {

struct KeyframeChannel;
struct KeyframeData;
struct RGBColor;
struct RGBAColor;
struct Fill;

template <class V>
struct Keyframe {
    int64_t frame = 0;
    EasingCurve easing;
    V value{};

    bool operator==(const Keyframe&) const = default;

    [[nodiscard]] json::Value toJson() const;
    static Result<Keyframe> fromJson(const json::Value& value);
};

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
