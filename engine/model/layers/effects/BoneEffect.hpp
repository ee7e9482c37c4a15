#pragma once
// The bone rig: bones that pose and deform the layers bound to them, and its smart actions.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/values/Bone.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::boneEffect> {
    SkinningData skinningData;
    std::vector<BonePose> currentPose;  // per bone, in skinning space with absolute rotations
    std::vector<AffineTransform> boneToSkinningTransforms;  // per bone, the frame of its current pose
};

// One smart action of a bone rig: the keyframes it drives on other layers, per target layer,
// from one bone's rotation. Held in memory only: records of the effect never carry it.
struct SmartBoneAction {
    GUID id;
    std::optional<int64_t> boneIndex;
    float boneTargetRotation = 3.1415925f;
    std::unordered_map<GUID, KeyframeData> keyframes;
    bool operator==(const SmartBoneAction&) const = default;
};

class BoneEffect final : public KindLayer<LayerType::boneEffect> {
public:
    // The pose channels of bone i: index channels of the bone's index, parent-relative values
    // like the stored bind pose.
    struct Channels {
        static constexpr std::string_view POS_X_NAME = "bx";
        static constexpr std::string_view POS_Y_NAME = "by";
        static constexpr std::string_view ROT_NAME = "brot";
        static constexpr std::string_view SCALE_NAME = "bs";
        static KeyframeChannel POSX(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_X_NAME), i); }
        static KeyframeChannel POSY(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_Y_NAME), i); }
        static KeyframeChannel ROT(int64_t i) { return KeyframeChannel::indexChannel(std::string(ROT_NAME), i); }
        static KeyframeChannel SCALE(int64_t i) { return KeyframeChannel::indexChannel(std::string(SCALE_NAME), i); }
    };

    explicit BoneEffect(GUID id) : KindLayer(std::move(id)) {}
    // Index channels "bx", "by", "brot" and "bs" of a bone: its bind pose's position x and y,
    // rotation and length; in render data its entry of currentPose. None for an index outside
    // the bones.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Poses the rig at a local frame: each bone's bind pose, or with applyAnimation its pose
    // channels tweened at the frame where they have keyframes, placed in its parent's frame
    // (a parent index outside [0, i) makes bone i a root). Fills currentPose,
    // boneToSkinningTransforms and the skinning data's bind poses, skinning matrices, mode and
    // longest length; the skinning spaces are left to the clip update.
    void calculateRenderData(RenderData& into, const AnimationClip& clip, int64_t frame, bool applyAnimation) const;
    // A copy of the rig's evaluated skinning data.
    [[nodiscard]] SkinningData currentSkinningData(RenderDataSet& renderData) const;
    // Its own copy routine: the bones (bound as the original's, rebound by the whole
    // duplication) and the skinning mode; smart actions are not copied.
    static DuplicationResult duplicate(const BoneEffect& original, const ClipDataProvider& clip);

    std::vector<Bone> bones;  // the rig, parents before children
    std::vector<SmartBoneAction> actions;
    InOutPathControlSkinningMode inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
};

}  // namespace pemlark
