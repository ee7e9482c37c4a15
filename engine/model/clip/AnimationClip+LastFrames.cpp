// Up to which frame each layer of a clip has content, by kind, cached in the clip.
#include "engine/core/ResourceManager.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

using LastFrames = AnimationClip::LastLayerContentFrames;

LastFrames both(int64_t frame) { return {frame, frame}; }

// The largest local frame among the last keyframes of the transform channels; 1 without any.
int64_t lastTransformKeyframe(const BaseLayer& layer) {
    if (!layer.keyframes) return 1;
    std::optional<int64_t> last;
    for (const char* name : {"pos", "x", "y", "rot", "sX", "sY"}) {
        const KeyframeChannelData* d = layer.keyframes->get(KeyframeChannel::channel(name));
        if (!d || d->localFrames.empty()) continue;
        last = std::max(last.value_or(d->localFrames.back()), d->localFrames.back());
    }
    return last.value_or(1);
}

// The video's duration times the clip's rate, truncated; 0 when the video cannot be had or the
// product has no Int value or is negative.
int64_t lastVideoFrame(const VideoLayer& layer, const AnimationClip& clip, ResourceManager* resources) {
    if (!resources) return 0;
    const auto handle = std::make_shared<VideoClipHandle>(layer.clip);
    const std::shared_ptr<VideoClip> video = resources->tryGetAndCapture(handle, false);
    if (!video) return 0;
    const double frames = std::trunc(video->duration() * static_cast<double>(clip.data.fps));
    resources->release(video);
    if (!std::isfinite(frames) || frames >= 9223372036854775807.0 || frames < 0) return 0;
    return static_cast<int64_t>(frames);
}

}  // namespace

AnimationClip::LastLayerContentFrames AnimationClip::getLastFrames(const BaseLayer& layer, ResourceManager* resources) {
    if (cachedData) {
        if (auto it = cachedData->lastFramesPerLayer.find(layer.id()); it != cachedData->lastFramesPerLayer.end())
            return it->second;
    }
    const uint64_t cutBefore = GroupLayer::lastFramesWalksCut();
    LastFrames result;
    switch (layer.type()) {
        case LayerType::group:
            result = static_cast<const GroupLayer&>(layer).getLastFrames(*this, resources);
            break;
        case LayerType::standard: {
            const auto& drawingIds = static_cast<const StandardAnimationLayer&>(layer).drawings;
            if (drawingIds.empty()) break;
            const auto drawing = drawings[drawingIds.back()];
            result = both(drawing ? drawing->end : 1);
            break;
        }
        case LayerType::video:
            result = both(lastVideoFrame(static_cast<const VideoLayer&>(layer), *this, resources));
            break;
        case LayerType::background: {
            const std::optional<int64_t> other = layer.getLocalFrameOfLastNonPositionKeyframe();
            const std::optional<int64_t> position = layer.getLocalFrameOfLastPositionKeyframe();
            if (!other && !position) result = both(1);
            else result = both(1 + std::max(other.value_or(0), position.value_or(0)));
            break;
        }
        case LayerType::camera:
        case LayerType::transform:
            result = both(lastTransformKeyframe(layer));
            break;
        default:
            break;
    }
    // A walk cut at a stored cycle or the depth bound is partial: it is not kept for the next
    // query, which may come from where the walk reaches the whole tree.
    if (GroupLayer::lastFramesWalksCut() != cutBefore) return result;
    createCachedDataIfNecessary();
    cachedData->lastFramesPerLayer[layer.id()] = result;
    return result;
}

AnimationClip::LastLayerContentFrames AnimationClip::getLastFrames(ResourceManager* resources) {
    return getLastFrames([&](const BaseLayer& layer) { return getLastFrames(layer, resources); });
}

}  // namespace pemlark
