// The brush tool object: its sub-tools and parts, its refresh (brush loading and the choice of
// sub-tool), its activation on a canvas and the tool hooks the editor calls.
#include "engine/tools/brush/BrushTool.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Timer.hpp"

#include <utility>

namespace pemlark {
namespace {

// A template so that one choice serves both saveState, which writes to a mutable state, and
// restoreState, which reads a const one. Types other than eraser and smudge use the brush's field.
template <class S>
auto& brushStateOf(S& state, ToolType type) {
    switch (type) {
        case ToolType::eraser: return state.eraserToolState;
        case ToolType::smudge: return state.smudgeToolState;
        default: return state.brushToolState;
    }
}

}  // namespace

// The parts and sub-tools receive a reference to a tool still under construction. Their
// constructors cannot use shared_from_this on it, which works only once std::make_shared has taken
// ownership.
BrushTool::BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state,
                     std::shared_ptr<BrushManager> brushManager)
    : BaseTool(std::move(editor)),
      mType(type),
      mBrushManager(std::move(brushManager)),
      mPixelSubTool(std::make_shared<PixelLayerBrushSubTool>(*this)),
      mVectorSubTool(std::make_shared<VectorLayerBrushSubTool>(*this)),
      mControls(std::make_unique<BrushToolControls>(*this, std::move(state))),
      mStrokes(std::make_unique<BrushToolStrokes>(*this)),
      mShapeEditing(std::make_unique<BrushToolShapeEditing>(*this)),
      mHover(std::make_unique<BrushToolHover>(*this)) {}

BrushTool::~BrushTool() = default;

void BrushTool::saveState(EditorState& state) const { brushStateOf(state, mType) = mControls->state(); }

void BrushTool::restoreState(const EditorState& state) { mControls->setState(brushStateOf(state, mType)); }

BrushToolForScreens* BrushTool::brushToolForScreens() { return mControls.get(); }

std::vector<ToolControls> BrushTool::createControls() { return mControls->createControls(); }

bool BrushTool::drawsVectors() const {
    return mCurrentSubTool && mCurrentSubTool == static_cast<BrushSubTool*>(mVectorSubTool.get());
}

AffineTransform BrushTool::inputToScreen() const {
    return mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface().inverted() : AffineTransform::identity;
}

// The sub-tool ends its editing while it is still the current one. Only the raw pointer is
// cleared; the object stays owned by the tool and can be started again.
void BrushTool::endEditingCurrentSubtool() {
    if (mCurrentSubTool) mCurrentSubTool->endEditing();
    mCurrentSubTool = nullptr;
}

void BrushTool::cancelCurrentStroke() { mStrokes->cancelCurrentStroke(); }

// --- Refresh ---------------------------------------------------------------------------------

void BrushTool::refresh(RefreshFlags flags) {
    if (flags.contains(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer | RefreshFlags::replaceLayer)) {
        Editor& ed = editor();
        if (!canvas()) fatalError("BrushTool.refresh: the tool has no canvas; only the active tool is refreshed");
        // While a recognised shape is being edited the pencil must not start strokes, so its
        // recogniser is off.
        if (mPencilInputRecognizer) mPencilInputRecognizer->setEnabled(!mShapeEditing->autoShapeEditing());
        BrushToolControls& controls = *mControls;

        // The mode before, from the loaded brush or else from the sub-tool in use.
        const std::optional<BrushMode> loadedMode = controls.loadedBrushMode();
        const bool pixelBefore = loadedMode ? *loadedMode == BrushMode::pixel
                                            : mCurrentSubTool == static_cast<BrushSubTool*>(mPixelSubTool.get());
        const std::optional<BrushMode> modeBefore = loadedMode;

        // Runs before the selected brush is read below, so the settings captured are those of the
        // selection it leaves.
        controls.selectExistingBrush();
        if (mBrush) mBrush->applySettingsToContexts();

        ResourceManager& manager = *ed.engine()->resourceManager();
        // The captured settings must be handed back by the release at the end of this block; a
        // return added in between would leave them captured.
        const std::shared_ptr<BrushSettingsContainer> container =
            manager.getAndCapture(std::make_shared<BrushSettingsHandle>(controls.state().selectedBrush), false);
        if (!container) fatalError("BrushTool.refresh: the selected brush's settings cannot be captured");

        const BrushToolState& state = controls.state();
        const bool sameBrush = mBrush && mBrush->settingsContainer()->id() == state.selectedBrush.id();
        const bool remembered = state.brushInfo.contains(state.selectedBrush.id());

        const bool reload = mBrush && mBrush->needsReload();
        // For the brush already loaded, the mode comes from the controls; for another, from its
        // settings, as it is not loaded yet.
        const BrushMode modeAfter = sameBrush ? *controls.loadedBrushMode() : container->settingsValue().brushMode;
        // With no brush loaded there is no exact mode to compare, only pixel or not. If the pixel
        // sub-tool was in use and the new mode is vectorStroke, pixelBefore is true against false,
        // so the mode has changed.
        const bool modeChanged = modeBefore ? *modeBefore != modeAfter : pixelBefore != (modeAfter == BrushMode::pixel);

        if (!mBrush || !sameBrush || reload || modeChanged) {
            // An open stroke belongs to the old brush and must be cancelled before mBrush is
            // replaced.
            if (mStrokes->duringStroke()) mStrokes->cancelRecognizerStroke();
            cancelCurrentStroke();
            const std::shared_ptr<EditorEngine> engine = ed.engine();
            mBrush = Brush::make(container, BrushServices{engine->resourceManager(), engine->preferences(), mBrushManager});
            // The controls are told only after mBrush holds the new brush, since they read the
            // brush through the tool.
            controls.brushDidLoad();
            controls.ensureBrushInfo();
            ed.setNeedsRefresh(RefreshFlags::changeToolState);
        } else if (!remembered) {
            // The brush is loaded but has no remembered entry in this state, for example after
            // restoreState, so only the entry is made and the brush is kept.
            controls.ensureBrushInfo();
            ed.setNeedsRefresh(RefreshFlags::changeToolState);
        }
        controls.updateModeOverride();

        // A refresh nested in a stroke's commit (a placeholder's replacement refreshes at once)
        // leaves the sub-tool on the layer the stroke goes into, whatever it did to the
        // selection: that layer, its surface and its texture stay one until the commit is done,
        // and the choice is made then.
        if (mStrokes->isCommitting()) {
            // Several refreshes may be held back during one commit. Their flags are joined, and a
            // mode change seen once is kept: true followed by false stays true.
            const HeldSubToolChoice before = mHeldSubToolChoice.value_or(HeldSubToolChoice{});
            mHeldSubToolChoice = HeldSubToolChoice{before.flags | flags, before.modeChanged || modeChanged};
        } else {
            chooseSubTool(modeChanged);
        }

        controls.syncSliders();
        mShapeEditing->updateAutoShapeGizmo();
        manager.release(*container);
    }

    // Reached for each refresh, whatever its flags, and also while the choice of sub-tool is held
    // back.
    if (mCurrentSubTool) mCurrentSubTool->refresh(flags);
}

void BrushTool::chooseSubTool(bool modeChanged) {
    const std::optional<GUID>& selectedId = editor().selectedLayer();
    if (mCurrentSubTool) {
        // A sub-tool edits one layer, so a new selection ends it even if the same sub-tool is then
        // chosen again. An open stroke is cancelled first, while its sub-tool is still in place.
        if (mCurrentSubTool->currentLayer() != selectedId) {
            if (mStrokes->duringStroke()) mStrokes->cancelRecognizerStroke();
            endEditingCurrentSubtool();
        } else if (modeChanged) {
            // The layer is the same, so no stroke needs cancelling here: refresh already did that
            // when it found the mode changed.
            endEditingCurrentSubtool();
        }
    }
    if (!mCurrentSubTool && selectedId && mStrokes->duringStroke()) mStrokes->cancelRecognizerStroke();

    if (!mCurrentSubTool) {
        const std::optional<BrushMode> mode = mControls->loadedBrushMode();
        // The vector sub-tool needs a loaded brush with a mode other than pixel; with no brush or
        // no mode the pixel sub-tool is used.
        BrushSubTool* chosen = mBrush && mode && *mode != BrushMode::pixel ? static_cast<BrushSubTool*>(mVectorSubTool.get())
                                                                           : static_cast<BrushSubTool*>(mPixelSubTool.get());
        // The sub-tool starts editing before it becomes current, so currentSubTool() is still null
        // for code run by this call. The layer id may be empty when nothing is selected.
        chosen->startEditing(selectedId);
        useSubTool(chosen);
    }
}

void BrushTool::strokeDidCommit() {
    // While a commit is still running the choice stays held for the call that follows its end.
    if (mStrokes->isCommitting()) return;
    // The held choice is taken out before it is acted on, so it is made once. Without a canvas the
    // tool is no longer active and the choice is dropped.
    const std::optional<HeldSubToolChoice> held = std::exchange(mHeldSubToolChoice, std::nullopt);
    if (!held || !canvas()) return;
    chooseSubTool(held->modeChanged);
    if (mCurrentSubTool) mCurrentSubTool->refresh(held->flags);
}

// --- Activation ------------------------------------------------------------------------------

void BrushTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    Editor& ed = editor();
    mPencilInputRecognizer = canvas.pencilInputRecognizer();
    mPencilInputRecognizer->setEnabled(true);
    // The recogniser holds the strokes part weakly, through the tool that owns it.
    mPencilInputRecognizer->pencilDelegate =
        std::shared_ptr<PencilInputGestureRecognizerDelegate>(shared_from_this(), mStrokes.get());
    // The recogniser brackets every stroke in one edit group of the editor's history.
    if (const auto history = ed.canvasDelegate()->editHistory()) mPencilInputRecognizer->connect(history);

    const std::shared_ptr<ui::View> view = canvas.view();
    mShapeEditing->attach(*view);
    mHover->attach(*view);
    refresh(RefreshFlags::changeToolState);
}

// Undoes startEditing from the inside out: the stroke is cancelled while its sub-tool and
// recogniser are still connected, and the base class comes last so the canvas is available to the
// steps before it.
void BrushTool::endEditing(Canvas& canvas) {
    cancelCurrentStroke();
    endEditingCurrentSubtool();
    mPixelSubTool->releaseSpareSurfaces();
    if (mPencilInputRecognizer) {
        // The recogniser belongs to the canvas and outlives this activation, so its transform
        // setting is put back for whichever tool uses it next.
        mPencilInputRecognizer->shouldTransformInputPoints = true;
        mPencilInputRecognizer->pencilDelegate.reset();
        mPencilInputRecognizer->setEnabled(false);
        mPencilInputRecognizer.reset();
    }
    mShapeEditing->detach(canvas);
    mHover->detach(*canvas.view());
    canvas.setNeedsRender(std::nullopt, true, true);
    BaseTool::endEditing(canvas);
}

// --- Hooks -----------------------------------------------------------------------------------

void BrushTool::flushTemporaryEdits() {
    // Only the pixel sub-tool has temporary edits to flush here; otherwise not even a redraw is
    // requested.
    if (mCurrentSubTool != static_cast<BrushSubTool*>(mPixelSubTool.get())) return;
    mPixelSubTool->flushTemporaryEdits();
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void BrushTool::selectedLayerWillChange() {
    // A recognised shape is committed while its own layer is still selected. A plain open stroke
    // is left to chooseSubTool, which cancels it when it sees the new layer.
    if (mShapeEditing->autoShape()) cancelCurrentStroke();
}

bool BrushTool::isUndoRedoCurrentlyAllowed() const {
    // Undo is refused in mid-stroke, except once a shape is recognised: prepareForUndoRedo then
    // commits the shape through cancelCurrentStroke before the undo runs.
    return !mStrokes->duringStroke() || mShapeEditing->autoShape().has_value();
}

bool BrushTool::isPipetteCurrentlyAllowed() const {
    // The pipette is limited only where a held stroke could still become a shape: with shapes
    // available and a stroke that has begun and not ended.
    if (!mShapeEditing->isAutoShapeAvailable() || !mStrokes->duringStroke() || mStrokes->lastStrokeInputs().hasEnded ||
        !mBrush)
        return true;
    const std::shared_ptr<BrushStroke> stroke = mBrush->contexts().getPrimaryBrushStroke(0);
    // A stroke with 4 inputs still gives way to the pipette; from 5 on it counts as drawing and
    // the pipette is refused. No primary stroke means nothing is in the way.
    return !(stroke && stroke->inputs.size() >= 5);
}

void BrushTool::preDisplayRender(RenderQueue& queue) {
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (mCurrentSubTool && mStrokes->isValidBrushTarget(selected.get())) {
        // The shape follows the canvas first, so that the sub-tool prepares its rendering from the
        // current position.
        mShapeEditing->trackCanvasForVectorAutoShape();
        mCurrentSubTool->preDisplayRender(queue);
    }
}

void BrushTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                    const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    if (mStrokes->isValidBrushTarget(layer)) {
        if (mCurrentSubTool) mCurrentSubTool->renderSelectedLayer(layer, context, overrides, queue, editor);
    } else {
        BaseTool::renderSelectedLayer(layer, context, overrides, queue, editor);
    }
    // Drawn last in both cases, so the hover mark lies over the layer's content.
    mHover->drawHoverMark(context, queue);
}

// Names the layers whose rendering the tool takes over; an empty result means none, as with no
// selection or an id that no longer resolves.
std::optional<std::unordered_set<GUID>> BrushTool::getLayersForRenderOverride() const {
    const Editor& ed = editor();
    if (!ed.selectedLayer()) return std::nullopt;
    const std::shared_ptr<BaseLayer> layer = ed.layerResolver()->getLayer(*ed.selectedLayer());
    if (!layer) return std::nullopt;
    if (layer->type() == LayerType::path) {
        // An eraser not limited to the selected path can also change its siblings, so the whole
        // parent group is overridden. With the limit on, or for a path outside a group, only the
        // path is.
        if (mType == ToolType::eraser && !mControls->state().eraseOnlySelectedPathLayers && layer->parentGroupId)
            return std::unordered_set<GUID>{*layer->parentGroupId};
        return std::unordered_set<GUID>{layer->id()};
    }
    // A group without a drawing has no content of its own to draw on.
    if (layer->type() == LayerType::group && !layer->drawingId) return std::nullopt;
    return std::unordered_set<GUID>{layer->id()};
}

bool BrushTool::shouldEditorFlushBeforeLayerDeletion() const {
    // The flush is skipped only while the vector sub-tool is in use and asks for that; its request
    // has no effect when the pixel sub-tool is current.
    return !(drawsVectors() && mVectorSubTool->avoidEditorFlushWhenDeletingLayer);
}

const BrushInputPath& BrushTool::lastStrokeInputs() const { return mStrokes->lastStrokeInputs(); }

void BrushTool::setAllowVectorLayerCreation(bool allow) { mStrokes->setAllowVectorLayerCreation(allow); }

std::optional<BrushToolForBrushEditor::StrokeBrush> BrushTool::strokeBrush() const {
    if (!mBrush) return std::nullopt;
    // The last stroke's, as its setup had them.
    return StrokeBrush{mBrush->setup().size, mBrush->setup().strength, mBrush->brushMode()};
}

void BrushTool::setBrushRNG(std::shared_ptr<SeededRandom> rng) {
    mBrushRNG = std::move(rng);
}

// Also false when no sub-tool is in use, so it is not the opposite of drawsVectors: both are false
// then.
bool BrushTool::drawsPixels() const { return mCurrentSubTool && mCurrentSubTool == mPixelSubTool.get(); }

}  // namespace pemlark
