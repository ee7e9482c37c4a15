// Editor: construction, the tool table and activation, the selected layer, colours and state.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/RenderTimer.hpp"

#include <algorithm>

namespace pemlark {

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
      mHistory(mOptions.history), mSelectionOverlay(std::make_unique<SelectionOverlay>()),
      mGuideEditing(std::make_unique<GuideEditing>()) {
    mColors.primary = state.primaryColor;
    mColors.secondary = state.secondaryColor;
    snappingEnabled = state.snappingEnabled;
    mSelectedTool = state.selectedTool;
    if (mSelectedTool == ToolType::gradient || mSelectedTool == ToolType::crop) mSelectedTool = ToolType::brush;
}

Editor::~Editor() = default;

void Editor::setUp() {
    registerUndoHandlers();
    registerTextureUndoHandlers();
    makeTools(mToolStates);
    if (const auto history = this->history())
        for (const auto& [type, tool] : mTools) tool->registerUndoCallbacks(*history);
    activateSelectedTool();
    const IntRect render = mCanvas->renderSize();
    visibleCanvasArea = Rect(Float2{0, 0}, Float2{float(render.size.x), float(render.size.y)});
    updateTransformToFit();
    std::weak_ptr<Editor> weakSelf = weak_from_this();
    if (const auto& timer = mCanvas->updateTimer()) {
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
    mOverlayTimer = RenderTimer::make(30, mCanvas->timerGroup().get(), [weakSelf] {
        if (const auto self = weakSelf.lock()) self->overlayTick();
    });
    mOverlayTimer->setIdleCondition([weakSelf] {
        const auto self = weakSelf.lock();
        return !self || !self->overlayAnimates();
    });
    mCanvas->setBaseWorldBounds(
        Rect(Float2{0, 0}, Float2{float(mOptions.pixelLayerSize.x), float(mOptions.pixelLayerSize.y)}));
    setColorSelectionDelegate(nullptr);
    if (const std::shared_ptr<LongPressGestureRecognizer>& longPress = mCanvas->pipetteRecognizer()) {
        longPress->addTarget([weakSelf](ui::GestureRecognizer& rec) {
            if (const auto self = weakSelf.lock()) self->longPressedForPipette(static_cast<LongPressGestureRecognizer&>(rec));
        });
        if (const std::shared_ptr<EditHistory> history = editHistory()) longPress->connect(history);
    }
    setNeedsRender();
}

const std::shared_ptr<EditorScreen>& Editor::viewController() {
    if (!mViewController) mViewController = mEngine->makeEditorScreen(weak_from_this(), mOptions.initialViewControllerFrame);
    return mViewController;
}

// Tools

std::shared_ptr<Tool> Editor::getTool(ToolType type) const {
    const auto it = mTools.find(type);
    return it == mTools.end() ? nullptr : it->second;
}

void Editor::setTool(const std::shared_ptr<Tool>& tool) {
    if (!tool) return;
    const bool running = mActiveTool && mActiveTool->type() == tool->type();
    if (running) deactivateActiveTool();
    mTools.insert_or_assign(tool->type(), tool);
    if (running || (mActive && !mActiveTool && mSelectedTool == tool->type())) activateSelectedTool();
}

void Editor::setSelectedTool(std::optional<ToolType> tool) {
    if (!tool && !mSelectedTool) return;
    if (tool && mOptions.availableTools && !mOptions.availableTools->contains(*tool)) return;
    if (tool && tool == mSelectedTool) return;
    const bool effectsBefore = effectsEnabled();
    if (mActive) deactivateActiveTool();
    setNeedsRefresh(RefreshFlags::changeTool);
    if (mSelectedTool != ToolType::gradient) mPreviouslySelectedTool = mSelectedTool;
    mSelectedTool = tool;
    if (mActive) {
        activateSelectedTool();
        performPendingAutoMerge();
    }
    if (effectsEnabled() != effectsBefore) {
        setNeedsRender();
        setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::changeToolState);
    }
}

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

void Editor::activateSelectedTool() {
    mActiveTool = mSelectedTool ? getTool(*mSelectedTool) : nullptr;
    if (mActiveTool) mActiveTool->startEditing(*mCanvas);
}

void Editor::deactivateActiveTool() {
    if (mActiveTool) mActiveTool->endEditing(*mCanvas);
    mActiveTool.reset();
}

bool Editor::leaveActiveToolForFlush() {
    if (!mActive) return false;
    const bool effectsBefore = effectsEnabled();
    mIsChangingActiveState = true;
    deactivateActiveTool();
    performPendingAutoMerge();
    mActive = false;
    mIsChangingActiveState = false;
    if (effectsEnabled() != effectsBefore) setNeedsRender();
    return true;
}

void Editor::flush() {
    const bool wasActive = leaveActiveToolForFlush();
    mCanvas->flush();
    setActive(wasActive);
}

// Selection

void Editor::setSelectedLayer(std::optional<GUID> id) {
    if (id == mSelectedLayer) return;
    if (mActiveTool) mActiveTool->selectedLayerWillChange();
    mSelectedLayer = id;
    if (const auto animationEditor = this->animationEditor()) {
        ProjectEditState& state = animationEditor->mutableEditState();
        state.selectedDrawingLayer = id;
        state.selectedPathControlPoints.clear();
        if (state.selectedEffect) {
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

void Editor::updateTransformToFit() {
    const Rect inset(visibleCanvasArea.origin + Float2{100, 100}, visibleCanvasArea.size - Float2{200, 200});
    const Float2 s{float(mOptions.pixelLayerSize.x), float(mOptions.pixelLayerSize.y)};
    float scale = 0;
    // An area no larger than its insets has nothing to fit into: scale 1, never a mirroring one.
    if (s.x > 0 && s.y > 0 && inset.size.x > 0 && inset.size.y > 0)
        scale = s.x / s.y > inset.size.x / inset.size.y ? inset.size.x / s.x : inset.size.y / s.y;
    if (scale <= 0 || !std::isfinite(scale)) scale = 1;
    mTransformToFit.position = inset.origin + (inset.size - s * scale) * 0.5f;
    mTransformToFit.rotation = 0;
    mTransformToFit.scale = {scale, scale};
}

void Editor::bringIntoView(const Rect& worldRect, bool zoomToFit, bool animated) {
    if (worldRect.size.x == 0 || worldRect.size.y == 0) return;
    const Rect area(visibleCanvasArea.origin + Float2{50, 50}, visibleCanvasArea.size - Float2{100, 100});
    Transform target = mCanvas->worldFlipToCanvasTransform();
    if (zoomToFit) {
        const float scale = std::min(area.size.x / worldRect.size.x, area.size.y / worldRect.size.y);
        if (!(scale > 0) || !std::isfinite(scale)) return;
        target.scale = {scale, scale};
        target.rotation = 0;
        target.position = {0, 0};
        const Float2 centreNow = target.getAffineTransform() * worldRect.center();
        target.position = area.center() - centreNow;
    } else {
        const Rect box = worldRect.aabbAfterTransform(mCanvas->worldToCanvas());
        if (area.contains(box.origin) && area.contains(box.origin + box.size)) return;
        const Float2 far = area.origin + area.size - box.size;
        const Float2 origin{std::clamp(box.origin.x, area.origin.x, std::max(area.origin.x, far.x)),
                            std::clamp(box.origin.y, area.origin.y, std::max(area.origin.y, far.y))};
        target.position += origin - box.origin;
    }
    mCanvas->setWorldFlipToCanvas(target, animated, 0.12f);
    setNeedsRender();
}

bool Editor::effectsEnabled() const {
    if (mActiveTool && !mActiveTool->supportsEffects()) return false;
    const auto animationEditor = this->animationEditor();
    return animationEditor ? animationEditor->editState().effectsEnabled : true;
}

ProjectEditState Editor::currentEditState() const {
    const auto animationEditor = this->animationEditor();
    return animationEditor ? animationEditor->editState() : ProjectEditState{};
}

// Undo and redo

namespace {

// The Editor of the clip now being edited: an undo can switch clips, and with them the editor.
Editor& editorAfterUndoRedo(Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    const auto context = animationEditor ? animationEditor->editContext() : nullptr;
    const auto current = context ? context->currentEditor.lock() : nullptr;
    return current && current->editor() ? *current->editor() : editor;
}

}  // namespace

bool Editor::undoRedoIsAllowed() {
    if (mActiveTool && !mActiveTool->isUndoRedoCurrentlyAllowed()) return false;
    if (const auto animationEditor = this->animationEditor();
        animationEditor && animationEditor->playbackController() && animationEditor->playbackController()->isPlaying())
        return false;
    if (mActiveTool) mActiveTool->prepareForUndoRedo();
    return true;
}

void Editor::undo() {
    const auto history = this->history();
    if (!history || !undoRedoIsAllowed() || !loadClipsOfNextStep(true)) return;
    const std::optional<UndoActionGroup> step = history->undo();
    if (!step) return;
    mCanvas->flush();
    Editor& target = editorAfterUndoRedo(*this);
    target.setNeedsRender();
    target.setNeedsRefresh(RefreshFlags::undoOrRedo);
    target.mNotifications.post(DID_UNDO, HistoryManager::getEditName(*step));
    target.refresh();
}

void Editor::redo() {
    const auto history = this->history();
    if (!history || !undoRedoIsAllowed() || !loadClipsOfNextStep(false)) return;
    const std::optional<RedoActionGroup> step = history->redo();
    if (!step) return;
    mCanvas->flush();
    Editor& target = editorAfterUndoRedo(*this);
    target.setNeedsRender();
    target.setNeedsRefresh(RefreshFlags::undoOrRedo);
    target.mNotifications.post(DID_REDO, HistoryManager::getEditName(*step));
    target.refresh();
}

}  // namespace pemlark
