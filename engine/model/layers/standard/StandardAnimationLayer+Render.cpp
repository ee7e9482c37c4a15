// The animation layer's render: the current drawing's layers with their masks and effects,
// straight into the parent or as one composite group, and each onion skin recorded against the
// set of its own frame, optionally moved by its out-of-pegs transform, faded and tinted.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderQueue.hpp"

#include <iterator>

namespace pemlark {
namespace {

// The render override's closure, when the override targets this animation layer.
void callRenderOverrideOfAnimationLayer(const GUID& layer, RenderQueue& queue, LayerRenderContext& context) {
    const AnimationRenderContext* animation = context.animationRenderContext;
    if (!animation || !animation->renderOverride) return;
    const AnimationRenderContext::RenderOverride& o = *animation->renderOverride;
    // An override aimed at another layer, or one without a closure, draws nothing here.
    if (o.animationLayer == layer && o.render) o.render(nullptr, queue, context, nullptr);
}

// Moves the nodes out of sub, so the caller must not use them afterwards. A group composited as a
// whole has no passthrough: a passthrough layer at opacity 0.5 becomes a normal group at 0.5.
CompositeGroupNode animationLayerComposite(RenderQueue& sub, float opacity, BlendMode blendMode, std::optional<RGBColor> tint,
                               bool selectionIdRendering) {
    CompositeGroupNode group(std::move(sub.nodes));
    group.opacity = opacity;
    group.blendMode = blendMode == BlendMode::passthrough ? BlendMode::normal : blendMode;
    group.tint = tint;
    group.selectionIdRendering = selectionIdRendering;
    group.optimizable = true;
    return group;
}

}  // namespace

void StandardAnimationLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                                    RenderQueue& queue) const {
    // An override replaces the layer's own value rather than scaling it, so an override opacity of
    // 1 shows a layer whose stored opacity is 0.
    const float effectiveOpacity = overrides && overrides->opacity ? *overrides->opacity : opacity;
    const BlendMode effectiveBlendMode = overrides && overrides->blendMode ? *overrides->blendMode : blendMode;
    // A render that ignores visibility (the layer drawn alone for a layered document) draws a
    // hidden animation layer; its drawings' layers keep their own visibility.
    if ((!visible && !context.ignoreVisibilityState) || effectiveOpacity == 0) return;
    AnimationRenderContext* animation = context.animationRenderContext;
    if (!animation || !context.renderData) return;
    const std::shared_ptr<AnimationClip> clip = animation->clip.lock();
    if (!clip) return;
    RenderDataSet& set = *context.renderData;
    // The list that update left in this set drives the loop, and nodes are queued in list order;
    // whether the current drawing lies above or below its onion skins was therefore settled in
    // update.
    const RenderData& renderData =
        set.withRenderData<RenderData>(id(), [](RenderData& d) -> const RenderData& { return d; });
    const bool selectionIdRendering = context.selectionRenderContext != nullptr;

    LayerRenderContext ownContext = context;
    ownContext.ignoreVisibilityState = false;
    for (const FrameToRender& entry : renderData.framesToRender) {
        const bool isCurrent = entry.offsetFromCurrent == 0;
        if (!entry.id) {
            // A frame without a drawing can still show what the override supplies.
            if (isCurrent) callRenderOverrideOfAnimationLayer(id(), queue, ownContext);
            continue;
        }
        const std::shared_ptr<AnimationDrawing> drawing = clip->getDrawing(*entry.id);
        if (!drawing) continue;
        RenderQueue sub;
        if (!muted) sub.audioBuffer = queue.audioBuffer;

        if (isCurrent) {
            LayerRenderUtils::renderMasked(drawing->layers, ownContext, nullptr, sub);
            // The override writes to queue, not to sub, so whatever it adds comes ahead of this
            // drawing's nodes and stays outside their composite group, untouched by the layer's
            // opacity and blend mode.
            if (drawing->layers.empty() || renderData.isLoopedFrame)
                callRenderOverrideOfAnimationLayer(id(), queue, ownContext);
            if (sub.nodes.empty()) continue;
            // Only passthrough at full opacity may skip the group. Any other opacity has to apply
            // to the drawing as one picture, or overlapping layers would show through each other.
            if (effectiveBlendMode == BlendMode::passthrough && effectiveOpacity == 1) {
                queue.nodes.insert(queue.nodes.end(), std::make_move_iterator(sub.nodes.begin()),
                                   std::make_move_iterator(sub.nodes.end()));
            } else {
                queue.push(animationLayerComposite(sub, effectiveOpacity, effectiveBlendMode, std::nullopt, selectionIdRendering));
            }
            continue;
        }

        const std::optional<OnionSkin>& onionSkin = animation->onionSkin;
        const RenderDataServices* services = animation->services;
        // The handle is set by update only when it had a render data manager, so a skin without
        // one has no evaluated set to draw from and is skipped.
        if (!entry.renderDataHandle || !onionSkin || !services || !services->renderDataSets) continue;
        const std::shared_ptr<RenderDataSet> frameSet = services->renderDataSets->get(*entry.renderDataHandle);
        const int64_t frame = frameSet->frame();
        // The skin's layers must see their own frame, not the playhead's. frameContext holds bare
        // pointers to this object and to frameSet, so both locals have to live until renderMasked
        // returns.
        AnimationRenderContext frameAnimation(static_cast<double>(frame), 0, RenderMode::editing, {clip->id()}, clip,
                                              services->audioOutputSettings.samplingRate);
        frameAnimation.renderOverride = animation->renderOverride;
        frameAnimation.services = services;
        LayerRenderContext frameContext = ownContext;
        frameContext.renderData = frameSet.get();
        frameContext.animationRenderContext = &frameAnimation;
        if (const std::optional<AffineTransform> outOfPegs = onionSkin->getOutOfPegTransform(entry.offsetFromCurrent)) {
            // The out-of-pegs transform acts on world positions before the view does. The copied
            // viewProjection still contains the old view, so it is rebuilt from the changed one.
            frameContext.viewMat = context.viewMat * *outOfPegs;
            frameContext.viewProjection = context.projMat * frameContext.viewMat;
        }
        LayerRenderUtils::renderMasked(drawing->layers, frameContext, nullptr, sub);
        if (sub.nodes.empty()) continue;
        std::optional<RGBColor> tint;
        if (onionSkin->tintMode == OnionSkin::TintMode::tint)
            tint = entry.offsetFromCurrent < 0 ? onionSkin->beforeColor : onionSkin->afterColor;
        // Skins ignore the layer's blend mode but follow its opacity: a skin opacity of 0.5 on a
        // layer at 0.5 is drawn at 0.25. Negative offsets are earlier drawings and take the before
        // colour.
        queue.push(animationLayerComposite(sub, onionSkin->getOpacity(entry.offsetFromCurrent) * effectiveOpacity,
                               BlendMode::normal, tint, selectionIdRendering));
    }
}

}  // namespace pemlark
