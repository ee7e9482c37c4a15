// The pixel layer per frame: evaluation into its render data, the bones' warp grid, the
// composite node that draws its texture, its bounds and its hit test.
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/SkinnedRectangle.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <cmath>

namespace pemlark {
namespace {

// Aliases an empty owner, so the pointer counts no references and never deletes the quad. The quad
// therefore has to outlive each node that holds it.
std::shared_ptr<const Geometry<CompositeVertex>> pixelLayerUnitQuad() {
    return {std::shared_ptr<void>(), &GeometryLib::quad()};
}

// Layer pixels of one unit along x, in view units: 1 or less keeps magnified pixels sharp,
// beyond 2 they are sampled nearest, between them linearly.
TextureFilteringMode pixelLayerFiltering(const AffineTransform& layerToView, bool preferNearest) {
    if (preferNearest) return TextureFilteringMode::nearest;
    // Taking the length of (a, c) keeps rotation out of the measure: a scale of 3 turned by 30
    // degrees has a near 2.6 and c near 1.5 in size, and k is still 3, which selects nearest.
    const float k = std::abs(std::sqrt(layerToView.a * layerToView.a + layerToView.c * layerToView.c));
    // The small margin over 1 absorbs rounding, so an unscaled layer that is merely rotated does
    // not flip to linear.
    if (k <= 1.001f) return TextureFilteringMode::linearMinNearestMag;
    if (k > 2) return TextureFilteringMode::nearest;
    return TextureFilteringMode::linear;
}

AffineTransform layerToWorldOf(const AllRenderData<PixelLayer::RenderData>& all) {
    // The right factor applies first: the layer's own evaluated transform, then its parents'.
    return all.transforms.parentToWorld * all.renderData.transform.getAffineTransform();
}

// The warp grid of the bones over an area of layer space, or none when the area has no width or
// height (its offsets would be divided by zero).
std::optional<WarpTransformOffsets> pixelLayerWarpGrid(const Rect& area, const AffineTransform& layerToWorld,
                                                       const SkinningData& skinning,
                                                       const std::optional<BoneIndexBindSet>& bound) {
    const float x0 = area.origin.x, y0 = area.origin.y, w = area.size.x, h = area.size.y;
    if (w == 0 || h == 0) return std::nullopt;
    const AffineTransform worldToLayer = layerToWorld.inverted();
    // The bones work in skinning space, so a grid point goes from layer to world to skinning
    // space, is moved there, and comes back by the inverse route before its offset is taken.
    const AffineTransform layerToSkinning = skinning.worldToSkinning * layerToWorld;
    const AffineTransform skinningToLayer = worldToLayer * skinning.skinningToWorld;
    constexpr int64_t N = PixelLayer::WARP_GRID_SIZE;
    WarpTransformOffsets grid = WarpTransformOffsets::identityGrid(N, N);
    for (int64_t i = 0; i < N; ++i)
        for (int64_t j = 0; j < N; ++j) {
            // Dividing by N - 1 puts the outer points exactly on the area's edges. With x0 = 10
            // and w = 90 the four columns lie at 10, 40, 70 and 100.
            const Float2 p{x0 + float(j) / float(N - 1) * w, y0 + float(i) / float(N - 1) * h};
            const std::optional<Float2> q = skinning.skinPoint(layerToSkinning * p, bound);
            // A point for which the skinning gives no result keeps its place, with a zero offset.
            // The others store how far they moved in layer space, not where they ended.
            const Float2 offset = q ? skinningToLayer * *q - p : Float2{};
            // Rows follow one another in the array, so column 2 of row 1 is entry 6. The offset
            // becomes a fraction of the area: 9 units across a width of 90 are stored as 0.1.
            grid.offsets[size_t(j + N * i)] = offset / Float2{w, h};
        }
    return grid;
}

}  // namespace

void PixelLayer::update(LayerUpdateContext& context) {
    std::optional<float> animatedOpacity;
    // A channel that exists but holds no keyframes counts as absent, so the opacity then falls
    // back to the layer's own value below.
    if (keyframes)
        if (const KeyframeChannelData* d = keyframes->get(KeyframeChannel::channel("op")); d && d->count() > 0)
            animatedOpacity = KeyframeData::getTweenedKeyframe<float>(*d, context.localFrame);
    const Transform evaluated = getTweened(transform, keyframes, context.localFrame);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.blendMode = blendMode;
        d.opacity = animatedOpacity.value_or(opacity);
        d.transform = evaluated;
        d.skinningData.reset();
    });
}

void PixelLayer::updateSkinning(LayerUpdateContext& context, const ::pemlark::SkinningData& skinningData) {
    const std::shared_ptr<ProjectResources> resources = context.resources.lock();
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    // The texture drawn: a grid over another texture's area would place this one's pixels wrong.
    std::optional<SharedTexture> texture;
    if (temporaryTexture) texture = temporaryTexture->sharedTexture;
    else if (resources) texture = getTexture(*resources);
    context.renderData.withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        // Both are emptied before the early return, so a call without a clip leaves no deformation
        // of an earlier frame behind.
        all.renderData.skinningData.reset();
        all.renderData.bones.reset();
        if (!clip) return;
        // The render data gets its own shared copy of the skinning data, because warpOver may need
        // it after the caller's reference is gone.
        RenderData::Bones bones{std::make_shared<const ::pemlark::SkinningData>(skinningData),
                                BoneIndexBindSet::forLayer(id(), skinningData.bindPose, *clip)};
        if (texture) {
            const Rect area(texture->contentArea);
            if (std::optional<WarpTransformOffsets> grid =
                    pixelLayerWarpGrid(area, layerToWorldOf(all), *bones.rig, bones.bound))
                all.renderData.skinningData = RenderData::SkinningData{std::move(*grid), area};
        }
        // Stored even when no grid was made, so that warpOver can still build one for another
        // area. It comes last because the move empties the local that the grid above was computed
        // from.
        all.renderData.bones = std::move(bones);
    });
}

std::optional<WarpTransformOffsets> PixelLayer::warpOver(const AllRenderData<RenderData>& renderData, const Rect& area) {
    const RenderData& d = renderData.renderData;
    const bool kept = d.bones && d.bones->rig;
    // The stored grid is reused when it spans the same area, which saves skinning 16 points again.
    // For another area it serves only if there is no rig to compute from: with a rig kept, a grid
    // made for a 100 by 100 area is not used for one of 50 by 50.
    if (d.skinningData && (d.skinningData->area == area || !kept)) return d.skinningData->warpOffsets;
    if (!kept) return std::nullopt;
    return pixelLayerWarpGrid(area, layerToWorldOf(renderData), *d.bones->rig, d.bones->bound);
}

PixelLayer::CompositeParameters PixelLayer::compositeParameters(const AllRenderData<RenderData>& renderData,
                                                                const SharedTexture& texture, const MeshData* mesh,
                                                                const LayerRenderContext& context) {
    const IntRect& area = texture.contentArea;
    // The quad spans 0 to 1 and is stretched over the content area: with origin (10, 20) and size
    // (100, 50), its corner (1, 1) lands on (110, 70). A mesh already has its positions in layer
    // space and must not be scaled again.
    const AffineTransform unitToArea =
        mesh ? AffineTransform::identity
             : AffineTransform{float(area.size.x), 0, 0, float(area.size.y), float(area.origin.x), float(area.origin.y)};
    const AffineTransform layerToView = context.viewMat * layerToWorldOf(renderData);
    CompositeParameters p;
    p.mvp = context.projMat * layerToView * unitToArea;
    // Kept apart from the mvp because the filtering is chosen by the scale in view units, without
    // the projection.
    p.layerToView = layerToView;
    p.blendMode = renderData.renderData.blendMode;
    p.opacity = renderData.renderData.opacity;
    p.warpOffsets = warpOver(renderData, Rect(area));
    return p;
}

void PixelLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                        RenderQueue& queue) const {
    renderComposite(context, overrides, queue, nullptr);
}

void PixelLayer::renderWithEffects(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                                   RenderQueue& queue, const CompositeEffectProps& effects) const {
    renderComposite(context, overrides, queue, &effects);
}

void PixelLayer::renderDeformed(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                                RenderQueue& queue, const Deformation& deformation) const {
    renderComposite(context, overrides, queue, nullptr, &deformation);
}

std::optional<SharedTexture> PixelLayer::textureToDraw(const LayerRenderContext& context) const {
    if (temporaryTexture) return temporaryTexture->sharedTexture;
    if (context.projectResources) return getTexture(*context.projectResources);
    return std::nullopt;
}

// The shared path of the three public render methods. It returns early for a hidden layer, a
// missing texture or a failed capture, then gathers the parameters, applies the replacements in
// order and pushes a single node.
void PixelLayer::renderComposite(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                                 RenderQueue& queue, const CompositeEffectProps* effects,
                                 const Deformation* deformation) const {
    if (!context.ignoreVisibilityState && !visible) return;
    const std::optional<SharedTexture> texture = textureToDraw(context);
    if (!texture) return;

    const MeshData* mesh = deformation ? deformation->mesh.get() : nullptr;
    CompositeParameters params;
    if (context.renderData) {
        params = context.renderData->withAllRenderData<RenderData>(
            id(), [&](AllRenderData<RenderData>& all) { return compositeParameters(all, *texture, mesh, context); });
    } else {
        // Without a render data set the defaults apply: opacity 1, normal blending and no bones.
        // The layer's own opacity and blend mode are not read here.
        params = compositeParameters(AllRenderData<RenderData>{}, *texture, mesh, context);
    }
    // The deformation's grid replaces the bones' grid and is not combined with it. A deformation
    // without a grid leaves the bones' one in force, also when it brings a mesh.
    if (deformation && deformation->warpOffsets) params.warpOffsets = deformation->warpOffsets;

    if (context.capturePixelLayerTexturesInQueue) {
        // Held until the queue has encoded the node, which then lets go of it.
        std::shared_ptr<Texture> captured;
        // Without a resource manager nothing is captured, and the layer ends in the error branch
        // below. The map lock is held across the capture and released before any logging.
        if (context.resourceManager) {
            ResourceMapLock lock(*context.resourceManager);
            captured = context.resourceManager->getAndCaptureCore(std::make_shared<TextureHandle>(texture->texture),
                                                                  false, false);
        }
        if (!captured) {
            Logger::shared().error("PixelLayer " + id().text() + ": texture " + texture->id().text() +
                                   " cannot be captured for the render queue; the layer is left out of the frame");
            return;
        }
    }

    // The flag is only ever raised here, so one warped or deformed layer is enough to request the
    // pass for the frame. Layers that returned above do not ask for it.
    if ((params.warpOffsets || deformation) && context.needsScreenSpaceAA) context.needsScreenSpaceAA->setValue(true);
    if (overrides) {
        // An override replaces the value and does not multiply it: a layer at 0.5 with an override
        // of 0.8 is drawn at 0.8. An override left empty keeps the layer's value.
        if (overrides->opacity) params.opacity = *overrides->opacity;
        if (overrides->blendMode) params.blendMode = *overrides->blendMode;
    }

    CompositeNode node(pixelLayerUnitQuad(), params.mvp, AnyTextureHandle(texture->texture));
    node.blendMode = params.blendMode;
    node.opacity = params.opacity;
    node.textureFiltering = pixelLayerFiltering(params.layerToView, context.preferNearestNeighborSampling);
    if (context.selectionRenderContext) {
        // Requested only for a layer that is really drawn, since the early returns lie above. The
        // id passed along ties the colour to this layer.
        node.tint = context.selectionRenderContext->nextColor(id());
        node.selectionIdRendering = true;
    }
    node.aaMode = AAMode::quadEdgeAA;
    node.warpOffsets = std::move(params.warpOffsets);
    // Balances the capture above: a node that gets this far with the flag set has had its texture
    // captured, because a failed capture returned earlier.
    node.releaseTextureAfterEncode = context.capturePixelLayerTexturesInQueue;
    if (effects) node.effects = *effects;
    if (deformation) {
        node.distortOffsets = deformation->distortOffsets;
        // A mesh overrides the edge mode set above, so this block has to stay after it. The uv
        // remapping is taken over only together with a mesh.
        if (deformation->mesh) {
            node.mesh = deformation->mesh;
            node.uvRemapping = deformation->uvRemapping;
            node.clampOutsideSamplesToZero = true;
            node.aaMode = AAMode::none;
        }
    }
    queue.push(std::move(node));
}

AffineTransform PixelLayer::getLocalToParent(RenderDataSet& renderData) const {
    // Reads the transform evaluated for the frame, keyframes included, not the layer's resting
    // member.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

Rect PixelLayer::calculateBounds(BoundsQueryContext& context) const {
    Rect content;
    // Uses the area reported by the temporary texture, which may differ from the content area of
    // its shared texture that is drawn. skinnedBounds then asks for a grid over this very
    // rectangle.
    if (temporaryTexture) content = Rect(temporaryTexture->contentArea);
    else if (context.projectResources)
        if (const std::optional<SharedTexture> texture = getTexture(*context.projectResources))
            content = Rect(texture->contentArea);
    return skinnedBounds(*context.renderData, content);
}

std::optional<Rect> PixelLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                            const std::optional<AffineTransform>& concatenatedWith) const {
    // The render data is visited here and again inside calculateBounds, one after the other and
    // not nested.
    const AffineTransform layerToWorld = context.renderData->withAllRenderData<RenderData>(
        id(), [](AllRenderData<RenderData>& all) { return layerToWorldOf(all); });
    const Rect bounds = calculateBounds(context);
    if (bounds == Rect::zero) return std::nullopt;
    // The extra transform applies after layer to world. The result is the upright box around the
    // turned corners, so a 100 by 100 layer rotated by 45 degrees reports about 141 by 141.
    return bounds.aabbAfterTransform(concatenatedWith * layerToWorld);
}

// The content area where it is drawn: through the bones' warp grid when they deform the layer.
bool PixelLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    if (!context.projectResources) return false;
    const std::optional<SharedTexture> texture = getTexture(*context.projectResources);
    if (!texture) return false;
    // Matrix and grid are fetched in one visit, so both describe the same evaluated state.
    const auto [layerToWorld, warp] = context.renderData->withAllRenderData<RenderData>(
        id(), [&texture](AllRenderData<RenderData>& all) {
            return std::pair{layerToWorldOf(all), warpOver(all, Rect(texture->contentArea))};
        });
    // The point is carried back into layer space instead of carrying the area into the world. When
    // no preimage exists the layer counts as missed.
    const std::optional<PointPreimage> p = PointPreimage::of(layerToWorld, pointInWorldSpace);
    if (!p) return false;
    const Rect area(texture->contentArea);
    if (warp) return SkinnedRectangle{area, *warp}.covers(*p);
    return p->meets(area);
}

Rect PixelLayer::skinnedBounds(RenderDataSet& renderData, const Rect& r) const {
    return renderData.withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        // The grid is requested for r itself because offsets are fractions of the rectangle they
        // were made for: 0.1 means 10 units across a width of 100 but 5 across 50.
        const std::optional<WarpTransformOffsets> grid = warpOver(all, r);
        return grid ? grid->getTransformedBounds(r) : r;
    });
}

bool PixelLayer::hasSkinningData(RenderDataSet& renderData) const {
    // Tells only of the grid stored by updateSkinning. With bones kept but no texture at that time
    // it is false, although warpOver can still produce a grid.
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.skinningData.has_value(); });
}

}  // namespace pemlark
