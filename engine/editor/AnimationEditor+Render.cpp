// AnimationEditor: the editor frame, and the enclosing clips drawn behind a symbol being edited.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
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
        // Turns a content layer or an effect into the animation layer that carries it, so that the
        // walk up the groups starts from, and continues with, animation layers.
        current = clip.findAnimationLayerOfAnyLayer(current);
        if (!current) return std::nullopt;
        const auto layer = clip.layers[*current];
        // The set of visited layers ends the walk if groups contain each other in a circle, which
        // would otherwise loop forever.
        if (!layer || !seen.insert(*current).second) return std::nullopt;
        if (!layer->parentGroupId) return current;
        current = layer->parentGroupId;
    }
    return std::nullopt;
}

// How many of the clip's top-level layers from the bottom the frame may keep (the layers below the
// selected one and the clipping run it is in): 0 without a selected layer, with video layers, or
// where a tool draws content outside the selected layer.
size_t layersBelowToKeep(const AnimationEditor& editor, const AnimationRenderContext& animation) {
    const AnimationClip& clip = *editor.currentClip();
    const std::optional<GUID>& selected = editor.editState().selectedAnimationLayer;
    if (!selected || clip.layers.typeCounts()[size_t(LayerType::video)] > 0) return 0;
    // The order searched further down lists top-level layers only, so a selected layer inside a
    // group is represented by its outermost group.
    const std::optional<GUID> top = topLevelLayerOf(clip, *selected);
    if (!top) return 0;
    // Content that a tool draws in place of its own must lie in the selected layer.
    if (const auto& override = animation.renderOverride) {
        std::vector<GUID> replaced;
        if (override->contentLayerToReplace) replaced.push_back(*override->contentLayerToReplace);
        if (override->contentLayersToReplace)
            replaced.insert(replaced.end(), override->contentLayersToReplace->begin(),
                            override->contentLayersToReplace->end());
        // One replaced layer outside the selected top-level layer is enough to give up. It might
        // lie among the layers below, whose kept pixels would then lack the tool's content. An id
        // that does not resolve counts as outside too.
        for (const GUID& id : replaced)
            if (topLevelLayerOf(clip, id) != top) return 0;
    }
    const std::vector<GUID>& order = clip.data.animationLayerOrder;
    const auto it = std::find(order.begin(), order.end(), *top);
    if (it == order.end()) return 0;
    // Down to the base of the clipping run the layer is in: the runs below stay whole.
    size_t index = size_t(it - order.begin());
    // With the order A, B, C, D, where C and D clip and D is selected, the index goes from 3 to 2
    // to 1 and stops at B, the base of the run. The result is 1, so only A is kept. The bottom
    // layer gives 0.
    while (index > 0) {
        const auto layer = clip.layers[order[index]];
        if (!layer || !layer->maskingData.clipping) break;
        --index;
    }
    return index;
}

}  // namespace

// Describes the current frame for drawing in the editor. The tool's override is not part of it;
// editorRender adds that.
AnimationRenderContext makeEditorRenderContext(const AnimationEditor& editor) {
    const RenderDataServices& services = editor.renderDataServices();
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    const double frame = double(editor.editState().currentFrame);
    const double rate = services.audioOutputSettings.samplingRate;
    const double fps = clip->data.fps;
    // Sound for one frame is requested only while the preference for audio during scrubbing is on;
    // otherwise the count is 0.
    const int64_t audioFrames = editor.engine()->preferences()->playAudioWhileScrubbing() ? samplesPerFrame(rate, fps) : 0;
    AnimationRenderContext context(frame, audioFrames, RenderMode::editing, {clip->id()}, clip, rate);
    context.audioStartFrame = audioStartSample(frame, rate, fps);
    context.onionSkin = editor.editState().onionSkin;
    context.services = &services;
    return context;
}

// Draws one frame in a fixed order: render data brought up to date, the enclosing clips if they
// are shown, the layers below the selected one, then the rest and the camera. The layers below may
// come from pixels kept by an earlier frame. The result tells the canvas whether anything drawn
// needs screen-space anti-aliasing.
CanvasDelegateRenderResultInfo editorRender(AnimationEditor& editor, Canvas& canvas, RenderQueue& queue,
                                            const std::optional<AnimationRenderOverride>& layerRenderOverride) {
    AnimationEditorInternals& internals = internalsOf(editor);
    const RenderDataServices& services = editor.renderDataServices();
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    const GUID& projectId = editor.project()->id();
    AnimationRenderContext animation = makeEditorRenderContext(editor);
    animation.renderOverride = layerRenderOverride;
    const std::optional<GUID> selected = editor.editState().selectedAnimationLayer;
    // Comes before the set is read, since the transforms, change counts and layers below all rely
    // on data for this frame.
    editor.renderDataSet().updateIfNecessary(services, projectId, {}, selected);
    RenderDataSet& set = editor.currentRenderData();

    LayerRenderContext context = makeClipLayerRenderContext(canvas.viewMat(), canvas.size(), canvas.pixelFormat(),
                                                            editor.editor()->layerResolver().get(), &set, projectId,
                                                            &animation, services);
    context.aaContext = &canvas.tssaContext();
    if (queue.audioBuffer) queue.audioBuffer->setStartTime(animation.audioStartFrame);
    // Recorded on each frame with a selection, from the data that frame is drawn with. A selected
    // id that no longer resolves clears the value.
    if (selected) {
        if (const auto layer = clip->layers[*selected])
            internals.selectedLayerParentToWorldForRendering = layer->getParentToWorld(set);
        else
            internals.selectedLayerParentToWorldForRendering.reset();
    }
    // A frame that also collects audio gets no target, so below becomes 0 and the clip is rendered
    // whole.
    const std::optional<LayersBelowCache::Target> target =
        queue.audioBuffer ? std::nullopt : LayersBelowCache::targetOf(queue);
    // Taken before the symbol background is queued. If the count has grown afterwards, something
    // lies behind the clip that the kept pixels do not account for, and the frame is drawn without
    // them.
    const size_t queued = queue.nodes.size();
    renderSymbolBackgroundContextIfNecessary(editor, context, animation.renderMode, queue);
    const size_t below = target && queue.nodes.size() == queued ? layersBelowToKeep(editor, animation) : 0;
    if (below == 0) {
        clip->render(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }

    // The layers below end their pass whether or not their pixels are put back, so that a frame
    // that puts them back is the frame that draws them. The jittered steps of anti-aliasing
    // neither use nor replace the pixels kept from the first step, which the next change draws
    // again.
    const std::vector<GUID>& order = clip->data.animationLayerOrder;
    // Draws the same two parts with the same pass break as the caching path, but leaves the cache
    // untouched.
    if (!internals.reusesLayersBelow || canvas.tssaContext().currentAAStep != 0) {
        clip->renderLayers(queue, context, 0, below);
        queue.push(endRenderPassNode());
        clip->renderLayers(queue, context, below, order.size());
        clip->renderCamera(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }
    // Lists what the pixels of the layers below depend on besides their content: the target, the
    // clip and its data set, the frame, the order of those layers, the selection, onion skin, view
    // and quality. Content changes are covered by lastChange instead. A new input that alters how
    // these layers look has to be added here, or old pixels would be put back.
    LayersBelowCache::Key key{target->texture,
                              target->size,
                              target->pixelFormat,
                              target->background,
                              clip.get(),
                              &set,
                              clip->id(),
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
    const auto& counts = clip->layers.typeCounts();
    // The latest change among the layers below: counts of 5, 9 and 7 give 9. A change to the
    // selected layer or one above it is left out, which is what lets the kept pixels survive while
    // it is being drawn on.
    uint64_t lastChange = 0;
    if (!clip->data.transformHierarchy.roots.empty() || counts[size_t(LayerType::parallaxEffect)] > 0 ||
        counts[size_t(LayerType::boneEffect)] > 0) {
        // The count for the whole set, so here an edit to the selected layer also makes the kept
        // pixels outdated.
        lastChange = set.lastChangeAt();
    } else {
        for (const GUID& id : key.layers) lastChange = std::max(lastChange, set.changedAt(id));
    }
    // An empty result means the pixels cannot be used. A value means they can, and tells whether
    // the layers below needed screen-space anti-aliasing when they were drawn.
    if (const std::optional<bool> needsAA = internals.layersBelow->restorable(key, target->region, lastChange)) {
        // The layers below are not visited on this path and cannot raise the flag themselves.
        // Without this the frame would report no need for anti-aliasing although the restored part
        // has it. A false value leaves the flag alone.
        if (*needsAA) context.needsScreenSpaceAA->setValue(true);
        internals.layersBelow->restore(queue);
        clip->renderLayers(queue, context, below, order.size());
        clip->renderCamera(queue, context);
        return {context.needsScreenSpaceAA->value()};
    }
    // Only the layers below may be in the queue when keep is called, since their pixels are what
    // it stores. The selected layer and those above follow afterwards.
    clip->renderLayers(queue, context, 0, below);
    // The key is moved away here, so it must not be read after this call. The anti-aliasing flag
    // is passed now, before the upper layers can raise it, and so speaks for the layers below
    // alone.
    internals.layersBelow->keep(std::move(key), target->region, RenderDataSet::currentChangeCount(),
                       context.needsScreenSpaceAA->value(), queue, *editor.engine()->resourceManager());
    clip->renderLayers(queue, context, below, order.size());
    clip->renderCamera(queue, context);
    return {context.needsScreenSpaceAA->value()};
}

// Counts frames that put kept pixels back, not those that drew the layers below anew.
int64_t framesReusingLayersBelow(const AnimationEditor& editor) { return internalsOf(editor).layersBelow->restoredFrames(); }

// Switching this off keeps the frame divided at the same layer but draws both parts, so frames
// with and without reuse can be compared.
void setReusesLayersBelow(AnimationEditor& editor, bool reuse) { internalsOf(editor).reusesLayersBelow = reuse; }

// The value editorRender recorded, not one computed now; selectedAnimationLayerParentToWorld
// computes it from the current render data.
const std::optional<AffineTransform>& selectedLayerParentToWorldForRendering(const AnimationEditor& editor) {
    return internalsOf(editor).selectedLayerParentToWorldForRendering;
}

// None while the clip's switch is off, even though the edit state still holds the onion skin's
// settings.
std::optional<OnionSkin> onionSkinForRenderData(const AnimationEditor& editor) {
    return editor.perClipEditState().onionSkinEnabled ? std::optional(editor.editState().onionSkin) : std::nullopt;
}


// Draws the clips around the edited symbol into a queue of their own and adds them as a single
// group. It returns without queuing anything when there is no enclosing clip, when the preference
// is off, or when a clip on the stack was not entered through a symbol. editorRender relies on
// that to tell whether a background was drawn.
void renderSymbolBackgroundContextIfNecessary(AnimationEditor& editor, LayerRenderContext& context,
                                              RenderMode renderMode, RenderQueue& queue) {
    const EditorEngine& engine = *editor.engine();
    const RenderDataServices& services = editor.renderDataServices();
    const GUID& projectId = editor.project()->id();
    const auto editContext = editor.editContext();
    if (!editContext) return;
    const std::vector<EditStackItem>& stack = editContext->editingClips;
    if (stack.size() < 2 || !engine.preferences()->appearance().showSymbolContextInBackground) return;
    // The first clip is left out of the test, as it is the outermost one and has no clip on the
    // stack to be entered from.
    if (!std::all_of(stack.begin() + 1, stack.end(),
                     [](const EditStackItem& item) { return item.parentContext.enteredThroughSymbol.has_value(); }))
        return;

    // From the first clip's space into the current clip's. A singular transform stands in for
    // its own inverse.
    AffineTransform acc = AffineTransform::identity;
    // For a stack of R, A and B this gives B⁻¹ · A⁻¹ · R⁻¹. The loop below then multiplies by R's
    // transform, leaving B⁻¹ · A⁻¹ to take R into B, and next by A's, leaving B⁻¹ to take A into
    // B.
    for (const EditStackItem& item : stack) acc = item.parentContext.localToParentClip.inverted() * acc;

    RenderQueue background;
    const int64_t frame = stack.back().lastOpenedFrame;
    const double rate = services.audioOutputSettings.samplingRate;
    // Runs from the outermost clip inwards, so nearer clips are drawn over farther ones. The last
    // item is the clip being edited, which is not drawn here.
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        const EditStackItem& item = stack[i];
        const EditStackItem& child = stack[i + 1];
        const auto clip = engine.animationClips()->get(item.clipHandle, projectId);
        if (!clip) continue;
        acc = acc * item.parentContext.localToParentClip;
        // Whether effects are enabled is part of the handle and comes from the child, because it
        // was chosen when that child was entered.
        const std::shared_ptr<RenderDataSet> set = engine.renderDataSets()->get(
            RenderDataSetHandle{clip->id(), frame, false, std::nullopt, child.parentContext.effectsEnabledInParent});
        set->updateIfNecessary(services, projectId, {}, std::nullopt);

        AnimationRenderContext animation(double(set->frame()), 0, renderMode, {clip->id()}, clip, rate);
        animation.audioStartFrame = audioStartSample(double(set->frame()), rate, clip->data.fps);
        animation.services = &services;
        const std::shared_ptr<LayerResolver> resolver = clip->getLayerResolver();
        // A copy, so the matrices, render data and resolver of the edited clip stay in place for
        // the caller, which draws that clip with the same context afterwards.
        LayerRenderContext copy = context;
        copy.viewMat = context.viewMat * acc;
        copy.viewProjection = context.viewProjection * acc;
        copy.renderData = set.get();
        copy.layerResolver = resolver.get();
        copy.animationRenderContext = &animation;
        // The symbol that leads to the next clip is left out of its parent. Otherwise the content
        // being edited would also appear in the background, underneath itself.
        copy.symbolToExclude = child.parentContext.enteredThroughSymbol;
        context.flags.rawValue |= LayerRenderFlags::renderingSymbolBackground;
        clip->render(background, copy);
    }

    // One group for all enclosing clips, so the opacity applies to the finished picture. Applied
    // to each layer on its own, overlapping layers would show through one another.
    CompositeGroupNode group(std::move(background.nodes));
    group.opacity = engine.preferences()->appearance().symbolContextBackgroundOpacity;
    group.blendMode = BlendMode::normal;
    // Queued before the caller draws the clip, which is what puts the group behind it.
    queue.push(std::move(group));
}

// Fetches the set for any clip and frame and brings it up to date before returning it, with no
// layer given as selected.
std::shared_ptr<RenderDataSet> updatedRenderDataSet(AnimationEditor& editor, const GUID& clipId, int64_t frame,
                                                    bool effects) {
    const std::shared_ptr<RenderDataSet> set =
        editor.engine()->renderDataSets()->get(RenderDataSetHandle{clipId, frame, false, std::nullopt, effects});
    set->updateIfNecessary(editor.renderDataServices(), editor.project()->id(), {}, std::nullopt);
    return set;
}

// None both without a selected animation layer and when the layer has no parent transform.
std::optional<AffineTransform> selectedAnimationLayerParentToWorld(AnimationEditor& editor) {
    const auto layer = getSelectedAnimationLayer(editor);
    if (!layer) return std::nullopt;
    return layer->getParentToWorld(editor.currentRenderData());
}

// The lock holds the editor for the length of the call. Once the editor is gone there is no
// drawing to work in.
std::shared_ptr<AnimationDrawing> AnimationEditorRenderDelegate::getDrawing(Editor&) {
    const auto editor = mEditor.lock();
    return editor ? getSelectedDrawing(*editor) : nullptr;
}

CanvasDelegateRenderResultInfo AnimationEditorRenderDelegate::editorRender(
    Canvas& canvas, RenderQueue& queue, const std::optional<AnimationRenderOverride>& layerRenderOverride) {
    const auto editor = mEditor.lock();
    // With the editor gone nothing is queued and a default result is returned.
    if (!editor) return {};
    // The namespace has to be written out: inside the class the plain name finds this member,
    // which hides the free function that does the work.
    return pemlark::editorRender(*editor, canvas, queue, layerRenderOverride);
}

void AnimationEditorRenderDelegate::tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) {
    // Qualified for the same reason as the call in editorRender. Without an editor the request is
    // dropped.
    if (const auto editor = mEditor.lock()) pemlark::tryEditorCreateDrawing(*editor, placeholder);
}

}  // namespace pemlark
