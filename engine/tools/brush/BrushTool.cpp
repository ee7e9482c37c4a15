// The brush tool object: its sub-tools, its state, its refresh (brush loading and the choice of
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

template <class S>
auto& brushStateOf(S& state, ToolType type) {
    switch (type) {
        case ToolType::eraser: return state.eraserToolState;
        case ToolType::smudge: return state.smudgeToolState;
        default: return state.brushToolState;
    }
}

}  // namespace

BrushTool::BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state,
                     std::shared_ptr<BrushManager> brushManager)
    : BaseTool(std::move(editor)),
      mType(type),
      mState(std::move(state)),
      mBrushManager(std::move(brushManager)),
      mPixelSubTool(std::make_shared<PixelLayerBrushSubTool>(*this)),
      mVectorSubTool(std::make_shared<VectorLayerBrushSubTool>(*this)) {}

BrushTool::~BrushTool() {
    if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
}

void BrushTool::saveState(EditorState& state) const { brushStateOf(state, mType) = mState; }

void BrushTool::restoreState(const EditorState& state) { setState(brushStateOf(state, mType)); }

void BrushTool::setState(BrushToolState state) {
    const bool brushChanged = !(state.selectedBrush == mState.selectedBrush);
    mState = std::move(state);
    stateDidChange(brushChanged);
}

void BrushTool::stateDidChange(bool selectedBrushChanged) {
    editor().setNeedsRefresh(selectedBrushChanged ? RefreshFlags::changeToolState | RefreshFlags::changedSelectedBrush
                                                  : RefreshFlags::changeToolState);
}

std::optional<BrushMode> BrushTool::loadedBrushMode() const {
    if (!mBrush) return std::nullopt;
    return mModeOverride.value_or(mBrush->primaryBrush()->settings.brushMode);
}

BrushStrokeSetup BrushTool::strokeSetup(const BrushSurfaceTransform& surfaceTransform) const {
    const Editor& ed = editor();
    BrushStrokeSetup setup;
    setup.surfaceTransform = surfaceTransform;
    setup.size = brushSize();
    setup.strength = brushStrength();
    setup.primaryColor = ed.colors().primary;
    setup.secondaryColor = ed.colors().secondary;
    setup.erase = mType == ToolType::eraser;
    setup.smudge = mType == ToolType::smudge;
    setup.modeOverride = mModeOverride;
    setup.showCursor = mState.showCursor && !mAutoShape;
    setup.rng = mBrushRNG;
    setup.generateRealTimeRenderData = mDrawsRealTime;
    setup.guideState = ed.animationEditor() ? drawingGuidesState(ed) : std::nullopt;
    if (Canvas* c = canvas()) {
        const AffineTransform inputToSurface =
            mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface() : AffineTransform::identity;
        setup.worldToSurface = inputToSurface * c->worldToCanvas();
        setup.canvasToScreen = c->canvasToScreen();
    }
    return setup;
}

void BrushTool::useSubTool(BrushSubTool* subTool) { mCurrentSubTool = subTool; }

void BrushTool::endEditingCurrentSubtool() {
    if (mCurrentSubTool) mCurrentSubTool->endEditing();
    mCurrentSubTool = nullptr;
}

void BrushTool::cancelRecognizerStroke() {
    if (!mPencilInputRecognizer) return;
    if (mPencilInputRecognizer->duringStroke()) mPencilInputRecognizer->endStroke(true);
    mPencilInputRecognizer->setState(ui::GestureRecognizer::State::cancelled);
}

// --- Refresh ---------------------------------------------------------------------------------

void BrushTool::refresh(RefreshFlags flags) {
    if (flags.contains(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer | RefreshFlags::replaceLayer)) {
        Editor& ed = editor();
        if (!canvas()) fatalError("BrushTool.refresh: the tool has no canvas; only the active tool is refreshed");
        if (mPencilInputRecognizer) mPencilInputRecognizer->setEnabled(!mAutoShapeEditing);

        // The mode before, from the loaded brush or else from the sub-tool in use.
        const std::optional<BrushMode> loadedMode = loadedBrushMode();
        const bool pixelBefore = loadedMode ? *loadedMode == BrushMode::pixel
                                            : mCurrentSubTool == static_cast<BrushSubTool*>(mPixelSubTool.get());
        const std::optional<BrushMode> modeBefore = loadedMode;

        selectExistingBrush();
        if (mBrush) mBrush->applySettingsToContexts();

        ResourceManager& manager = *ed.engine()->resourceManager();
        const std::shared_ptr<BrushSettingsContainer> container =
            manager.getAndCapture(std::make_shared<BrushSettingsHandle>(mState.selectedBrush), false);
        if (!container) fatalError("BrushTool.refresh: the selected brush's settings cannot be captured");

        const bool sameBrush = mBrush && mBrush->settingsContainer()->id() == mState.selectedBrush.id();
        const auto info = mState.brushInfo.find(mState.selectedBrush.id());
        const bool remembered = info != mState.brushInfo.end();

        const bool reload = mBrush && mBrush->needsReload();
        const BrushMode modeAfter = sameBrush ? *loadedBrushMode() : container->settingsValue().brushMode;
        const bool modeChanged = modeBefore ? *modeBefore != modeAfter : pixelBefore != (modeAfter == BrushMode::pixel);

        if (!mBrush || !sameBrush || reload || modeChanged) {
            if (mDuringStroke) cancelRecognizerStroke();
            cancelCurrentStroke();
            const std::shared_ptr<EditorEngine> engine = ed.engine();
            mBrush = Brush::make(container, BrushServices{engine->resourceManager(), engine->preferences(), mBrushManager});
            mModeOverride.reset();
            mDrawsRealTime = mBrush->primaryBrush()->settings.brushMode == BrushMode::pixel;
            ensureBrushInfo();
            stateDidChange(false);
        } else if (!remembered) {
            ensureBrushInfo();
            stateDidChange(false);
        }

        const std::shared_ptr<BaseLayer> selected = selectedLayer();
        if (mType == ToolType::eraser || mType == ToolType::smudge) {
            if (selected) {
                switch (selected->type()) {
                    case LayerType::vector:
                    case LayerType::path:
                    case LayerType::group:
                        mModeOverride = mBrush->settingsContainer()->settingsValue().brushMode == BrushMode::vectorStroke
                                            ? BrushMode::vectorStroke
                                            : BrushMode::vectorShape;
                        break;
                    case LayerType::pixel: mModeOverride = BrushMode::pixel; break;
                    default: break;
                }
            }
        }

        const std::optional<GUID>& selectedId = ed.selectedLayer();
        if (mCurrentSubTool) {
            if (mCurrentSubTool->currentLayer() != selectedId) {
                if (mDuringStroke) cancelRecognizerStroke();
                endEditingCurrentSubtool();
            } else if (modeChanged) {
                endEditingCurrentSubtool();
            }
        }
        if (!mCurrentSubTool && selectedId && mDuringStroke) cancelRecognizerStroke();

        if (!mCurrentSubTool) {
            BrushSubTool* chosen = mBrush && *loadedBrushMode() != BrushMode::pixel
                                       ? static_cast<BrushSubTool*>(mVectorSubTool.get())
                                       : static_cast<BrushSubTool*>(mPixelSubTool.get());
            chosen->startEditing(selectedId);
            useSubTool(chosen);
        }

        syncSliders();
        updateAutoShapeGizmo();
        manager.release(*container);
    }

    if (mCurrentSubTool) mCurrentSubTool->refresh(flags);
}

// --- Activation ------------------------------------------------------------------------------

void BrushTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    Editor& ed = editor();
    mPencilInputRecognizer = canvas.pencilInputRecognizer();
    mPencilInputRecognizer->setEnabled(true);
    mPencilInputRecognizer->pencilDelegate = weak_from_this();
    // The recogniser brackets every stroke in one edit group of the editor's history.
    if (const auto history = ed.canvasDelegate()->editHistory()) mPencilInputRecognizer->connect(history);

    const std::shared_ptr<ui::View> view = canvas.view();
    if (!mSecondTouchRec) mSecondTouchRec = std::make_shared<LongPressGestureRecognizer>([](LongPressGestureRecognizer&) {});
    mSecondTouchRec->doesNotGenerateHistoryEdits();
    mSecondTouchRec->minimumPressDuration = 0;
    view->addGestureRecognizer(mSecondTouchRec);
    if (!mSecondTouchRec->delegate())
        setUniversalDelegate(*mSecondTouchRec, std::make_shared<UniversalGestureRecognizerDelegate>(
                                                   UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
    mSecondTouchRec->setEnabled(false);

    if (!mHoverRec.lock()) {
        std::weak_ptr<BrushTool> weak = weak_from_this();
        auto hover = std::make_shared<HoverGestureRecognizer>([weak](HoverGestureRecognizer& recognizer) {
            if (const auto self = weak.lock()) self->hoverDidChange(recognizer);
        });
        hover->doesNotGenerateHistoryEdits();
        view->addGestureRecognizer(hover);
        mHoverRec = hover;
    }

    mAutoShape.reset();
    mAutoShapeEditing = false;
    refresh(RefreshFlags::changeToolState);
}

void BrushTool::endEditing(Canvas& canvas) {
    cancelCurrentStroke();
    endEditingCurrentSubtool();
    if (mPencilInputRecognizer) {
        mPencilInputRecognizer->shouldTransformInputPoints = true;
        mPencilInputRecognizer->pencilDelegate.reset();
        mPencilInputRecognizer->setEnabled(false);
        mPencilInputRecognizer.reset();
    }
    const std::shared_ptr<ui::View> view = canvas.view();
    if (mSecondTouchRec) view->removeGestureRecognizer(*mSecondTouchRec);
    if (mAutoShapeEditExitTapRec) view->removeGestureRecognizer(*mAutoShapeEditExitTapRec);
    if (mAutoShapeEditPanRec) view->removeGestureRecognizer(*mAutoShapeEditPanRec);
    if (mAutoShapeGizmo && mAutoShapeGizmo->superview()) canvas.removeGizmo(*mAutoShapeGizmo);
    if (const auto hover = mHoverRec.lock()) view->removeGestureRecognizer(*hover);
    mHoverPreview.reset();
    canvas.setNeedsRender(std::nullopt, true, true);
    BaseTool::endEditing(canvas);
}

// --- Hooks -----------------------------------------------------------------------------------

void BrushTool::flushTemporaryEdits() {
    if (mCurrentSubTool != static_cast<BrushSubTool*>(mPixelSubTool.get())) return;
    mPixelSubTool->flushTemporaryEdits();
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void BrushTool::selectedLayerWillChange() {
    if (mAutoShape) cancelCurrentStroke();
}

bool BrushTool::isUndoRedoCurrentlyAllowed() const { return !mDuringStroke || mAutoShape.has_value(); }

bool BrushTool::isPipetteCurrentlyAllowed() const {
    if (!isAutoShapeAvailable() || !mDuringStroke || mLastStrokeInputs.hasEnded || !mBrush) return true;
    const std::shared_ptr<BrushStroke> stroke = mBrush->contexts().getPrimaryBrushStroke(0);
    return !(stroke && stroke->inputs.size() >= 5);
}

void BrushTool::preDisplayRender(RenderQueue& queue) {
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (mCurrentSubTool && isValidBrushTarget(selected.get())) {
        trackCanvasForVectorAutoShape();
        mCurrentSubTool->preDisplayRender(queue);
    }
}

void BrushTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                    const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    if (isValidBrushTarget(layer)) {
        if (mCurrentSubTool) mCurrentSubTool->renderSelectedLayer(layer, context, overrides, queue, editor);
    } else {
        BaseTool::renderSelectedLayer(layer, context, overrides, queue, editor);
    }
    drawHoverMark(context, queue);
}

std::optional<std::unordered_set<GUID>> BrushTool::getLayersForRenderOverride() const {
    const Editor& ed = editor();
    if (!ed.selectedLayer()) return std::nullopt;
    const std::shared_ptr<BaseLayer> layer = ed.layerResolver()->getLayer(*ed.selectedLayer());
    if (!layer) return std::nullopt;
    if (layer->type() == LayerType::path) {
        if (mType == ToolType::eraser && !mState.eraseOnlySelectedPathLayers && layer->parentGroupId)
            return std::unordered_set<GUID>{*layer->parentGroupId};
        return std::unordered_set<GUID>{layer->id()};
    }
    if (layer->type() == LayerType::group && !layer->drawingId) return std::nullopt;
    return std::unordered_set<GUID>{layer->id()};
}

bool BrushTool::shouldEditorFlushBeforeLayerDeletion() const {
    return !(mCurrentSubTool == static_cast<BrushSubTool*>(mVectorSubTool.get()) &&
             mVectorSubTool->avoidEditorFlushWhenDeletingLayer);
}

bool BrushTool::isValidBrushTarget(const BaseLayer* layer) const {
    if (!layer) return true;
    if (layer->type() == LayerType::placeholder) return true;
    if (!mCurrentSubTool) return false;
    if (mCurrentSubTool->type() == BrushSubToolType::pixel) return layer->type() == LayerType::pixel;
    switch (layer->type()) {
        case LayerType::vector:
        case LayerType::path: return true;
        case LayerType::group: return layer->drawingId.has_value();
        default: return false;
    }
}

bool BrushTool::usesVectorLayerWorkflow() const {
    if (!allowVectorLayerCreation) return false;
    const auto preferences = editor().engine()->preferences();
    return !preferences || preferences->vectorWorkflowPreference() == Preferences::VectorWorkflowPreference::vectorLayer;
}

std::optional<BrushToolForBrushEditor::StrokeBrush> BrushTool::strokeBrush() const {
    if (!mBrush) return std::nullopt;
    // The last stroke's, as its setup had them.
    return StrokeBrush{mBrush->setup().size, mBrush->setup().strength, mBrush->brushMode()};
}

void BrushTool::setBrushRNG(std::shared_ptr<SeededRandom> rng) {
    mBrushRNG = std::move(rng);
}

bool BrushTool::drawsPixels() const { return mCurrentSubTool && mCurrentSubTool == mPixelSubTool.get(); }

}  // namespace pemlark
