#pragma once
// A bone of a rig as skinning reads it (its pose, strength and bound layers), and the set of a
// rig's bones that deform one layer.
#include "engine/foundation/DynamicIndexOptionSet.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

// A bone's place: the segment from position to position + scale·(cos rotation, sin rotation).
struct BonePose {
    Float2 position;
    float rotation = 0;
    float scale = 1;  // the bone's length
    bool operator==(const BonePose&) const = default;
};

struct Bone {
    // Rotation limits and the inverse-kinematics settings of a bone.
    struct Constraints {
        // The allowed range of the bone's rotation, added to its bind rotation (radians).
        struct RotationLimits {
            float minRotation = 0;
            float maxRotation = 0;
            bool operator==(const RotationLimits&) const = default;
        };

        std::optional<RotationLimits> rotationLimits;
        bool independentRotation = false;  // the rotation is not added to the parent's
        int64_t ikTargetBoneIndex = -1;    // the bone the tip of this bone's chain reaches for; none
        bool ignoredByIK = false;          // ends every chain coming from below
        float maxIKStretching = 1;         // the factor up to which the bone may lengthen

        bool operator==(const Constraints&) const = default;
    };

    std::string name;
    int64_t parentIndex = -1;  // none
    BonePose bindPose;         // relative to the parent bone
    float strength = 1;        // enters the skinning weight squared
    Constraints constraints;
    std::unordered_set<GUID> boundLayers;

    bool operator==(const Bone&) const = default;

    // Whether boundLayers holds the layer or an ancestor of it: the layer it is an effect of,
    // else its parent group, else the animation layer of its drawing, each only when the clip
    // holds it, up to a layer without one.
    [[nodiscard]] bool bindsLayerOrAncestor(const GUID& layerId, const AnimationClip& clip) const;
};

// The indices of the bones that deform one layer.
struct BoneIndexBindSet {
    DynamicIndexOptionSet boundBones;

    // None (every bone) when no bone has bound layers or the clip lacks the layer; else the bones
    // that bind the layer or an ancestor; when none does, the bones without bound layers (an
    // empty set when every bone has some).
    [[nodiscard]] static std::optional<BoneIndexBindSet> forLayer(const GUID& layerId, const std::vector<Bone>& bones,
                                                                  const AnimationClip& clip);
};

}  // namespace pemlark
