/*
 * Works out which bones of a rig deform a given layer. forLayer tests each bone that lists bound
 * layers with bindsLayerOrAncestor, which climbs from the layer through the clip. A missing result
 * and an empty set mean different things, so callers must keep them apart.
 */
#include "engine/model/values/Bone.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"

namespace pemlark {

bool bindsLayerOrAncestor(const Bone& bone, const GUID& layerId, const AnimationClip& clip) {
    std::unordered_set<GUID> visited;
    std::shared_ptr<BaseLayer> layer;
    std::optional<GUID> current = layerId;
    // A layer reached twice ends the climb, so links that form a cycle cannot loop forever.
    while (current && visited.insert(*current).second) {
        if (bone.boundLayers.contains(*current)) return true;
        layer = clip.layers[*current];
        // Cleared first, so the loop ends unless one of the branches below finds an ancestor.
        current.reset();
        if (!layer) break;
        if (layer->effectTargetId && clip.layers.contains(*layer->effectTargetId)) {
            current = layer->effectTargetId;
        } else if (layer->parentGroupId && clip.layers.contains(*layer->parentGroupId)) {
            current = layer->parentGroupId;
        } else if (const std::optional<GUID> owner = clip.findAnimationLayerOfDrawingLayer(*layer);
                   owner && clip.layers.contains(*owner)) {
            current = owner;
        }
    }
    return false;
}

std::optional<BoneIndexBindSet> BoneIndexBindSet::forLayer(const GUID& layerId, const std::vector<Bone>& bones,
                                                           const AnimationClip& clip) {
    bool anyBindings = false;
    for (const Bone& bone : bones) anyBindings = anyBindings || !bone.boundLayers.empty();
    if (!anyBindings || !clip.layers.contains(layerId)) return std::nullopt;
    const int64_t count = static_cast<int64_t>(bones.size());
    BoneIndexBindSet binding{DynamicIndexOptionSet(count)};
    bool anyBinds = false;
    for (int64_t i = 0; i < count; ++i) {
        const Bone& bone = bones[size_t(i)];
        if (bone.boundLayers.empty() || !bindsLayerOrAncestor(bone, layerId, clip)) continue;
        binding.boundBones.set(i, true);
        anyBinds = true;
    }
    if (anyBinds) return binding;
    // Unbound bones serve only as a fallback. If bone 0 binds L and bone 1 binds nothing, L gets
    // bone 0, while an unrelated layer gets bone 1.
    for (int64_t i = 0; i < count; ++i)
        if (bones[size_t(i)].boundLayers.empty()) binding.boundBones.set(i, true);
    return binding;
}

}  // namespace pemlark
