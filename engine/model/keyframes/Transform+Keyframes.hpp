#pragma once
// A layer transform animated by its keyframe channels, the channels themselves, and the pure
// keyframe rewrites of splitting "pos" into "x" and "y" and joining them back.
#include "engine/foundation/Transform.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

// The rest transform overridden component by component by the channels at a local frame: "pos"
// (along its motion path) when it has keyframes, else "x" and "y"; then "rot", "sX" and "sY".
// Pivot and autoUpdatePivot are the rest value's; "s" is never read.
[[nodiscard]] Transform getTweened(const Transform& rest, const std::optional<KeyframeData>& keyframes,
                                   int64_t localFrame);

struct TransformChannels {
    static KeyframeChannel POSITION() { return KeyframeChannel::channel("pos"); }
    static KeyframeChannel X() { return KeyframeChannel::channel("x"); }
    static KeyframeChannel Y() { return KeyframeChannel::channel("y"); }
    static KeyframeChannel ROTATION() { return KeyframeChannel::channel("rot"); }
    // The timeline row grouping "sX" and "sY"; never evaluated.
    static KeyframeChannel SCALE() { return KeyframeChannel::channel("s"); }
    static KeyframeChannel SX() { return KeyframeChannel::channel("sX"); }
    static KeyframeChannel SY() { return KeyframeChannel::channel("sY"); }
    // The channels that can hold transform keyframes, in order.
    static constexpr std::array<std::string_view, 6> KEYFRAMED_CHANNELS{"pos", "x", "y", "rot", "sX", "sY"};

    // The display name key of a transform channel ("property.position" …); none otherwise.
    [[nodiscard]] static std::optional<std::string_view> nameKey(const KeyframeChannel& channel);
    // Its localised text.
    [[nodiscard]] static std::optional<std::string> getName(const KeyframeChannel& channel);
    // "s" groups "sX" then "sY"; every other channel groups nothing.
    [[nodiscard]] static std::optional<std::array<KeyframeChannel, 2>> getChannelsInGroup(const KeyframeChannel& channel);
    [[nodiscard]] static bool isAnyRealTransformChannel(const KeyframeChannel& channel);
    [[nodiscard]] static bool hasTransformKeyframes(const std::optional<KeyframeData>& keyframes);
    // The largest last frame of the transform channels; none when none has a keyframe at 0 or later.
    [[nodiscard]] static std::optional<int64_t> findFrameOfLastKeyframe(const std::optional<KeyframeData>& keyframes);
    // Each transform channel present in the source replaces the destination's.
    static void copyTransformKeyframes(const std::optional<KeyframeData>& from, std::optional<KeyframeData>& to);
};

// "pos" replaced by float channels "x" and "y" with its frames and easings (controls dropped);
// without a usable "pos" both are empty.
[[nodiscard]] KeyframeData splitPositionIntoXY(const std::optional<KeyframeData>& keyframes);
// "x" and "y" both float with equal frames and easings (two empty channels pass).
[[nodiscard]] bool canReplaceXAndYChannelsWithPosition(const std::optional<KeyframeData>& keyframes);
// "x" and "y" replaced by "pos" with zero controls; none when the join test fails.
[[nodiscard]] std::optional<KeyframeData> joinXYIntoPosition(const std::optional<KeyframeData>& keyframes);
// Moves every position keyframe: the points of "pos" when it holds positions, else "x" and "y".
void applyOffsetToPositionKeyframes(KeyframeData& keyframes, Float2 offset);

}  // namespace pemlark
