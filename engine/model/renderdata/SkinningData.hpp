#pragma once
// What a bone rig hands the layers it deforms for one frame: the bones' bind poses in skinning
// space, the matrices that take a point of the bind pose to its posed place, the spaces they work
// in, and how far its smart actions have run.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/values/Bone.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// How the in and out controls of a path's control points follow the bones.
enum class InOutPathControlSkinningMode : uint8_t { legacySmooth = 0, localized = 1, smooth = 2 };
// None outside the three raw values.
[[nodiscard]] std::optional<InOutPathControlSkinningMode> inOutPathControlSkinningModeFromRaw(int64_t raw);
// The mode's localised name.
[[nodiscard]] std::string description(InOutPathControlSkinningMode mode);

// How far one smart bone action has run: its relative amount and the local frame its keyframes
// are read at.
struct SmartBoneActionProgress {
    float relative = 0;
    int64_t localFrame = 0;
    bool operator==(const SmartBoneActionProgress&) const = default;
};

struct SkinningData {
    std::vector<Bone> bindPose;  // in skinning space, one per bone of the rig
    std::vector<AffineTransform> skinningMatrices;
    AffineTransform worldToSkinning;
    AffineTransform skinningToWorld;
    std::optional<GUID> rootLayer;  // the layer the rig is attached to, whose space skinning space is
    InOutPathControlSkinningMode inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
    float longestBindPoseBoneScale = 0;
    std::vector<SmartBoneActionProgress> actionsProgress;  // emptied by every evaluation of the rig
    // Each bind pose's axis times its length, from updateBoneAxes(), so that skinning a point turns
    // no angles; worked out per point while its size differs from the bind pose's.
    std::vector<Float2> boneAxes;
    bool operator==(const SkinningData&) const = default;

    // Fills boneAxes from the bind pose.
    void updateBoneAxes();

    // Linear-blend skinning of a point of skinning space by the bones with a skinning matrix
    // (only those in boundBones when given), each weighted by its strength squared, its length
    // and the falloff of its distance to the point; none when no bone gives it weight.
    [[nodiscard]] std::optional<Float2> skinPoint(Float2 point, const std::optional<BoneIndexBindSet>& boundBones) const;
    // The weighted mean of those bones' skinning matrices at a point of skinning space, with the
    // weights of skinPoint; the identity when the weights sum to 0.
    [[nodiscard]] AffineTransform skinningMatrix(Float2 point, const std::optional<BoneIndexBindSet>& boundBones) const;
};

}  // namespace pemlark
