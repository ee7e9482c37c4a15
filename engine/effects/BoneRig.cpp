/*
 * Poses a bone rig in two stages: parent-relative poses are carried down the hierarchy into
 * skinning space, then, for an animated rig, chains are bent towards their targets and the bones
 * hanging from them are placed again. A bone must stand after its parent, because it is placed
 * from the pose and frame already stored for that parent. IKSolver::solve edits the current poses
 * in place and leaves the frames stale, so the closing loop of poseBoneRig has to rebuild frames
 * and matrices afterwards. The feedback check finds chain roots by the same stopping rules as
 * poseBoneRig, so the two must change together. No state is kept between calls.
 */
#include "engine/effects/BoneRig.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace pemlark {
namespace {

Float2 unitAt(float angle) { return {std::cos(angle), std::sin(angle)}; }
float angleOf(Float2 v) { return std::atan2(v.y, v.x); }

// x wrapped into [−π, π).
float wrapAngle(float x) {
    // std::remainder gives a value in [−π, π], so the negative half is lifted by a turn before π
    // is taken off again. For x = 3π/2 the remainder of 5π/2 is π/2, and the result is −π/2.
    float r = std::remainder(x + BONE_PI, BONE_TWO_PI);
    if (r < 0) r += BONE_TWO_PI;
    return r - BONE_PI;
}

// The signed difference from `from` to `to` the short way round.
float shortestAngle(float to, float from) {
    // The smaller angle is lifted by one turn to measure each way round, which expects the inputs
    // to be less than a turn apart. For to = −3 and from = 3, a is 3.283, so going up costs 0.283
    // against 6 going down, and the result is +0.283.
    const float a = from <= to ? to : to + BONE_TWO_PI;
    const float b = to <= from ? from : from + BONE_TWO_PI;
    return std::abs(a - from) < std::abs(b - to) ? a - from : -(b - to);
}

bool inRange(int64_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// The pose of a bone in its parent's posed frame, or the pose itself for a root.
BonePose placeInParent(const BonePose& local, const Bone& bone, const BonePose* parent,
                       const AffineTransform* parentFrame) {
    // The length is not multiplied by the parent's. An independently rotating bone still has its
    // origin carried along by the parent's frame; only the added rotation is left out.
    if (!parent) return local;
    BonePose out = local;
    out.position = *parentFrame * local.position;
    if (!bone.constraints.independentRotation) out.rotation += parent->rotation;
    return out;
}

Float2 tipOf(const BonePose& pose) { return boneEndPoint(pose.position, pose.rotation, pose.scale); }

}  // namespace

Float2 boneEndPoint(Float2 position, float rotation, float length) { return position + unitAt(rotation) * length; }

AffineTransform boneFrameTransform(const BonePose& pose) {
    const float c = std::cos(pose.rotation), s = std::sin(pose.rotation);
    return {pose.scale * c, -s, pose.scale * s, c, pose.position.x, pose.position.y};
}

AffineTransform inverseBoneFrameTransform(const BonePose& pose) {
    const AffineTransform m = boneFrameTransform(pose);
    const float det = m.a * m.d - m.b * m.c;  // the length
    // A bone of length 0 flattens its frame to a line, which has no inverse; returning early
    // avoids the division by zero.
    if (det == 0) return m;
    const float a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    return {a, b, c, d, -(a * m.tx + b * m.ty), -(c * m.tx + d * m.ty)};
}

float clampAngle(float m, float lower, float upper) {
    if (lower <= m && m <= upper) return m;
    // Both bounds are measured from m the short way round, so m may be whole turns away from the
    // range. With limits −0.5 to 0.5, m = 6.3 gives low ≈ −0.52 and high ≈ 0.48 and comes back
    // unchanged as 6.3, its extra turn included. With limits 0 to 1, m = 2 gives −2 and −1, so the
    // upper bound is returned.
    const float low = wrapAngle(lower - m), high = wrapAngle(upper - m);
    if (low <= 0 && high >= 0) return m;
    return std::abs(low) < std::abs(high) ? lower : upper;
}

float limitBoneRotation(const Bone& bone, float rotation) {
    const auto& limits = bone.constraints.rotationLimits;
    if (!limits) return rotation;
    const float r = bone.bindPose.rotation;
    // The inner max keeps the range ordered: a minimum of 0.5 with a maximum of 0.2 pins the
    // rotation at r + 0.5.
    return clampAngle(rotation, r + limits->minRotation, r + std::max(limits->minRotation, limits->maxRotation));
}

// A count above 1 marks a branching bone, where chains coming from below stop. Counts are added to
// what the span already holds.
void calculateIKChildrenCounts(std::span<int64_t> counts, std::span<const Bone> bones) {
    for (const Bone& bone : bones)
        if (inRange(bone.parentIndex, counts.size()) && !bone.constraints.ignoredByIK)
            ++counts[static_cast<size_t>(bone.parentIndex)];
}

float ikTolerance(int64_t width, int64_t height) { return std::min(width, height) < 32 ? 0.02f : 0.1f; }

void poseBoneRig(std::span<const Bone> bones, std::span<const BonePose> localPoses, float tolerance,
                 std::vector<Bone>& bindPose, std::vector<BonePose>& currentPose,
                 std::vector<AffineTransform>& boneToSkinning, std::vector<AffineTransform>& skinningMatrices,
                 float& longest) {
    // The outputs are cleared before the inputs are read, so neither input span may view one of
    // these vectors.
    bindPose.clear();
    currentPose.clear();
    boneToSkinning.clear();
    skinningMatrices.clear();
    longest = 0;
    const size_t n = bones.size();
    // Local poses of any other count are ignored as a whole, and the rig takes its rest state
    // without inverse kinematics.
    const bool animated = localPoses.size() == n && n > 0;

    for (size_t i = 0; i < n; ++i) {
        const Bone& bone = bones[i];
        const bool hasParent = bone.parentIndex >= 0 && static_cast<size_t>(bone.parentIndex) < i;
        const size_t p = hasParent ? static_cast<size_t>(bone.parentIndex) : 0;

        // This points into the output vector, which the push_back below may reallocate, so the
        // bone is fully placed before it is appended.
        const BonePose* parentBind = hasParent ? &bindPose[p].bindPose : nullptr;
        const AffineTransform parentBindFrame = hasParent ? boneFrameTransform(*parentBind) : AffineTransform{};
        Bone placed = bone;
        placed.bindPose = placeInParent(bone.bindPose, bone, parentBind, &parentBindFrame);
        bindPose.push_back(std::move(placed));
        longest = std::max(longest, bone.bindPose.scale);

        const BonePose& local = animated ? localPoses[i] : bone.bindPose;
        const BonePose current = placeInParent(local, bone, hasParent ? &currentPose[p] : nullptr,
                                               hasParent ? &boneToSkinning[p] : nullptr);
        currentPose.push_back(current);
        boneToSkinning.push_back(boneFrameTransform(current));
        // In the rest state the current and bind frames are equal, so for a bone of nonzero length
        // this is the identity up to rounding.
        skinningMatrices.push_back(boneToSkinning.back() * inverseBoneFrameTransform(bindPose.back().bindPose));
    }

    if (!animated) return;
    const bool anyTarget = std::any_of(bones.begin(), bones.end(),
                                       [](const Bone& b) { return b.constraints.ikTargetBoneIndex >= 0; });
    if (!anyTarget) return;

    std::vector<int64_t> ikChildren(n, 0);
    calculateIKChildrenCounts(ikChildren, bones);
    size_t smallestRoot = n;
    std::vector<bool> solved(n, false);
    std::vector<IKSolver::VirtualBone> chain;
    for (size_t j = 0; j < n; ++j) {
        const int64_t t = bones[j].constraints.ikTargetBoneIndex;
        if (!inRange(t, n)) continue;
        // The goal is the target bone's origin, not its tip. It is read anew for each chain, so it
        // reflects an earlier chain that contained this bone; bones merely hanging from a solved
        // chain are moved only in the closing loop.
        const Float2 target = currentPose[static_cast<size_t>(t)].position;

        chain.clear();
        chain.push_back({static_cast<int64_t>(j), 0, 0, 0, currentPose[j]});
        // Collects the chain from the tip upwards. It ends below a parent that branches or is
        // ignored by IK, so with two legs under one hip each leg is its own chain and neither
        // solve moves the hip. A chain without repeats has at most n bones, so reaching n + 1
        // proves a cycle.
        while (chain.size() <= n) {
            const int64_t c = chain.back().boneIndex;
            const int64_t q = bones[static_cast<size_t>(c)].parentIndex;
            if (q < 0 || q == c || !inRange(q, n)) break;
            const size_t parent = static_cast<size_t>(q);
            if (ikChildren[parent] > 1 || bones[parent].constraints.ignoredByIK) break;
            chain.push_back({q, 0, 0, 0, currentPose[parent]});
        }
        if (chain.size() > n) continue;  // parent links that loop
        // The solver expects the root first.
        std::reverse(chain.begin(), chain.end());

        IKSolver::solve(currentPose, chain, bones, target, tolerance);
        for (const IKSolver::VirtualBone& v : chain) solved[static_cast<size_t>(v.boneIndex)] = true;
        smallestRoot = std::min(smallestRoot, static_cast<size_t>(chain.front().boneIndex));
    }

    // Bones outside the chains follow their moved parents; every frame from the first root on is
    // rebuilt from its pose.
    for (size_t k = smallestRoot; k < n; ++k) {
        const Bone& bone = bones[k];
        const bool hasParent = bone.parentIndex >= 0 && static_cast<size_t>(bone.parentIndex) < k;
        // Solved bones keep the solver's pose; placing them from their local pose again would undo
        // the bend. Going up in index means the parent's pose and frame are already final here.
        if (hasParent && !solved[k]) {
            const size_t p = static_cast<size_t>(bone.parentIndex);
            const BonePose placed = placeInParent(localPoses[k], bone, &currentPose[p], &boneToSkinning[p]);
            currentPose[k].position = placed.position;
            currentPose[k].rotation = placed.rotation;
        }
        boneToSkinning[k] = boneFrameTransform(currentPose[k]);
        skinningMatrices[k] = boneToSkinning[k] * inverseBoneFrameTransform(bindPose[k].bindPose);
    }
}

void IKSolver::backwardPass(std::vector<BonePose>& pose, std::vector<VirtualBone>& chain, std::span<const Bone> bones,
                            Float2 target) {
    Float2 x = target;
    for (size_t e = chain.size(); e-- > 0;) {
        const VirtualBone& v = chain[e];
        BonePose& b = pose[static_cast<size_t>(v.boneIndex)];
        const Float2 f = b.position;
        const float d = distance(f, x);
        // Keeps the direction from x to the old origin but sets the distance to the virtual
        // length. With x at (10, 0), the origin at (4, 0) and length 3, the new origin is (7, 0).
        // When the two points coincide there is no direction, and the origin lands on x.
        Float2 l = d == 0 ? x : x + (f - x) * (v.length / d);
        float m = angleOf(x - l) - v.rotationOffset;
        const Bone& stored = bones[static_cast<size_t>(v.boneIndex)];
        const bool isTip = e + 1 == chain.size();
        // The range is centred on the rotation of the next bone, already placed in this pass, less
        // its bind rotation. The tip has no next bone, so its limits are applied only in the
        // forward pass of solve.
        if (!isTip && stored.constraints.rotationLimits && inRange(chain[e + 1].boneIndex, pose.size())) {
            const size_t c = static_cast<size_t>(chain[e + 1].boneIndex);
            const float base = pose[c].rotation - bones[c].bindPose.rotation;
            const float first = base + stored.constraints.rotationLimits->minRotation;
            const float second = base + stored.constraints.rotationLimits->maxRotation;
            m = clampAngle(m, std::min(first, second), std::max(first, second));
            // The origin is recomputed from the clamped rotation so that position and rotation
            // still agree.
            l = x - unitAt(m + v.rotationOffset) * v.length;
        }
        b.position = l;
        b.rotation = m;
        x = l;
    }
}

float IKSolver::solve(std::vector<BonePose>& pose, std::vector<VirtualBone>& chain, std::span<const Bone> bones,
                      Float2 target, float tolerance) {
    if (chain.empty()) return 0;
    auto poseOf = [&](const VirtualBone& v) -> BonePose& { return pose[static_cast<size_t>(v.boneIndex)]; };
    auto storedOf = [&](const VirtualBone& v) -> const Bone& { return bones[static_cast<size_t>(v.boneIndex)]; };
    // The root's origin is fixed for the whole solve: the backward pass drags it away and each
    // forward pass starts from this point again.
    const Float2 p0 = poseOf(chain.front()).position;
    VirtualBone& tip = chain.back();

    // 1. Virtual bones between the origins of consecutive chain bones; the tip keeps its own.
    for (size_t e = 0; e + 1 < chain.size(); ++e) {
        const BonePose& here = poseOf(chain[e]);
        const Float2 toNext = poseOf(chain[e + 1]).position - here.position;
        chain[e].length = length(toNext);
        chain[e].rotation = angleOf(toNext);
        // The next bone may start anywhere in this bone's frame, not just at its tip. If this bone
        // has rotation 0 and the next starts straight above it, the offset is π/2; subtracting it
        // turns a virtual direction back into a bone rotation.
        chain[e].rotationOffset = shortestAngle(chain[e].rotation, here.rotation);
    }
    tip.length = poseOf(tip).scale;
    tip.rotation = poseOf(tip).rotation;
    tip.rotationOffset = 0;

    // 2. Reach.
    float sum = 0, maxLength = 0;
    bool hasLimits = false, connected = true;
    for (size_t e = 0; e < chain.size(); ++e) {
        const Bone& stored = storedOf(chain[e]);
        sum += chain[e].length;
        // A stretching factor below 1 counts as 1, so bones never shrink and maxLength is never
        // below sum.
        maxLength += chain[e].length * std::max(stored.constraints.maxIKStretching, 1.0f);
        hasLimits = hasLimits || stored.constraints.rotationLimits.has_value();
        if (e > 0) {
            const BonePose& previous = storedOf(chain[e - 1]).bindPose;
            const Float2 end = boneEndPoint(previous.position, previous.rotation, previous.scale);
            if (distance(stored.bindPose.position, end) > 1e-4f) connected = false;
        }
    }
    const float reachDistance = distance(target, p0);

    // 3. Out of reach: stretch what may stretch; a connected chain without limits is laid
    // straight towards the target.
    if (sum < reachDistance) {
        const float extra = maxLength - sum;
        const float stretch = std::min(reachDistance - sum, extra);
        const float direction = angleOf(target - p0);
        Float2 running = p0;
        for (VirtualBone& v : chain) {
            BonePose& b = poseOf(v);
            if (extra > 0 && v.length > 0) {
                // Shares the missing length in proportion to what each bone can add. Two bones of
                // length 2 with factors 1.5 and 1 and a target at 4.5 give extra 1 and stretch
                // 0.5; the first grows by 1.25 to 2.5, the second stays at 2, and the sum is 4.5.
                // The pose's scale and the virtual length must grow together.
                const float factor = 1 + stretch * (std::max(storedOf(v).constraints.maxIKStretching, 1.0f) - 1) / extra;
                b.scale *= factor;
                v.length *= factor;
            }
            if (connected && !hasLimits) {
                b.position = running;
                b.rotation = direction;
                running += unitAt(direction) * b.scale;
            }
        }
        if (connected && !hasLimits) return distance(tipOf(poseOf(tip)), target);
    }

    // 4. A target beyond even the stretched reach pulls from twice that reach along its direction.
    const bool reachable = maxLength >= reachDistance;
    // Reads target by reference, so a target moved during the iterations is picked up. The
    // distances that end the loop are still measured to target itself, not to this farther point.
    auto effectiveTarget = [&]() {
        if (reachable) return target;
        const std::optional<Float2> unit = (target - p0).normalizedSafe();
        if (!unit || !std::isfinite(unit->x) || !std::isfinite(unit->y)) return target;
        return p0 + *unit * (2 * maxLength);
    };

    // 5. Iterations.
    constexpr float INF = std::numeric_limits<float>::infinity();
    float best = INF, closestToRoot = INF, previousDistance = INF;
    int lastBest = -1, lastNudge = -1, nudges = 0;
    float nudgeDirection = 1;
    bool pulled = false;
    for (int iteration = 0; iteration < 40; ++iteration) {
        Float2 tipPoint = tipOf(poseOf(tip));
        float I = distance(tipPoint, target);
        // Tested before anything moves, so a tip already on its target leaves the pose alone.
        if (I < tolerance) break;
        float nudge = 0;
        if (hasLimits) {
            closestToRoot = std::min(closestToRoot, distance(p0, tipPoint));
            // The target lies nearer to the root than the tip has ever come, and 11 iterations
            // brought no gain. It is then moved outwards along its own direction to the closest
            // distance reached: a target at 1 with a closest approach of 3 goes to 3. This happens
            // once per solve, and the nudges start over.
            if (reachDistance < closestToRoot && iteration - lastBest >= 11 && !pulled) {
                const float toTarget = distance(target, p0);
                if (toTarget != 0) {
                    target = p0 + (target - p0) * (closestToRoot / toTarget);
                    I = distance(tipPoint, target);
                    if (I < tolerance) break;
                }
                nudges = 0;
                pulled = true;
            }
            // Kept because best may be overwritten just below, while the stall test has to compare
            // with the earlier value.
            const float bestBefore = best;
            if (I < best) {
                for (VirtualBone& v : chain) v.closestPose = poseOf(v);
                lastBest = iteration;
                best = I;
            }
            const float L = tip.length;
            // Stalled means no new best, or progress under 1% of the tip's length while more than
            // 5% remains. For a tip of length 10 that is a gain below 0.1 with over 0.5 still to
            // go.
            const bool stalled = I >= bestBefore || (iteration != 0 && I < previousDistance &&
                                                     previousDistance - I < 0.01f * L && I > 0.05f * L);
            if (stalled && iteration - lastNudge >= 3) {
                // The side is chosen at the first nudge only: the root is turned from the tip's
                // direction towards the target's. Later nudges keep that side and grow by 0.2
                // radians each (0.2, 0.4, 0.6), at least three iterations apart so that the passes
                // between can settle.
                if (nudges == 0)
                    nudgeDirection = shortestAngle(angleOf(tipPoint - p0), angleOf(target - p0)) > 0 ? -1.0f : 1.0f;
                if (nudges > 30) break;
                ++nudges;
                lastNudge = iteration;
                nudge = nudgeDirection * float(nudges) * 0.2f;
            }
        }

        const Float2 goal = effectiveTarget();
        backwardPass(pose, chain, bones, goal);

        // The forward pass walks from the fixed root to the tip. The next bone's position is still
        // the one left by the backward pass, as it is overwritten only on its own turn.
        Float2 L = p0;
        for (size_t e = 0; e < chain.size(); ++e) {
            const VirtualBone& v = chain[e];
            BonePose& b = poseOf(v);
            const Bone& stored = storedOf(v);
            b.position = L;
            const Float2 next = e + 1 < chain.size() ? poseOf(chain[e + 1]).position : goal;
            float R = angleOf(next - L) - v.rotationOffset;
            if (e == 0) R += nudge;
            if (!stored.constraints.rotationLimits) {
                const float d = distance(next, L);
                if (d != 0) L = L + (next - L) * (v.length / d);
            } else {
                const int64_t q = stored.parentIndex;
                // The parent comes earlier in the chain and already has this pass's rotation; for
                // the chain's root it is the bone outside the chain, which the solve does not
                // move.
                const float parentRotation = inRange(q, pose.size()) ? pose[static_cast<size_t>(q)].rotation : 0;
                const float base = parentRotation + stored.bindPose.rotation;
                R = clampAngle(R, base + stored.constraints.rotationLimits->minRotation,
                               base + stored.constraints.rotationLimits->maxRotation);
                // The next origin follows the clamped rotation rather than the wanted point, so a
                // limited bone stays attached to the one after it.
                L = L + unitAt(R + v.rotationOffset) * v.length;
            }
            b.rotation = R;
        }
        previousDistance = I;
    }

    // 6. The closest pose found wins over a worse last one.
    const float finalDistance = distance(tipOf(poseOf(tip)), target);
    // Only chains with limits record a best; for the others it stays infinite and the last pose
    // stands. The snapshots were taken after stretching, so restoring them keeps the stretched
    // lengths.
    if (best < finalDistance) {
        for (const VirtualBone& v : chain) poseOf(v) = v.closestPose;
        return best;
    }
    return finalDistance;
}

std::vector<int64_t> ikChainFeedbackLoops(std::span<const Bone> bones) {
    std::vector<int64_t> affected;
    const size_t n = bones.size();
    if (std::none_of(bones.begin(), bones.end(), [](const Bone& b) { return b.constraints.ikTargetBoneIndex >= 0; }))
        return affected;
    std::vector<int64_t> ikChildren(n, 0);
    calculateIKChildrenCounts(ikChildren, bones);
    for (size_t j = 0; j < n; ++j) {
        const int64_t t = bones[j].constraints.ikTargetBoneIndex;
        if (!inRange(t, n)) continue;
        int64_t root = static_cast<int64_t>(j);
        // Climbs to the root of the chain that bone j would bend.
        for (size_t steps = 0; steps < n; ++steps) {
            const int64_t q = bones[static_cast<size_t>(root)].parentIndex;
            if (!inRange(q, n) || ikChildren[static_cast<size_t>(q)] > 1 ||
                bones[static_cast<size_t>(q)].constraints.ignoredByIK)
                break;
            root = q;
        }
        // Starting at the target itself means a target that is the chain's root counts too. With a
        // chain from bone 1 to bone 3 and target 4 parented to 3, the walk goes 4, 3, 2, 1, meets
        // the root and reports 4: bending that chain would move its own target.
        int64_t walk = t;
        for (size_t steps = 0; steps <= n && inRange(walk, n); ++steps) {
            if (walk == root) {
                affected.push_back(t);
                break;
            }
            walk = bones[static_cast<size_t>(walk)].parentIndex;
        }
    }
    return affected;
}

}  // namespace pemlark
