/*
 * Holds the state for one update or one render of a clip, and runs a layer's attached effects once
 * the layer has been evaluated. An update context is shared by the layers it passes through, so
 * bone bindings recorded for one layer remain there for the next. A render context derives its
 * whole frame and audio start from a fractional frame, and withParent makes a nested one from an
 * enclosing render. Both hold the clip weakly, so the functions that need it lock it first and
 * handle a clip that is gone.
 */
#include "engine/model/renderdata/UpdateContexts.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/render/RenderNode.hpp"

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// At least 1 (NaN too), saturating past the Int range (2^63 is exact in double).
int64_t currentFrameOf(double frame) {
    const double f = std::floor(frame);
    // Written as a negated test because every comparison with NaN is false: NaN, 0.5 and -3 all
    // give 1, and none reaches the cast below, which is undefined for NaN.
    if (!(f >= 1)) return 1;
    if (f >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(f);
}

// An expired clip gives 0, so a context can still be built without one.
int64_t audioStartFrameOf(double frame, double samplingRate, const std::weak_ptr<AnimationClip>& clip) {
    const auto c = clip.lock();
    return c ? c->audioFrame(frame, samplingRate) : 0;
}

// Hidden effects and ids that resolve to no layer do not count.
bool hasVisibleDeformingEffect(const BaseLayer& layer, const AnimationClip& clip) {
    if (!layer.effects) return false;
    for (const GUID& id : *layer.effects) {
        const std::shared_ptr<BaseLayer> effect = clip.layers[id];
        if (effect && effect->visible &&
            (effect->type() == LayerType::meshEffect || effect->type() == LayerType::warpEffect))
            return true;
    }
    return false;
}

}  // namespace

LayerUpdateContext::LayerUpdateContext(int64_t currentFrame_, std::optional<OnionSkin> onionSkin_,
                                       AudioOutputSettings audioOutputSettings_, int64_t audioFrameCount_,
                                       RenderDataSet& renderData_, std::unordered_set<GUID> parentClipIds_,
                                       std::optional<std::unordered_set<GUID>> dirtyIds_, bool allGroupsAreDirty_,
                                       GUID projectId_, std::weak_ptr<AnimationClip> clip_)
    : currentFrame(currentFrame_), onionSkin(std::move(onionSkin_)), audioOutputSettings(audioOutputSettings_),
      audioFrameCount(audioFrameCount_), renderData(renderData_), localFrame(currentFrame_ - 1),
      parentClipIds(std::move(parentClipIds_)), dirtyIds(std::move(dirtyIds_)), allGroupsAreDirty(allGroupsAreDirty_),
      projectId(std::move(projectId_)), clip(std::move(clip_)) {}

bool LayerUpdateContext::isDirty(const BaseLayer& layer) const {
    // No set and an empty set differ: without a set every layer is dirty, with an empty one only
    // groups can be, through the flag.
    if (!dirtyIds) return true;
    if (allGroupsAreDirty && layer.type() == LayerType::group) return true;
    return dirtyIds->contains(layer.id());
}

// Members are initialised in the order the class declares them, so audioStartFrame reads clip_
// before the last initialiser moves it away. Declaring clip ahead of audioStartFrame would hand
// over an emptied pointer and make the audio start 0.
AnimationRenderContext::AnimationRenderContext(double frame_, int64_t audioFrameCount_, RenderMode renderMode_,
                                               std::unordered_set<GUID> parentClipIds_,
                                               std::weak_ptr<AnimationClip> clip_, double outputSamplingRate)
    : currentFrame(currentFrameOf(frame_)), frame(frame_),
      audioStartFrame(audioStartFrameOf(frame_, outputSamplingRate, clip_)), outputSamplingRate(outputSamplingRate),
      audioFrameCount(audioFrameCount_),
      renderMode(renderMode_), parentClipIds(std::move(parentClipIds_)), clip(std::move(clip_)) {}

std::unique_ptr<AnimationRenderContext> AnimationRenderContext::withParent(const AnimationRenderContext& parent,
                                                                           double frame, double outputSamplingRate) {
    std::unordered_set<GUID> ids = parent.parentClipIds;
    if (const auto c = parent.clip.lock()) ids.insert(c->id());
    auto out = std::make_unique<AnimationRenderContext>(frame, parent.audioFrameCount, parent.renderMode, std::move(ids),
                                                        parent.clip, outputSamplingRate);
    // The constructor takes none of these fields, so each is copied by hand. A new field that
    // nested renders should inherit needs a line here, or it keeps its default.
    out->renderVisualizationOverlays = parent.renderVisualizationOverlays;
    out->inSymbol = parent.inSymbol;
    out->timeScale = parent.timeScale;
    out->symbolPath = parent.symbolPath;
    out->onionSkin = parent.onionSkin;
    out->services = parent.services;
    return out;
}

bool AnimationRenderContext::replaces(const BaseLayer& layer) const {
    if (!renderOverride) return false;
    if (renderOverride->contentLayerToReplace == layer.id()) return true;
    return renderOverride->contentLayersToReplace && renderOverride->contentLayersToReplace->contains(layer.id());
}

void updateEffectsAfterLayerUpdate(const BaseLayer& layer, LayerUpdateContext& context) {
    if (!context.effectsEnabled || !layer.effects || layer.effects->empty()) return;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    std::vector<std::shared_ptr<BaseLayer>> modifiers;
    bool updated = false;
    const bool isGroup = layer.type() == LayerType::group;
    for (const GUID& id : *layer.effects) {
        const std::shared_ptr<BaseLayer> effect = clip->layers[id];
        if (!effect) continue;
        const std::optional<EffectType> kind = effectTypeOf(effect->type());
        if (!kind) continue;
        // Collected even when the modifier itself needs no update, since a change in another
        // effect makes the whole list run.
        const bool activeModifier = *kind == EffectType::propertyModifier && effect->visible;
        if (activeModifier) modifiers.push_back(effect);
        // The test for missing dirtyIds must stay ahead of the lookups that dereference it. With
        // only the layer's own id listed, a visible modifier is updated but a hidden one is not.
        const bool update = effect->type() == LayerType::parallaxEffect || (activeModifier && !layer.drawingId) ||
                            !context.dirtyIds || context.dirtyIds->contains(effect->id()) ||
                            (activeModifier && ((context.allGroupsAreDirty && isGroup) ||
                                                context.dirtyIds->contains(layer.id())));
        if (update) {
            effect->update(context);
            updated = true;
        }
        // Outside the update test, so a bone effect that is not dirty still records its binding in
        // this context.
        if (*kind == EffectType::bones && effect->visible && !isGroup) {
            LayerUpdateContext::BoneLayerMapEntry binding{layer.id(), {layer.id()}};
            // An animation layer binds the content of the drawing it shows, unless a mesh or warp
            // of its own takes the bones.
            if (layer.type() == LayerType::standard && !hasVisibleDeformingEffect(layer, *clip)) {
                const auto data = context.renderData.withRenderData<StandardAnimationLayer::RenderData>(
                    layer.id(), [](StandardAnimationLayer::RenderData& d) { return d; });
                GroupLayer::appendLayersOfCurrentDrawing(data, context, binding.boundLayers);
            }
            if (!context.boneLayerMap) context.boneLayerMap.emplace();
            // An effect id met again replaces its earlier binding.
            context.boneLayerMap->insert_or_assign(effect->id(), std::move(binding));
        }
    }
    // One updated effect of whatever kind is enough to apply all collected modifiers, in the order
    // of layer.effects. With none updated, the render data stays as it is.
    if (modifiers.empty() || !updated) return;
    layer.withPropertyModificationContext(context, [&](const PropertyModifier& modifier) {
        for (const auto& m : modifiers) m->applyModifications(modifier, context);
    });
}

}  // namespace pemlark
