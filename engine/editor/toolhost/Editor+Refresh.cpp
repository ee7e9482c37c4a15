// Editor: refresh reasons, their dispatch, and the canvas delegate's frame.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"

namespace pemlark {
namespace {

// Reasons that change only what is shown around the artwork: alone they leave render data valid.
bool editorRefreshIsPresentationOnly(RefreshFlags flags) {
    // The test is equality, not containment: changeFrame alone passes, but changeFrame together
    // with changeSelection matches no entry and counts as a change to render data. A reason
    // missing from this list costs an extra update, never a stale picture.
    for (RefreshFlags f : {RefreshFlags::changeFrame, RefreshFlags::changeUILayout, RefreshFlags::changeSelection,
                           RefreshFlags::endContinuousInteraction, RefreshFlags::changeSecondarySelection,
                           RefreshFlags::changeTimelineLayout})
        if (flags == f) return true;
    return false;
}

}  // namespace

// Flags pile up until refresh() handles them in one pass, but render data is marked at once,
// judged by the flags of this call alone and not by those already waiting.
void Editor::setNeedsRefresh(RefreshFlags flags) {
    mNeedsRefreshFlags.set(flags);
    if (const auto& timer = mCanvas->updateTimer()) timer->wake();
    const auto animationEditor = this->animationEditor();
    if (!animationEditor || animationEditor->isDisposed()) return;
    AnimationClip& clip = *animationEditor->currentClip();
    const bool onionSkin = flags.contains(RefreshFlags::changeAnimationLayer) &&
                           animationEditor->perClipEditState().onionSkinEnabled;
    RenderDataSetManager& sets = *mEngine->renderDataSets();
    if (flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::addOrRemoveUndoableAction) || onionSkin) {
        // With onion skin on, changing the animation layer counts as an update of every standard
        // layer in the clip's order, although no layer was edited.
        if (onionSkin)
            for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false))
                if (const auto layer = clip.layers[id]; layer && layer->type() == LayerType::standard)
                    clip.refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
        // The sets must receive the clip's pending changes before the reset below empties them.
        sets.setAllNeedUpdate(&clip.refreshFlags);
        clip.cachedData.reset();
        clip.refreshFlags.reset();
        // Other loaded clips changed by the step (a new symbol's clip, a clip edited from its
        // parent) hand their changes to every set the same way; left pending, they would make
        // each of their sets update again at every frame until that clip is edited.
        if (const auto& clips = mEngine->animationClips())
            for (const auto& other : clips->cachedClips())
                if (other.get() != &clip && other->refreshFlags.holdsAnything()) {
                    sets.setAllNeedUpdate(&other->refreshFlags);
                    other->cachedData.reset();
                    other->refreshFlags.reset();
                }
    } else if (!editorRefreshIsPresentationOnly(flags)) {
        // The narrow case: only the current render data set is told, and the clip's refresh flags
        // are not reset here, unlike in the branch above.
        sets.setNeedsUpdate(animationEditor->renderDataSet(), &clip.refreshFlags);
        clip.cachedData.reset();
    }
}

// Brings the canvas in line with the flip preferences. It runs at the start of each refresh with a
// live animation editor, so it returns early when both flips already match.
void Editor::refreshCanvasFlip() {
    const auto preferences = mEngine->preferences();
    if (!preferences) return;
    const bool flipX = preferences->flipCanvasX(), flipY = preferences->flipCanvasY();
    if (mCanvas->flipX() == flipX && mCanvas->flipY() == flipY) return;
    // The world point under the visible area's centre stays under it.
    const Float2 centre = visibleCanvasArea.center();
    // Must be computed before the flips are set, as they change the mapping that is inverted here.
    const Float2 world = mCanvas->worldToCanvas().inverted() * centre;
    mCanvas->setFlipX(flipX);
    mCanvas->setFlipY(flipY);
    Transform transform = mCanvas->worldFlipToCanvasTransform();
    // A scale of zero or less on either axis would leave a transform that cannot be used or
    // inverted, so both axes fall back to the smallest allowed scale: (0, 2) becomes (minScale,
    // minScale).
    if (transform.scale.x <= 0 || transform.scale.y <= 0) {
        const float minScale = mCanvas->transformLimits().minScale;
        transform.scale = {minScale, minScale};
    }
    // Set twice on purpose: the first call makes worldToCanvas reflect the new flips, which the
    // correction needs. If the centre is (500, 400) and the saved world point now lands at (300,
    // 400), the position moves by (200, 0) and the second call applies it.
    mCanvas->setWorldFlipToCanvas(transform, false, 0);
    transform.position += centre - mCanvas->worldToCanvas() * world;
    mCanvas->setWorldFlipToCanvas(transform, false, 0);
    mCanvas->setRefreshGizmosOnNextRender(true);
    setNeedsRender();
}

// Runs the collected reasons through the animation editor, the active tool and the view controller
// in that order. The flags are cleared only at the end, so a reason raised by one of them is seen
// by those that follow and is then cleared with the rest.
void Editor::refresh() {
    if (mNeedsRefreshFlags.isEmpty()) return;
    const auto animationEditor = this->animationEditor();
    const bool withAnimationEditor = animationEditor && !animationEditor->isDisposed();
    if (withAnimationEditor) refreshCanvasFlip();
    if (withAnimationEditor) animationEditor->refresh(mNeedsRefreshFlags);
    // Undo or redo may have removed the selected layer. The id is dropped before the active tool
    // refreshes, so the tool does not meet a selection that no longer resolves.
    if (mNeedsRefreshFlags.contains(RefreshFlags::undoOrRedo) && mSelectedLayer &&
        !mLayerResolver->getLayer(*mSelectedLayer))
        mSelectedLayer.reset();
    if (!selection()) releaseSelectionMask();
    if (mNeedsRefreshFlags.contains(RefreshFlags::changeSelectionArea)) mSelectionMaskNeedsRender = true;
    if (const auto preferences = mEngine->preferences()) {
        PencilInputGestureRecognizer& pencil = *mCanvas->pencilInputRecognizer();
        pencil.fingerTouchesAllowed = preferences->gestures().fingerDrawingEnabled;
        if (mActive && pencil.isEnabled()) {
            // The custom curve is used only when both the curve and its evaluation data exist;
            // otherwise a curve set earlier is removed. While the Editor is inactive or the
            // recognizer is disabled, the recognizer keeps what it had.
            const auto curve = preferences->customBrushPressureCurve();
            const auto data = preferences->customBrushPressureCurveEvaluationData();
            pencil.customPressureCurve = curve && data ? std::optional(PencilInputGestureRecognizer::PressureCurve{*curve, *data})
                                                       : std::nullopt;
        }
    }
    if (mActiveTool) mActiveTool->refresh(mNeedsRefreshFlags);
    if (withAnimationEditor) animationEditor->refreshAfterEditorRefresh(mNeedsRefreshFlags);
    viewController()->refresh(mNeedsRefreshFlags);
    mNeedsRefreshFlags.reset();
    // The refresh may have started or ended what the overlay animates.
    if (mOverlayTimer) mOverlayTimer->wake();
}

void Editor::setNeedsRender(std::optional<IntRect> canvasRect) { mCanvas->setNeedsRender(canvasRect, true, true); }

void Editor::renderPreDisplay(RenderQueue& queue) {
    if (mActiveTool) mActiveTool->preDisplayRender(queue);
}

CanvasDelegateRenderResultInfo Editor::render(RenderQueue& queue) {
    AnimationRenderContext::RenderOverride renderOverride;
    renderOverride.contentLayersToReplace = mActiveTool ? mActiveTool->getLayersForRenderOverride() : std::nullopt;
    const auto& replaced = renderOverride.contentLayersToReplace;
    // With two or more replaced layers, neither the single replacement nor the animation layer is
    // set. With exactly one, both can be; with none, only the selected animation layer.
    if (!replaced || replaced->size() < 2) {
        if (replaced && replaced->size() == 1) renderOverride.contentLayerToReplace = *replaced->begin();
        if (const auto animationEditor = this->animationEditor())
            renderOverride.animationLayer = animationEditor->editState().selectedAnimationLayer;
    }
    // The Editor owns the frame's render; the closure runs while the frame is recorded.
    Editor* self = this;
    renderOverride.render = [self](const BaseLayer* layer, RenderQueue& q, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides) {
        // A hidden layer is not drawn even while the active tool is editing it.
        if (!layer || !layer->visible) return;
        if (self->mActiveTool) self->mActiveTool->renderSelectedLayer(layer, context, overrides, q, *self);
    };
    // The crop overlay depends on the selected tool, not the active one, and is drawn even when no
    // delegate renders the frame.
    if (mSelectedTool == ToolType::crop)
        if (const auto crop = getTool(ToolType::crop)) crop->renderOverlay(queue);
    const auto d = delegate();
    if (!d) return {};
    return d->editorRender(*mCanvas, queue, renderOverride);
}

// Takes only position and scale from the stored fit. The rest of the transform comes from the
// current one, so fitting keeps, for example, a rotation made by the user.
void Editor::fitCanvasToVisibleArea(Canvas& canvas) {
    if (!mOptions.autoFitCanvas) return;
    const Transform& current = canvas.worldFlipToCanvasTransform();
    Transform target = current;
    target.position = mTransformToFit.position;
    target.scale = mTransformToFit.scale;
    canvas.setWorldFlipToCanvas(target, true, 0.12f);
}

// False only while the history has an edit context; without a history it is true.
bool Editor::tssaEnabled() {
    const auto history = this->history();
    return !history || !history->currentEditContext();
}

std::shared_ptr<EditHistory> Editor::editHistory() {
    const auto history = this->history();
    return history ? history->editHistory() : nullptr;
}

}  // namespace pemlark
