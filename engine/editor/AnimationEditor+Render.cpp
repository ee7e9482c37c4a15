// AnimationEditor: the editor frame, and the enclosing clips drawn behind a symbol being edited.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/LayersBelowCache.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace {

// The top-level layer that holds a layer: the outermost group around it, a content layer counted
// in the animation layer of its drawing and an effect in its target. None for a layer that does
// not resolve.
std::optional<GUID> topLevelLayerOf(const AnimationClip& clip, const GUID& id) {
    std::optional<GUID> current = id;
    std::unordered_set<GUID> seen;
    while (current) {
        current = clip.findAnimationLayerOfAnyLayer(current);
        if (!current) return std::nullopt;
        const auto layer = clip.layers[*current];
        if (!layer || !seen.insert(*current).second) return std::nullopt;
        if (!layer->parentGroupId) return current;
        current = layer->parentGroupId;
    }
    return std::nullopt;
}

}  // namespace

AnimationRenderContext AnimationEditor::makeEditorRenderContext() const {
    const double frame = double(mProject->editState().currentFrame);
    const double rate = mServices.audioOutputSettings.samplingRate;
    const double fps = mCurrentClip->data.fps;
    const int64_t audioFrames = mEngine->preferences()->playAudioWhileScrubbing() ? samplesPerFrame(rate, fps) : 0;
    AnimationRenderContext context(frame, audioFrames, RenderMode::editing, {mCurrentClip->id()}, mCurrentClip, rate);
    context.audioStartFrame = audioStartSample(frame, rate, fps);
    context.onionSkin = mProject->editState().onionSkin;
    context.services = &mServices;
    return context;
}

CanvasDelegateRenderResultInfo AnimationEditor::editorRender(
    Canvas& canvas, RenderQueue& queue, const std::optional<AnimationRenderContext::RenderOverride>& layerRenderOverride) {
    AnimationRenderContext animation = makeEditorRenderContext();
    animation.renderOverride = layerRenderOverride;
    const std::optional<GUID> selected = editState().selectedAnimationLayer;
    mRenderData->updateIfNecessary(mServices, mProject->id(), {}, selected);
    RenderDataSet& set = currentRenderData();

    LayerRenderContext context = makeClipLayerRenderContext(canvas.viewMat(), canvas.size(), canvas.pixelFormat(),
                                                            mEditor->layerResolver().get(), &set, mProject->id(),
                                                            &animation, mServices);
    context.aaContext = &canvas.tssaContext();
    if (queue.audioBuffer) queue.audioBuffer->setStartTime(animation.audioStartFrame);
    if (selected) {
        if (const auto layer = mCurrentClip->layers[*selected])
            mSelectedLayerParentToWorldForRendering = layer->getParentToWorld(set);
        else
            mSelectedLayerParentToWorldForRendering.reset();
    }
    const std::optional<LayersBelowCache::Target> target =
        queue.audioBuffer ? std::nullopt : LayersBelowCache::targetOf(queue);
    const size_t queued = queue.nodes.size();
    renderSymbolBackgroundContextIfNecessary(context, animation.renderMode, queue);
    const size_t below = target && queue.nodes.size() == queued ? layersBelowToKeep(animation) : 0;
    if (below == 0) {
        mCurrentClip->render(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }

    // The layers below end their pass whether or not their pixels are put back, so that a frame
    // that puts them back is the frame that draws them. The jittered steps of anti-aliasing
    // neither use nor replace the pixels kept from the first step, which the next change draws
    // again.
    const std::vector<GUID>& order = mCurrentClip->data.animationLayerOrder;
    if (!mReusesLayersBelow || canvas.tssaContext().currentAAStep != 0) {
        mCurrentClip->renderLayers(queue, context, 0, below);
        queue.push(endRenderPassNode());
        mCurrentClip->renderLayers(queue, context, below, order.size());
        mCurrentClip->renderCamera(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }
    LayersBelowCache::Key key{target->texture,
                              target->size,
                              target->pixelFormat,
                              target->background,
                              mCurrentClip.get(),
                              &set,
                              mCurrentClip->id(),
                              animation.frame,
                              std::vector<GUID>(order.begin(), order.begin() + ptrdiff_t(below)),
                              selected,
                              animation.onionSkin,
                              context.viewMat,
                              context.projMat,
                              context.pixelFormat,
                              context.flags.rawValue,
                              uint8_t(context.effectRenderQuality),
                              uint8_t(canvas.tssaContext().quality),
                              context.ignoreVisibilityState,
                              context.preferNearestNeighborSampling};
    // A layer moved by another through the transform hierarchy, a parallax or a rig is not marked
    // changed itself: there any change counts.
    const auto& counts = mCurrentClip->layers.typeCounts();
    uint64_t lastChange = 0;
    if (!mCurrentClip->data.transformHierarchy.roots.empty() || counts[size_t(LayerType::parallaxEffect)] > 0 ||
        counts[size_t(LayerType::boneEffect)] > 0) {
        lastChange = set.lastChangeAt();
    } else {
        for (const GUID& id : key.layers) lastChange = std::max(lastChange, set.changedAt(id));
    }
    if (const std::optional<bool> needsAA = mLayersBelow->restorable(key, target->region, lastChange)) {
        if (*needsAA) context.needsScreenSpaceAA->setValue(true);
        mLayersBelow->restore(queue);
        mCurrentClip->renderLayers(queue, context, below, order.size());
        mCurrentClip->renderCamera(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }
    mCurrentClip->renderLayers(queue, context, 0, below);
    mLayersBelow->keep(std::move(key), target->region, RenderDataSet::currentChangeCount(),
                       context.needsScreenSpaceAA->value(), queue, *mEngine->resourceManager());
    mCurrentClip->renderLayers(queue, context, below, order.size());
    mCurrentClip->renderCamera(queue, context);
    return {context.needsScreenSpaceAA->value()};
}

int64_t AnimationEditor::framesReusingLayersBelow() const { return mLayersBelow->restoredFrames(); }

size_t AnimationEditor::layersBelowToKeep(const AnimationRenderContext& animation) const {
    const AnimationClip& clip = *mCurrentClip;
    const std::optional<GUID>& selected = mProject->editState().selectedAnimationLayer;
    if (!selected || clip.layers.typeCounts()[size_t(LayerType::video)] > 0) return 0;
    const std::optional<GUID> top = topLevelLayerOf(clip, *selected);
    if (!top) return 0;
    // Content that a tool draws in place of its own must lie in the selected layer.
    if (const auto& override = animation.renderOverride) {
        std::vector<GUID> replaced;
        if (override->contentLayerToReplace) replaced.push_back(*override->contentLayerToReplace);
        if (override->contentLayersToReplace)
            replaced.insert(replaced.end(), override->contentLayersToReplace->begin(),
                            override->contentLayersToReplace->end());
        for (const GUID& id : replaced)
            if (topLevelLayerOf(clip, id) != top) return 0;
    }
    const std::vector<GUID>& order = clip.data.animationLayerOrder;
    const auto it = std::find(order.begin(), order.end(), *top);
    if (it == order.end()) return 0;
    // Down to the base of the clipping run the layer is in: the runs below stay whole.
    size_t index = size_t(it - order.begin());
    while (index > 0) {
        const auto layer = clip.layers[order[index]];
        if (!layer || !layer->maskingData.clipping) break;
        --index;
    }
    return index;
}

void AnimationEditor::renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode renderMode,
                                                                RenderQueue& queue) {
    const auto editContext = this->editContext();
    if (!editContext) return;
    const std::vector<EditStackItem>& stack = editContext->editingClips;
    if (stack.size() < 2 || !mEngine->preferences()->appearance().showSymbolContextInBackground) return;
    if (!std::all_of(stack.begin() + 1, stack.end(),
                     [](const EditStackItem& item) { return item.parentContext.enteredThroughSymbol.has_value(); }))
        return;

    // From the first clip's space into the current clip's. A singular transform stands in for
    // its own inverse.
    AffineTransform acc = AffineTransform::identity;
    for (const EditStackItem& item : stack) acc = item.parentContext.localToParentClip.inverted() * acc;

    RenderQueue background;
    const int64_t frame = stack.back().lastOpenedFrame;
    const double rate = mServices.audioOutputSettings.samplingRate;
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        const EditStackItem& item = stack[i];
        const EditStackItem& child = stack[i + 1];
        const auto clip = mEngine->animationClips()->get(item.clipHandle, mProject->id());
        if (!clip) continue;
        acc = acc * item.parentContext.localToParentClip;
        const std::shared_ptr<RenderDataSet> set = mEngine->renderDataSets()->get(
            RenderDataSetHandle{clip->id(), frame, false, std::nullopt, child.parentContext.effectsEnabledInParent});
        set->updateIfNecessary(mServices, mProject->id(), {}, std::nullopt);

        AnimationRenderContext animation(double(set->frame()), 0, renderMode, {clip->id()}, clip, rate);
        animation.audioStartFrame = audioStartSample(double(set->frame()), rate, clip->data.fps);
        animation.services = &mServices;
        const std::shared_ptr<LayerResolver> resolver = clip->getLayerResolver();
        LayerRenderContext copy = context;
        copy.viewMat = context.viewMat * acc;
        copy.viewProjection = context.viewProjection * acc;
        copy.renderData = set.get();
        copy.layerResolver = resolver.get();
        copy.animationRenderContext = &animation;
        copy.symbolToExclude = child.parentContext.enteredThroughSymbol;
        context.flags.rawValue |= LayerRenderFlags::renderingSymbolBackground;
        clip->render(background, copy);
    }

    CompositeGroupNode group(std::move(background.nodes));
    group.opacity = mEngine->preferences()->appearance().symbolContextBackgroundOpacity;
    group.blendMode = BlendMode::normal;
    queue.push(std::move(group));
}

std::shared_ptr<AnimationDrawing> AnimationEditor::getDrawing(Editor&) {
    const auto& selected = editState().selectedDrawing;
    return selected ? mCurrentClip->getDrawing(*selected) : nullptr;
}

std::optional<AffineTransform> AnimationEditor::selectedAnimationLayerParentToWorld() {
    const auto layer = getSelectedAnimationLayer();
    if (!layer) return std::nullopt;
    return layer->getParentToWorld(currentRenderData());
}

}  // namespace pemlark
