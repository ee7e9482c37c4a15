#pragma once
// Searches over the ascending frame array of a keyframe channel: the keyframes around a frame and
// the loop rule. Pure functions, allocation-free. Frames that do not ascend (damaged data) give
// indices inside the array, never a fault.
#include "engine/core/Forward.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace pemlark {

struct KeyframeIndicesForTweening {
    enum class Kind : uint8_t { single, pair };

    Kind kind = Kind::single;
    int64_t start = 0;       // `index` of a single
    int64_t end = 0;         // pair only: start + 1
    int64_t localFrame = 0;  // the frame the tween is taken at (the wrapped frame after a loop)

    static KeyframeIndicesForTweening single(int64_t index, int64_t localFrame) {
        return {Kind::single, index, index, localFrame};
    }
    static KeyframeIndicesForTweening pair(int64_t start, int64_t end, int64_t localFrame) {
        return {Kind::pair, start, end, localFrame};
    }
    [[nodiscard]] int64_t index() const { return start; }

    bool operator==(const KeyframeIndicesForTweening&) const = default;
};

// The last keyframe at or before the frame (a linear scan); none before the first.
[[nodiscard]] std::optional<int64_t> findKeyframeIndex(std::span<const int64_t> keyframeFrames, int64_t localFrame);
// The keyframe exactly on the frame.
[[nodiscard]] std::optional<int64_t> findExactKeyframeIndex(std::span<const int64_t> keyframeFrames,
                                                            int64_t localFrame);
// First and last index whose frame lies in [lower, upper]; none when none does.
[[nodiscard]] std::optional<std::pair<int64_t, int64_t>> findIndexRangeOfKeyframesWithin(
    std::pair<int64_t, int64_t> localFrameRange, std::span<const int64_t> keyframeFrames);
// The keyframes around a frame (a binary search), without the loop rule.
[[nodiscard]] std::optional<KeyframeIndicesForTweening> findKeyframeIndices(std::span<const int64_t> keyframeFrames,
                                                                            int64_t localFrame);
// The loop rule for a loop keyframe at keyframeIndex repeating previousKeyframesCount keyframes.
[[nodiscard]] std::optional<KeyframeIndicesForTweening> getLoopedKeyframeIndices(
    std::span<const int64_t> keyframeFrames, int64_t keyframeIndex, int64_t previousKeyframesCount,
    int64_t localFrame);
// findKeyframeIndices, then the loop rule where the keyframe found carries a loop easing.
[[nodiscard]] std::optional<KeyframeIndicesForTweening> findKeyframeIndicesForTweeningWithPotentialLooping(
    std::span<const int64_t> keyframeFrames, std::span<const EasingCurve> easingCurves, int64_t localFrame);

}  // namespace pemlark
