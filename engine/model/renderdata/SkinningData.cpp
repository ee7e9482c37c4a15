/*
 * Blends bone matrices into one result per point. skinPoint and skinningMatrix both go through
 * weighBonesAt, which weighs the bones and passes each weight to a callback that builds the sum;
 * the caller then divides by the total. Call updateBoneAxes after changing the bind pose, so that
 * the weighing reads current axes.
 */
#include "engine/model/renderdata/SkinningData.hpp"

#include "engine/foundation/Localization.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

Float2 boneAxis(const BonePose& pose) { return Float2{std::cos(pose.rotation), std::sin(pose.rotation)} * pose.scale; }

// The distance from p to the bone's segment, start + [0, 1]·axis (to its start when it has no
// length).
float distanceToBone(Float2 p, const BonePose& pose, Float2 axis) {
    const Float2 start = pose.position;
    if (pose.scale == 0) return distance(p, start);
    // Clamping keeps the nearest place on the bone: with start (0, 0), axis (4, 0) and p (7, 4), t
    // is 1.75 and becomes 1, so the distance is 5, measured from the tip. The zero-length case has
    // returned by now, as it would divide by 0 here.
    const float t = std::clamp(dot(p - start, axis) / lengthSquared(axis), 0.0f, 1.0f);
    return distance(p, start + axis * t);
}

// Calls add(i, weight) for every bone with a skinning matrix (only those in boundBones when
// given) and returns the sum of the weights.
template <class Add>
float weighBonesAt(const SkinningData& skinning, Float2 point, const std::optional<BoneIndexBindSet>& boundBones,
                   Add&& add) {
    constexpr float EPSILON = 1.1920929e-7f;
    const float longest = skinning.longestBindPoseBoneScale;
    const size_t count = std::min(skinning.bindPose.size(), skinning.skinningMatrices.size());
    // Only the sizes are compared, so a bone edited in place keeps its old axis until
    // updateBoneAxes runs again.
    const bool axesKnown = skinning.boneAxes.size() == skinning.bindPose.size();
    float totalWeight = 0;
    for (size_t i = 0; i < count; ++i) {
        if (boundBones && !boundBones->boundBones.get(int64_t(i))) continue;
        const Bone& bone = skinning.bindPose[i];
        float d = distanceToBone(point, bone.bindPose, axesKnown ? skinning.boneAxes[i] : boneAxis(bone.bindPose));
        if (longest > EPSILON) d /= longest;
        // With distances relative to the longest bone, 0.5 gives 0.1 / 0.0625 = 1.6. From 0.1
        // inwards the cap of 1000 holds, which also covers a point lying on the bone, where the
        // division gives infinity.
        const float falloff = std::min(0.1f / (d * d * d * d), 1000.0f);
        float lengthFactor = bone.bindPose.scale / longest;
        if (!std::isfinite(lengthFactor)) lengthFactor = 1;
        float weight = bone.strength * bone.strength * lengthFactor * falloff;
        // Written as a negation so that NaN, which fails every comparison, becomes 0 as well and
        // cannot spoil the total.
        if (!(weight >= 0)) weight = 0;
        totalWeight += weight;
        add(i, weight);
    }
    return totalWeight;
}

}  // namespace

std::optional<InOutPathControlSkinningMode> inOutPathControlSkinningModeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<InOutPathControlSkinningMode>(raw);
}

std::string description(InOutPathControlSkinningMode mode) {
    switch (mode) {
        case InOutPathControlSkinningMode::legacySmooth: return localized("editor.enum.inout_skinning_mode.smooth_legacy");
        case InOutPathControlSkinningMode::localized: return localized("editor.enum.inout_skinning_mode.localized");
        case InOutPathControlSkinningMode::smooth: break;
    }
    return localized("editor.enum.inout_skinning_mode.smooth");
}

void SkinningData::updateBoneAxes() {
    boneAxes.clear();
    for (const Bone& bone : bindPose) boneAxes.push_back(boneAxis(bone.bindPose));
}

std::optional<Float2> SkinningData::skinPoint(Float2 point, const std::optional<BoneIndexBindSet>& boundBones) const {
    Float2 sum;
    const float totalWeight =
        weighBonesAt(*this, point, boundBones, [&](size_t i, float weight) { sum += (skinningMatrices[i] * point) * weight; });
    if (!(totalWeight > 0)) return std::nullopt;
    // Weights 3 and 1 on places (0, 0) and (4, 0) give (1, 0).
    return sum / totalWeight;
}

AffineTransform SkinningData::skinningMatrix(Float2 point, const std::optional<BoneIndexBindSet>& boundBones) const {
    // Starts from all zeros, because an identity here would count as an extra bone of weight 1.
    AffineTransform sum{0, 0, 0, 0, 0, 0};
    const float totalWeight =
        weighBonesAt(*this, point, boundBones, [&](size_t i, float weight) { sum = sum + skinningMatrices[i] * weight; });
    if (!(totalWeight > 0)) return AffineTransform::identity;
    return sum * (1 / totalWeight);
}

}  // namespace pemlark
