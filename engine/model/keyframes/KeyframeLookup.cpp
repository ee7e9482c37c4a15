/*
 * Two of the searches are linear scans written out here, the exact match goes to binarySearch, and
 * the three tweening lookups forward their arguments unchanged to keyframe_lookup. Answers are
 * positions in the frame span, and "no such keyframe" is an empty optional. Both scans stop at the
 * first frame past their limit, so they rely on ascending frames for a complete answer.
 */
#include "engine/model/keyframes/KeyframeLookup.hpp"
#include "engine/model/keyframes/KeyframeLookup+Private.hpp"

#include "engine/core/EasingCurve.hpp"
#include "engine/foundation/NumericHelpers.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

std::optional<int64_t> findKeyframeIndex(std::span<const int64_t> keyframeFrames, int64_t localFrame) {
    std::optional<int64_t> found;
    for (size_t i = 0; i < keyframeFrames.size(); ++i) {
        // Leaving before the assignment keeps the previous index: for frames {1, 5, 9} and
        // localFrame 6 the scan stops at i = 2 and returns 1. For localFrame 0 it stops at once
        // and the result is empty. Among equal frames the last index wins.
        if (keyframeFrames[i] > localFrame) break;
        found = static_cast<int64_t>(i);
    }
    return found;
}

std::optional<int64_t> findExactKeyframeIndex(std::span<const int64_t> keyframeFrames, int64_t localFrame) {
    return binarySearch(keyframeFrames, localFrame);
}

std::optional<std::pair<int64_t, int64_t>> findIndexRangeOfKeyframesWithin(std::pair<int64_t, int64_t> localFrameRange,
                                                                           std::span<const int64_t> keyframeFrames) {
    std::optional<int64_t> first, last;
    for (size_t i = 0; i < keyframeFrames.size(); ++i) {
        const int64_t f = keyframeFrames[i];
        // The upper bound ends the scan, while frames below the range are merely skipped. For
        // frames {1, 5, 9, 12} and the range {4, 10}, 5 sets first to 1, 9 moves last to 2 and 12
        // stops the loop, giving {1, 2}.
        if (f > localFrameRange.second) break;
        if (f < localFrameRange.first) continue;
        if (!first) first = static_cast<int64_t>(i);
        last = static_cast<int64_t>(i);
    }
    // first and last are set in the same pass, so testing one covers both dereferences below. A
    // range whose lower bound exceeds its upper one also ends here.
    if (!first) return std::nullopt;
    return std::pair{*first, *last};
}

std::optional<KeyframeIndicesForTweening> findKeyframeIndices(std::span<const int64_t> keyframeFrames,
                                                              int64_t localFrame) {
    return keyframe_lookup::findKeyframeIndices(keyframeFrames, localFrame);
}

std::optional<KeyframeIndicesForTweening> getLoopedKeyframeIndices(std::span<const int64_t> keyframeFrames,
                                                                   int64_t keyframeIndex,
                                                                   int64_t previousKeyframesCount,
                                                                   int64_t localFrame) {
    return keyframe_lookup::getLoopedKeyframeIndices(keyframeFrames, keyframeIndex, previousKeyframesCount, localFrame);
}

std::optional<KeyframeIndicesForTweening> findKeyframeIndicesForTweeningWithPotentialLooping(
    std::span<const int64_t> keyframeFrames, std::span<const EasingCurve> easingCurves, int64_t localFrame) {
    return keyframe_lookup::findKeyframeIndicesForTweeningWithPotentialLooping(keyframeFrames, easingCurves, localFrame);
}

}  // namespace pemlark
