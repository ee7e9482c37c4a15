// The live display of a Brush's stroke: the surface with every context's stroke texture and
// predicted marks composited in place of the layer, and the outline of the brush shape at the
// newest mark (also the hover preview's).
#include "engine/brush/BrushStrokeDisplay.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/BrushStrokeNodes.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/render/BrushNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <algorithm>

namespace pemlark {

using namespace brush_nodes;

namespace {

// A composite of the whole texture through the unit quad, anti-aliased at the quad's edges.
CompositeNode displayComposite(const TextureHandle& texture, const AffineTransform& quadToClip,
                               TextureFilteringMode textureFiltering) {
    CompositeNode node(unitQuad(), quadToClip, texture);
    node.textureFiltering = textureFiltering;
    node.aaMode = AAMode::quadEdgeAA;
    return node;
}

bool hasPredictedMarks(const SingleBrushContext& context) {
    return context.predictedStroke && !context.predictedStroke->marks.empty();
}

}  // namespace

void BrushStrokeDisplay::pushSurfaceComposite(const TextureHandle& surface, RenderQueue& queue, const AffineTransform& mvp,
                                 TextureFilteringMode textureFiltering) {
    // This capture is balanced by releaseTextureAfterEncode below, so the caller's own hold on the
    // surface is left as it was.
    captureForNodes(*mBrush.services().resourceManager, surface);
    CompositeNode node = displayComposite(surface, mvp, textureFiltering);
    node.releaseTextureAfterEncode = true;
    queue.push(std::move(node));
}

Rect BrushStrokeDisplay::displayedArea(const SingleBrushContext& context) const {
    // Without a stroke texture the stored area is ignored, as it may describe a texture that has
    // since been committed.
    Rect area = context.strokeTexture ? context.strokeTextureArea : Rect::zero;
    if (hasPredictedMarks(context))
        for (const BrushMark& mark : context.predictedStroke->marks) area = area.unionWith(mBrush.markGenerator().markArea(context, mark));
    return area;
}

void BrushStrokeDisplay::pushStrokeForDisplay(SingleBrushContext& context, const StrokeDisplaySpace& space,
                                 const StrokeDisplayOptions& options, std::vector<AnyRenderNode>& nodes) {
    // Whichever branch runs below, the captures taken for the nodes are matched by release nodes
    // or by releaseTextureAfterEncode. A new early return must keep that balance.
    const AffineTransform& surfaceToScreen = space.surfaceToScreen;
    const AffineTransform& quadToClip = space.quadToClip;
    const AffineTransform& surfaceToClip = space.surfaceToClip;
    const TextureFilteringMode textureFiltering = space.textureFiltering;
    ResourceManager& manager = *mBrush.services().resourceManager;
    const bool predicted = hasPredictedMarks(context) && mBrush.brushMode() != BrushMode::vectorStroke;
    // The composites cover target pixels, while grain and mask are laid out in surface pixels, so
    // lookups need the inverse. At a zoom of 2 with no offset, target pixel (200, 100) reads
    // surface position (100, 50).
    const AffineTransform screenToSurface = surfaceToScreen.inverted();

    // The predicted marks, stamped in the target's space every frame and never kept.
    auto predictedNode = [&] {
        const BrushStroke& stroke = *context.predictedStroke;
        BrushNode node = mBrush.strokeRenderer().stampNode(context, stroke.marks, surfaceToClip);
        // Entries are matched to marks by index, so a list of another length is left out
        // altogether.
        if (!stroke.optionalData.empty() && stroke.optionalData.size() == stroke.marks.size())
            node.markOptionalData = stroke.optionalData;
        node.maskTransform = screenToSurface;
        return node;
    };
    // A predicted node needs a laid-out atlas besides its texture.
    const bool stampsPredicted = predicted && context.shapeAtlasHandle && context.shapeAtlas;

    if (!context.strokeTexture) {
        if (!stampsPredicted) return;
        // Both holds are taken before the stamp is recorded and given back after it, so the
        // textures last until the queue has drawn the predicted marks.
        captureForNodes(manager, context.grainTexture);
        captureForNodes(manager, *context.shapeAtlasHandle);
        nodes.push_back(predictedNode());
        nodes.push_back(releaseNode(context.grainTexture));
        nodes.push_back(releaseNode(*context.shapeAtlasHandle));
        return;
    }

    const TextureHandle strokeTexture = *context.strokeTexture;
    // Given back by the composite itself when it stands alone, or by a release node inside the
    // group when predicted marks follow.
    captureForNodes(manager, strokeTexture);
    const PerStrokeGrain grain = perStrokeGrain(context, screenToSurface);
    const StrokeBlending blending{options.opacity, options.blendMode, mBrush.linearBlend(), options.alphaLock,
                                  options.dualBrushComposite};
    // With nothing to stamp on top, one composite can carry the blending and the grain itself and
    // no group is needed.
    if (!stampsPredicted) {
        CompositeNode composite = displayComposite(strokeTexture, quadToClip, textureFiltering);
        blending.applyTo(composite);
        grain.applyTo(composite);
        composite.releaseTextureAfterEncode = true;
        nodes.push_back(std::move(composite));
        return;
    }

    captureForNodes(manager, context.grainTexture);
    captureForNodes(manager, *context.shapeAtlasHandle);
    // The stamped and the predicted marks are gathered first and blended as one. Were the opacity
    // put on the children, a predicted mark overlapping the stamped stroke at 0.5 would show a
    // darker seam that vanishes once the mark is really stamped.
    CompositeGroupNode group;
    blending.applyTo(group);
    grain.applyTo(group);
    group.clipBounds = options.clipBounds;
    group.children.push_back(displayComposite(strokeTexture, quadToClip, textureFiltering));
    group.children.push_back(releaseNode(strokeTexture));
    group.children.push_back(predictedNode());
    group.children.push_back(releaseNode(context.grainTexture));
    group.children.push_back(releaseNode(*context.shapeAtlasHandle));
    nodes.push_back(std::move(group));
    // The group itself reads the per-stroke grain, besides the predicted stamps inside it. That
    // use gets a hold of its own, released behind the group rather than among its children.
    if (grain.texture) {
        captureForNodes(manager, *grain.texture);
        nodes.push_back(releaseNode(*grain.texture));
    }
}

void BrushStrokeDisplay::renderBrushSurfaceForDisplay(RenderQueue& queue, const TextureHandle& surface,
                                         const AffineTransform& surfaceGeometryMat,
                                         const AffineTransform& surfaceToScreen, const AffineTransform& projection,
                                         float opacity, BlendMode blendMode, TextureFilteringMode textureFiltering) {
    // Products apply from right to left. For a 100 × 50 surface at zoom 2, the quad's corner (1,
    // 1) becomes surface pixel (100, 50), then target pixel (200, 100), and the projection takes
    // that into clip space.
    const AffineTransform surfaceToClip = projection * surfaceToScreen;
    const AffineTransform quadToClip = surfaceToClip * surfaceGeometryMat;

    const BrushContexts& contexts = mBrush.contexts();
    const std::vector<std::shared_ptr<SingleBrushContext>>& brushes = contexts.brushes();
    SingleBrushContext& primaryContext = *contexts.primaryBrush();
    const BrushStrokeSetup& setup = mBrush.setup();
    const bool anyPredicted =
        std::any_of(brushes.begin(), brushes.end(), [](const auto& context) { return hasPredictedMarks(*context); });
    // Predicted marks count only during a stroke, but a stroke texture counts whenever the primary
    // has one. The stroke therefore stays visible after the input ends, until the commit forgets
    // the texture.
    const bool shown = (mBrush.duringStroke() && anyPredicted) || primaryContext.strokeTexture.has_value();
    // With no live stroke the surface is drawn directly, so the layer's opacity and blend mode go
    // on its one composite.
    if (!shown) {
        captureForNodes(*mBrush.services().resourceManager, surface);
        CompositeNode node = displayComposite(surface, quadToClip, textureFiltering);
        node.blendMode = blendMode;
        node.opacity = opacity;
        node.releaseTextureAfterEncode = true;
        queue.push(std::move(node));
    } else {
        // A separate queue collects what will become the children of one group, so that the
        // layer's opacity and blend mode act once on surface and stroke together.
        RenderQueue layer;
        const bool behind = mBrush.drawsBehind();
        // Later nodes cover earlier ones: the surface goes first for normal drawing, and after the
        // strokes when the brush draws behind, so its pixels hide them.
        if (!behind) pushSurfaceComposite(surface, layer, quadToClip, textureFiltering);
        const float strokeAlpha = mBrush.strokeOpacity();
        const BlendMode strokeBlend = mBrush.effectiveBlendMode();
        const StrokeDisplaySpace space{.surfaceToScreen = surfaceToScreen,
                                       .quadToClip = quadToClip,
                                       .surfaceToClip = surfaceToClip,
                                       .textureFiltering = textureFiltering};
        // Where a pair's groups draw: the surface pixels both of its strokes show, with two
        // texels for the filtering, into clip space. Outside it their textures are transparent
        // black and the groups leave the target as it is.
        const auto clipBoundsOf = [&](const Rect& surfaceArea) {
            return surfaceArea.expanded(2).aabbAfterTransform(surfaceToClip);
        };
        auto showPair = [&](SingleBrushContext& primary, SingleBrushContext* secondary) {
            // An auto-filled vector shape shows at full opacity, the value commitStroke also gives
            // it, so it does not jump when committed.
            const float pairOpacity =
                mBrush.brushMode() == BrushMode::vectorShape && primary.settings.autoFill ? 1.0f : strokeAlpha;
            if (!secondary || primary.stroke->wetMixed) {
                pushStrokeForDisplay(primary, space,
                                     {.opacity = pairOpacity,
                                      .blendMode = strokeBlend,
                                      .alphaLock = setup.alphaLock,
                                      .clipBounds = clipBoundsOf(displayedArea(primary))},
                                     layer.nodes);
                return;
            }
            // The pair shows the secondary stroke where the primary covers it: nothing outside
            // the area both show.
            const Rect bounds = clipBoundsOf(displayedArea(primary).intersect(displayedArea(*secondary)));
            // The order matters: the secondary is laid down first, because the primary is then
            // composited against it with dualBrushComposite. Both keep the default opacity of 1,
            // and pairOpacity is applied once, on the group around them.
            std::vector<AnyRenderNode> children;
            pushStrokeForDisplay(*secondary, space, {.clipBounds = bounds}, children);
            pushStrokeForDisplay(
                primary, space,
                {.blendMode = secondary->settings.blendMode, .dualBrushComposite = true, .clipBounds = bounds},
                children);
            CompositeGroupNode group(std::move(children));
            StrokeBlending{pairOpacity, strokeBlend, mBrush.linearBlend(), setup.alphaLock, false}.applyTo(group);
            group.clipBounds = bounds;
            layer.push(std::move(group));
        };
        showPair(primaryContext, contexts.secondaryBrush().get());
        for (const BrushSymmetryPair& pair : contexts.symmetryBrushes()) showPair(*pair.primary, pair.secondary.get());
        if (behind) pushSurfaceComposite(surface, layer, quadToClip, textureFiltering);
        // Made after the groups inside it, so its id is the later one.
        CompositeGroupNode display(std::move(layer.nodes));
        display.opacity = opacity;
        display.blendMode = blendMode;
        queue.push(std::move(display));
    }

    // Predicted marks run ahead of the stamped ones, so the last of them is preferred as the
    // newest position for the outline.
    const BrushStroke* source = hasPredictedMarks(primaryContext) ? primaryContext.predictedStroke.get()
                                                                  : primaryContext.stroke.get();
    // The empty test guards back(), which is undefined on an empty vector.
    if (!source || source->marks.empty()) return;
    const BrushMark mark = source->marks.back();
    if (mBrush.duringStroke() && mBrush.brushMode() != BrushMode::vectorStroke && setup.showCursor) {
        pushSurfaceDisplayNodes(mark, queue, surfaceToClip, 1);
        // A square 1.1 times the mark's size, centred on it, leaves a small margin for the
        // outline. A mark of size 20 at (100, 100) gives (89, 89) to (111, 111). It is joined to
        // the area already recorded rather than replacing it.
        const Rect cursor(mark.position - mark.size * 0.55f, mark.size * 1.1f);
        primaryContext.lastPredictedStrokeArea = primaryContext.lastPredictedStrokeArea.unionWith(cursor);
    }
}

void BrushStrokeDisplay::pushSurfaceDisplayNodes(const BrushMark& mark, RenderQueue& queue, const AffineTransform& surfaceToClip,
                                    float opacity) {
    const SingleBrushContext& primary = *mBrush.primaryBrush();
    captureForNodes(*mBrush.services().resourceManager, primary.shapeTexture);
    const Int2 shapeSize = primary.shapeTexture.size();
    Float2 fitted = MathUtils::sizeThatFits(Float2(float(shapeSize.x), float(shapeSize.y)), Float2(1, 1));
    // A negative side mirrors the quad about its local origin, which the matrix below places on
    // the mark. The mirroring therefore happens before the turn and does not move the outline.
    if (primary.settings.shapeFlipX) fitted.x = -fitted.x;
    if (primary.settings.shapeFlipY) fitted.y = -fitted.y;
    // A fitted size of (1, 0.5) and a mark size of 40 give a quad of 40 × 20.
    const Float2 quad = fitted * mark.size;
    // Read from right to left: scale, turn about the origin, move to the mark, then go into clip
    // space. Moving before turning would swing the outline around the surface's origin.
    const AffineTransform mvp = surfaceToClip * AffineTransform(1, 0, 0, 1, mark.position.x, mark.position.y) *
                                AffineTransform::forRotation(mark.rotation, {0, 0}) *
                                AffineTransform(quad.x, 0, 0, quad.y, 0, 0);
    queue.push(BrushCursorOutlineNode(primary.shapeTexture, mvp, opacity));
    queue.push(releaseNode(primary.shapeTexture));
}

void BrushStrokeDisplay::drawHoverPreview(RenderQueue& queue, float opacity, const AffineTransform& surfaceToScreen,
                                          const AffineTransform& projection) {
    const BrushStroke& hover = *mBrush.dummyHoverStroke();
    // During a stroke renderBrushSurfaceForDisplay draws the outline at the live mark, so the
    // hover one stays away. The empty test also guards back() below.
    if (mBrush.duringStroke() || hover.marks.empty()) return;
    pushSurfaceDisplayNodes(hover.marks.back(), queue, projection * surfaceToScreen, opacity);
}

}  // namespace pemlark
