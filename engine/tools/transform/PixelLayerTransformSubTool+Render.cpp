// The pixel sub-tool on the GPU: the layer drawn under the temporary state in place of its own
// render, and the rasterisation of the transformed content for the commit, in anti-aliasing
// steps when perspective or warp bend its edges.
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() { return {std::shared_ptr<void>(), &GeometryLib::quad()}; }

AffineTransform quadPlacement(const IntRect& r) {
    return {float(r.size.x), 0, 0, float(r.size.y), float(r.origin.x), float(r.origin.y)};
}

// A layer texture held until the queue has encoded the node that reads it.
bool captureForQueue(ResourceManager& manager, const TextureHandle& texture) {
    ResourceMapLock lock(manager);
    return manager.getAndCaptureCore(std::make_shared<TextureHandle>(texture), false, false) != nullptr;
}

// The inverse, or the matrix itself when it is singular (inverted() keeps those unchanged).
AffineTransform invertedOrSelf(const AffineTransform& m) { return m.inverted(); }

}  // namespace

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
    const std::shared_ptr<ResourceManager>& manager = editor.engine()->resourceManager();
    if (!captureForQueue(*manager, texture->texture)) return;

    // The layer canvas outlined while the layer itself is moved, turned or scaled.
    if (world != AffineTransform::identity) {
        const float W = float(canvasSize.x), H = float(canvasSize.y);
        const float width = invertedOrSelf(context.viewMat * world).transformedLength(1);
        std::vector<LineNode::Line> edges{{{0, 0}, {W, 0}, width}, {{W, 0}, {W, H}, width}, {{W, H}, {0, H}, width},
                                          {{0, H}, {0, 0}, width}};
        LineNode outline(context.viewMat * world, context.viewProjection * context.viewMat.inverted(), std::move(edges),
                         RGBColor(80 / 255.0f, 80 / 255.0f, 80 / 255.0f), 1);
        queue.push(std::move(outline));
    }

    float opacity = 1;
    BlendMode blend = BlendMode::normal;
    data->withRenderData<PixelLayer::RenderData>(l->id(), [&](PixelLayer::RenderData& d) {
        opacity = d.opacity;
        blend = d.blendMode;
    });
    const bool bent = hasWarpOrPerspective();
    CompositeNode node(unitQuad(),
                       context.viewProjection * world * mTemporaryTransform.getAffineTransform() *
                           quadPlacement(texture->contentArea),
                       AnyTextureHandle(texture->texture));
    node.blendMode = blend;
    node.opacity = opacity;
    node.textureFiltering = t->state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor
                                ? TextureFilteringMode::nearest
                                : TextureFilteringMode::linear;
    if (context.selectionRenderContext) {
        node.tint = context.selectionRenderContext->nextColor(l->id());
        node.selectionIdRendering = true;
    }
    node.clipArea = Rect(0, 0, float(canvasSize.x), float(canvasSize.y));
    node.targetToClipAreaParent = invertedOrSelf(context.viewMat * world);
    node.aaMode = bent ? AAMode::none : AAMode::quadEdgeAA;
    if (mPerspectiveOffsets != PerspectiveTransformOffsets{}) node.distortOffsets = mPerspectiveOffsets;
    if (bent && mWarpOffsets.offsets.size() == 16) node.warpOffsets = mWarpOffsets;
    node.releaseTextureAfterEncode = true;
    queue.push(std::move(node));
    if (bent && context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
}

void PixelLayerTransformSubTool::renderTransformedContent(const std::shared_ptr<Texture>& target, Int2 origin) {
    const std::shared_ptr<PixelLayer> l = layer();
    const std::shared_ptr<TransformTool> t = tool();
    if (!l || !t) fatalError("PixelLayerTransformSubTool::renderTransformedContent: no pixel layer to rasterise");
    Editor& ed = t->editor();
    const std::optional<SharedTexture> texture = l->getTexture(*ed.projectResources());
    if (!texture) return;
    RenderDataSet* data = renderData();
    const AffineTransform world = data ? l->getLocalToWorld(*data) : AffineTransform::identity;
    const Int2 size = target->size();
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // Layer pixels land on target pixels M(temporary) · p − origin: the layer's own pixel grid.
    const AffineTransform view =
        AffineTransform{1, 0, 0, 1, -float(origin.x), -float(origin.y)} * invertedOrSelf(world);
    const Int2 canvasSize = ed.options().pixelLayerSize;
    const bool bent = hasWarpOrPerspective();
    const TSSAContext::AAQuality quality = t->state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor
                                               ? TSSAContext::AAQuality::none
                                               : TSSAContext::AAQuality::high;
    ResourceManager& manager = *ed.engine()->resourceManager();

    RenderQueue queue;
    if (quality == TSSAContext::AAQuality::none) {
        queue.push(SetRenderTargetNode(target->handle(), gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
    }
    TSSAContext::renderWithAAIfNecessary(quality, target, queue, [&](const TSSAContext::RenderIterationData& step) {
        queue.push(step.beginDisplaySegmentNode);
        queue.push(ClearNode());
        if (captureForQueue(manager, texture->texture)) {
            const AffineTransform layerToTarget = step.aaOffset * view * world;
            CompositeNode node(unitQuad(),
                               projection * layerToTarget * mTemporaryTransform.getAffineTransform() *
                                   quadPlacement(texture->contentArea),
                               AnyTextureHandle(texture->texture));
            node.textureFiltering = quality == TSSAContext::AAQuality::none ? TextureFilteringMode::nearest
                                                                            : TextureFilteringMode::linear;
            node.clipArea = Rect(0, 0, float(canvasSize.x), float(canvasSize.y));
            node.targetToClipAreaParent = invertedOrSelf(layerToTarget);
            node.aaMode = bent ? AAMode::none : AAMode::quadEdgeAA;
            if (mPerspectiveOffsets != PerspectiveTransformOffsets{}) node.distortOffsets = mPerspectiveOffsets;
            if (bent && mWarpOffsets.offsets.size() == 16) node.warpOffsets = mWarpOffsets;
            node.releaseTextureAfterEncode = true;
            queue.push(std::move(node));
        }
        queue.push(EndDisplaySegmentNode());
        return bent;
    });
    ed.engine()->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::editing,
                                    false);
}

}  // namespace pemlark
