// Bone rigs on plain values: the limit clamp, poses in parents' frames, skinning matrices beside
// GLM's, inverse kinematics on seeded chains, and chains that feed back into their targets, also on
// damaged rigs.
#include "engine/effects/BoneRig.hpp"

#include "tests/testkit/AffineTestSupport.hpp"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/matrix_transform_2d.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace pemlark::bone_rig_test {
namespace {

Bone rigBone(Float2 position, float rotation, float length, int64_t parent = -1) {
    Bone bone;
    bone.parentIndex = parent;
    bone.bindPose = {position, rotation, length};
    return bone;
}

Bone::Constraints::RotationLimits limits(float lo, float hi) { return {lo, hi}; }

// x in [−π, π) away from 0 by whole turns.
float wrapped(float x) {
    float r = std::remainder(x, BONE_TWO_PI);
    return r;
}

struct Chain {
    std::vector<Bone> bones;  // the chain 0 … n − 1, then the target bone n
    float reach = 0;          // the sum of the chain's lengths
};

// n bones, each at its parent's tip, turned by up to ±0.8 from it, 10 to 40 long; bone n is a
// free root at target, which bone n − 1 reaches for.
Chain seededChain(std::mt19937& random, int n, Float2 target) {
    std::uniform_real_distribution<float> turn(-0.8f, 0.8f), length(10, 40);
    Chain c;
    for (int i = 0; i < n; ++i) {
        c.bones.push_back(rigBone(i == 0 ? Float2{0, 0} : Float2{1, 0}, turn(random), length(random), i - 1));
        c.reach += c.bones.back().bindPose.scale;
    }
    c.bones.back().constraints.ikTargetBoneIndex = n;
    c.bones.push_back(rigBone(target, 0, 1));
    return c;
}

BoneRigPose solved(const std::vector<Bone>& bones, float tolerance = 0.1f) {
    std::vector<BonePose> local;
    for (const Bone& b : bones) local.push_back({b.bindPose.position, limitBoneRotation(b, b.bindPose.rotation), b.bindPose.scale});
    BoneRigPose pose;
    poseBoneRig(bones, local, tolerance, pose);
    return pose;
}

Float2 tipOf(const BonePose& p) { return boneEndPoint(p.position, p.rotation, p.scale); }

Float2 polar(float r, float angle) { return {r * std::cos(angle), r * std::sin(angle)}; }

TEST(BoneRig, ClampAngleKeepsAnglesInRangeOnceWholeTurnsAreRemoved) {
    struct Case {
        const char* what;
        float m, lower, upper, expected;
    };
    const Case cases[] = {
        {"inside", 0.3f, -0.5f, 0.5f, 0.3f},
        {"above, nearer the upper bound", 0.7f, -0.5f, 0.5f, 0.5f},
        {"below, nearer the lower bound", -0.9f, -0.5f, 0.5f, -0.5f},
        {"a whole turn plus 0.2 lies in range", 6.4832f, -0.5f, 0.5f, 6.4832f},
        {"a whole turn back lies in range", -6.0832f, -0.5f, 0.5f, -6.0832f},
        {"across the half turn, nearer the upper bound", -3.0f, 2.5f, 3.0f, 3.0f},
        {"an empty range gives its bound", 1.0f, 0.2f, 0.2f, 0.2f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(clampAngle(c.m, c.lower, c.upper), c.expected) << c.what;

    Bone bone = rigBone({0, 0}, 1, 1);
    bone.constraints.rotationLimits = limits(0.5f, -0.5f);  // the upper bound is raised to the lower
    EXPECT_FLOAT_EQ(limitBoneRotation(bone, 0.2f), 1.5f);
    bone.constraints.rotationLimits.reset();
    EXPECT_FLOAT_EQ(limitBoneRotation(bone, 0.2f), 0.2f);
}

TEST(BoneRig, BonesArePlacedInTheirParentsFrames) {
    // A child at (0.5, 2) under a parent of length 4 sits at the parent's position + (2, 2); a
    // child at (1, 0) at the parent's tip, turned with it unless it rotates independently.
    const float turn = 0.3f;
    std::vector<Bone> bones{rigBone({10, 5}, turn, 4), rigBone({0.5f, 2}, 0.1f, 3, 0), rigBone({1, 0}, 0.2f, 2, 0)};
    bones[2].constraints.independentRotation = true;
    BoneRigPose rest;
    poseBoneRig(bones, {}, 0.1f, rest);
    const Float2 axis{std::cos(turn), std::sin(turn)}, normal{-std::sin(turn), std::cos(turn)};
    const Float2 child = rest.bindPose[1].bindPose.position;
    EXPECT_NEAR(child.x, 10 + 2 * axis.x + 2 * normal.x, 1e-5f);
    EXPECT_NEAR(child.y, 5 + 2 * axis.y + 2 * normal.y, 1e-5f);
    EXPECT_NEAR(rest.bindPose[1].bindPose.rotation, turn + 0.1f, 1e-6f);
    const Float2 tip = tipOf(rest.bindPose[0].bindPose);
    EXPECT_NEAR(rest.bindPose[2].bindPose.position.x, tip.x, 1e-5f);
    EXPECT_NEAR(rest.bindPose[2].bindPose.position.y, tip.y, 1e-5f);
    EXPECT_FLOAT_EQ(rest.bindPose[2].bindPose.rotation, 0.2f);
    EXPECT_FLOAT_EQ(rest.longestBindPoseBoneScale, 4);
    // At rest the current poses are the bind poses and every skinning matrix is the identity.
    for (size_t i = 0; i < bones.size(); ++i) {
        EXPECT_EQ(rest.currentPose[i], rest.bindPose[i].bindPose);
        test::expectIdentityNear(rest.skinningMatrices[i]);
    }
}

// A bone's frame by GLM: translate, rotate, then stretch the bone's own axis by its length.
glm::mat3 glmFrame(Float2 position, float rotation, float length) {
    return glm::scale(glm::rotate(glm::translate(glm::mat3(1), glm::vec2(position.x, position.y)), rotation),
                      glm::vec2(length, 1));
}

// The world frames of a rig whose poses are parent-relative (position in the parent's frame,
// rotation added unless independent, length absolute).
std::vector<glm::mat3> glmWorldFrames(const std::vector<Bone>& bones, const std::vector<BonePose>& local) {
    std::vector<glm::mat3> frames;
    std::vector<float> rotations;
    for (size_t i = 0; i < bones.size(); ++i) {
        const BonePose& p = local[i];
        const int64_t parent = bones[i].parentIndex;
        glm::vec2 position(p.position.x, p.position.y);
        float rotation = p.rotation;
        if (parent >= 0) {
            position = glm::vec2(frames[size_t(parent)] * glm::vec3(position, 1));
            if (!bones[i].constraints.independentRotation) rotation += rotations[size_t(parent)];
        }
        frames.push_back(glmFrame({position.x, position.y}, rotation, p.scale));
        rotations.push_back(rotation);
    }
    return frames;
}

TEST(BoneRig, SkinningMatricesAreTheWorldPoseAfterTheInverseBindPoseAsGlmComputesThem) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> place(-2, 2), turn(-3, 3), length(0.5f, 60), point(-100, 100);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // 12 bones, each a root or the child of an earlier one; the animated poses differ from
        // the bind poses in every value.
        std::vector<Bone> bones;
        std::vector<BonePose> local;
        for (int64_t i = 0; i < 12; ++i) {
            const int64_t parent = std::uniform_int_distribution<int64_t>(-1, i - 1)(random);
            bones.push_back(rigBone({place(random), place(random)}, turn(random), length(random), parent));
            bones.back().constraints.independentRotation = random() % 4 == 0;
            local.push_back({{place(random), place(random)}, turn(random), length(random)});
        }
        std::vector<BonePose> bind;
        for (const Bone& b : bones) bind.push_back(b.bindPose);
        const std::vector<glm::mat3> world = glmWorldFrames(bones, local), bindWorld = glmWorldFrames(bones, bind);
        BoneRigPose pose;
        poseBoneRig(bones, local, 0.1f, pose);
        ASSERT_EQ(pose.skinningMatrices.size(), bones.size());
        for (size_t i = 0; i < bones.size(); ++i) {
            SCOPED_TRACE(i);
            const glm::mat3 expected = world[i] * glm::inverse(bindWorld[i]);
            for (int k = 0; k < 3; ++k) {
                const Float2 p{point(random), point(random)};
                const Float2 ours = pose.skinningMatrices[i] * p;
                const glm::vec3 theirs = expected * glm::vec3(p.x, p.y, 1);
                const float tolerance = 1e-3f * (1 + std::abs(theirs.x) + std::abs(theirs.y));
                EXPECT_NEAR(ours.x, theirs.x, tolerance);
                EXPECT_NEAR(ours.y, theirs.y, tolerance);
            }
        }
    }
}

// Plain FABRIK on the joints of a chain (root first, one more joint than lengths): at most
// `iterations` rounds of a backward and a forward pass, stopping once the end is within the
// tolerance. Returns the end.
Float2 textbookFabrik(std::vector<Float2> joints, const std::vector<float>& lengths, Float2 target, float tolerance,
                      int iterations) {
    const Float2 root = joints.front();
    for (int round = 0; round < iterations && distance(joints.back(), target) >= tolerance; ++round) {
        joints.back() = target;
        for (size_t i = lengths.size(); i-- > 0;)
            joints[i] = joints[i + 1] + (joints[i] - joints[i + 1]) * (lengths[i] / distance(joints[i], joints[i + 1]));
        joints.front() = root;
        for (size_t i = 0; i < lengths.size(); ++i)
            joints[i + 1] = joints[i] + (joints[i + 1] - joints[i]) * (lengths[i] / distance(joints[i + 1], joints[i]));
    }
    return joints.back();
}

TEST(BoneRig, ReachableTargetsAreMetWithinTheTolerance) {
    // Chains without limits bend as plain FABRIK does; most meet the tolerance within the 40
    // iterations (a folded chain may converge slowly).
    std::mt19937 random(20261219);
    std::uniform_real_distribution<float> share(0, 1), angle(-3, 3);
    std::uniform_int_distribution<int> size(2, 5);
    int chains = 0, met = 0;
    for (int round = 0; round < 500; ++round) {
        const int n = size(random);
        Chain probe = seededChain(random, n, {0, 0});
        // From the inner radius a long bone leaves (plus a fifth of the reach) to 0.85 of the reach.
        float longest = 0;
        for (int i = 0; i < n; ++i) longest = std::max(longest, probe.bones[size_t(i)].bindPose.scale);
        const float inner = std::max(0.0f, 2 * longest - probe.reach) + 0.2f * probe.reach;
        if (inner >= 0.85f * probe.reach) continue;
        const float r = inner + share(random) * (0.85f * probe.reach - inner);
        const Float2 target = polar(r, angle(random));
        probe.bones.back().bindPose.position = target;

        BoneRigPose rest;
        poseBoneRig(probe.bones, {}, 0.1f, rest);
        std::vector<Float2> joints;
        std::vector<float> lengths;
        for (int i = 0; i < n; ++i) {
            joints.push_back(rest.currentPose[size_t(i)].position);
            lengths.push_back(rest.currentPose[size_t(i)].scale);
        }
        joints.push_back(tipOf(rest.currentPose[size_t(n - 1)]));
        const Float2 expected = textbookFabrik(joints, lengths, target, 0.1f, 40);

        const BoneRigPose pose = solved(probe.bones);
        const Float2 tip = tipOf(pose.currentPose[size_t(n - 1)]);
        ++chains;
        if (distance(tip, target) < 0.1f) ++met;
        EXPECT_LT(distance(tip, expected), 1e-3f * probe.reach) << "round " << round;
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(pose.currentPose[size_t(i)].scale, probe.bones[size_t(i)].bindPose.scale) << "round " << round;
        // The root stays where it is, each bone starts at the tip of the one before.
        EXPECT_NEAR(pose.currentPose[0].position.x, 0, 1e-3f);
        EXPECT_NEAR(pose.currentPose[0].position.y, 0, 1e-3f);
        for (int i = 1; i < n; ++i) {
            const Float2 joint = tipOf(pose.currentPose[size_t(i - 1)]);
            EXPECT_NEAR(distance(joint, pose.currentPose[size_t(i)].position), 0, 1e-2f) << "round " << round;
        }
    }
    ASSERT_GT(chains, 300);
    EXPECT_GE(met, chains * 95 / 100);
}

TEST(BoneRig, OutOfReachChainsLieStraightTowardsTheTargetAtTheirLength) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> beyond(1.2f, 3), angle(-3, 3);
    for (int round = 0; round < 50; ++round) {
        Chain probe = seededChain(random, 3, {0, 0});
        const float direction = angle(random);
        probe.bones.back().bindPose.position = polar(beyond(random) * probe.reach, direction);
        const BoneRigPose pose = solved(probe.bones);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(wrapped(pose.currentPose[size_t(i)].rotation - direction), 0, 2e-3f) << "round " << round;
            EXPECT_FLOAT_EQ(pose.currentPose[size_t(i)].scale, probe.bones[size_t(i)].bindPose.scale);
        }
    }
    // A connected chain (the child's stored place is its parent's stored end) is laid straight
    // at once.
    std::vector<Bone> connected{rigBone({0, 0}, 0, 1), rigBone({1, 0}, 0.5f, 1, 0), rigBone({0, 10}, 0, 1)};
    connected[1].constraints.ikTargetBoneIndex = 2;
    const BoneRigPose pose = solved(connected);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(pose.currentPose[size_t(i)].rotation, BONE_PI / 2, 1e-5f);
    EXPECT_NEAR(pose.currentPose[1].position.y, 1, 1e-5f);
}

TEST(BoneRig, StretchingLengthensUpToItsFactorAndNeverShortens) {
    // One bone of length 10 stretching up to 2, its target at 15: reached.
    std::vector<Bone> one{rigBone({0, 0}, 0.4f, 10), rigBone({15, 0}, 0, 1)};
    one[0].constraints.ikTargetBoneIndex = 1;
    one[0].constraints.maxIKStretching = 2;
    BoneRigPose pose = solved(one);
    EXPECT_NEAR(pose.currentPose[0].scale, 15, 1e-3f);
    EXPECT_NEAR(distance(tipOf(pose.currentPose[0]), Float2{15, 0}), 0, 0.1f);
    // Beyond twice its length it stops at twice.
    one[1].bindPose.position = {50, 0};
    pose = solved(one);
    EXPECT_NEAR(pose.currentPose[0].scale, 20, 1e-3f);

    // A factor below 1 (only from a file) is taken as 1: out of reach, nothing shrinks.
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        Chain probe = seededChain(random, 3, {0, 0});
        for (int i = 0; i < 3; ++i) probe.bones[size_t(i)].constraints.maxIKStretching = i == 1 ? 0.5f : 1.5f;
        probe.bones.back().bindPose.position = {probe.reach * 3, 0};
        pose = solved(probe.bones);
        EXPECT_FLOAT_EQ(pose.currentPose[1].scale, probe.bones[1].bindPose.scale) << "round " << round;
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(pose.currentPose[size_t(i)].scale, probe.bones[size_t(i)].bindPose.scale) << "round " << round;
    }
}

TEST(BoneRig, SolvedChainsKeepTheirRotationLimits) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> lo(-1.2f, 0), hi(0, 1.2f), share(0.1f, 1.5f), angle(-3, 3);
    for (int round = 0; round < 100; ++round) {
        Chain probe = seededChain(random, 4, {0, 0});
        for (int i = 1; i < 4; ++i) probe.bones[size_t(i)].constraints.rotationLimits = limits(lo(random), hi(random));
        probe.bones.back().bindPose.position = polar(share(random) * probe.reach, angle(random));
        const BoneRigPose pose = solved(probe.bones);
        for (int i = 1; i < 4; ++i) {
            const Bone& b = probe.bones[size_t(i)];
            const float local = pose.currentPose[size_t(i)].rotation - pose.currentPose[size_t(i - 1)].rotation -
                                b.bindPose.rotation;
            const float w = wrapped(local);
            EXPECT_GE(w, b.constraints.rotationLimits->minRotation - 1e-3f) << "round " << round << " bone " << i;
            EXPECT_LE(w, b.constraints.rotationLimits->maxRotation + 1e-3f) << "round " << round << " bone " << i;
            EXPECT_FLOAT_EQ(pose.currentPose[size_t(i)].scale, b.bindPose.scale);
        }
    }
}

TEST(BoneRig, ChainsThatReachForThemselvesOrLoopStillEnd) {
    // A bone reaching for itself, a chain reaching for its root, and parent links in a cycle:
    // each evaluation ends with finite poses.
    std::vector<Bone> self{rigBone({0, 0}, 0, 10), rigBone({1, 0}, 0.3f, 10, 0)};
    self[1].constraints.ikTargetBoneIndex = 1;
    std::vector<Bone> root = self;
    root[1].constraints.ikTargetBoneIndex = 0;
    std::vector<Bone> cycle{rigBone({0, 0}, 0, 10, 2), rigBone({1, 0}, 0.3f, 10, 0), rigBone({1, 0}, 0.3f, 10, 1),
                            rigBone({5, 5}, 0, 1)};
    cycle[2].constraints.ikTargetBoneIndex = 3;
    std::vector<Bone> limited = self;
    limited[1].constraints.rotationLimits = limits(-0.1f, 0.1f);
    for (const auto* rig : {&self, &root, &cycle, &limited}) {
        const BoneRigPose pose = solved(*rig);
        ASSERT_EQ(pose.currentPose.size(), rig->size());
        for (const BonePose& p : pose.currentPose) {
            EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
            EXPECT_TRUE(std::isfinite(p.rotation) && std::isfinite(p.scale));
        }
    }
}

TEST(BoneRig, ChildrenOutsideTheChainFollowTheirMovedParents) {
    // Bone 2 hangs at bone 0's tip, off the chain 0–1 that reaches for bone 3.
    std::vector<Bone> bones{rigBone({0, 0}, 0, 10), rigBone({1, 0}, 0, 10, 0), rigBone({1, 0}, 1, 5, 0),
                            rigBone({0, 15}, 0, 1)};
    bones[1].constraints.ikTargetBoneIndex = 3;
    bones[2].constraints.ignoredByIK = true;  // not counted, so the chain runs up to bone 0
    const BoneRigPose pose = solved(bones);
    ASSERT_GT(std::abs(pose.currentPose[0].rotation), 0.1f);  // the chain turned bone 0
    const Float2 tip = tipOf(pose.currentPose[0]);
    EXPECT_NEAR(distance(pose.currentPose[2].position, tip), 0, 1e-4f);
    EXPECT_NEAR(pose.currentPose[2].rotation, pose.currentPose[0].rotation + 1, 1e-5f);
    // Its frame and skinning matrix follow.
    const AffineTransform expected = boneFrameTransform(pose.currentPose[2]) *
                                     inverseBoneFrameTransform(pose.bindPose[2].bindPose);
    EXPECT_NEAR(pose.skinningMatrices[2].tx, expected.tx, 1e-4f);
    EXPECT_NEAR(pose.skinningMatrices[2].a, expected.a, 1e-5f);
}

TEST(BoneRig, FeedbackLoopsAreChainsWhoseTargetHangsBelowTheirRoot) {
    // 0 torso; 1, 2 left arm; 3, 4 right arm; 5 free.
    auto body = [] {
        std::vector<Bone> b{rigBone({0, 0}, 0, 10),    rigBone({1, 0}, 0, 5, 0), rigBone({1, 0}, 0, 5, 1),
                            rigBone({1, 0}, 0, 5, 0),  rigBone({1, 0}, 0, 5, 3), rigBone({20, 20}, 0, 1)};
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int64_t>> targets;  // bone, target
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"no targets", {}, {}},
        {"a free target", {{2, 5}}, {}},
        {"a bone reaching for itself", {{2, 2}}, {2}},
        {"a hand reaching for its own arm", {{2, 1}}, {1}},
        {"a hand reaching for the other hand stops below the torso", {{2, 4}}, {}},
        {"a target outside the rig", {{2, 9}, {4, -3}}, {}},
        {"two chains with one target list it twice", {{2, 2}, {1, 2}}, {2, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Bone> bones = body();
        for (const auto& [bone, target] : c.targets) bones[size_t(bone)].constraints.ikTargetBoneIndex = target;
        EXPECT_EQ(ikChainFeedbackLoops(bones), c.expected) << c.what;
    }
    // A single arm under the torso: its chain runs up to the torso, which the target hangs below.
    std::vector<Bone> oneArm{rigBone({0, 0}, 0, 10), rigBone({1, 0}, 0, 5, 0), rigBone({1, 0}, 0, 5, 1)};
    oneArm[2].constraints.ikTargetBoneIndex = 0;
    EXPECT_EQ(ikChainFeedbackLoops(oneArm), std::vector<int64_t>{0});
    // Parent links in a cycle end the walks.
    std::vector<Bone> cycle{rigBone({0, 0}, 0, 1, 1), rigBone({0, 0}, 0, 1, 0), rigBone({0, 0}, 0, 1, 3),
                            rigBone({0, 0}, 0, 1, 2)};
    cycle[0].constraints.ikTargetBoneIndex = 2;
    cycle[1].constraints.ikTargetBoneIndex = 1;
    EXPECT_EQ(ikChainFeedbackLoops(cycle), std::vector<int64_t>{1});
}

}  // namespace
}  // namespace pemlark::bone_rig_test
