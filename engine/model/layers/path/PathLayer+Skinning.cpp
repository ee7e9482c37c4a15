// The path layer deformed by a bone rig: anchors by linear-blend skinning, handles re-aimed
// around them (or skinned on their own), gradient points following, and the corrective offsets
// of smart bone actions on top.
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/Bone.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"

#include <cmath>

namespace pemlark {
namespace {

using BeforeAndAfter = PathLayer::ControlPointBeforeAndAfterSkinning;

// One unit in the last place below the nearest floats of π and 2π.
constexpr float SKIN_PI = 3.1415925f;
constexpr float SKIN_TWO_PI = 6.283185f;
// Compared with how far a corner's turning angle lies from a half turn, so it catches outlines
// that nearly double back on themselves.
constexpr float SKIN_CUSP_THRESHOLD = 0.0872664526f;  // 5 degrees
// Lower limit for the divisor in distanceChange: anchors closer together than this count as
// coincident and give no length ratio.
constexpr float SKIN_SHORTEST_DISTANCE = 1.1920929e-7f;

// atan2 gives 0 for a zero vector, so a neighbour lying exactly on the point counts as lying along
// +x instead of producing NaN.
float directionOf(Float2 v) { return std::atan2(v.y, v.x); }

// The shorter signed turn from angle alpha to angle beta.
float turnBetween(float alpha, float beta) {
    // t1 is the turn from alpha up to beta, t2 the turn from beta up to alpha, both non-negative
    // for atan2 angles. With alpha 3.0 and beta -3.0, t1 is about 0.283 and t2 is 6, so the result
    // is +0.283 across the ±π seam and not -6. Swapping the angles gives -0.283.
    const float t1 = (alpha <= beta ? beta : beta + SKIN_TWO_PI) - alpha;
    const float t2 = (alpha >= beta ? alpha : alpha + SKIN_TWO_PI) - beta;
    return std::abs(t1) < std::abs(t2) ? t1 : -t2;
}

// The turn that takes the direction from cur to its neighbour before skinning to the one after.
float neighbourTurn(const BeforeAndAfter& neighbour, const BeforeAndAfter& cur) {
    return turnBetween(directionOf(neighbour.beforeSkinningPositionInSkinningSpace - cur.beforeSkinningPositionInSkinningSpace),
                       directionOf(neighbour.afterSkinningPositionInSkinningSpace - cur.afterSkinningPositionInSkinningSpace));
}

// Into [−π, π).
float wrapAngle(float x) {
    // remainder rounds to the nearest multiple and lands in about [-π, π], so negative results are
    // lifted by a full turn before the half turn is taken off again. For x = 4: 7.142 leaves
    // 0.858, and the result is -2.283, which is 4 - 2π.
    float r = std::remainder(x + SKIN_PI, SKIN_TWO_PI);
    if (r < 0) r += SKIN_TWO_PI;
    return r - SKIN_PI;
}

Float2 rotatedBy(Float2 v, float theta) {
    const float c = std::cos(theta), s = std::sin(theta);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A handle of the skinned point turned by theta about the point in skinning space.
Float2 reaimedHandle(Float2 handle, float theta, const BeforeAndAfter& cur, const AffineTransform& localToSkinning,
                     const AffineTransform& skinningToLocal) {
    // A zero handle has to stay exactly zero. The trip through both matrices could leave a tiny
    // remainder, and the path conversion compares with exact zero to choose a line over a curve
    // and to let a corner be rounded.
    if (handle == Float2{}) return handle;
    // Handles are offsets from their anchor, so the handle's end point is transformed and the
    // anchor subtracted again; transforming the offset itself would add the matrix translation.
    // This relies on ca being the skinning-space image of p. The turn happens in skinning space
    // because theta was measured there.
    const Float2 p = cur.afterSkinning.position;
    const Float2 ca = cur.afterSkinningPositionInSkinningSpace;
    const Float2 v = localToSkinning * (p + handle) - ca;
    return skinningToLocal * (ca + rotatedBy(v, theta)) - p;
}

// How the distance from cur to the neighbour changed by skinning; 1 for a neighbour that sat on it.
float distanceChange(const BeforeAndAfter& neighbour, const BeforeAndAfter& cur) {
    const float before =
        length(neighbour.beforeSkinningPositionInSkinningSpace - cur.beforeSkinningPositionInSkinningSpace);
    // Written as a negated comparison so that a NaN distance also takes this exit and leaves the
    // handle length alone.
    if (!(before > SKIN_SHORTEST_DISTANCE)) return 1;
    return length(neighbour.afterSkinningPositionInSkinningSpace - cur.afterSkinningPositionInSkinningSpace) / before;
}

// Without neighbours there is no direction to follow, and without handles nothing to turn. Both
// smooth variants return early on this, which is also what guarantees them at least one non-null
// neighbour afterwards.
bool keepsHandlesAsTheyAre(const BeforeAndAfter* in, const BeforeAndAfter& cur, const BeforeAndAfter* out) {
    const PathControlPoint& a = cur.afterSkinning;
    return (!in && !out) || (a.inControl == Float2{} && a.outControl == Float2{});
}

// Both handles turned by theta, each scaled by k times its neighbour's distance change.
PathControlPoint reaimedPoint(const BeforeAndAfter* in, const BeforeAndAfter& cur, const BeforeAndAfter* out,
                              float theta, float k, const AffineTransform& localToSkinning,
                              const AffineTransform& skinningToLocal) {
    // Starts from the skinned anchor with its original handles. If the incoming neighbour was 10
    // away and is now 15 away, the incoming handle grows by 1.5 times k. A handle on a side
    // without a neighbour is still turned but keeps its length, and k does not reach it.
    PathControlPoint result = cur.afterSkinning;
    result.inControl = reaimedHandle(result.inControl, theta, cur, localToSkinning, skinningToLocal);
    result.outControl = reaimedHandle(result.outControl, theta, cur, localToSkinning, skinningToLocal);
    if (in) result.inControl = result.inControl * (k * distanceChange(*in, cur));
    if (out) result.outControl = result.outControl * (k * distanceChange(*out, cur));
    return result;
}

// A gradient's two points through the bones when both are weighed.
void skinGradientPoints(Fill& paint, const SkinningData& skinning, const std::optional<BoneIndexBindSet>& bindSet,
                        const AffineTransform& localToSkinning, const AffineTransform& skinningToLocal) {
    GradientFill* gradient = std::get_if<GradientFill>(&paint.value);
    if (!gradient) return;
    // Both ends are computed before either is written, so a gradient with just one skinnable end
    // stays whole instead of being stretched by half a move.
    const std::optional<Float2> start = skinning.skinPoint(localToSkinning * gradient->start, bindSet);
    const std::optional<Float2> end = skinning.skinPoint(localToSkinning * gradient->end, bindSet);
    if (!start || !end) return;
    gradient->start = skinningToLocal * *start;
    gradient->end = skinningToLocal * *end;
}

AffineTransform skinnedLayerToWorld(const AllRenderData<PathLayer::RenderData>& all) {
    return all.transforms.parentToWorld * all.renderData.transform.getAffineTransform();
}

// Negative indices are rejected before the cast to size_t, where they would become huge. The
// returned pointer goes into the path's own storage and lasts only until that vector of points is
// resized.
PathControlPoint* skinnedPointAt(Path& path, int64_t i, int64_t j) {
    if (i < 0 || j < 0 || size_t(i) >= path.subpaths.size()) return nullptr;
    std::vector<PathControlPoint>& points = path.subpaths[size_t(i)].controlPoints;
    return size_t(j) < points.size() ? &points[size_t(j)] : nullptr;
}

// The old handle is replaced even when the services or the buffer manager are gone; it then
// becomes null, so the changed geometry never stays paired with the previous handle.
void giveNewGPUCacheHandle(PathLayer::RenderData& d, const LayerUpdateContext& context) {
    const std::shared_ptr<GPUVectorBufferManager> buffers =
        context.services ? context.services->gpuVectorBuffers.lock() : nullptr;
    d.gpuCacheHandle = buffers ? buffers->makeBufferHandle() : nullptr;
}

}  // namespace

PathControlPoint PathLayer::updateInOutSkinning(const ControlPointBeforeAndAfterSkinning* inControlPoint,
                                                const ControlPointBeforeAndAfterSkinning& controlPoint,
                                                const ControlPointBeforeAndAfterSkinning* outControlPoint,
                                                const AffineTransform& localToSkinning,
                                                const AffineTransform& skinningToLocal,
                                                const SkinningData& skinningData,
                                                const std::optional<BoneIndexBindSet>& bindSet) {
    // Every mode other than legacySmooth takes the newer variant. The localized mode does not
    // arrive here from applySkinning, which finishes its handles inside the loop.
    if (skinningData.inOutControlSkinningMode == InOutPathControlSkinningMode::legacySmooth)
        return updateInOutSkinningForLegacySmoothVectorSkinning(inControlPoint, controlPoint, outControlPoint,
                                                                localToSkinning, skinningToLocal, skinningData, bindSet);
    return updateInOutSkinningForSmoothVectorSkinning(inControlPoint, controlPoint, outControlPoint, localToSkinning,
                                                      skinningToLocal, skinningData, bindSet);
}

PathControlPoint PathLayer::updateInOutSkinningForLegacySmoothVectorSkinning(
    const ControlPointBeforeAndAfterSkinning* inControlPoint, const ControlPointBeforeAndAfterSkinning& controlPoint,
    const ControlPointBeforeAndAfterSkinning* outControlPoint, const AffineTransform& localToSkinning,
    const AffineTransform& skinningToLocal, const SkinningData&, const std::optional<BoneIndexBindSet>&) {
    if (keepsHandlesAsTheyAre(inControlPoint, controlPoint, outControlPoint)) return controlPoint.afterSkinning;
    const float turnIn = inControlPoint ? neighbourTurn(*inControlPoint, controlPoint) : 0;
    const float turnOut = outControlPoint ? neighbourTurn(*outControlPoint, controlPoint) : 0;
    // A missing neighbour contributes a turn of 0, so the plain sum is the turn of the one that
    // exists. With both, turns of 0.2 and 0.4 aim the handles by 0.3.
    const float theta = inControlPoint && outControlPoint ? (turnIn + turnOut) / 2 : turnIn + turnOut;
    return reaimedPoint(inControlPoint, controlPoint, outControlPoint, theta, 1, localToSkinning, skinningToLocal);
}

PathControlPoint PathLayer::updateInOutSkinningForSmoothVectorSkinning(
    const ControlPointBeforeAndAfterSkinning* inControlPoint, const ControlPointBeforeAndAfterSkinning& controlPoint,
    const ControlPointBeforeAndAfterSkinning* outControlPoint, const AffineTransform& localToSkinning,
    const AffineTransform& skinningToLocal, const SkinningData&, const std::optional<BoneIndexBindSet>&) {
    if (keepsHandlesAsTheyAre(inControlPoint, controlPoint, outControlPoint)) return controlPoint.afterSkinning;
    float theta = 0;
    float k = 1;
    if (!inControlPoint) {
        // The outgoing neighbour is non-null here: the early return above has already dealt with
        // the case where both are missing.
        theta = neighbourTurn(*outControlPoint, controlPoint);
    } else {
        theta = neighbourTurn(*inControlPoint, controlPoint);
        if (outControlPoint) {
            const Float2 cb = controlPoint.beforeSkinningPositionInSkinningSpace;
            const Float2 ca = controlPoint.afterSkinningPositionInSkinningSpace;
            const Float2 pb = inControlPoint->beforeSkinningPositionInSkinningSpace;
            const Float2 pa = inControlPoint->afterSkinningPositionInSkinningSpace;
            const Float2 nb = outControlPoint->beforeSkinningPositionInSkinningSpace;
            const Float2 na = outControlPoint->afterSkinningPositionInSkinningSpace;
            // The corner's turning angle before and after skinning.
            const float before = wrapAngle(
                std::fmod(directionOf(nb - cb) - directionOf(cb - pb) + SKIN_TWO_PI, SKIN_TWO_PI));
            const float after = wrapAngle(
                std::fmod(directionOf(na - ca) - directionOf(ca - pa) + SKIN_TWO_PI, SKIN_TWO_PI));
            // Folded into a near cusp by the bones: shorter handles keep the curve from looping.
            if (SKIN_PI - std::abs(after) < SKIN_CUSP_THRESHOLD && SKIN_PI - std::abs(before) >= SKIN_CUSP_THRESHOLD) {
                // The handles shrink in proportion to how closed the fold is: 2 degrees short of a
                // half turn gives q = 0.4, and anything under half a degree stops at 0.1, so they
                // never vanish. Corners that were already this sharp before skinning don't get
                // here and keep k = 1.
                const float q = (SKIN_PI - std::abs(after)) / SKIN_CUSP_THRESHOLD;
                k = q > 0.1f ? std::min(q, 1.0f) : 0.1f;
            }
            // The outgoing edge turns by the incoming turn plus the change of the corner, so
            // adding half the change aims at the mean of both. Unlike averaging two shortest
            // turns, this follows the corner itself: with the incoming edge still and the corner
            // going from 1 to -2.5, theta is -1.75, while the shortest outgoing turn of +2.78
            // would give 1.39, pointing the opposite way.
            theta += (after - before) / 2;
        }
    }
    return reaimedPoint(inControlPoint, controlPoint, outControlPoint, theta, k, localToSkinning, skinningToLocal);
}

void PathLayer::applySkinning(Path& path, Fill& fill, Fill& strokeColor, const SkinningData& skinningData,
                              const std::optional<BoneIndexBindSet>& bindSet, const AffineTransform& localToWorld,
                              const AffineTransform& worldToLocal) {
    // Points go local to world to skinning space and back by the reverse chain, so worldToLocal
    // has to be the inverse of localToWorld, or even unmoved handles would drift.
    const AffineTransform localToSkinning = skinningData.worldToSkinning * localToWorld;
    const AffineTransform skinningToLocal = worldToLocal * skinningData.skinningToWorld;
    const InOutPathControlSkinningMode mode = skinningData.inOutControlSkinningMode;
    const bool localized = mode == InOutPathControlSkinningMode::localized;
    // Shared by all subpaths to reuse its storage. Entries left from a longer subpath do no harm,
    // since the first n are rewritten before they are read.
    std::vector<ControlPointBeforeAndAfterSkinning> states;
    for (Path::Subpath& subpath : path.subpaths) {
        std::vector<PathControlPoint>& points = subpath.controlPoints;
        const size_t n = points.size();
        if (n == 0) continue;
        states.resize(n);
        for (size_t k = 0; k < n; ++k) {
            ControlPointBeforeAndAfterSkinning& state = states[k];
            // The unskinned point is saved first because points[k] is overwritten below, while
            // later steps still need the old position and handles.
            state.beforeSkinning = points[k];
            state.beforeSkinningPositionInSkinningSpace = localToSkinning * points[k].position;
            const std::optional<Float2> skinned = skinningData.skinPoint(state.beforeSkinningPositionInSkinningSpace, bindSet);
            state.afterSkinning = points[k];
            // A point the skinning gives no result for keeps its place, and its before and after
            // positions are then equal, so it still serves its neighbours as a fixed reference.
            if (skinned) state.afterSkinning.position = skinningToLocal * *skinned;
            state.afterSkinningPositionInSkinningSpace = skinned ? *skinned : state.beforeSkinningPositionInSkinningSpace;
            PathControlPoint& point = points[k];
            point.position = state.afterSkinning.position;
            if (localized) {
                // Each handle end skinned like an anchor.
                for (Float2* handle : {&point.inControl, &point.outControl}) {
                    if (*handle == Float2{}) continue;
                    // The end is found from the unskinned anchor, then stored relative to the
                    // moved one. If it can't be skinned, the old offset stays and the handle
                    // simply travels with its anchor.
                    const std::optional<Float2> end =
                        skinningData.skinPoint(localToSkinning * (state.beforeSkinning.position + *handle), bindSet);
                    if (end) *handle = skinningToLocal * *end - point.position;
                }
                continue;
            }
            // Handles are re-aimed one point behind the skinning, because a point needs both
            // neighbours' new positions. With four points, k = 2 finishes point 1 and k = 3
            // finishes point 2; points 0 and 3 wait until after the loop.
            if (k < 2) continue;
            const PathControlPoint& middle = points[k - 1];
            if (middle.inControl == Float2{} && middle.outControl == Float2{}) continue;
            points[k - 1] = updateInOutSkinning(&states[k - 2], states[k - 1], &states[k], localToSkinning,
                                                skinningToLocal, skinningData, bindSet);
        }
        // The localized mode is finished by now. A single point has no distinct neighbour to aim
        // at, and n - 2 below would wrap round for it.
        if (localized || n < 2) continue;
        // The ends, with their neighbours' skinning-space positions taken from their new places.
        for (size_t k : {size_t(0), size_t(1), n - 2, n - 1})
            states[k].afterSkinningPositionInSkinningSpace = localToSkinning * states[k].afterSkinning.position;
        // On a closed subpath the first and last points are each other's neighbours; on an open
        // one the outer side is null and the single inner neighbour sets the turn.
        points[0] = updateInOutSkinning(subpath.closed ? &states[n - 1] : nullptr, states[0], &states[1],
                                        localToSkinning, skinningToLocal, skinningData, bindSet);
        states[0].afterSkinning = points[0];
        points[n - 1] = updateInOutSkinning(&states[n - 2], states[n - 1], subpath.closed ? &states[0] : nullptr,
                                            localToSkinning, skinningToLocal, skinningData, bindSet);
    }
    skinGradientPoints(fill, skinningData, bindSet, localToSkinning, skinningToLocal);
    skinGradientPoints(strokeColor, skinningData, bindSet, localToSkinning, skinningToLocal);
}

SkinnedRectangle PathLayer::skinnedBox(const Rect& box, const SkinningData& skinningData,
                                      const std::optional<BoneIndexBindSet>& bindSet,
                                      const AffineTransform& localToWorld, const AffineTransform& worldToLocal) {
    const AffineTransform localToSkinning = skinningData.worldToSkinning * localToWorld;
    const AffineTransform skinningToLocal = worldToLocal * skinningData.skinningToWorld;
    return SkinnedRectangle::make(box, [&](Float2 p) -> std::optional<Float2> {
        const std::optional<Float2> skinned = skinningData.skinPoint(localToSkinning * p, bindSet);
        // Unlike applySkinning, which falls back to the unskinned position, the missing result is
        // passed on for SkinnedRectangle to deal with.
        if (!skinned) return std::nullopt;
        return skinningToLocal * *skinned;
    });
}

void PathLayer::updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) {
    if (!visible) return;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    context.renderData.withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        RenderData& d = all.renderData;
        if (d.path.subpaths.empty()) return;
        const AffineTransform localToWorld = skinnedLayerToWorld(all);
        const std::optional<BoneIndexBindSet> bindSet = BoneIndexBindSet::forLayer(id(), skinningData.bindPose, *clip);
        const BoundsQueryContext unskinned(*clip, context.renderData, context.projectId);
        // Has to run before the path is skinned and the commands are cleared: the box describes
        // the unskinned layer and is then bent as a whole. Without bounds, the previous skinnedBox
        // stays.
        if (const std::optional<Rect> box =
                calculateBounds(unskinned, d.path, d.vectorShape, d.strokeAlignment, d.strokeWidth, d.strokeColor))
            d.skinnedBox = skinnedBox(*box, skinningData, bindSet, localToWorld, localToWorld.inverted());
        if (d.vectorShape) d.vectorShape->path.commands.clear();
        // Rewrites the path and both paints in place, so a second run on the same render data
        // would bend points that are already bent.
        applySkinning(d.path, d.fill, d.strokeColor, skinningData, bindSet, localToWorld, localToWorld.inverted());
        // Refreshes an existing vector shape but doesn't create one; without it only the path, the
        // paints and the skinned box change.
        if (VectorShape* shape = d.vectorShape ? &*d.vectorShape : nullptr) {
            shape->fill = d.fill;
            if (shape->stroke) {
                const GradientFill* gradient = d.strokeColor.asGradient();
                // Assigned in both cases, so a stroke whose colour is no gradient loses any
                // gradient it held before.
                shape->stroke->gradient = gradient ? std::optional<GradientFill>(*gradient) : std::nullopt;
            }
            // Rounding is worked out from the skinned anchors, so corner arcs stay circular and
            // are not themselves bent by the bones.
            if (d.path.hasAnyCornerRadius())
                d.cornerRadiusInfo = calculateVectorPathWithCornerRadius(d.path, d.startTrim, d.endTrim, shape->path);
            else
                calculateVectorPathWithoutCornerRadius(d.path, d.startTrim, d.endTrim, shape->path);
        }
        giveNewGPUCacheHandle(d, context);
    });
}

void PathLayer::updateFromBoneActions(LayerUpdateContext& context, const SkinningData& skinningData,
                                      const KeyframeData& actionKeyframes, const SmartBoneActionProgress& progress) {
    if (!visible) return;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    context.renderData.withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        RenderData& d = all.renderData;
        const AffineTransform localToSkinning = skinningData.worldToSkinning * skinnedLayerToWorld(all);
        // The translation is dropped because an action contributes an offset, not a position. Its
        // inverse then takes the offset back to local space without shifting it.
        const AffineTransform linear{localToSkinning.a, localToSkinning.b, localToSkinning.c, localToSkinning.d, 0, 0};
        const AffineTransform linearInverse = linear.inverted();  // a singular one stays as it is
        // The outer optional says whether the lookup has happened, the inner one holds its result,
        // which may itself be empty. With a single level, an empty result would be looked up again
        // for each channel.
        std::optional<std::optional<BoneIndexBindSet>> bindSet;  // looked up once, when first needed
        bool changed = false;
        for (const auto& [channel, data] : actionKeyframes.data) {
            if (channel.kind != KeyframeChannel::Kind::indexChannel2 || channel.name != "cp") continue;
            if (data.valueType() != KeyframeValueType::position || data.count() == 0) continue;
            PathControlPoint* point = skinnedPointAt(d.path, channel.i, channel.j);
            PathControlPoint* rest = skinnedPointAt(d.pathBeforeSkinningForSmartActions, channel.i, channel.j);
            // The indices must exist in both the skinned path and the one kept from before
            // skinning; a channel addressing a point missing from either is passed over.
            if (!point || !rest) continue;
            const std::optional<PathControlPoint> action =
                KeyframeData::getTweenedPositionKeyframe(data, progress.localFrame);
            if (!action) continue;
            if (!bindSet) bindSet = BoneIndexBindSet::forLayer(id(), skinningData.bindPose, *clip);
            // The bone matrix is taken at the rest position, as in applySkinning, so that the
            // offset is carried by the same blend of bones that moved the anchor.
            const AffineTransform blended = skinningData.skinningMatrix(localToSkinning * rest->position, *bindSet);
            // The action's displacement from rest, turned the way the bones turn the point. With
            // matching spaces, rest (10, 0), action (14, 0) and a blend that turns +x into +y, the
            // offset (4, 0) becomes (0, 4).
            const Float2 offset = linearInverse.transformVector(
                blended.transformVector(linear.transformVector(action->position - rest->position)));
            // Added onto the skinned anchor, and measured from rest rather than from the current
            // place, so successive calls for different actions accumulate. The handles are
            // relative and follow the anchor unchanged.
            point->position += offset;
            changed = true;
        }
        // With no anchor moved, the vector shape and the GPU handle stay as they are, which avoids
        // a needless rebuild.
        if (!changed) return;
        // Rebuilds the commands from the moved anchors, creating the shape if there was none.
        d.updateVectorShape();
        giveNewGPUCacheHandle(d, context);
    });
}

}  // namespace pemlark
