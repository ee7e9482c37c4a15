#pragma once
// Bone rigs on plain values: bones and their poses, the rig posed in skinning space with its
// chains bent towards their targets by inverse kinematics, and the chains whose target hangs
// below their own root.
//
// A pose's frame maps a bone-local (u, v) to position + (s·cos θ·u − sin θ·v, s·sin θ·u + cos θ·v):
// the bone's own axis is stretched by its length s, the perpendicular one is not. A stored bind
// pose is relative to its parent: its position is a point of the parent's frame (x = 1 is the
// parent's tip), its rotation adds to the parent's unless the bone rotates independently, and its
// length is absolute.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

// The single-precision π and 2π that bone angles are wrapped with.
inline constexpr float BONE_PI = 3.1415925f;
inline constexpr float BONE_TWO_PI = 6.283185f;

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
};

// The tip of a bone: position + length·(cos rotation, sin rotation).
[[nodiscard]] Float2 boneEndPoint(Float2 position, float rotation, float length);
// The frame of a pose, and its inverse (the frame itself when the length is 0).
[[nodiscard]] AffineTransform boneFrameTransform(const BonePose& pose);
[[nodiscard]] AffineTransform inverseBoneFrameTransform(const BonePose& pose);

// m when it lies in [lower, upper], also once whole turns are removed; otherwise the nearer bound.
[[nodiscard]] float clampAngle(float m, float lower, float upper);
// A local rotation held to the bone's limits (from its bind rotation r: r + min to
// r + max(min, max)); unchanged without limits.
[[nodiscard]] float limitBoneRotation(const Bone& bone, float rotation);

// counts[p] (sized to the bones, zeroed by the caller) += 1 for each bone whose parent is p and
// which is not ignored by IK; parents outside the rig count nowhere.
void calculateIKChildrenCounts(std::span<int64_t> counts, std::span<const Bone> bones);
// The tolerance a rig's chains are solved to: 0.02 below 32 pixels on the shorter side, else 0.1.
[[nodiscard]] float ikTolerance(int64_t width, int64_t height);

// The poses of a rig at one frame. Arrays are emptied and refilled on every evaluation, keeping
// their storage.
struct BoneRigPose {
    std::vector<Bone> bindPose;  // copies of the bones with the bind pose in skinning space
    std::vector<BonePose> currentPose;
    std::vector<AffineTransform> boneToSkinningTransforms;  // the frames of the current poses
    std::vector<AffineTransform> skinningMatrices;          // current frame · inverse bind frame
    float longestBindPoseBoneScale = 0;                     // 0 for a rig without bones
};

// Poses a rig. localPoses holds, per bone, its parent-relative pose at the frame (animated,
// limits applied), or is empty for the rest state (the stored bind poses, no IK). With local
// poses, every bone with a target in range bends its chain towards the target's current position,
// chain after chain in bone order. A parent outside [0, i) makes bone i a root.
void poseBoneRig(std::span<const Bone> bones, std::span<const BonePose> localPoses, float tolerance,
                 std::vector<Bone>& bindPose, std::vector<BonePose>& currentPose,
                 std::vector<AffineTransform>& boneToSkinningTransforms,
                 std::vector<AffineTransform>& skinningMatrices, float& longestBindPoseBoneScale);
inline void poseBoneRig(std::span<const Bone> bones, std::span<const BonePose> localPoses, float tolerance,
                        BoneRigPose& into) {
    poseBoneRig(bones, localPoses, tolerance, into.bindPose, into.currentPose, into.boneToSkinningTransforms,
                into.skinningMatrices, into.longestBindPoseBoneScale);
}

// FABRIK on virtual bones joining the origins of consecutive chain bones, with stretching,
// rotation limits, and nudges and a pulled-in target that free chains stuck at their limits.
struct IKSolver {
    struct VirtualBone {
        int64_t boneIndex = 0;
        float length = 0;
        float rotation = 0;
        float rotationOffset = 0;  // from the bone's rotation to the virtual bone's
        BonePose closestPose;      // the bone's pose when the tip came closest
    };

    // Bends the chain (root first, valid bone indices) in pose towards target; returns the final
    // distance of the tip from the target. At most 40 iterations.
    static float solve(std::vector<BonePose>& pose, std::vector<VirtualBone>& chain, std::span<const Bone> bones,
                       Float2 target, float tolerance);
    // One pass from the tip to the root, each bone placed its virtual length back from the point
    // the one after it starts at, within its limits.
    static void backwardPass(std::vector<BonePose>& pose, std::vector<VirtualBone>& chain, std::span<const Bone> bones,
                             Float2 target);
};

// The target index of every bone whose chain root lies on the parent walk up from its target, in
// bone order (once per such bone). Both walks end after as many steps as there are bones, so a
// rig with cyclic links ends too.
[[nodiscard]] std::vector<int64_t> ikChainFeedbackLoops(std::span<const Bone> bones);

}  // namespace pemlark
