/*
 * Moves a point with a bone rig by averaging where each bone's matrix would take it, weighted by
 * strength, length and nearness to the bone.
 */
#include "engine/model/SkinningData.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// The distance from p to the bone's segment (to its start when it has no length).
float distanceToBone(Float2 p, const BonePose& pose) {
    const Float2 start = pose.position;
    if (pose.scale == 0) return distance(p, start);
    const Float2 axis = Float2{std::cos(pose.rotation), std::sin(pose.rotation)} * pose.scale;
    // Clamping keeps the nearest point on the segment; beyond either end, the distance is to that
    // end.
    const float t = std::clamp(dot(p - start, axis) / lengthSquared(axis), 0.0f, 1.0f);
    return distance(p, start + axis * t);
}

}  // namespace

std::optional<Float2> SkinningData::skinPoint(Float2 point, const std::optional<BoneIndexBindSet>& boundBones) const {
    constexpr float EPSILON = 1.1920929e-7f;
    const float longest = longestBindPoseBoneScale;
    const size_t count = std::min(bindPose.size(), skinningMatrices.size());
    float totalWeight = 0;
    Float2 sum;
    for (size_t i = 0; i < count; ++i) {
        if (boundBones && !boundBones->boundBones.get(int64_t(i))) continue;
        const Bone& bone = bindPose[i];
        float d = distanceToBone(point, bone.bindPose);
        if (longest > EPSILON) d /= longest;
        // At distance 0.5 this gives 1.6; from 0.1 inwards it stays at 1000, so a point on the
        // bone avoids an infinite weight.
        const float falloff = std::min(0.1f / (d * d * d * d), 1000.0f);
        float lengthFactor = bone.bindPose.scale / longest;
        // A longest scale of 0 makes the quotient infinite or NaN, and length then has no
        // influence.
        if (!std::isfinite(lengthFactor)) lengthFactor = 1;
        float weight = bone.strength * bone.strength * lengthFactor * falloff;
        // Written negated so that NaN also becomes 0.
        if (!(weight >= 0)) weight = 0;
        totalWeight += weight;
        sum += (skinningMatrices[i] * point) * weight;
    }
    if (!(totalWeight > 0)) return std::nullopt;
    return sum / totalWeight;
}

}  // namespace pemlark
