// Editor: construction, the tool table and activation, the selected layer, colours, the saved
// state and the refresh.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/EditorShapePresets.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/editor/toolhost/ToolFactory.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/RenderTimer.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

// Must not return: editorToolForState dereferences its null pointer right after the call.
void fatalErrorMissingTool(ToolType type) {
    fatalError("Editor: the tool table has no tool of the expected class for tool type " +
               std::to_string(static_cast<int64_t>(type)));
}

namespace {

// The kinds whose tools keep a part of the saved state, in the order it is saved and restored.
constexpr ToolType EDITOR_SAVED_TOOLS[] = {ToolType::transform, ToolType::selection, ToolType::brush, ToolType::eraser,
                                           ToolType::smudge,    ToolType::fill,      ToolType::path,  ToolType::bone};

// The tool of a kind whose state is saved; a missing one is an invariant break.
Tool& editorToolForState(const Editor& editor, ToolType type) {
    const std::shared_ptr<Tool> tool = editor.getTool(type);
    if (!tool) fatalErrorMissingTool(type);
    return *tool;
}

}  // namespace

// Finishes what the constructor cannot: tools and timer callbacks need a weak pointer to the
// editor, which exists only once a shared_ptr owns it. The order matters, since the table has to
// be filled before the tools register with the history and before the selected one is looked up
// and started.
std::shared_ptr<Editor> Editor::make(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
                                     std::shared_ptr<LayerResolver> layerResolver,
                                     std::shared_ptr<ProjectResources> projectResources, Options options,
                                     const EditorState& state) {
    auto editor = std::make_shared<Editor>(Passkey{}, std::move(engine), std::move(canvas), std::move(layerResolver),
                                           std::move(projectResources), std::move(options), state);
    Editor& e = *editor;
    e.mColorPicker = std::make_shared<EditorColorPicker>(e);
    registerUndoHandlers(e);
    registerTextureUndoHandlers(e);
    for (const auto& tool : e.mEngine->toolFactory().makeTools(editor, state)) e.mTools.insert_or_assign(tool->type(), tool);
    if (const auto history = e.history())
        for (const auto& [type, tool] : e.mTools) tool->registerUndoCallbacks(*history);
    e.activateSelectedTool();
    const IntRect render = e.mCanvas->renderSize();
    setVisibleCanvasArea(e, Rect(Float2{0, 0}, Float2{float(render.size.x), float(render.size.y)}));
    updateTransformToFit(e);
    // The editor owns the canvas and the canvas its timer, so a strong pointer in these callbacks
    // would form a cycle and keep the editor alive for good. Each callback locks the pointer and
    // does nothing, or reports idle, once the editor is gone.
    std::weak_ptr<Editor> weakSelf = editor;
    if (const auto& timer = e.mCanvas->updateTimer()) {
        timer->setFire([weakSelf] {
            if (const auto self = weakSelf.lock()) self->refresh();
        });
        // Nothing to refresh, nothing to tick: the idle editor's display link sleeps until a
        // reason arrives (setNeedsRefresh wakes it) or a render is forced.
        timer->setIdleCondition([weakSelf] {
            const auto self = weakSelf.lock();
            return !self || self->mNeedsRefreshFlags.isEmpty();
        });
        timer->setForceRender(true);
    }
    setEditorCanvasOverlayRenderTimer(e, RenderTimer::make(30, e.mCanvas->timerGroup().get(), [weakSelf] {
        if (const auto self = weakSelf.lock()) overlayTick(*self);
    }));
    // The timer sleeps while nothing moves, so whatever starts an animation has to wake it;
    // refresh() does so after each pass.
    editorCanvasOverlayRenderTimer(e)->setIdleCondition([weakSelf] {
        const auto self = weakSelf.lock();
        return !self || !overlayAnimates(*self);
    });
    e.mCanvas->setBaseWorldBounds(
        Rect(Float2{0, 0}, Float2{float(e.mOptions.pixelLayerSize.x), float(e.mOptions.pixelLayerSize.y)}));
    setColorSelectionDelegate(e, nullptr);
    if (const std::shared_ptr<LongPressGestureRecognizer>& longPress = e.mCanvas->pipetteRecognizer()) {
        // The cast holds because this target is added to that one recognizer only.
        longPress->addTarget([weakSelf](ui::GestureRecognizer& rec) {
            if (const auto self = weakSelf.lock())
                longPressedForPipette(*self, static_cast<LongPressGestureRecognizer&>(rec));
        });
        if (const std::shared_ptr<EditHistory> history = e.mCanvasDelegate->editHistory()) longPress->connect(history);
    }
    e.setNeedsRender();
    return editor;
}

// The canvas delegate and the shape presets receive *this while the editor is still being built,
// so their constructors may keep the reference but must not use the editor yet. The tools' share
// of the state is not applied here; make() passes it to the tool factory.
Editor::Editor(Passkey, std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
               std::shared_ptr<LayerResolver> layerResolver, std::shared_ptr<ProjectResources> projectResources,
               Options options, const EditorState& state)
    : mEngine(std::move(engine)), mCanvas(std::move(canvas)), mLayerResolver(std::move(layerResolver)),
      mProjectResources(std::move(projectResources)), mOptions(std::move(options)),
      mCanvasDelegate(std::make_shared<EditorCanvasRendering>(*this)),
      mShapePresets(std::make_shared<EditorShapePresets>(*this)), mInternals(std::make_unique<EditorInternals>()) {
    mColors.primary = state.primaryColor;
    mColors.secondary = state.secondaryColor;
    mInternals->snappingEnabled = state.snappingEnabled;
    mSelectedTool = state.selectedTool;
    // The gradient and crop tools are not resumed: a state saved with either of them opens with
    // the brush.
    if (mSelectedTool == ToolType::gradient || mSelectedTool == ToolType::crop) mSelectedTool = ToolType::brush;
}

// Defined here rather than in the class because the unique_ptr to EditorInternals needs the
// complete type to destroy it.
Editor::~Editor() = default;

// The screen is made on first use, and refresh() asks for it, so the first full refresh creates it
// if nothing did before.
const std::shared_ptr<EditorScreen>& Editor::viewController() {
    if (!mViewController) mViewController = mEngine->makeEditorScreen(weak_from_this(), mOptions.initialViewControllerFrame);
    return mViewController;
}

// Tools

std::shared_ptr<Tool> Editor::getTool(ToolType type) const {
    const auto it = mTools.find(type);
    return it == mTools.end() ? nullptr : it->second;
}

// A running tool of the same type is ended before it is replaced, so that endEditing reaches the
// old instance, and the new one is then started in its place. The new tool is also started when
// the editor is active with this type selected but had no tool for it.
void Editor::setTool(const std::shared_ptr<Tool>& tool) {
    if (!tool) return;
    const bool running = mActiveTool && mActiveTool->type() == tool->type();
    if (running) deactivateActiveTool();
    mTools.insert_or_assign(tool->type(), tool);
    if (running || (mActive && !mActiveTool && mSelectedTool == tool->type())) activateSelectedTool();
}

// Ends the old tool, records the choice and starts the new tool, in that order. While the editor
// is inactive only the choice is recorded, and setActive(true) starts the tool later. Types
// outside availableTools are ignored, but deselecting is not restricted by that set.
void Editor::setSelectedTool(std::optional<ToolType> tool) {
    if (!tool && !mSelectedTool) return;
    if (tool && mOptions.availableTools && !mOptions.availableTools->contains(*tool)) return;
    if (tool && tool == mSelectedTool) return;
    // Whether effects are enabled is compared before and after the switch, so the extra render and
    // refresh are requested only when the tool change altered it.
    const bool effectsBefore = effectsEnabled(*this);
    if (mActive) deactivateActiveTool();
    setNeedsRefresh(RefreshFlags::changeTool);
    // The gradient tool is not remembered as the previous one. Going from brush to gradient to
    // path leaves brush as the previous tool.
    if (mSelectedTool != ToolType::gradient) mPreviouslySelectedTool = mSelectedTool;
    mSelectedTool = tool;
    if (mActive) {
        activateSelectedTool();
        performPendingAutoMerge(*this);
    }
    if (effectsEnabled(*this) != effectsBefore) {
        setNeedsRender();
        setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::changeToolState);
    }
}

// mActive changes only after the tool has started or ended. Code called by the tool meanwhile
// still sees the old value and can recognise the transition by isChangingActiveState.
void Editor::setActive(bool active) {
    if (active == mActive) return;
    const bool effectsBefore = effectsEnabled(*this);
    mInternals->isChangingActiveState = true;
    if (active) {
        activateSelectedTool();
    } else {
        deactivateActiveTool();
        performPendingAutoMerge(*this);
    }
    mActive = active;
    mInternals->isChangingActiveState = false;
    if (effectsEnabled(*this) != effectsBefore) setNeedsRender();
}

// Does not end a tool that is still running, so deactivateActiveTool has to come first.
// mActiveTool is set before startEditing, so code reached from there already finds the new tool;
// it becomes null when nothing is selected or the table has no such tool.
void Editor::activateSelectedTool() {
    mActiveTool = mSelectedTool ? getTool(*mSelectedTool) : nullptr;
    if (mActiveTool) mActiveTool->startEditing(*mCanvas);
}

// The pointer is cleared only after endEditing, so the tool still counts as the active one while
// it finishes.
void Editor::deactivateActiveTool() {
    if (mActiveTool) mActiveTool->endEditing(*mCanvas);
    mActiveTool.reset();
}

// Selection and colours
void Editor::setSelectedLayer(std::optional<GUID> id) {
    if (id == mSelectedLayer) return;
    // The tool is told before the id changes, so it can still finish its work on the old layer.
    if (mActiveTool) mActiveTool->selectedLayerWillChange();
    mSelectedLayer = id;
    if (const auto animationEditor = this->animationEditor()) {
        ProjectEditState& state = animationEditor->mutableEditState();
        state.selectedDrawingLayer = id;
        state.selectedPathControlPoints.clear();
        // The selected effect is dropped only when its target is neither the new drawing layer nor
        // the selected animation layer. An effect on layer A survives a move to layer B as long as
        // A is the selected animation layer. An effect that no longer resolves is left selected
        // here.
        if (state.selectedEffect) {
            if (const auto effect = mLayerResolver->getLayer(*state.selectedEffect);
                effect && effect->effectTargetId != state.selectedDrawingLayer &&
                effect->effectTargetId != state.selectedAnimationLayer) {
                state.selectedEffect.reset();
                setNeedsRefresh(RefreshFlags::changeEffect);
            }
        }
    }
    performPendingAutoMerge(*this);
    setNeedsRefresh(RefreshFlags::changeSelection | RefreshFlags::changeDrawingLayer);
    setNeedsRender();
}

// Both colours are replaced before the single notification, so listeners see the new pair
// together.
void Editor::setColors(Colors colors) {
    mColors = colors;
    mNotifications.post(EditorNotifications::DID_CHANGE_COLORS);
}

// Saved state

EditorState Editor::getState() const {
    EditorState state;
    state.selectedTool = mSelectedTool;
    state.primaryColor = mColors.primary;
    state.secondaryColor = mColors.secondary;
    state.snappingEnabled = mInternals->snappingEnabled;
    // Every kind in the list must have a tool in the table; a gap ends the program instead of
    // saving an incomplete state.
    for (const ToolType type : EDITOR_SAVED_TOOLS) editorToolForState(*this, type).saveState(state);
    state.meshToolState = MeshToolState{MeshToolState::EditMode::add};
    state.toolboxToolState = ToolboxToolState{true};
    return state;
}

void Editor::setState(const EditorState& state) {
    // A saved tool that is not among availableTools is ignored, and the current one stays. The
    // colours, snapping and the tool states are restored all the same.
    setSelectedTool(state.selectedTool);
    mColors.primary = state.primaryColor;
    mNotifications.post(EditorNotifications::DID_CHANGE_COLORS);
    mColors.secondary = state.secondaryColor;
    mNotifications.post(EditorNotifications::DID_CHANGE_COLORS);
    mInternals->snappingEnabled = state.snappingEnabled;
    for (const ToolType type : EDITOR_SAVED_TOOLS) editorToolForState(*this, type).restoreState(state);
}

// Refresh

namespace {

// Reasons that change only what is shown around the artwork: alone they leave render data valid.
bool editorRefreshIsPresentationOnly(RefreshFlags flags) {
    // Compared for equality, so a combination does not qualify, even one of two reasons listed
    // here. Such a call marks render data for update, which costs work but leaves nothing stale.
    for (RefreshFlags f : {RefreshFlags::changeFrame, RefreshFlags::changeUILayout, RefreshFlags::changeSelection,
                           RefreshFlags::endContinuousInteraction, RefreshFlags::changeSecondarySelection,
                           RefreshFlags::changeTimelineLayout})
        if (flags == f) return true;
    return false;
}


void editorRefreshCanvasFlip(Editor& editor) {
    const auto preferences = editor.engine()->preferences();
    if (!preferences) return;
    const bool flipX = preferences->flipCanvasX(), flipY = preferences->flipCanvasY();
    // Runs on every refresh with an animation editor, so it returns early unless a preference
    // differs from what the canvas has.
    if (editor.canvas()->flipX() == flipX && editor.canvas()->flipY() == flipY) return;
    // The world point under the visible area's centre stays under it.
    const Float2 centre = visibleCanvasArea(editor).center();
    // The world point has to be found before the flips change, while worldToCanvas() still
    // describes what is on screen.
    const Float2 world = editor.canvas()->worldToCanvas().inverted() * centre;
    editor.canvas()->setFlipX(flipX);
    editor.canvas()->setFlipY(flipY);
    Transform transform = editor.canvas()->worldFlipToCanvasTransform();
    // If either axis has a scale of zero or less, both axes take the smallest scale the canvas
    // allows.
    if (transform.scale.x <= 0 || transform.scale.y <= 0) {
        const float minScale = editor.canvas()->transformLimits().minScale;
        transform.scale = {minScale, minScale};
    }
    // Set twice on purpose: the first call puts the flipped transform into effect, so that
    // worldToCanvas() below shows where the point has landed. If the centre is (500, 400) and the
    // point is now at (300, 400), the position moves by (200, 0) and the second call stores it.
    editor.canvas()->setWorldFlipToCanvas(transform, false, 0);
    transform.position += centre - editor.canvas()->worldToCanvas() * world;
    editor.canvas()->setWorldFlipToCanvas(transform, false, 0);
    editor.canvas()->setRefreshGizmosOnNextRender(true);
    editor.setNeedsRender();
}

}  // namespace

// Collects the reason for the next refresh but marks render data as outdated at once. Undo, redo,
// undoable actions and an animation layer change under onion skin reach every render data set;
// presentation-only reasons reach none; others reach the current set. Without a live animation
// editor only the reason is kept and the timer woken.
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
        // The standard layers are entered in the clip's flags first, because the next call hands
        // exactly those flags to the sets.
        if (onionSkin)
            for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false))
                if (const auto layer = clip.layers[id]; layer && layer->type() == LayerType::standard)
                    clip.refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
        // The flags are handed over before they are reset; in the other order the sets would not
        // learn what changed.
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
        sets.setNeedsUpdate(animationEditor->renderDataSet(), &clip.refreshFlags);
        clip.cachedData.reset();
    }
}

// The flags stay set during the whole pass, so later steps also see reasons added by earlier ones.
// A reason raised midway reaches only the steps still to come, since everything is cleared at the
// end. The order is canvas flip, animation editor, tool, animation editor again, then screen.
void Editor::refresh() {
    if (mNeedsRefreshFlags.isEmpty()) return;
    const auto animationEditor = this->animationEditor();
    const bool withAnimationEditor = animationEditor && !animationEditor->isDisposed();
    if (withAnimationEditor) editorRefreshCanvasFlip(*this);
    if (withAnimationEditor) animationEditor->refresh(mNeedsRefreshFlags);
    // An undo or redo can remove the selected layer, so its id is cleared before the tools and the
    // screen could look it up.
    if (mNeedsRefreshFlags.contains(RefreshFlags::undoOrRedo) && mSelectedLayer &&
        !mLayerResolver->getLayer(*mSelectedLayer))
        mSelectedLayer.reset();
    // Before the tools and the screen refresh: a tool switched here reaches both in this pass.
    if (withAnimationEditor) leaveEffectToolWithoutEffect(*this);
    if (!mInternals->selection) releaseSelectionMask(*this);
    // Only marks the mask; it is not rendered in this pass.
    if (mNeedsRefreshFlags.contains(RefreshFlags::changeSelectionArea)) mInternals->selectionMaskNeedsRender = true;
    if (const auto preferences = mEngine->preferences()) {
        PencilInputGestureRecognizer& pencil = *mCanvas->pencilInputRecognizer();
        pencil.fingerTouchesAllowed = preferences->gestures().fingerDrawingEnabled;
        // The pressure curve is set only while the editor is active and the recognizer enabled;
        // otherwise the previous one stays. It takes both the curve and its evaluation data, and
        // if either is missing the custom curve is removed. The finger setting above is updated in
        // any case.
        if (mActive && pencil.isEnabled()) {
            const auto curve = preferences->customBrushPressureCurve();
            const auto data = preferences->customBrushPressureCurveEvaluationData();
            pencil.customPressureCurve = curve && data ? std::optional(PencilInputGestureRecognizer::PressureCurve{*curve, *data})
                                                       : std::nullopt;
        }
    }
    if (mActiveTool) mActiveTool->refresh(mNeedsRefreshFlags);
    if (withAnimationEditor) animationEditor->refreshAfterEditorRefresh(mNeedsRefreshFlags);
    viewController()->refresh(mNeedsRefreshFlags);
    // Copied because the set is cleared before listeners are told. A listener that calls
    // setNeedsRefresh then starts a new set for the next pass instead of having its reason wiped.
    const RefreshFlags handed = mNeedsRefreshFlags;
    mNeedsRefreshFlags.reset();
    // The refresh may have started or ended what the overlay animates.
    if (mInternals->overlayTimer) mInternals->overlayTimer->wake();
    mNotifications.post(EditorNotifications::DID_REFRESH, handed);
}

void Editor::setNeedsRender(std::optional<IntRect> canvasRect) { mCanvas->setNeedsRender(canvasRect, true, true); }


// Edit permissions (EditorEditPermissions.hpp)

bool snappingEnabled(const Editor& editor) { return internalsOf(editor).snappingEnabled; }

// Only stores the value: no refresh, render or notification follows. getState() saves it with the
// rest.
void setSnappingEnabled(Editor& editor, bool enabled) { internalsOf(editor).snappingEnabled = enabled; }

bool allowAllEditsRegardlessOfLayerLockedStateOrVisibility(const Editor& editor) {
    return internalsOf(editor).allowAllEditsRegardlessOfLayerLockedStateOrVisibility;
}

// Nothing is refreshed here either; the new value counts from the next time it is read. Unlike
// snapping, it is not part of the saved state.
void setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(Editor& editor, bool allowed) {
    internalsOf(editor).allowAllEditsRegardlessOfLayerLockedStateOrVisibility = allowed;
}

}  // namespace pemlark
