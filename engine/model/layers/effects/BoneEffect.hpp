#pragma once
// The bone rig: bones that pose and deform the layers bound to them, and its smart actions.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/values/Bone.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // like the stored bind pose; "bpos" groups x and y on the timeline.
    struct Channels {
        static constexpr std::string_view POS_GROUP_NAME = "bpos";
        static constexpr std::string_view POS_X_NAME = "bx";
        static constexpr std::string_view POS_Y_NAME = "by";
        static constexpr std::string_view ROT_NAME = "brot";
        static constexpr std::string_view SCALE_NAME = "bs";
        static KeyframeChannel POS_GROUP(int64_t i) {
            return KeyframeChannel::indexChannel(std::string(POS_GROUP_NAME), i);
        }
        static KeyframeChannel POSX(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_X_NAME), i); }
        static KeyframeChannel POSY(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_Y_NAME), i); }
        static KeyframeChannel ROT(int64_t i) { return KeyframeChannel::indexChannel(std::string(ROT_NAME), i); }
        static KeyframeChannel SCALE(int64_t i) { return KeyframeChannel::indexChannel(std::string(SCALE_NAME), i); }
        // The five names above.
        static const std::unordered_set<std::string_view>& ALL_BONE_CHANNEL_NAMES();
    };

    // The target index of every bone whose IK chain feeds back into its own target, in bone
    // order; empty without such a chain.
    struct IKChainFeedbackLoopInfo {
        std::vector<int64_t> affectedIKTargetBoneIndices;
        bool operator==(const IKChainFeedbackLoopInfo&) const = default;
    };

    // A rig without bones in the smooth skinning mode, named by "layer.bones".
    explicit BoneEffect(GUID id);

    // The rig posed at the context's local frame with animation, for the clip's resolution.
    void update(LayerUpdateContext& context) override;
    // Index channels "bx", "by", "brot" and "bs" of a bone: its bind pose's position x and y,
    // rotation and length; in render data its entry of currentPose. None for an index outside
    // the bones.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // "bpos", "brot" and "bs" of no bone (index −1): every bone's, once expanded.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // The same channels of the bone tool's selected bone, when it is one of the rig's.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline(int64_t selectedBoneIndex) const;
    // "bpos" of a bone: its x and y; a pose channel of index −1: that channel of every bone.
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const override;
    // The channel's localised format filled with its bone's name (empty for a missing bone).
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // "b" (the bones) and "io" (the skinning mode, when not legacySmooth) after the base keys;
    // a record without "io" reads as legacySmooth. Smart actions are never stored.
    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // Poses the rig at a local frame: each bone's bind pose, or with applyAnimation its pose
    // channels tweened at the frame where they have keyframes and held to its limits, placed in
    // its parent's frame (a parent index outside [0, i) makes bone i a root), then its IK chains
    // bent to a tolerance chosen by the clip's resolution. Fills currentPose,
    // boneToSkinningTransforms and the skinning data's bind poses, skinning matrices, mode and
    // longest length; the skinning spaces are left to the clip update.
    void calculateRenderData(RenderData& into, const AnimationClip& clip, int64_t frame, bool applyAnimation) const;
    // A copy of the rig's evaluated skinning data.
    [[nodiscard]] SkinningData currentSkinningData(RenderDataSet& renderData) const;
    // The chains whose target hangs below their own root, which makes the solve chase itself.
    [[nodiscard]] IKChainFeedbackLoopInfo containsIKChainFeedbackLoops() const;

    // Every layer a binding of the rig can reach at the clip frame: the target and its mesh and
    // warp effects; inside a target group, every layer of it, and the content of the drawings its
    // animation layers show, each followed by its mesh and warp effects; the same content for an
    // animation layer as the target.
    void forEachPotentiallyBoundLayers(const AnimationClip& clip, int64_t frame,
                                       const std::function<void(const GUID&)>& cb) const;
    void markPotentiallyBoundLayers(const AnimationClip& clip, int64_t frame, std::unordered_set<GUID>& into) const;
    // Whether the layer is the rig's target or lies inside it (also inside a drawing of it).
    [[nodiscard]] bool isBoundToLayer(const GUID& layerId, const AnimationClip& clip) const;

    // Moves and turns a layer's transform with the bones: its pivot follows the skinned pivot,
    // its x axis the skinned point one unit along it. Scale and pivot stay; nothing changes where
    // the bones give either point no weight. Returns the bones' map of the parent's space at the
    // pivot (the mean of their skinning matrices there), which takes the transform exactly so
    // where one bone holds the layer: the pivot to its image, the x axis along the image of that
    // axis; none where nothing changes.
    static std::optional<AffineTransform> updateLayerTransformForSkinning(const GUID& layerId,
                                                                          const LayerUpdateContext& context,
                                                                          const SkinningData& skinningData,
                                                                          const std::optional<AffineTransform>& parentToWorld,
                                                                          Transform& transform);

    // Its own copy routine: the bones (bound as the original's, rebound by the whole
    // duplication) and the skinning mode; smart actions are not copied.
    static DuplicationResult duplicate(const BoneEffect& original, const ClipDataProvider& clip);

    std::vector<Bone> bones;  // the rig, parents before children
    std::vector<SmartBoneAction> actions;
    InOutPathControlSkinningMode inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
};

}  // namespace pemlark
