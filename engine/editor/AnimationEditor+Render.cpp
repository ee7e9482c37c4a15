// AnimationEditor: the editor frame, and the enclosing clips drawn behind a symbol being edited.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <algorithm>

namespace pemlark {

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
    renderSymbolBackgroundContextIfNecessary(context, animation.renderMode, queue);
    mCurrentClip->render(queue, context);
    return {context.needsScreenSpaceAA->value()};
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
