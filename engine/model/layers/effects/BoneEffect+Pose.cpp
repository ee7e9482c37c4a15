// BoneEffect: the rig posed at a local frame from its pose channels, its limits and its chains.
#include "engine/effects/BoneRig.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <cstddef>
#include <vector>

namespace pemlark {

void BoneEffect::update(LayerUpdateContext& context) {
    // The clip supplies the resolution for the chain tolerance; when it is gone, the render data
    // keeps its earlier pose.
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    context.renderData.withRenderData<RenderData>(
        id(), [&](RenderData& d) { calculateRenderData(d, *clip, context.localFrame, true); });
}

void BoneEffect::calculateRenderData(RenderData& into, const AnimationClip& clip, int64_t frame,
                                     bool applyAnimation) const {
    SkinningData& skinning = into.skinningData;
    skinning.inOutControlSkinningMode = inOutControlSkinningMode;
    skinning.actionsProgress.clear();

    // Each bone's parent-relative pose at the frame, its rotation held to its limits.
    thread_local std::vector<BonePose> localPoses;
    // The buffer outlives the call, so without this the poses of the previous rig would stand
    // before this one's. With applyAnimation false it stays empty and is passed on like that.
    localPoses.clear();
    if (applyAnimation) {
        const KeyframeData* animation = keyframes ? &*keyframes : nullptr;
        for (size_t index = 0; index < bones.size(); ++index) {
            const Bone& bone = bones[index];
            const int64_t i = static_cast<int64_t>(index);
            // Starting from the bind pose gives a bone without keyframes its rest values. Channels
            // are addressed by the bone's index, so reordering bones also changes which keys they
            // pick up.
            BonePose local = bone.bindPose;
            if (animation) {
                animation->getTweenedKeyframe(Channels::POSX(i), frame, local.position.x);
                animation->getTweenedKeyframe(Channels::POSY(i), frame, local.position.y);
                animation->getTweenedKeyframe(Channels::ROT(i), frame, local.rotation);
                animation->getTweenedKeyframe(Channels::SCALE(i), frame, local.scale);
            }
            // Limited after the lookup, so keyed, in-between and bind rotations are all held. One
            // pose is added per bone, which keeps both lists matched by index.
            local.rotation = limitBoneRotation(bone, local.rotation);
            localPoses.push_back(local);
        }
    }
    // The tolerance follows the clip's resolution, so the same rig may be solved differently in a
    // clip of another size.
    poseBoneRig(bones, localPoses, ikTolerance(clip.resolution.width, clip.resolution.height), skinning.bindPose,
                into.currentPose, into.boneToSkinningTransforms, skinning.skinningMatrices,
                skinning.longestBindPoseBoneScale);
    // Has to follow the posing, which fills the skinning data for this frame.
    skinning.updateBoneAxes();
}

// Depends on the bones alone, with no frame or pose involved.
BoneEffect::IKChainFeedbackLoopInfo BoneEffect::containsIKChainFeedbackLoops() const {
    return {ikChainFeedbackLoops(bones)};
}

}  // namespace pemlark
