/*
 * Rewrites keyframes that each hold an entire path into channels that each follow one control
 * point or one corner radius. migrateLegacyPathKeyframes walks the old keyframes in order and
 * hands each matching point to the helper, which creates the channel on first use and chooses the
 * slot. The caller's keyframes are only read; the result is built in a copy.
 */
#include "engine/model/legacy/PathLayer+LegacyKeyframes.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Keyframe at index, or at the end when the channel is shorter; the channel starts empty.
void insertLegacyPathKeyframe(KeyframeData& data, const KeyframeChannel& channel, int64_t frame,
                              const EasingCurve& easing, const KeyframeSingleValue& value, int64_t index) {
    KeyframeChannelData* target = data.get(channel);
    if (!target) {
        data.set(channel, KeyframeChannelData{});
        target = data.get(channel);
    }
    // A point absent from earlier paths leaves its channel shorter than the source: missing in
    // keyframe 0 and present in keyframe 1, it arrives with index 1 at count 0 and goes in at 0.
    target->insertKeyframe(frame, easing, value, std::min(index, target->count()));
}

}  // namespace

std::optional<KeyframeData> migrateLegacyPathKeyframes(const std::optional<KeyframeData>& keyframes,
                                                       const Path& current) {
    const KeyframeChannel lcp = KeyframeChannel::channel("lcp");
    const KeyframeChannelData* whole = keyframes ? keyframes->get(lcp) : nullptr;
    const std::vector<Path>* paths = whole ? whole->values.as<Path>() : nullptr;
    if (!paths) return std::nullopt;

    KeyframeData result = *keyframes;
    result.set(lcp, std::nullopt);
    for (size_t i = 0; i < paths->size(); ++i) {
        const Path& keyed = (*paths)[i];
        // Frames, easings and paths run parallel: entry i of each belongs to one keyframe.
        const int64_t frame = whole->localFrames[i];
        const EasingCurve& easing = whole->easingCurves[i];
        const auto index = static_cast<int64_t>(i);
        for (size_t j = 0; j < current.subpaths.size() && j < keyed.subpaths.size(); ++j) {
            const auto& points = keyed.subpaths[j].controlPoints;
            // With 5 current points against 4 keyed ones, shared is 4 and point 4 gets nothing
            // from this keyframe.
            const size_t shared = std::min(current.subpaths[j].controlPoints.size(), points.size());
            for (size_t k = 0; k < shared; ++k) {
                const auto sj = static_cast<int64_t>(j), sk = static_cast<int64_t>(k);
                const auto radius = keyed.cornerRadius.find(Path::ControlPointIndex{sj, sk});
                insertLegacyPathKeyframe(result, KeyframeChannel::indexChannel2("cp", sj, sk), frame, easing,
                                         KeyframeSingleValue{points[k]}, index);
                const float r = radius == keyed.cornerRadius.end() ? 0.0f : radius->second;
                insertLegacyPathKeyframe(result, KeyframeChannel::indexChannel2("cr", sj, sk), frame, easing,
                                         KeyframeSingleValue{r}, index);
            }
        }
    }
    return result;
}

}  // namespace pemlark
