// The last frames with content: per layer by kind, cached in the clip's cached data, and of the
// whole clip over its top-level layers.
#include "engine/model/AnimationClip.hpp"
#include "engine/model/LayerKinds.hpp"
#include "engine/model/Transform+Keyframes.hpp"

#include <algorithm>

namespace pemlark {
namespace {

AnimationClip::LastLayerContentFrames lastFramesBoth(int64_t frame) { return {frame, frame}; }

}  // namespace

AnimationClip::LastLayerContentFrames AnimationClip::getLastFrames(const BaseLayer& layer, ResourceManager* resources) {
    // A stored entry is returned unchecked, so a later change to the layer or to a group's
    // children shows only after the entry has been dropped.
    if (cachedData)
        if (auto it = cachedData->lastFramesPerLayer.find(layer.id()); it != cachedData->lastFramesPerLayer.end())
            return it->second;
    LastLayerContentFrames result;
    switch (layer.type()) {
        case LayerType::group: {
            const auto& group = static_cast<const GroupLayer&>(layer);
            // Entered first, so that a group inside itself (damaged data) counts as empty there.
            createCachedDataIfNecessary();
            cachedData->lastFramesPerLayer.insert_or_assign(layer.id(), LastLayerContentFrames{});
            int64_t m = 0;
            for (const GUID& child : group.children)
                if (const auto c = layers[child]) m = std::max(m, getLastFrames(*c, resources).lastGloballyVisibleFrame);
            // A set end frame fixes the first value, while the second still reaches on to longer
            // children: an end of 10 with children to 20 gives 10 and 20.
            result = group.endFrame ? LastLayerContentFrames{*group.endFrame, std::max(m, *group.endFrame)} : lastFramesBoth(m);
            break;
        }
        case LayerType::standard: {
            const auto& standard = static_cast<const StandardAnimationLayer&>(layer);
            if (standard.drawings.empty()) break;
            // Reads the last listed drawing only, so the list must run in time order. An id the
            // clip does not hold gives 1.
            const auto drawing = drawings[standard.drawings.back()];
            result = lastFramesBoth(drawing ? drawing->end : 1);
            break;
        }
        case LayerType::background: {
            const std::optional<int64_t> a = layer.getLocalFrameOfLastNonPositionKeyframe();
            const std::optional<int64_t> b = layer.getLocalFrameOfLastPositionKeyframe();
            // If one of the two is absent, the other stands in for it: 11 and none give 12, 4 and
            // 11 give 12, neither gives 1.
            result = lastFramesBoth(a || b ? 1 + std::max(a.value_or(b.value_or(0)), b.value_or(a.value_or(0))) : 1);
            break;
        }
        case LayerType::camera:
        case LayerType::transform:
            result = lastFramesBoth(TransformChannels::findFrameOfLastKeyframe(layer.keyframes).value_or(1));
            break;
        default:
            break;
    }
    // A layer that is no group may get here without cached data. For a group, this replaces the
    // empty entry made before its children were walked.
    createCachedDataIfNecessary();
    cachedData->lastFramesPerLayer.insert_or_assign(layer.id(), result);
    return result;
}

// The per-layer query goes in as a callback, so the clip's result reads and fills the same cache.
AnimationClip::LastLayerContentFrames AnimationClip::getLastFrames(ResourceManager* resources) {
    return getLastFrames([&](const BaseLayer& layer) { return getLastFrames(layer, resources); });
}

}  // namespace pemlark
