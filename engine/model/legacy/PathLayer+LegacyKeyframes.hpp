#pragma once
// The whole-path keyframes of the older format ("lcp") rewritten as per-point channels of the
// layer's current path.
#include "engine/model/keyframes/KeyframeData.hpp"

#include <optional>

namespace pemlark {

// Without a channel "lcp" of whole paths: none. Otherwise the keyframes without "lcp", where
// each keyframe i of "lcp" adds, for every point (j, k) of the current path that the keyframe's
// path also has, a keyframe of its frame and easing to ("cp", j, k) with the point and to
// ("cr", j, k) with the point's corner radius (0 without one), at index i or at the end of a
// shorter channel. Points the current path lacks are dropped.
[[nodiscard]] std::optional<KeyframeData> migrateLegacyPathKeyframes(const std::optional<KeyframeData>& keyframes,
                                                                     const Path& current);

}  // namespace pemlark
