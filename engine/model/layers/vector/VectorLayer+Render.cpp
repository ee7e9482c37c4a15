// The vector layer at a frame: evaluation into its render data with the engine's geometry cache,
// deformation by bones, its render nodes, bounds and hit test.
#include "engine/model/layers/vector/VectorLayer.hpp"

#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorOperation.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext.hpp"

#include <algorithm>

namespace pemlark {
namespace {

using VectorRD = VectorLayer::RenderData;

// Width and height of the box begun at a path's first point, so the box of a lone point does not
// start with zero size.
constexpr float SINGLE_POINT_EXTENT = 1.1920929e-7f;  // 2^-23

GPUVectorCacheHandle newCacheHandle(GPUVectorBufferManager* buffers) {
    return buffers ? buffers->makeBufferHandle() : nullptr;
}

// The box of every point and handle end of the path; none without points.
std::optional<Rect> controlPolygonBounds(const Path& path) {
    std::optional<Rect> box;
    for (const Path::Subpath& subpath : path.subpaths)
        for (const PathControlPoint& p : subpath.controlPoints) {
            // Handles are offsets from their point, hence the additions below. A cubic stays
            // within the hull of its control points, so this box holds the curve but may exceed
            // it: from (0,0) to (100,0) with both handles (0,40) the curve peaks at y = 30, while
            // the box reaches 40.
            if (!box) box = Rect(p.position, {SINGLE_POINT_EXTENT, SINGLE_POINT_EXTENT});
            else box = box->expandToInclude(p.position);
            box = box->expandToInclude(p.position + p.inControl);
            box = box->expandToInclude(p.position + p.outControl);
        }
    return box;
}

// The union of the shapes' boxes of the render data (exact, or of the control polygons), each
// grown by its layer shape's stroke allowance; none without any.
std::optional<Rect> shapesBox(const VectorLayer& layer, const VectorRD& d, bool controlPolygon) {
    std::optional<Rect> result;
    for (size_t i = 0; i < d.shapes->size(); ++i) {
        const VectorLayerShapeRenderData& entry = (*d.shapes)[i];
        if (entry.path.subpaths.empty()) continue;
        std::optional<Rect> box;
        // The control polygon needs only the entry's path; the exact box needs the drawable shape,
        // and an entry without one adds nothing.
        if (controlPolygon) box = controlPolygonBounds(entry.path);
        else if (entry.vectorShape) box = entry.vectorShape->path.calculatePreciseAABB();
        if (!box) continue;
        // A negative inset grows the box on each side: a centred stroke of width 4 turns 0..10
        // into -2..12. The index check keeps entries beyond the layer's shapes in the union,
        // without any allowance.
        if (i < layer.shapes.size()) box = box->inset(-layer.shapes[i].strokeAllowance());
        result = result ? result->unionWith(*box) : *box;
    }
    return result;
}

}  // namespace

void VectorLayer::buildShapeRenderData(std::vector<VectorLayerShapeRenderData>& into,
                                       GPUVectorBufferManager* buffers) const {
    // Clearing keeps the capacity. Entries are then pushed in the order of the shapes, because
    // bounds and skinning pair entry i with shape i by index alone.
    into.clear();
    into.reserve(shapes.size());
    for (const VectorLayerShape& shape : shapes)
        into.push_back({shape.path, shape.drawableShape(), newCacheHandle(buffers)});
}

void VectorLayer::update(LayerUpdateContext& context) {
    const RenderDataServices* services = context.services;
    if (!services || !services->renderDataSets) return;
    // The layer's own opacity is the starting value and stands when there are no keyframes.
    float evaluatedOpacity = opacity;
    if (keyframes) keyframes->getTweenedKeyframe(KeyframeChannel::channel("op"), context.localFrame, evaluatedOpacity);
    const Transform evaluatedTransform = getTweened(transform, keyframes, context.localFrame);
    RenderDataSetManager::VectorLayerCache& cache = services->renderDataSets->vectorLayerDataEntries();
    context.renderData.withRenderData<VectorRD>(id(), [&](VectorRD& d) {
        d.blendMode = blendMode;
        d.opacity = evaluatedOpacity;
        d.transform = evaluatedTransform;
        // The box belongs to the previous evaluation. Left in place, it would keep deciding hit
        // tests on a layer that skinning skips this time.
        d.skinnedBox.reset();
        // On a hit the frame shares the cached array, GPU handles included, and builds nothing.
        // Opacity, blend mode and transform are set above this return because they change from
        // frame to frame while the geometry does not.
        if (std::optional<RenderDataSetManager::VectorLayerDataEntry> hit = cache.get(id())) {
            d.shapes = std::move(hit->shapes);
            return;
        }
        // Asking a shared array for mutable access would copy entries that the build clears at
        // once; an empty list avoids that. An unshared array is reused with its storage.
        if (d.shapes.isShared()) d.shapes = VectorLayerShapeList();
        buildShapeRenderData(d.shapes.mutableValue(), services->gpuVectorBuffers.lock().get());
        // From here the cache and the render data share one array, so later writes must go through
        // mutableValue().
        cache.set(id(), RenderDataSetManager::VectorLayerDataEntry{d.shapes});
    });
}

void VectorLayer::updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) {
    // Must follow update() in each evaluation: the paths are read from the render data and written
    // back deformed, so a second run without an update would deform them twice. Returning early
    // leaves the skinned box empty, and hit tests then use the plain bounds.
    if (!visible || shapes.empty()) return;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip || !context.services) return;
    const std::shared_ptr<GPUVectorBufferManager> holder = context.services->gpuVectorBuffers.lock();
    GPUVectorBufferManager* buffers = holder.get();
    context.renderData.withAllRenderData<VectorRD>(id(), [&](AllRenderData<VectorRD>& all) {
        VectorRD& d = all.renderData;
        const AffineTransform localToWorld = all.transforms.parentToWorld * d.transform.getAffineTransform();
        const AffineTransform worldToLocal = localToWorld.inverted();
        const std::optional<BoneIndexBindSet> bindSet = BoneIndexBindSet::forLayer(id(), skinningData.bindPose, *clip);
        // Measured before the loop, which overwrites the outlines this box is taken from. The box
        // must be that of the undeformed shapes, since skinnedBox() carries it by the bones
        // itself.
        if (const std::optional<Rect> box = shapesBox(*this, d, false))
            d.skinnedBox = PathLayer::skinnedBox(*box, skinningData, bindSet, localToWorld, worldToLocal);
        // Entries past the layer's shapes have no shape to deform: they are left as they are.
        const size_t count = std::min(d.shapes->size(), shapes.size());
        for (size_t i = 0; i < count; ++i) {
            if ((*d.shapes)[i].path.subpaths.empty()) continue;
            // Work on a copy, as the array may still be the cached one. The fills come from the
            // layer's shapes, which skinning never changes.
            Path path = (*d.shapes)[i].path;
            Fill fill = shapes[i].fill;
            Fill strokeColor = shapes[i].strokeColor;
            PathLayer::applySkinning(path, fill, strokeColor, skinningData, bindSet, localToWorld, worldToLocal);
            VectorLayerShapeRenderData& entry = d.shapes.mutableValue()[i];  // the cached array stays undeformed
            if (entry.vectorShape) {
                vectorPathWithoutCornerRadius(path, entry.vectorShape->path);
                entry.vectorShape->fill = fill;
                // A stroke gradient is written back with its deformed geometry. For a solid stroke
                // colour asGradient() gives null and the stroke stays as built.
                if (const GradientFill* g = strokeColor.asGradient(); g && entry.vectorShape->stroke)
                    entry.vectorShape->stroke->gradient = *g;
            }
            // The old handle is shared with the cached entry and stands for the undeformed
            // outline; the deformed one needs buffers of its own.
            entry.gpuCacheHandle = newCacheHandle(buffers);
            entry.path = std::move(path);
        }
    });
}

void VectorLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                         RenderQueue& queue) const {
    if (!context.ignoreVisibilityState && !visible) return;
    if (!context.renderData) return;
    context.renderData->withAllRenderData<VectorRD>(id(), [&](AllRenderData<VectorRD>& all) {
        const VectorRD& d = all.renderData;
        // The negated comparison also returns for a NaN opacity, besides zero and below. It tests
        // the evaluated opacity, before any override.
        if (!(d.opacity > 0) || d.shapes->empty()) return;
        const float effectiveOpacity = overrides && overrides->opacity ? *overrides->opacity : d.opacity;
        const BlendMode effectiveBlendMode = overrides && overrides->blendMode ? *overrides->blendMode : d.blendMode;
        // Overlapping shapes must be combined before the opacity applies. With two overlapping
        // shapes at 0.5, fading each alone would let the lower one show through the upper; the
        // group draws both in full and fades the result once.
        const bool grouped = effectiveOpacity < 1 ||
                             (effectiveBlendMode != BlendMode::normal && effectiveBlendMode != BlendMode::passthrough);
        RenderQueue groupQueue;
        RenderQueue& target = grouped ? groupQueue : queue;
        // Applied right to left: layer to parent, parent to world, world to view.
        const AffineTransform mv = context.viewMat * (all.transforms.parentToWorld * d.transform.getAffineTransform());
        std::optional<RGBColor> tint;
        // Taken once per layer, so its shapes share one selection colour, and only after the early
        // returns, so a layer that draws nothing takes none.
        if (context.selectionRenderContext) tint = context.selectionRenderContext->nextColor(id());
        target.nodes.reserve(target.nodes.size() + d.shapes->size());
        // The shapes' corners are checked without the anti-aliasing step's jitter.
        const std::optional<AffineTransform> jitter = context.aaContext ? context.aaContext->aaOffset() : std::nullopt;
        // The jitter is the last step within mv, so its inverse goes on the left. Without an
        // offset mv is used as it is.
        const AffineTransform unjittered = jitter ? jitter->inverted() * mv : mv;
        bool needsAA = false;
        for (const VectorLayerShapeRenderData& entry : *d.shapes) {
            if (!entry.vectorShape) continue;
            // One shape that draws differently under jitter is enough; after it the remaining
            // shapes are not tested.
            needsAA = needsAA || !GPUVectorOperation::drawsTheSameUnderJitter(*entry.vectorShape, unjittered);
            GPUVectorNode node;
            node.shape = *entry.vectorShape;
            node.mv = mv;
            node.tint = tint;
            node.selectionIdRendering = context.selectionRenderContext != nullptr;
            node.cacheHandle = entry.gpuCacheHandle;
            target.push(std::move(node));
        }
        // Only ever set to true, so a layer that needs no anti-aliasing does not cancel another
        // layer's request.
        if (needsAA && context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
        if (!grouped) return;
        CompositeGroupNode group(std::move(groupQueue.nodes));
        group.opacity = effectiveOpacity;
        group.blendMode = effectiveBlendMode;
        queue.push(std::move(group));
    });
}

Rect VectorLayer::calculateBounds(BoundsQueryContext& context) const {
    const bool controlPolygon = context.usePathControlPolygonBounds;
    return context.renderData->withRenderData<VectorRD>(
        id(), [&](VectorRD& d) { return shapesBox(*this, d, controlPolygon).value_or(Rect::zero); });
}

std::optional<Rect> VectorLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                             const std::optional<AffineTransform>& concatenatedWith) const {
    const Rect local = calculateBounds(context);
    const AffineTransform toWorld = getLocalToWorld(*context.renderData);
    // An axis-aligned box round the transformed corners, so it grows as the layer turns: a 100 by
    // 100 box turned by 45 degrees becomes about 141 by 141.
    return local.aabbAfterTransform(concatenatedWith * toWorld);
}

bool VectorLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    // The point is taken back into the layer's space and tested against the untransformed box,
    // which keeps the test tight for a turned layer. Without a preimage there is no hit.
    const std::optional<PointPreimage> p = PointPreimage::of(getLocalToWorld(*context.renderData), pointInWorldSpace);
    if (!p) return false;
    // Bones carry the box with the shapes: the box round the deformed shapes would hold what lies
    // beside a turned stroke.
    if (!context.usePathControlPolygonBounds) {
        const std::optional<SkinnedRectangle> skinned =
            context.renderData->withRenderData<VectorRD>(id(), [](VectorRD& d) { return d.skinnedBox; });
        if (skinned) return skinned->covers(*p);
    }
    // The test is against the box, not the outlines: a point between two separate shapes counts as
    // inside.
    return p->meets(calculateBounds(context));
}

}  // namespace pemlark
