// Editor: construction, the tool table and activation, the selected layer, colours and state.
#include "engine/editor/Editor.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorViewController.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/Tool.hpp"
#include "engine/model/BaseLayer.hpp"
#include "engine/model/LayerResolver.hpp"
#include "engine/model/Project.hpp"
#include "engine/render/RenderTimer.hpp"

#include <algorithm>

namespace pemlark {

// Construction takes two steps because setUp() hands out weak references to the editor, which
// exist only once a shared pointer owns it.
std::shared_ptr<Editor> Editor::make(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
                                     std::shared_ptr<LayerResolver> layerResolver,
                                     std::shared_ptr<ProjectResources> projectResources, Options options,
                                     const EditorState& state) {
    auto editor = std::make_shared<Editor>(Passkey{}, std::move(engine), std::move(canvas), std::move(layerResolver),
                                           std::move(projectResources), std::move(options), state);
    editor->setUp();
    return editor;
}

Editor::Editor(Passkey, std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
               std::shared_ptr<LayerResolver> layerResolver, std::shared_ptr<ProjectResources> projectResources,
               Options options, const EditorState& state)
    : mEngine(std::move(engine)), mCanvas(std::move(canvas)), mLayerResolver(std::move(layerResolver)),
      mProjectResources(std::move(projectResources)), mOptions(std::move(options)), mToolStates(state),
      mHistory(mOptions.history) {
    mColors.primary = state.primaryColor;
    mColors.secondary = state.secondaryColor;
    snappingEnabled = state.snappingEnabled;
    mSelectedTool = state.selectedTool;
    // An editor never starts in the gradient or crop tool: a state saved with either opens with
    // the brush.
    if (mSelectedTool == ToolType::gradient || mSelectedTool == ToolType::crop) mSelectedTool = ToolType::brush;
}

Editor::~Editor() = default;

// The visible area must be set before updateTransformToFit(), which computes from it.
void Editor::setUp() {
    registerUndoHandlers();
    activateSelectedTool();
    const IntRect render = mCanvas->renderSize();
    visibleCanvasArea = Rect(Float2{0, 0}, Float2{float(render.size.x), float(render.size.y)});
    updateTransformToFit();
    std::weak_ptr<Editor> weakSelf = weak_from_this();
    if (const auto& timer = mCanvas->updateTimer()) {
        // The editor owns the canvas and the canvas holds the timer, so a strong reference in the
        // callback would keep all three alive.
        timer->setFire([weakSelf] {
            if (const auto self = weakSelf.lock()) self->refresh();
        });
        timer->setForceRender(true);
    }
    mCanvas->setBaseWorldBounds(
        Rect(Float2{0, 0}, Float2{float(mOptions.pixelLayerSize.x), float(mOptions.pixelLayerSize.y)}));
    setNeedsRender();
}

// Made on first use and then kept, so later calls return the same controller.
const std::shared_ptr<EditorViewController>& Editor::viewController() {
    if (!mViewController)
        mViewController = std::make_shared<EditorViewController>(weak_from_this(), mOptions.initialViewControllerFrame);
    return mViewController;
}

// Tools

std::shared_ptr<Tool> Editor::getTool(ToolType type) const {
    const auto it = mTools.find(type);
    return it == mTools.end() ? nullptr : it->second;
}

// Replaces the table's tool of the same kind. If that kind is running, the old tool ends its
// editing before it is replaced and the new one starts after.
void Editor::setTool(const std::shared_ptr<Tool>& tool) {
    if (!tool) return;
    const bool running = mActiveTool && mActiveTool->type() == tool->type();
    if (running) deactivateActiveTool();
    mTools.insert_or_assign(tool->type(), tool);
    // The second case is an active editor whose selected kind had no tool in the table until now.
    if (running || (mActive && !mActiveTool && mSelectedTool == tool->type())) activateSelectedTool();
}

// An empty value deselects the tool. A kind outside the available tools, or the one already
// selected, changes nothing.
void Editor::setSelectedTool(std::optional<ToolType> tool) {
    if (!tool && !mSelectedTool) return;
    if (tool && mOptions.availableTools && !mOptions.availableTools->contains(*tool)) return;
    if (tool && tool == mSelectedTool) return;
    // Taken before the switch, since the answer depends on the running tool; the comparison at the
    // end decides whether a redraw is due.
    const bool effectsBefore = effectsEnabled();
    if (mActive) deactivateActiveTool();
    setNeedsRefresh(RefreshFlags::changeTool);
    // The gradient tool is never remembered as the previous one: going from brush to gradient to
    // fill leaves brush here.
    if (mSelectedTool != ToolType::gradient) mPreviouslySelectedTool = mSelectedTool;
    mSelectedTool = tool;
    // An inactive editor only records the choice; setActive() starts the tool later.
    if (mActive) {
        activateSelectedTool();
        performPendingAutoMerge();
    }
    if (effectsEnabled() != effectsBefore) {
        setNeedsRender();
        setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::changeToolState);
    }
}

// mActive keeps its old value until the tool has started or ended, so code called from the tool
// meanwhile sees the old value together with mIsChangingActiveState.
void Editor::setActive(bool active) {
    if (active == mActive) return;
    const bool effectsBefore = effectsEnabled();
    mIsChangingActiveState = true;
    if (active) {
        activateSelectedTool();
    } else {
        deactivateActiveTool();
        performPendingAutoMerge();
    }
    mActive = active;
    mIsChangingActiveState = false;
    if (effectsEnabled() != effectsBefore) setNeedsRender();
}

// A selected kind with no tool in the table leaves no active tool, and the editor can still be
// active.
void Editor::activateSelectedTool() {
    mActiveTool = mSelectedTool ? getTool(*mSelectedTool) : nullptr;
    if (mActiveTool) mActiveTool->startEditing(*mCanvas);
}

// The tool is released only after endEditing() returns, so it is still the active one while it
// finishes.
void Editor::deactivateActiveTool() {
    if (mActiveTool) mActiveTool->endEditing(*mCanvas);
    mActiveTool.reset();
}

void Editor::performPendingAutoMerge() { mLayerToBeAutoMerged.reset(); }

// Ends the tool, flushes the canvas, then starts the tool again. The tool must end first so that
// what it leaves on the canvas is covered by the flush. For an editor that was inactive the last
// call finds nothing to change.
void Editor::flush() {
    const bool wasActive = mActive;
    if (mActive) {
        const bool effectsBefore = effectsEnabled();
        mIsChangingActiveState = true;
        deactivateActiveTool();
        performPendingAutoMerge();
        mActive = false;
        mIsChangingActiveState = false;
        if (effectsEnabled() != effectsBefore) setNeedsRender();
    }
    mCanvas->flush();
    setActive(wasActive);
}

// Selection

void Editor::setSelectedLayer(std::optional<GUID> id) {
    if (id == mSelectedLayer) return;
    // The tool is told while mSelectedLayer still names the old layer, so it can finish its work
    // there.
    if (mActiveTool) mActiveTool->selectedLayerWillChange();
    mSelectedLayer = id;
    if (const auto animationEditor = this->animationEditor()) {
        ProjectEditState& state = animationEditor->editState();
        state.selectedDrawingLayer = id;
        state.selectedPathControlPoints.clear();
        if (state.selectedEffect) {
            // The selected effect survives only if it targets the new drawing layer or the
            // selected animation layer. An effect the resolver does not find stays selected.
            if (const auto effect = mLayerResolver->getLayer(*state.selectedEffect);
                effect && effect->effectTargetId != state.selectedDrawingLayer &&
                effect->effectTargetId != state.selectedAnimationLayer) {
                state.selectedEffect.reset();
                setNeedsRefresh(RefreshFlags::changeEffect);
            }
        }
    }
    performPendingAutoMerge();
    setNeedsRefresh(RefreshFlags::changeSelection | RefreshFlags::changeDrawingLayer);
    setNeedsRender();
}

void Editor::setColors(Colors colors) {
    mColors = colors;
    mNotifications.post(DID_CHANGE_COLORS);
}

// Fits the pixel layer into the visible area less 100 on each side and centres it. An area of 1000
// by 800 at the origin leaves 800 by 600; a layer of 1600 by 900 is wider in proportion, so the
// width decides: scale 0.5, position (100, 175).
void Editor::updateTransformToFit() {
    const Rect inset(visibleCanvasArea.origin + Float2{100, 100}, visibleCanvasArea.size - Float2{200, 200});
    const Float2 s{float(mOptions.pixelLayerSize.x), float(mOptions.pixelLayerSize.y)};
    float scale = 0;
    if (s.x > 0 && s.y > 0 && inset.size.y != 0)
        scale = s.x / s.y > inset.size.x / inset.size.y ? inset.size.x / s.x : inset.size.y / s.y;
    // An empty layer, or an area exactly 200 wide or high, gives no usable scale, and 1 is taken
    // instead.
    if (scale == 0 || !std::isfinite(scale)) scale = 1;
    mTransformToFit.position = inset.origin + (inset.size - s * scale) * 0.5f;
    mTransformToFit.rotation = 0;
    mTransformToFit.scale = {scale, scale};
}

// Moves the rectangle's centre to the centre of the visible area, keeping the rotation. The scale
// changes only when zooming is asked and the rectangle has an area.
void Editor::bringIntoView(const Rect& worldRect, bool zoomToFit) {
    Transform target = mCanvas->worldFlipToCanvasTransform();
    if (zoomToFit && worldRect.size.x > 0 && worldRect.size.y > 0) {
        const Float2 area = visibleCanvasArea.size - Float2{200, 200};
        // The tighter axis wins: in an area of 1000 by 800, a rectangle of 400 by 200 allows 2
        // across and 3 down, so the scale is 2. If the margins use up the area, the current scale
        // stays.
        const float scale = std::min(area.x / worldRect.size.x, area.y / worldRect.size.y);
        if (scale > 0 && std::isfinite(scale)) target.scale = {scale, scale};
    }
    target.position = {0, 0};
    // With the position at zero, the transform shows where scale and rotation alone put the
    // centre. What is missing to the middle of the area is then the position.
    Transform probe = target;
    const Float2 centreNow = probe.getAffineTransform() * worldRect.center();
    target.position = visibleCanvasArea.center() - centreNow;
    mCanvas->setWorldFlipToCanvas(target, true, 0.12f);
    setNeedsRender();
}

// A running tool that does not support effects overrides the edit state. Without an animation
// editor effects count as enabled.
bool Editor::effectsEnabled() const {
    if (mActiveTool && !mActiveTool->supportsEffects()) return false;
    const auto animationEditor = this->animationEditor();
    return animationEditor ? animationEditor->editState().effectsEnabled : true;
}

// Starts from the stored tool states and overwrites what the editor itself holds. Mesh editing and
// the toolbox are reported with fixed values, whatever is stored.
EditorState Editor::getState() const {
    EditorState state = mToolStates;
    state.selectedTool = mSelectedTool;
    state.primaryColor = mColors.primary;
    state.secondaryColor = mColors.secondary;
    state.snappingEnabled = snappingEnabled;
    state.meshToolState.editMode = MeshToolState::EditMode::add;
    state.toolboxToolState.optionsExpanded = true;
    return state;
}

void Editor::setState(const EditorState& state) {
    setSelectedTool(state.selectedTool);
    mColors.primary = state.primaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    mColors.secondary = state.secondaryColor;
    mNotifications.post(DID_CHANGE_COLORS);
    snappingEnabled = state.snappingEnabled;
    // These two parts are put aside and written back, so restoring a state replaces the other tool
    // states but not the mesh and toolbox ones.
    const MeshToolState mesh = mToolStates.meshToolState;
    const ToolboxToolState toolbox = mToolStates.toolboxToolState;
    mToolStates = state;
    mToolStates.meshToolState = mesh;
    mToolStates.toolboxToolState = toolbox;
    setNeedsRefresh(RefreshFlags::changeToolState);
}

// Returns a copy, so changing it does not change the project's edit state; without an animation
// editor it is a default one.
ProjectEditState Editor::currentEditState() const {
    const auto animationEditor = this->animationEditor();
    return animationEditor ? animationEditor->editState() : ProjectEditState{};
}

// Undo and redo

void Editor::undo() {
    const auto history = this->history();
    // The clips the step needs are loaded before the history moves. If that fails, the step stays
    // where it is and can be tried again.
    if (!history || !loadClipsOfNextStep(true)) return;
    const std::optional<UndoActionGroup> step = history->undo();
    if (!step) return;
    mCanvas->flush();
    setNeedsRender();
    setNeedsRefresh(RefreshFlags::undoOrRedo);
    mNotifications.post(DID_UNDO, HistoryManager::getEditName(*step));
    // Refreshes at once, after the observers have been told, so the flags raised above do not wait
    // for the timer.
    refresh();
}

// Mirrors undo(); the false passed to loadClipsOfNextStep() asks for the clips of the next step to
// redo.
void Editor::redo() {
    const auto history = this->history();
    if (!history || !loadClipsOfNextStep(false)) return;
    const std::optional<RedoActionGroup> step = history->redo();
    if (!step) return;
    mCanvas->flush();
    setNeedsRender();
    setNeedsRefresh(RefreshFlags::undoOrRedo);
    mNotifications.post(DID_REDO, HistoryManager::getEditName(*step));
    refresh();
}

}  // namespace pemlark
