/*
 * Draws one layer through its list of effects: the layer goes alone into a temporary texture, each
 * active effect reads the current texture and may return a new one, and the last is composited
 * into the caller's queue with the layer's opacity and blend mode. Where effects cannot apply or
 * there is nothing to measure, the layer is drawn directly instead. Textures are released by
 * queued nodes once replaced or composited, unless a frame of several antialiasing steps keeps
 * them. Such a frame must begin with step 0, because later steps reuse the composite it stored.
 */
#include "engine/model/layers/LayerRenderUtils.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/EffectTexturesOfFrame.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemlark {
namespace {

// Sides of a first target past this are not made: such bounds draw the layer without effects.
constexpr double MAX_FIRST_TARGET_SIDE = 1u << 30;

// These kinds get a rasterisation scale worked out from the view or the quality box. The others
// keep a scale of 1, one pixel for each layer unit, before clamping.
bool isResolutionIndependent(LayerType type) {
    return type == LayerType::vector || type == LayerType::text || type == LayerType::path ||
           type == LayerType::group || type == LayerType::standard;
}

// One such effect in the chain turns off the jitter handling for the layer and, for
// resolution-independent kinds, takes the scale from the quality box instead of the zoom.
bool isFixedResolutionEffect(LayerType type) {
    return type == LayerType::pixelateEffect || type == LayerType::halftoneEffect ||
           type == LayerType::perspectiveEffect || type == LayerType::meshEffect || type == LayerType::warpEffect;
}

// A NaN side fails the comparison, so such a rectangle counts as having no area.
bool hasArea(const Rect& r) { return r.width() > 0 && r.height() > 0; }

// Bounds grown to begin on a pixel of the target when the layer reaches it unrotated at the
// scale s: the first target's pixels are then the target's, and sampling it moves nothing.
Rect alignedToTargetPixels(const Rect& bounds, const AffineTransform& layerToTarget, double s) {
    const AffineTransform& m = layerToTarget;
    // Rotation, skew, mirroring, or a scale differing from s by more than one part in a million
    // leaves the bounds as they are. Written as !(m.a > 0), the test also rejects NaN.
    if (m.b != 0 || m.c != 0 || !(m.a > 0) || std::abs(double(m.a) - s) > 1e-6 * s || std::abs(double(m.d) - s) > 1e-6 * s)
        return bounds;
    const Float2 p = m * bounds.origin;
    // The left and top edges move out to the pixel boundary while the right and bottom stay. With
    // a scale of 2 and no translation, an origin of 3.25 lands at pixel 6.5, so gx is 0.25: the
    // bounds begin at 3 and are 0.25 wider.
    const float gx = (p.x - std::floor(p.x)) / m.a, gy = (p.y - std::floor(p.y)) / m.d;
    if (!std::isfinite(gx) || !std::isfinite(gy)) return bounds;
    return Rect(bounds.origin.x - gx, bounds.origin.y - gy, bounds.size.x + gx, bounds.size.y + gy);
}

std::shared_ptr<const Geometry<CompositeVertex>> sharedUnitQuad() {
    // The deleter is empty because the quad belongs to GeometryLib; this pointer only lends it to
    // nodes that ask for shared ownership.
    return {&GeometryLib::quad(), [](const Geometry<CompositeVertex>*) {}};
}

void pushRelease(RenderQueue& queue, const std::shared_ptr<SizedFutureTextureHandle>& texture) {
    // The release is itself a node, so it takes its place behind the nodes already queued that
    // read the texture.
    queue.push(ReleaseTempTargetNode(texture));
}

struct KeptEffect {
    std::shared_ptr<BaseLayer> layer;  // keeps the effect alive while the chain is built
    const RenderEffect* effect;
};

}  // namespace

int64_t LayerRenderUtils::rasterizationBox(EffectRenderQuality quality) {
    // Each quality step doubles the side: value 0 gives 512, 1 gives 1024 and 2 gives 2048.
    return int64_t{512} << static_cast<int64_t>(quality);
}

int64_t LayerRenderUtils::maxTargetSide(EffectRenderQuality quality) { return rasterizationBox(quality); }

LayerRenderUtils::ClampedSize LayerRenderUtils::clampTargetSize(int64_t width, int64_t height, int64_t maxDimension) {
    // A size already within the limit is returned untouched, so this never enlarges it.
    if (maxDimension >= width && maxDimension >= height) return {width, height, 1};
    const Double2 fitted = MathUtils::sizeThatFits(Double2{double(width), double(height)},
                                                   Double2{double(maxDimension), double(maxDimension)});
    // Truncating and then capping keeps a rounding error in the fit from passing the limit. For
    // 4000 by 1000 under 2000, the result is 2000 by 500 with a factor of 0.5, which callers
    // multiply into their scale.
    const auto side = [maxDimension](double v) { return std::min(static_cast<int64_t>(std::trunc(v)), maxDimension); };
    return {side(fitted.x), side(fitted.y), static_cast<float>(fitted.x / double(width))};
}

void LayerRenderUtils::render(const BaseLayer& contentLayer, LayerRenderContext& context,
                              const LayerRenderOverrideContext* overrides, RenderQueue& queue) {
    const AnimationRenderContext* animation = context.animationRenderContext;
    // The override applies only when it has a callback and the animation context says it replaces
    // this very layer. The layer's effects still run over what the callback draws.
    if (animation && animation->renderOverride && animation->renderOverride->render && animation->replaces(contentLayer)) {
        const OverrideRender callback = animation->renderOverride->render;
        renderLayerAndEffects(contentLayer, context, overrides, queue, callback);
        return;
    }
    renderLayerAndEffects(contentLayer, context, overrides, queue);
}

void LayerRenderUtils::renderLayerAndEffects(const BaseLayer& layer, LayerRenderContext& context,
                                             const LayerRenderOverrideContext* overrides, RenderQueue& queue) {
    // An empty callback makes the draw lambda below fall back to the layer's own render.
    renderLayerAndEffects(layer, context, overrides, queue, OverrideRender{});
}

void LayerRenderUtils::renderLayerAndEffects(const BaseLayer& layer, LayerRenderContext& context,
                                             const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                             const OverrideRender& overrideRender) {
    // The one way the layer's content is drawn, whether directly into the caller's target or alone
    // into a temporary one, so an override holds in both cases.
    const auto draw = [&](LayerRenderContext& c, const LayerRenderOverrideContext* o) {
        if (overrideRender) overrideRender(&layer, queue, c, o);
        else layer.render(c, o, queue);
    };
    RenderDataSet* set = context.renderData;
    // 1. Whether the effect path applies at all.
    const bool selectionOfAnimationLayer = layer.type() == LayerType::standard && context.selectionRenderContext;
    // A missing set, resolver or effect list leaves nothing to run the effects with, so the layer
    // is drawn plainly. A standard layer under a selection context takes this way too.
    if (!layer.effects || layer.effects->empty() || !set || !set->effects() || selectionOfAnimationLayer ||
        !context.layerResolver) {
        draw(context, overrides);
        return;
    }
    // 2. The active effects, in order.
    std::vector<KeptEffect> kept;
    kept.reserve(layer.effects->size());
    bool fixedResolution = false;
    for (const GUID& id : *layer.effects) {
        std::shared_ptr<BaseLayer> found = context.layerResolver->getLayer(id);
        if (!found) continue;
        const auto* effect = dynamic_cast<const RenderEffect*>(found.get());
        // Ids that name something other than an effect, hidden effects and those that would change
        // nothing for this set are left out, so they cost no target.
        if (!effect || !found->visible || effect->isNoOp(*set)) continue;
        fixedResolution = fixedResolution || isFixedResolutionEffect(found->type());
        // The raw effect pointer stays valid after the move, since it points into the object the
        // stored shared_ptr keeps alive.
        kept.push_back({std::move(found), effect});
    }
    // 3. Nothing to apply, a hidden layer (drawn where the context ignores visibility, as without
    // effects), or an effect that draws the layer itself.
    if (kept.empty()) {
        draw(context, overrides);
        return;
    }
    if (!layer.visible && !context.ignoreVisibilityState) return;
    // Offered only to a sole effect, as one in a longer chain would need the texture of its
    // neighbours. False means it declined and the general path goes on.
    if (kept.size() == 1 && kept.front().effect->renderDirectly(layer, queue, context, overrides)) return;

    // 4. The layer's bounds, measured in its clip.
    std::shared_ptr<AnimationClip> clip;
    // With an animation context, its clip alone is tried. If that has expired, the clip manager is
    // not asked and the layer is drawn without effects.
    if (context.animationRenderContext) clip = context.animationRenderContext->clip.lock();
    else if (context.animationClips) clip = context.animationClips->get(AnimationClipHandle{set->clipId()}, context.projectId);
    if (!clip) {
        draw(context, overrides);
        return;
    }
    BoundsQueryContext boundsContext(*clip, *set, context.projectId);
    // Pixel layers measure their textures, symbols their clips.
    boundsContext.projectResources = context.projectResources;
    if (context.animationRenderContext) boundsContext.services = context.animationRenderContext->services;
    Rect bounds = layer.calculateBounds(boundsContext);
    if (!hasArea(bounds)) {
        draw(context, overrides);
        return;
    }
    // 5. Layer to world, and to the caller's target without the step's jitter: the layer is drawn
    // jittered into its own target, which is composited unjittered.
    const AffineTransform layerToWorld = layer.getLocalToWorld(*set);
    std::optional<AffineTransform> jitter;
    // The offset stays empty when a fixed-resolution effect is present; the layer then enters its
    // own target unshifted, and the composite uses the caller's view as it came.
    if (context.aaContext && !fixedResolution) jitter = context.aaContext->aaOffset();
    // The offset stands on the left of viewMat, so multiplying by its inverse from the left takes
    // it off again.
    const AffineTransform view = jitter ? jitter->inverted() * context.viewMat : context.viewMat;
    // 6. The rasterisation scale.
    const int64_t m = maxTargetSide(context.effectRenderQuality);
    double s = 1;
    if (isResolutionIndependent(layer.type())) {
        if (fixedResolution) {
            // The scale comes from the quality alone, so zooming does not change the effect's
            // grain. Bounds of 2048 by 1024 in a box of 1024 fit to 1024 by 512, which makes s
            // 0.5.
            const double q = double(rasterizationBox(context.effectRenderQuality));
            const Double2 fitted = MathUtils::sizeThatFits(Double2{bounds.width(), bounds.height()}, Double2{q, q});
            s = fitted.x / double(bounds.width());
        } else {
            // The length one layer unit has on the screen: a view zoom of 2 over a layer scaled by
            // 3 gives 6 pixels for each unit.
            s = double((context.viewMat * layerToWorld).transformedLength(1));
            bounds = alignedToTargetPixels(bounds, view * layerToWorld, s);
        }
    }
    // 7. The first target. Bounds and scales that give no finite size a target can have draw the
    // layer without effects.
    const double w0 = std::ceil(double(bounds.width()) * s), h0 = std::ceil(double(bounds.height()) * s);
    // The negated comparisons also catch NaN, and the upper limit keeps the integer casts below
    // within range.
    if (!std::isfinite(double(bounds.origin.x)) || !std::isfinite(double(bounds.origin.y)) || !(w0 >= 1) ||
        !(h0 >= 1) || w0 > MAX_FIRST_TARGET_SIDE || h0 > MAX_FIRST_TARGET_SIDE) {
        draw(context, overrides);
        return;
    }
    const ClampedSize first = clampTargetSize(int64_t(w0), int64_t(h0), m);
    // From here r is the true number of target pixels in a layer unit. If s is 4 and 1024 units
    // ask for 4096 pixels under a limit of 2048, the factor is 0.5 and r becomes 2.
    float r = float(s) * first.factor;

    // 8. A frame that shares its effect layers over its steps: a later step composites what the
    // first kept; the first keeps a place for the layer in the order the steps meet it.
    EffectTexturesOfFrame* shared = jitter ? context.effectTexturesOfFrame : nullptr;
    // Built from the view without jitter, so the step's offset does not enter into the match
    // between steps.
    const AffineTransform layerToTarget = context.projMat * view * layerToWorld;
    std::optional<size_t> keeping;  // the first step's place for the layer
    if (shared && context.aaContext->currentAAStep > 0) {
        if (const EffectTexturesOfFrame::Kept* kept = shared->take(layer.id(), layerToTarget)) {
            // An entry without a composite means the first step reserved the place and then found
            // an empty effect output. This step must draw nothing as well, hence the return in
            // both cases.
            if (kept->composite) queue.push(CompositeNode(*kept->composite));
            return;
        }
        shared = nullptr;  // the steps diverged: this one draws the layer itself
    } else if (shared) {
        // The place is reserved before anything is drawn, so it exists even when the chain ends
        // early. An index is held because it stays right if the vector grows.
        keeping = shared->kept.size();
        shared->kept.push_back({layer.id(), layerToTarget, nullptr, nullptr});
    }

    // 9. The layer alone into the first target, moved by the jitter given.
    const AffineTransform toTarget = AffineTransform{r, 0, 0, r, 0, 0} *
                                     AffineTransform{1, 0, 0, 1, -bounds.origin.x, -bounds.origin.y} *
                                     layerToWorld.inverted();
    const Int2 firstSize{first.width, first.height};
    // Opens a display segment on a fresh target, draws the layer with a changed copy of the
    // context and closes the segment. The texture returned is not yet released; the code that
    // receives it must queue that or keep it.
    const auto drawAlone = [&](const std::optional<AffineTransform>& offset, const TSSAContext* aa) {
        auto target = std::make_shared<SizedFutureTextureHandle>(firstSize, context.pixelFormat);
        BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(target, gpu::LoadAction::clear), firstSize,
                                      context.pixelFormat, target);
        begin.futureTargetNeedsInitialization = true;
        queue.push(std::move(begin));
        LayerRenderContext inner = context;
        inner.aaContext = aa;
        // Layers drawn inside this target must not take or reserve places in the frame's list,
        // whose order belongs to the outer walk.
        inner.effectTexturesOfFrame = nullptr;
        // Takes world space back to the layer, moves the bounds' origin to zero, scales by r and
        // then adds the offset. With r of 2 and bounds beginning at 10, layer x 15 lands on pixel
        // 10.
        inner.viewMat = offset * toTarget;
        // Maps pixels to clip space with y turned over: in a target 200 wide, x 0 goes to -1 and
        // 200 to 1, while y 0 goes to 1.
        inner.projMat = AffineTransform{2.0f / float(first.width), 0, 0, -2.0f / float(first.height), -1, 1};
        inner.viewProjection = inner.projMat * inner.viewMat;
        // Opacity and blend mode are neutral here because the final composite applies them.
        // Applied in both places, an opacity of 0.5 would come out as 0.25.
        const LayerRenderOverrideContext full{1.0f, BlendMode::normal};
        draw(inner, &full);
        queue.push(EndDisplaySegmentNode());
        return target;
    };
    std::shared_ptr<SizedFutureTextureHandle> texture;
    if (keeping) {
        // Every step's jitter in turn, mixed into the mean the frame's steps would make; only
        // when some jitter changes what the layer draws.
        const TSSAContext::AAQuality quality = context.aaContext->quality;
        const TSSAContext firstStep(quality, 0);
        // Index of the begin node that drawAlone is about to push.
        const size_t from = queue.nodes.size();
        texture = drawAlone(firstStep.aaOffset(), &firstStep);
        // The span leaves out the begin and end nodes. With from at 4 and five content nodes, the
        // queue holds 11, and the span takes 5 nodes starting at index 5.
        const std::optional<IntRect> differ =
            areaWhereJitteredStepsDiffer(std::span(queue.nodes).subspan(from + 1, queue.nodes.size() - from - 2), firstSize);
        // An empty area proves the steps equal, so one drawing is enough. No answer at all counts
        // as different, and the remaining steps are drawn.
        const bool same = differ && (differ->width() <= 0 || differ->height() <= 0);
        for (int64_t step = 1; !same && step < TSSAContext::maxSteps(quality); ++step) {
            const TSSAContext stepContext(quality, step);
            const std::shared_ptr<SizedFutureTextureHandle> drawn = drawAlone(stepContext.aaOffset(), &stepContext);
            auto mean = std::make_shared<SizedFutureTextureHandle>(firstSize, context.pixelFormat);
            BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(mean, gpu::LoadAction::clear), firstSize,
                                          context.pixelFormat, mean);
            begin.futureTargetNeedsInitialization = true;
            queue.push(std::move(begin));
            queue.push(CompositeBlitNode(AnyTextureHandle(texture), IntRect(0, 0, first.width, first.height)));
            // The weight keeps a running mean: the second drawing counts 1/2, the third 1/3.
            // Values 0, 1 and 1 give 0.5 and then 0.667, the same as averaging them together.
            queue.push(MixBlitNode(AnyTextureHandle(drawn), 1.0f / float(step + 1)));
            queue.push(EndDisplaySegmentNode());
            // Both sources are released after the segment that reads them has ended, leaving the
            // new mean as the one texture alive.
            pushRelease(queue, texture);
            pushRelease(queue, drawn);
            texture = std::move(mean);
        }
    } else {
        texture = drawAlone(jitter, context.aaContext);
    }

    // 10. The effects in order, from the rectangle the first target's whole pixels cover (the
    // bounds themselves where a side was cut to the limit).
    Rect covered(bounds.origin, Float2{std::max(bounds.size.x, float(first.width) / r),
                                       std::max(bounds.size.y, float(first.height) / r)});
    // At the start of each turn, texture, r and covered describe the same image: its pixels, its
    // scale and its place in layer space. They must change together.
    for (const KeptEffect& kept : kept) {
        const RenderEffect& effect = *kept.effect;
        const Rect out = effect.outputBounds(covered, {layerToWorld, 1, set});
        // An effect that leaves no area makes the whole layer vanish; the texture is released and
        // nothing is composited.
        if (!hasArea(out) || !hasArea(covered)) {
            pushRelease(queue, texture);
            return;
        }
        const Int2 inputSize = texture->size();
        EffectRenderContext effectContext;
        effectContext.inputBoundsInLayerSpace = covered;
        effectContext.layerToWorld = layerToWorld;
        effectContext.pixelFormat = context.pixelFormat;
        effectContext.renderData = set;
        effectContext.needsScreenSpaceAA = context.needsScreenSpaceAA;
        effectContext.maxTargetSize = Int2{m, m};
        effectContext.preferNearestNeighborSampling = context.preferNearestNeighborSampling;
        const bool sameBounds = out == covered;
        Rect px;
        float r2 = r;
        // With unchanged bounds and an input within the limit, the effect works on the same pixel
        // grid, so r and covered still hold afterwards.
        if (sameBounds && inputSize.x <= m && inputSize.y <= m) {
            effectContext.rasterizationScale = r;
            effectContext.logicalInputSize = Float2{float(inputSize.x), float(inputSize.y)};
            effectContext.outputTargetSize = inputSize;
        } else {
            const Rect whole(0, 0, float(inputSize.x), float(inputSize.y));
            // The output rectangle is asked for again, this time in input pixels at scale r, to
            // size the target.
            px = effect.outputBounds(whole, {layerToWorld, r, set});
            // Counts the whole pixels touched: an origin of -3.5 and a width of 107 end at 103.5,
            // so the range from -4 to 104 needs 108.
            const double pw = std::ceil(double(px.origin.x) + px.size.x) - std::floor(px.origin.x);
            const double ph = std::ceil(double(px.origin.y) + px.size.y) - std::floor(px.origin.y);
            if (!std::isfinite(pw) || !std::isfinite(ph) || !(pw >= 1) || !(ph >= 1)) {
                pushRelease(queue, texture);  // an output no target can hold: as an empty one
                return;
            }
            // Capped while still a double, because converting a value beyond the range of int64_t
            // is undefined.
            const auto limit = [](double v) { return int64_t(std::min(v, MAX_FIRST_TARGET_SIDE)); };
            const ClampedSize output = clampTargetSize(limit(pw), limit(ph), m - 2);
            // When the output is too large the whole image shrinks with it: halving the target
            // halves the scale and the logical input size too.
            r2 = r * output.factor;
            effectContext.rasterizationScale = r2;
            effectContext.logicalInputSize =
                Float2{float(inputSize.x) * output.factor, float(inputSize.y) * output.factor};
            effectContext.outputTargetSize = Int2{output.width, output.height};
            // A clamped output changes the scale handed to the effect, so px is measured anew at
            // r2 for the edge arithmetic below to match the target.
            if (output.factor < 1)
                px = effect.outputBounds(
                    Rect(0, 0, float(inputSize.x) * output.factor, float(inputSize.y) * output.factor),
                    {layerToWorld, r2, set});
        }
        std::shared_ptr<SizedFutureTextureHandle> result = effect.render(texture, queue, effectContext);
        precondition(result != nullptr, "RenderEffect::render: returns a texture, the input at least");
        // An effect that hands its input back leaves the texture, its scale and its bounds as
        // they were: stretched over grown bounds, the input would draw as a larger copy.
        const bool produced = result->id() != texture->id();
        // When the effect returned its input, a release here would give up the texture the next
        // turn still reads.
        if (produced) pushRelease(queue, texture);
        texture = std::move(result);
        if (produced && !(sameBounds && inputSize.x <= m && inputSize.y <= m)) {
            r = r2;
            if (!sameBounds) {
                // The target holds whole pixels, so it reaches a fraction past the output on each
                // side. Those fractions are divided by r2 to get layer units: for edges at -3.5
                // and 103.5 with r2 of 2, covered begins 0.25 earlier and is 0.5 wider. Without
                // this the composite would squeeze the image slightly.
                const float fx = px.origin.x - std::floor(px.origin.x), fy = px.origin.y - std::floor(px.origin.y);
                const float gx = std::ceil(px.origin.x + px.size.x) - (px.origin.x + px.size.x);
                const float gy = std::ceil(px.origin.y + px.size.y) - (px.origin.y + px.size.y);
                covered = Rect(out.origin.x - fx / r2, out.origin.y - fy / r2, std::max(0.0f, out.size.x + (fx + gx) / r2),
                               std::max(0.0f, out.size.y + (fy + gy) / r2));
            }
        }
    }

    // 11. The result into the caller's target.
    const AffineTransform unitToBounds{covered.size.x, 0, 0, covered.size.y, covered.origin.x, covered.origin.y};
    // The caller's viewProjection still carries the jitter, so it is rebuilt from the view without
    // it; otherwise the offset would count twice.
    const AffineTransform viewProjection = jitter ? context.projMat * view : context.viewProjection;
    // Reading from the right, the unit quad is stretched over the covered rectangle, then taken to
    // world space and to the target.
    CompositeNode composite(sharedUnitQuad(), viewProjection * layerToWorld * unitToBounds,
                            AnyTextureHandle(texture));
    const auto* withOpacity = dynamic_cast<const LayerWithOpacity*>(&layer);
    const auto* withBlendMode = dynamic_cast<const LayerWithBlendMode*>(&layer);
    // An override wins over the layer's evaluated opacity, and a kind with neither is opaque. The
    // blend mode below follows the same order.
    composite.opacity = overrides && overrides->opacity ? *overrides->opacity
                        : withOpacity                   ? withOpacity->getCurrentOpacity(*set)
                                                        : 1.0f;
    composite.blendMode = overrides && overrides->blendMode ? *overrides->blendMode
                          : withBlendMode                   ? withBlendMode->getBlendMode()
                                                            : BlendMode::normal;
    composite.textureFiltering = TextureFilteringMode::linearMinNearestMag;
    if (context.selectionRenderContext) {
        composite.tint = context.selectionRenderContext->nextColor(layer.id());
        composite.selectionIdRendering = true;
    }
    composite.aaMode = AAMode::quadEdgeAA;
    if (keeping) {
        composite.sameInEveryAAStep = true;
        // Stored as a copy before the node is moved into the queue. Later steps push this
        // composite again, so the texture is handed to the frame's list and no release is queued
        // here.
        shared->kept[*keeping].composite = std::make_shared<const CompositeNode>(composite);
        shared->kept[*keeping].texture = std::move(texture);
        queue.push(std::move(composite));
        return;
    }
    queue.push(std::move(composite));
    // Queued behind the composite, which is the last node here to read the texture.
    pushRelease(queue, texture);
}

}  // namespace pemlark
