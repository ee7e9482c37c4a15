// The pixel sub-tool on the GPU: the selection lift (mask, selected pixels cropped to their
// bounds), the layer drawn under the temporary state in place of its own render, and the
// rasterisation of the transformed content for the commit, in anti-aliasing steps when
// perspective or warp bend its edges. With a lifted selection the layer is drawn twice: the hole
// composite puts the unselected pixels in place, the content composite the moved ones on top.
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

// Where layer pixels land in a target and how the composites look there.
struct PixelLayerTransformSubTool::Placement {
    // Pixel (0,0) of the target is its top left; this is the last step of each composite's matrix,
    // after layerToTarget.
    AffineTransform projection;     // target pixels to clip space
    // On the canvas this is view times layer matrix. The two rasterisations leave it unset in
    // their shared Placement and fill it in a copy for each anti-aliasing step, since the step's
    // offset belongs to it.
    AffineTransform layerToTarget;  // layer pixels to target pixels
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    // Set only while selection ids are drawn; its presence alone switches the composites to id
    // rendering.
    std::optional<RGBColor> tint;
    // The hole has its own filter because its pixels never take the temporary transform: they can
    // stay crisp while the moved content is smoothed.
    TextureFilteringMode holeFiltering = TextureFilteringMode::linear;
    TextureFilteringMode contentFiltering = TextureFilteringMode::linear;
    // In layer pixels, not target pixels: the clip rectangle is built from it and reached through
    // the inverse of layerToTarget.
    Int2 canvasSize;
};

namespace {

// The aliasing constructor with an empty owner gives a pointer that owns nothing, so dropping the
// node never deletes the library's shared quad.
std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() { return {std::shared_ptr<void>(), &GeometryLib::quad()}; }

// Maps the unit square onto the rectangle: for origin (100, 50) and size 30 by 40, (0,0) goes to
// (100, 50) and (1,1) to (130, 90).
AffineTransform quadPlacement(const IntRect& r) {
    return {float(r.size.x), 0, 0, float(r.size.y), float(r.origin.x), float(r.origin.y)};
}

// A texture held until the queue has encoded the node that reads it.
bool captureForQueue(ResourceManager& manager, const TextureHandle& texture) {
    // The map stays locked for the lookup and the capture together. On true the caller owes one
    // release, which the composites pay through releaseTextureAfterEncode; on false nothing is
    // held and the node must not be pushed.
    ResourceMapLock lock(manager);
    return manager.getAndCaptureCore(std::make_shared<TextureHandle>(texture), false, false) != nullptr;
}

// Gives up a capture in queue order, so a texture read by nodes pushed earlier is released only
// after them.
ReleaseResourceNode releaseTextureNode(const TextureHandle& texture) {
    return ReleaseResourceNode(std::make_shared<TextureHandle>(texture));
}

// Layer pixels of one unit along x, in target pixels: sharp when magnified, nearest beyond 2.
TextureFilteringMode holeFilteringFor(const AffineTransform& layerToTarget) {
    const float s = std::sqrt(layerToTarget.a * layerToTarget.a + layerToTarget.c * layerToTarget.c);
    // The small margin keeps a scale of 1 with rounding error in the first case. A scale of 1.5
    // then gives linear and 3 gives nearest.
    if (s <= 1.001f) return TextureFilteringMode::linearMinNearestMag;
    if (s <= 2) return TextureFilteringMode::linear;
    return TextureFilteringMode::nearest;
}

// The right-hand matrix acts first: scale to a span of 2 with y turned over, then shift. For a 200
// by 100 target, pixel (0,0) lands on (-1, 1) and (200, 100) on (1, -1).
AffineTransform clipProjection(Int2 size) {
    return AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
}

}  // namespace

// Shared by the canvas drawing and both rasterisations, so the preview and the committed pixels
// come from the same composites. The tool must still resolve, which the callers check first. It
// only queues nodes; every texture a node reads is captured here and released by the queue.
// Without withHole just the moved content is drawn.
void PixelLayerTransformSubTool::pushComposites(RenderQueue& queue, const Placement& at, const SharedTexture& texture,
                                                bool withHole) {
    const std::shared_ptr<TransformTool> t = tool();
    ResourceManager& manager = *t->editor().engine()->resourceManager();
    const bool bent = hasWarpOrPerspective();
    // An untouched selection is not split: at the identity the whole layer is drawn once, with no
    // mask and so no seam along the selection's edge.
    const bool lifted = mSelectionMaskTexture && mSelectionContentsTexture && !isIdentity();
    const bool emptyLift = mSelectionBounds && (mSelectionBounds->size.x == 0 || mSelectionBounds->size.y == 0);
    const Rect clip(0, 0, float(at.canvasSize.x), float(at.canvasSize.y));
    // Clipping happens in layer pixels, so the layer canvas cuts the content correctly even when
    // the view or the layer is rotated.
    const AffineTransform targetToLayer = at.layerToTarget.inverted();
    const auto composite = [&](const TextureHandle& source, const AffineTransform& layerPlacement) {
        CompositeNode node(unitQuad(), at.projection * at.layerToTarget * layerPlacement, AnyTextureHandle(source));
        node.blendMode = at.blendMode;
        node.opacity = at.opacity;
        node.tint = at.tint;
        node.selectionIdRendering = at.tint.has_value();
        node.clipArea = clip;
        node.targetToClipAreaParent = targetToLayer;
        return node;
    };

    // The mask is held until the queue is past the composites that read it.
    if (lifted) manager.capture(*mSelectionMaskTexture);
    // The hole goes first so that the moved pixels cover it. It uses the layer's own placement
    // without the temporary transform, and the inverted mask drops the selected pixels from where
    // they used to be.
    if (lifted && withHole && captureForQueue(manager, texture.texture)) {
        CompositeNode hole = composite(texture.texture, quadPlacement(texture.contentArea));
        hole.textureFiltering = at.holeFiltering;
        hole.aaMode = AAMode::quadEdgeAA;
        hole.maskTexture = AnyTextureHandle(*mSelectionMaskTexture);
        hole.invertMask = true;
        hole.releaseTextureAfterEncode = true;
        queue.push(std::move(hole));
    }
    // Perspective and warp offsets act on the corners and grid of the drawn quad, so a bent
    // selection needs a quad that is exactly its bounds. That is the cropped contents texture; a
    // plain move can use the whole layer texture with the mask instead.
    const bool fromContents = mSelectionMaskTexture && mSelectionContentsTexture && bent;
    const TextureHandle source = fromContents ? *mSelectionContentsTexture : texture.texture;
    if (!captureForQueue(manager, source)) {
        // The mask was captured above, and the release at the end is not reached on this path.
        if (lifted) queue.push(releaseTextureNode(*mSelectionMaskTexture));
        return;
    }
    // The quad is placed in layer pixels first and the temporary transform applied after, so the
    // transform works in layer coordinates whichever texture is the source.
    AffineTransform placement = mTemporaryTransform.getAffineTransform() * quadPlacement(texture.contentArea);
    if (fromContents) placement = mTemporaryTransform.getAffineTransform() * quadPlacement(*mSelectionBounds);
    else if (emptyLift) placement = quadPlacement(texture.contentArea);
    CompositeNode content = composite(source, placement);
    content.textureFiltering = at.contentFiltering;
    content.aaMode = bent ? AAMode::none : AAMode::quadEdgeAA;
    // The mask covers the content area, just as the layer texture does, so the two match here. The
    // contents texture is cropped and was already masked when it was lifted.
    if (lifted && !bent) {
        content.maskTexture = AnyTextureHandle(*mSelectionMaskTexture);
        content.invertMask = false;
    }
    if (mPerspectiveOffsets != PerspectiveTransformOffsets{}) content.distortOffsets = mPerspectiveOffsets;
    // Only a full grid of 16 offsets is handed on, and only when something is bent; a grid at rest
    // adds nothing to the composite.
    if (bent && mWarpOffsets.offsets.size() == 16) content.warpOffsets = mWarpOffsets;
    content.releaseTextureAfterEncode = true;
    queue.push(std::move(content));
    if (lifted) queue.push(releaseTextureNode(*mSelectionMaskTexture));
}

// Leaves three things behind: the mask over the content area, the bounds of the selected pixels in
// layer pixels, and a texture cropped to those bounds. If the selection covers no pixels the
// bounds have zero size and there is no contents texture. The mask and contents stay held until
// releaseSelectionLift.
void PixelLayerTransformSubTool::buildSelectionLift(const PixelLayer& layer, const SharedTexture& texture) {
    const std::shared_ptr<TransformTool> t = tool();
    Editor& ed = t->editor();
    const std::shared_ptr<Canvas>& canvas = ed.canvas();
    if (!canvas || !pemlark::selection(ed)) return;
    ResourceManager& manager = *ed.engine()->resourceManager();
    const IntRect A = texture.contentArea;
    const TexturePixelFormat format = ed.options().pixelFormat;
    RenderQueue& queue = canvas->renderQueue();

    // The selection, kept in world space, drawn in layer pixels over the content area (a singular
    // layer matrix is used as it is).
    OverlayRenderContext context;
    // World to layer pixels, then the content area's corner to zero. With a layer shifted by (500,
    // 0) and a content area starting at (100, 50), world point (620, 60) becomes (120, 60) and
    // then mask pixel (20, 10).
    context.viewMat = AffineTransform{1, 0, 0, 1, -float(A.origin.x), -float(A.origin.y)} * layerWorld().inverted();
    context.projMat = clipProjection(A.size);
    context.viewProjection = context.projMat * context.viewMat;
    context.canvasSize = A.size;
    context.resourceManager = ed.engine()->resourceManager();
    SelectionMaskQueue maskQueue(queue);
    mSelectionMaskTexture = pemlark::selection(ed)->renderMask(maskQueue, context, std::nullopt, format, true);
    // refresh compares this mark with the layer's current one and rebuilds the lift when the
    // pixels have changed since.
    mSelectionMaskTextureLayerContentMark = layer.contentMark();

    // The selected pixels at their places.
    const std::shared_ptr<Texture> selected = getAndCaptureTexture(manager, TextureDescriptor::create(A.size, format));
    // Source, mask and target all have the content area's size, so a fullscreen quad with nearest
    // filtering copies pixel for pixel without blurring.
    if (captureForQueue(manager, texture.texture)) {
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(selected->handle(), gpu::LoadAction::clear, std::nullopt));
            CompositeNode node({std::shared_ptr<void>(), &GeometryLib::fullscreenQuad()}, AffineTransform::identity,
                               AnyTextureHandle(texture.texture));
            node.textureFiltering = TextureFilteringMode::nearest;
            node.maskTexture = AnyTextureHandle(*mSelectionMaskTexture);
            node.releaseTextureAfterEncode = true;
            queue.push(std::move(node));
        });
    }
    // The bounds are measured from the texture's pixels, so the queued drawing has to be carried
    // out first.
    canvas->flush();
    const IntRect b = Texture::calculateContentBounds(*selected, std::nullopt);
    // The measured bounds are relative to the texture: with a content area at (100, 50), a result
    // at (10, 20) of 30 by 40 becomes (110, 70) of 30 by 40 in the layer.
    mSelectionBounds = IntRect(A.origin.x + b.origin.x, A.origin.y + b.origin.y, b.size.x, b.size.y);
    if (b.size.x > 0 && b.size.y > 0) {
        const std::shared_ptr<Texture> contents = getAndCaptureTexture(manager, TextureDescriptor::create(b.size, format));
        mSelectionContentsTexture = contents->handle();
        // A second capture for the queue: the node pushed after the blit releases it, while the
        // release below gives up this method's own.
        manager.capture(*selected);
        queue.pushAndRestoreRenderTarget([&] {
            queue.push(SetRenderTargetNode(contents->handle(), gpu::LoadAction::clear, std::nullopt));
            // The negative offset brings the bounds' corner to (0,0) of the smaller texture; what
            // lies outside is cut off. The blit is only queued here, and commit flushes the canvas
            // before it reads the contents.
            queue.push(CompositeBlitNode(AnyTextureHandle(selected->handle()),
                                         IntRect(-b.origin.x, -b.origin.y, selected->size().x, selected->size().y)));
            queue.push(releaseTextureNode(selected->handle()));
        });
    }
    selected->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    manager.release(*selected);
    // getContentBounds now answers with the selection's bounds, so the gizmo has to ask again.
    if (t->transformGizmo()) t->transformGizmo()->refresh();
}

// All four members are cleared together, since a set mask tells refresh that the lift is present
// and a leftover bound would still shape the gizmo's box.
void PixelLayerTransformSubTool::releaseSelectionLift() {
    const std::shared_ptr<TransformTool> t = tool();
    ResourceManager* manager = t ? t->editor().engine()->resourceManager().get() : nullptr;
    if (mSelectionMaskTexture && manager) manager->release(*mSelectionMaskTexture);
    if (mSelectionContentsTexture && manager) manager->release(*mSelectionContentsTexture);
    mSelectionMaskTexture.reset();
    mSelectionContentsTexture.reset();
    mSelectionBounds.reset();
    mSelectionMaskTextureLayerContentMark.reset();
}

// Draws from the live temporary state, so nothing in the layer's texture changes until the commit.
// It returns without drawing when the layer, the tool, the texture or the render data is missing.
void PixelLayerTransformSubTool::renderSelectedLayer(const BaseLayer*, LayerRenderContext& context,
                                                     const LayerRenderOverrideContext*, RenderQueue& queue, Editor& editor) {
    const std::shared_ptr<PixelLayer> l = layer();
    const std::shared_ptr<TransformTool> t = tool();
    if (!l || !t) return;
    const std::optional<SharedTexture> texture = l->getTexture(*editor.projectResources());
    if (!texture) return;
    RenderDataSet* data = context.renderData ? context.renderData : renderData();
    if (!data) return;
    const AffineTransform world = l->getLocalToWorld(*data);
    const Int2 canvasSize = editor.options().pixelLayerSize;

    // The layer canvas outlined while the layer itself is moved, turned or scaled.
    if (world != AffineTransform::identity) {
        const float W = float(canvasSize.x), H = float(canvasSize.y);
        // The length in layer units that shows as one view pixel: at a zoom of 4 with an unscaled
        // layer it is 0.25, so the outline keeps its thickness at any zoom.
        const float width = (context.viewMat * world).inverted().transformedLength(1);
        std::vector<LineNode::Line> edges{{{0, 0}, {W, 0}, width}, {{W, 0}, {W, H}, width}, {{W, H}, {0, H}, width},
                                          {{0, H}, {0, 0}, width}};
        queue.push(LineNode(context.viewMat * world, context.viewProjection * context.viewMat.inverted(), std::move(edges),
                            RGBColor(80 / 255.0f, 80 / 255.0f, 80 / 255.0f), 1));
    }

    Placement at;
    // viewProjection already contains the view matrix; taking it out leaves the step from target
    // pixels to clip space, and the view goes into layerToTarget instead.
    at.projection = context.viewProjection * context.viewMat.inverted();
    at.layerToTarget = context.viewMat * world;
    data->withRenderData<PixelLayer::RenderData>(l->id(), [&](PixelLayer::RenderData& d) {
        at.opacity = d.opacity;
        at.blendMode = d.blendMode;
    });
    // One colour is taken for the layer and shared by the hole and the content, so both parts
    // carry the same id.
    if (context.selectionRenderContext) at.tint = context.selectionRenderContext->nextColor(l->id());
    at.holeFiltering = holeFilteringFor(at.layerToTarget);
    at.contentFiltering = t->state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor
                              ? TextureFilteringMode::nearest
                              : TextureFilteringMode::linear;
    at.canvasSize = canvasSize;
    pushComposites(queue, at, *texture);
    // Bent content is composited without edge anti-aliasing, so the smoothing is asked of the
    // whole screen instead.
    if (hasWarpOrPerspective() && context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
}

// commit calls this twice, first with a generous region to measure the result, then with the exact
// bounds. Opacity and blend mode stay at their defaults because the target becomes the layer's own
// pixels; applying them here would count them twice once the layer is drawn.
void PixelLayerTransformSubTool::renderTransformedContent(const std::shared_ptr<Texture>& target, Int2 origin) {
    const std::shared_ptr<PixelLayer> l = layer();
    const std::shared_ptr<TransformTool> t = tool();
    if (!l || !t) fatalError("PixelLayerTransformSubTool::renderTransformedContent: no pixel layer to rasterise");
    Editor& ed = t->editor();
    const std::optional<SharedTexture> texture = l->getTexture(*ed.projectResources());
    if (!texture) return;
    const bool nearest = t->state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor;
    const TSSAContext::AAQuality quality = nearest ? TSSAContext::AAQuality::none : TSSAContext::AAQuality::high;

    // Layer pixel p lands on target pixel M(temporary) · p − origin: the layer's own pixel grid.
    Placement at;
    at.projection = clipProjection(target->size());
    // Unselected pixels land on their own grid again, so nearest keeps their values instead of
    // softening them with every commit.
    at.holeFiltering = TextureFilteringMode::nearest;
    at.contentFiltering = nearest ? TextureFilteringMode::nearest : TextureFilteringMode::linear;
    at.canvasSize = ed.options().pixelLayerSize;

    RenderQueue queue;
    if (quality == TSSAContext::AAQuality::none) {
        queue.push(SetRenderTargetNode(target->handle(), gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
    }
    TSSAContext::renderWithAAIfNecessary(quality, target, queue, [&](const TSSAContext::RenderIterationData& step) {
        queue.push(step.beginDisplaySegmentNode);
        queue.push(ClearNode());
        Placement jittered = at;
        // With an origin of (100, 50), layer pixel (130, 60) lands on target pixel (30, 10). The
        // step's offset is applied last, in target pixels.
        jittered.layerToTarget = step.aaOffset * AffineTransform{1, 0, 0, 1, -float(origin.x), -float(origin.y)};
        pushComposites(queue, jittered, *texture);
        queue.push(EndDisplaySegmentNode());
        // Tells the anti-aliasing whether its steps are needed: only bent edges lack the
        // composites' own edge smoothing.
        return hasWarpOrPerspective();
    });
    // The queue is local and is rendered before returning, so commit can measure or use the target
    // right away.
    ed.engine()->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::editing,
                                    false);
}

// Draws the moved selection alone, in world pixels and without the hole left behind. The target is
// cleared even when there is nothing to draw, so the caller does not see old pixels, unless the
// tool is gone.
void PixelLayerTransformSubTool::renderMovedSelection(const std::shared_ptr<Texture>& target) {
    const std::shared_ptr<PixelLayer> l = layer();
    const std::shared_ptr<TransformTool> t = tool();
    Editor* ed = t ? &t->editor() : nullptr;
    const std::optional<SharedTexture> texture = l && ed ? l->getTexture(*ed->projectResources()) : std::nullopt;
    RenderDataSet* data = renderData();
    // The contents texture is checked separately: isMovingSelection is also true for a selection
    // that covers no pixels. Past this test the layer, the editor and the data are known to be
    // there.
    const bool nothing = !isMovingSelection() || !texture || !data || !mSelectionContentsTexture;
    const bool nearest = t && t->state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor;
    const TSSAContext::AAQuality quality =
        nearest || nothing ? TSSAContext::AAQuality::none : TSSAContext::AAQuality::high;
    RenderQueue queue;
    if (quality == TSSAContext::AAQuality::none) {
        queue.push(SetRenderTargetNode(target->handle(), gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
    }
    if (nothing) {
        if (ed) ed->engine()->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear),
                                                 RenderMode::editing, false);
        return;
    }

    // As the canvas draws them, in world pixels: the layer's matrix, opacity and blend mode.
    Placement at;
    at.projection = clipProjection(target->size());
    data->withRenderData<PixelLayer::RenderData>(l->id(), [&](PixelLayer::RenderData& d) {
        at.opacity = d.opacity;
        at.blendMode = d.blendMode;
    });
    at.holeFiltering = TextureFilteringMode::nearest;
    at.contentFiltering = nearest ? TextureFilteringMode::nearest : TextureFilteringMode::linear;
    at.canvasSize = ed->options().pixelLayerSize;
    const AffineTransform world = l->getLocalToWorld(*data);
    TSSAContext::renderWithAAIfNecessary(quality, target, queue, [&](const TSSAContext::RenderIterationData& step) {
        queue.push(step.beginDisplaySegmentNode);
        queue.push(ClearNode());
        Placement jittered = at;
        // The layer's matrix replaces the shift used for the commit, since this target lies in
        // world space.
        jittered.layerToTarget = step.aaOffset * world;
        pushComposites(queue, jittered, *texture, false);
        queue.push(EndDisplaySegmentNode());
        return hasWarpOrPerspective();
    });
    ed->engine()->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::editing,
                                     false);
}

}  // namespace pemlark
