#pragma once
// The keyframe searches as inline functions, for the tweening code of this area to call without
// a call through the library's symbol table on every lookup. Included by .cpp files only.
#include "engine/core/EasingCurve.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::keyframe_lookup {

inline std::optional<KeyframeIndicesForTweening> findKeyframeIndices(std::span<const int64_t> keyframeFrames,
                                                              int64_t localFrame) {
    const size_t n = keyframeFrames.size();
    if (n == 0) return std::nullopt;
    const int64_t x = localFrame;
    if (x < keyframeFrames[0]) return KeyframeIndicesForTweening::single(0, x);
    if (x >= keyframeFrames[n - 1]) return KeyframeIndicesForTweening::single(static_cast<int64_t>(n - 1), x);
    // Here n >= 2. Halve [lo, hi); a probe m is always below n - 1 when it succeeds, since
    // x < f[n - 1], so m + 1 stays in the array even for frames that do not ascend.
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t m = lo + (hi - lo) / 2;
        if (keyframeFrames[m] <= x) {
            if (keyframeFrames[m] == x || (m + 1 < n && x < keyframeFrames[m + 1])) {
                if (m + 1 >= n) return KeyframeIndicesForTweening::single(static_cast<int64_t>(m), x);
                return KeyframeIndicesForTweening::pair(static_cast<int64_t>(m), static_cast<int64_t>(m + 1), x);
            }
            lo = m + 1;
        } else {
            hi = m;
        }
    }
    // Reached only when the frames do not ascend.
    const size_t k = std::min(lo, n - 1);
    if (k + 1 >= n) return KeyframeIndicesForTweening::single(static_cast<int64_t>(n - 1), x);
    return KeyframeIndicesForTweening::pair(static_cast<int64_t>(k), static_cast<int64_t>(k + 1), x);
}

inline std::optional<KeyframeIndicesForTweening> getLoopedKeyframeIndices(std::span<const int64_t> keyframeFrames,
                                                                   int64_t keyframeIndex,
                                                                   int64_t previousKeyframesCount,
                                                                   int64_t localFrame) {
    const int64_t n = static_cast<int64_t>(keyframeFrames.size());
    if (keyframeIndex < 0 || keyframeIndex >= n) return std::nullopt;
    const int64_t k = keyframeIndex;
    const int64_t e = keyframeFrames[static_cast<size_t>(k)];
    if (localFrame == e) return KeyframeIndicesForTweening::single(k, localFrame);
    const int64_t m = std::min(previousKeyframesCount, k);
    if (m < 1) return KeyframeIndicesForTweening::single(k, localFrame);
    const int64_t s = keyframeFrames[static_cast<size_t>(k - m)];
    // In double precision, so that no difference of damaged frames overflows.
    const double period = static_cast<double>(e) - static_cast<double>(s) + 1.0;
    const double offset = static_cast<double>(localFrame) - static_cast<double>(e) - 1.0;
    // A span that is not positive (frames that do not ascend), or a frame before the loop
    // keyframe, holds the loop keyframe's value.
    if (!(period >= 1.0) || !(offset >= 0.0)) return KeyframeIndicesForTweening::single(k, localFrame);
    double wrapped = static_cast<double>(s) + std::fmod(offset, period);
    wrapped = std::round(wrapped);
    // The wrapped frame lies in [s, e]: inside the Int range.
    const int64_t w = static_cast<int64_t>(std::clamp(wrapped, static_cast<double>(std::min(s, e)),
                                                      static_cast<double>(std::max(s, e))));
    return findKeyframeIndices(keyframeFrames, w);
}

inline std::optional<KeyframeIndicesForTweening> findKeyframeIndicesForTweeningWithPotentialLooping(
    std::span<const int64_t> keyframeFrames, std::span<const EasingCurve> easingCurves, int64_t localFrame) {
    std::optional<KeyframeIndicesForTweening> r = findKeyframeIndices(keyframeFrames, localFrame);
    if (!r) return r;
    const int64_t k = r->start;
    if (k < 0 || static_cast<size_t>(k) >= easingCurves.size()) return r;
    const EasingCurve& curve = easingCurves[static_cast<size_t>(k)];
    if (curve.kind != EasingCurve::Kind::loop) return r;
    return getLoopedKeyframeIndices(keyframeFrames, k, curve.previousKeyframes, localFrame);
}

}  // namespace pemlark::keyframe_lookup
