// The commit of a Brush's stroke: the stroke textures of the main pair and of every symmetry pair
// composited into the surface region the stroke touched, with the stroke's opacity, blend mode,
// per-stroke grain and auto fill; the stroke textures are given back behind their composites.
#include "engine/brush/BrushStrokeCommit.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/BrushStrokeNodes.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"

namespace pemlark {

using namespace brush_nodes;

void BrushStrokeCommit::pushStrokeTextureComposite(SingleBrushContext& context, BlendMode blendMode, bool alphaLockOn,
                                       bool dualBrushComposite, std::vector<AnyRenderNode>& nodes, float opacity) {
    if (!context.strokeTexture) return;
    // A copy, because the context's handle is reset below while the nodes recorded here still name
    // the texture.
    const TextureHandle strokeTexture = *context.strokeTexture;
    // The commit draws into the surface itself: its pixels are the surface's.
    const PerStrokeGrain grain = perStrokeGrain(context, AffineTransform::identity);
    const StrokeBlending blending{opacity, blendMode, mBrush.linearBlend(), alphaLockOn, dualBrushComposite};
    // Two marks enclose no area, so a fill needs at least three.
    if (context.settings.autoFill && context.stroke->marks.size() > 2) {
        CompositeGroupNode group;
        // Opacity and grain sit on the group, not its children, so fill and stroke fade as one: at
        // opacity 0.5 their overlap is not blended twice.
        blending.applyTo(group);
        grain.applyTo(group);
        group.children.push_back(mBrush.strokeRenderer().autoFillShapeNode(context));
        CompositeNode stroke(wholeTargetQuad(), AffineTransform::identity, strokeTexture);
        stroke.textureFiltering = TextureFilteringMode::linear;
        group.children.push_back(std::move(stroke));
        if (const auto& mask = mBrush.setup().maskTexture) group.children.push_back(AlphaMaskNode(*mask, false));
        nodes.push_back(std::move(group));
    } else {
        CompositeNode composite(wholeTargetQuad(), AffineTransform::identity, strokeTexture);
        blending.applyTo(composite);
        composite.textureFiltering = TextureFilteringMode::linear;
        grain.applyTo(composite);
        nodes.push_back(std::move(composite));
    }
    // The creation capture of the stroke texture goes once the composite has run.
    nodes.push_back(releaseNode(strokeTexture));
    // Forgotten as soon as the release is recorded, so a second call for this context returns at
    // the top and cannot give the capture back twice.
    context.strokeTexture.reset();
    if (grain.texture) {
        captureForNodes(*mBrush.services().resourceManager, *grain.texture);
        nodes.push_back(releaseNode(*grain.texture));
    }
}

void BrushStrokeCommit::commitStroke(RenderQueue& queue, const std::shared_ptr<Texture>& surface, const IntRect& region,
                         const TextureHandle& surfaceHandle, BlendMode blendMode) {
    // Kept as an index rather than a reference, since the pushes below may reallocate the node
    // vector.
    const size_t beginIndex = queue.nodes.size();
    queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(surface, gpu::LoadAction::load, region)));
    auto future = std::make_shared<UnsizedFutureTextureHandle>();
    future->initialize(surfaceHandle);
    queue.push(SetRenderTargetNode(std::make_shared<FutureRenderTarget>(future, gpu::LoadAction::load, region),
                                   gpu::LoadAction::load));

    const bool shapes = mBrush.brushMode() == BrushMode::vectorShape;
    const float strokeAlpha = mBrush.strokeOpacity();
    const bool alphaLock = mBrush.setup().alphaLock;
    auto commitPair = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
        float opacity = strokeAlpha;
        // The order of the two tests matters. With a stroke opacity of 0.4, an unfilled primary
        // gets 0.4 and an unfilled symmetry copy 0, but a filled copy is set to 0 and then raised
        // to 1.
        if (shapes) {
            if (primary.isSymmetryCopy()) opacity = 0;
            if (primary.settings.autoFill) opacity = 1;
        }
        // A wet primary goes alone: renderBrushStroke stamps no secondary marks while the main
        // primary is wet.
        if (!secondary || primary.stroke->wetMixed) {
            pushStrokeTextureComposite(primary, blendMode, alphaLock, false, queue.nodes, opacity);
            return;
        }
        // The secondary stroke first, then the primary kept where it covers the secondary.
        CompositeGroupNode group;
        // The stroke's opacity and alpha lock belong to the pair as a whole, so both inner
        // composites are recorded with opacity 1 and no lock.
        StrokeBlending{opacity, blendMode, mBrush.linearBlend(), alphaLock, false}.applyTo(group);
        pushStrokeTextureComposite(*secondary, BlendMode::normal, false, false, group.children, 1);
        pushStrokeTextureComposite(primary, secondary->settings.blendMode, false, true, group.children, 1);
        queue.push(std::move(group));
    };
    const BrushContexts& contexts = mBrush.contexts();
    commitPair(*contexts.primaryBrush(), contexts.secondaryBrush().get());
    for (const BrushSymmetryPair& pair : contexts.symmetryBrushes()) commitPair(*pair.primary, pair.secondary.get());

    // Follows every composite, so the capture that came with the surface handle lasts until they
    // have run.
    queue.push(releaseNode(surfaceHandle));
    queue.push(EndDisplaySegmentNode());
    // The end node must be the last one pushed at this point. If the segment begins at index 4 and
    // the queue now holds 12 nodes, its end is 11.
    queue.nodes[beginIndex].mutableAs<BeginDisplaySegmentNode>().indexOfEndSegmentNode =
        int64_t(queue.nodes.size() - 1);
}

}  // namespace pemlark
