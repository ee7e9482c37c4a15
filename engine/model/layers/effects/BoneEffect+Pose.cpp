// BoneEffect: the rig posed at a local frame, each bone placed in its parent's frame.
#include "engine/model/layers/effects/EffectLayers.hpp"

#include "engine/model/keyframes/KeyframeData.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pemlark {
namespace {

// Maps a bone-local (u, v) to position + (s·cos θ·u − sin θ·v, s·sin θ·u + cos θ·v): the bone's
// own axis is stretched by its length, the perpendicular one is not.
AffineTransform boneFrameTransform(const BonePose& pose) {
    const float c = std::cos(pose.rotation), s = std::sin(pose.rotation);
    return {pose.scale * c, -s, pose.scale * s, c, pose.position.x, pose.position.y};
}

// The pose of a bone in its parent's frame (the parent posed as given), or the pose itself for
// a root.
BonePose poseInParent(const BonePose& local, const Bone& bone, const BonePose* parentPose,
                      const AffineTransform* parentFrame) {
    if (!parentPose) return local;
    BonePose out = local;
    out.position = *parentFrame * local.position;
    if (!bone.constraints.independentRotation) out.rotation += parentPose->rotation;
    return out;
}

}  // namespace

void BoneEffect::calculateRenderData(RenderData& into, const AnimationClip&, int64_t frame, bool applyAnimation) const {
    SkinningData& skinning = into.skinningData;
    skinning.bindPose.clear();
    skinning.skinningMatrices.clear();
    into.currentPose.clear();
    into.boneToSkinningTransforms.clear();
    skinning.inOutControlSkinningMode = inOutControlSkinningMode;
    skinning.longestBindPoseBoneScale = 0;

    const KeyframeData* animation = applyAnimation && keyframes ? &*keyframes : nullptr;
    std::vector<AffineTransform> bindFrames;
    bindFrames.reserve(bones.size());
    for (size_t index = 0; index < bones.size(); ++index) {
        const Bone& bone = bones[index];
        const int64_t i = static_cast<int64_t>(index);
        // Parents come first: a parent at or after the bone (or none) makes it a root, so a
        // cycle of parent links cannot be followed.
        const bool hasParent = bone.parentIndex >= 0 && bone.parentIndex < i;
        const size_t parent = hasParent ? static_cast<size_t>(bone.parentIndex) : 0;

        const BonePose bind = poseInParent(bone.bindPose, bone, hasParent ? &skinning.bindPose[parent].bindPose : nullptr,
                                           hasParent ? &bindFrames[parent] : nullptr);
        Bone placed = bone;
        placed.bindPose = bind;
        skinning.bindPose.push_back(std::move(placed));
        skinning.longestBindPoseBoneScale = std::max(skinning.longestBindPoseBoneScale, bone.bindPose.scale);
        bindFrames.push_back(boneFrameTransform(bind));

        BonePose local = bone.bindPose;
        if (animation) {
            animation->getTweenedKeyframe(Channels::POSX(i), frame, local.position.x);
            animation->getTweenedKeyframe(Channels::POSY(i), frame, local.position.y);
            animation->getTweenedKeyframe(Channels::ROT(i), frame, local.rotation);
            animation->getTweenedKeyframe(Channels::SCALE(i), frame, local.scale);
        }
        const BonePose current = poseInParent(local, bone, hasParent ? &into.currentPose[parent] : nullptr,
                                              hasParent ? &into.boneToSkinningTransforms[parent] : nullptr);
        into.currentPose.push_back(current);
        const AffineTransform currentFrame = boneFrameTransform(current);
        into.boneToSkinningTransforms.push_back(currentFrame);
        skinning.skinningMatrices.push_back(currentFrame * bindFrames.back().inverted());
    }
}

}  // namespace pemlark
