#pragma once
// The editable properties of bone effects, for the editor's undoable edits: the rig, the skinning
// mode and the keyframes a smart action drives on one target layer.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"

namespace pemlark {

struct BoneEffectProperties {
    LayerProperty<BoneEffect, std::vector<Bone>> bones;
    LayerProperty<BoneEffect, InOutPathControlSkinningMode> inOutControlSkinningMode;
    LayerProperty<BoneEffect, std::vector<SmartBoneAction>> actions;

    // "BoneEffect.actions[i].keyframes[<target>]": absent while the action keys nothing there.
    [[nodiscard]] LayerProperty<BoneEffect, std::optional<KeyframeData>> actionKeyframes(int64_t actionIndex,
                                                                                         const GUID& target) const;
    // Its entry of one channel; the target's keyframes must be present.
    [[nodiscard]] LayerProperty<BoneEffect, std::optional<KeyframeChannelData>> actionKeyframeChannel(
        int64_t actionIndex, const GUID& target, const KeyframeChannel& channel) const;
};

// Registered on first use.
[[nodiscard]] const BoneEffectProperties& boneEffectProperties();

}  // namespace pemlark
