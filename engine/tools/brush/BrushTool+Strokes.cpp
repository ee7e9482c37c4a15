// The brush tool's strokes: the begin (the undo group, the target layer, the edit permission
// and the brush's preparation), the samples, the end (a tap that dismissed the colour picker
// leaves nothing), the hold that recognises a shape, and the cancel.
#include "engine/tools/brush/BrushTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pemlark {
namespace {

float distance(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// --- Rules -----------------------------------------------------------------------------------

bool BrushTool::isTap(std::span<const PencilInput> inputs) {
    // Without samples there are no ends to compare, so an empty stroke is no tap.
    if (inputs.empty()) return false;
    const PencilInput& first = inputs.front();
    const PencilInput& last = inputs.back();
    // Only the two ends count: a stroke is a tap when its last sample is near its first in both
    // time and position. A single sample is compared with itself, giving zero duration and zero
    // distance.
    return last.timestamp - first.timestamp < TAP_MAX_DURATION && distance(first.position, last.position) < TAP_MAX_DISTANCE;
}

// Walks back from the newest sample through those still within HOLD_RADIUS of it, noting whether
// one of them is older than the hold, until it meets a sample outside the radius. With a hold of
// 0.6 and now at 2.0, a sample near the end from 1.3 sets held (0.7 > 0.6), and an earlier sample
// outside the radius at index 4 then makes the result true.
bool BrushTool::isHeldStill(std::span<const PencilInput> inputs, double now, double holdDuration) {
    if (inputs.size() < 2) return false;
    const Float2 last = inputs.back().screenPosition;
    bool held = false;
    for (size_t i = inputs.size(); i-- > 0;) {
        const PencilInput& input = inputs[i];
        // The radius is tested before the age, so the sample that left the radius cannot itself
        // count as held. Its index must be at least 2, which asks for some drawn movement before
        // the rest.
        if (distance(input.screenPosition, last) > HOLD_RADIUS) return held && i > 1;
        if (!held && std::abs(input.timestamp - now) > holdDuration) held = true;
    }
    // Each sample lies within the radius of the last one: the pencil never travelled, so there is
    // no stroke to recognise however long it rested.
    return false;
}

// --- Begin -----------------------------------------------------------------------------------

void BrushTool::pencilInputsDidBegin() {
    // A recognised shape stays open after the pencil lifts (see pencilInputsDidEnd). The next
    // touch commits it here and flushes the history, before startStroke opens a group for the new
    // stroke.
    if (mAutoShape) {
        finishStroke(false, false);
        if (const auto history = editor().history()) history->flushCurrentEdits();
    }
    startStroke(false);
}

// An empty result means the edit is allowed, which is also the answer when the editor permits all
// edits or has no animation editor. The same test runs at the begin, for each batch of samples and
// at the end, so a layer locked in mid-stroke stops the stroke too.
std::optional<DisallowedLayerEditInfo> BrushTool::disallowedEdit() const {
    const Editor& ed = editor();
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed)) return std::nullopt;
    const auto animationEditor = ed.animationEditor();
    if (!animationEditor) return std::nullopt;
    return disallowedEditInfo(*animationEditor, std::nullopt, ed.selectedLayer(), true);
}

// Opens the history group, settles on a target layer, checks the permission and only then resets
// the tool's stroke state and starts the sub-tool. It can return with no stroke begun, so callers
// that depend on one must check mDuringStroke afterwards, as checkForAutoShape does.
void BrushTool::startStroke(bool forAutoShape) {
    Editor& ed = editor();
    ed.refresh();
    if (const auto hover = mHoverRec.lock(); hover && hover->isEnabled()) cancel(*hover);

    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) {
        // The group opens before the target layer is looked for, so a layer made for this stroke
        // falls inside it. Each return below must call closeGroup to keep beginEdits and endEdits
        // paired.
        history->beginEdits();
        if (mCurrentSubTool) history->setEditName(mCurrentSubTool->localizationKey());
    }
    const auto closeGroup = [&history] {
        if (history) history->endEdits();
    };

    std::shared_ptr<BaseLayer> selected = selectedLayer();
    // A selected group that cannot take vector strokes itself needs a layer made for the stroke,
    // even where isValidBrushTarget accepts it.
    const bool needsNewLayer = selected && selected->type() == LayerType::group && !isVectorGroupTarget(ed, selected.get(), true);
    if (!isValidBrushTarget(selected.get()) || needsNewLayer) {
        // When the host supplies this callback, it is asked for a layer of a fitting type, and the
        // tool neither creates a layer nor shows the rasterize alert.
        if (ed.options().tryToSelectLayerForBrushWithType) {
            const auto& ask = ed.options().tryToSelectLayerForBrushWithType;
            if (mCurrentSubTool == static_cast<BrushSubTool*>(mPixelSubTool.get())) {
                ask(LayerType::pixel);
            } else if (!usesVectorLayerWorkflow()) {
                const std::optional<GUID> before = ed.selectedLayer();
                ask(LayerType::path);
                // A path layer is preferred. An unchanged selection after the first request means
                // none was selected, and a group is asked for instead.
                if (ed.selectedLayer() == before) ask(LayerType::group);
            } else {
                ask(LayerType::vector);
            }
        } else if (mType == ToolType::smudge) {
            // Smudge makes no layer, as a new one would have nothing to smear. The code carries on
            // after the alert, but while the target stays invalid didReceive ignores the samples
            // and finishStroke discards the stroke.
            if (selected && selected->drawingId) showSmudgeRasterizeAlert(*selected);
        } else if (mType == ToolType::eraser) {
            if (needsNewLayer) {
                closeGroup();
                return;
            }
        } else {
            createLayerForStroke(selected);
        }
        // The selection may have just changed. The refresh comes before the permission check and
        // beginStroke so that both work with the new layer.
        ed.refresh();
    }

    if (const std::optional<DisallowedLayerEditInfo> refusal = disallowedEdit()) {
        if (const auto animationEditor = ed.animationEditor()) showDisallowedLayerEditAlert(*animationEditor, *refusal);
        closeGroup();
        return;
    }

    const ToolScreen* screen = toolScreenOf(ed);
    // Remembered now because the touch itself may dismiss the picker; finishStroke reads it to
    // drop a tap that did no more than that.
    mColorPickerWasVisibleWhenStrokeBegan = screen && screen->isColorPickerShown();
    resetAutoShapeState();
    if (mSecondTouchRec && mSecondTouchRec->isEnabled()) cancel(*mSecondTouchRec);
    // A stroke still open in the brush is closed and its result dropped, so that beginStroke
    // starts from a brush at rest.
    if (mBrush && mBrush->duringStroke()) (void)mBrush->endStroke(canvas()->renderQueue());
    if (mCurrentSubTool) mCurrentSubTool->beginStroke(forAutoShape);
    mLastStrokeInputs = BrushInputPath{};
    mDuringStroke = true;
    // A brush with no open stroke after beginStroke could not start. mDuringStroke must already be
    // set here, since cancelCurrentStroke reaches the recogniser only while it is true.
    if (mBrush && !mBrush->duringStroke()) cancelCurrentStroke();
    closeGroup();
}

// Adds the layer that suits the sub-tool in use: a pixel layer, a vector layer, or a path layer
// inside a group. Without a sub-tool there is nothing to choose by and no layer is added.
void BrushTool::createLayerForStroke(const std::shared_ptr<BaseLayer>& selected) {
    Editor& ed = editor();
    if (!mCurrentSubTool) return;
    const auto* group = layerAs<GroupLayer>(selected.get());
    if (mCurrentSubTool->type() == BrushSubToolType::pixel) {
        AddContentLayerPlacement placement;
        // An expanded group receives the new pixel layer inside it; a collapsed one does not, so
        // the layer is not hidden from the user.
        placement.intoGroup = group && !group->collapsed;
        (void)addContentLayer(ed, LayerType::pixel, placement);
        return;
    }
    if (usesVectorLayerWorkflow()) {
        (void)addContentLayer(ed, LayerType::vector);
        return;
    }
    // The vector-group workflow: new strokes go into path layers inside groups.
    const auto collapsedGroup = [](BaseLayer& layer) {
        if (auto* g = layerAs<GroupLayer>(&layer)) {
            g->collapsed = true;
            g->name = "";
        }
    };
    AddContentLayerPlacement inGroup;
    inGroup.intoGroup = true;
    // A placeholder already in a group gets a path by the default placement. One at the top level
    // needs a group first, and the path follows only if that group was really added.
    if (selected && selected->type() == LayerType::placeholder) {
        if (selected->parentGroupId) {
            (void)addContentLayer(ed, LayerType::path);
        } else {
            const std::optional<GUID> groupId = addContentLayer(ed, LayerType::group, {}, collapsedGroup);
            inGroup.referenceLayerId = groupId;
            if (groupId) (void)addContentLayer(ed, LayerType::path, inGroup);
        }
    } else if (group && group->drawingId) {
        (void)addContentLayer(ed, LayerType::path, inGroup);
    } else if (selected && selected->parentGroupId) {
        (void)addContentLayer(ed, LayerType::path);
    } else {
        // Nothing selected can hold a path, so a group is made and passed by id as the reference
        // for the path's placement. If adding the group fails, no path is added.
        const std::optional<GUID> groupId = addContentLayer(ed, LayerType::group, {}, collapsedGroup);
        inGroup.referenceLayerId = groupId;
        if (groupId) (void)addContentLayer(ed, LayerType::path, inGroup);
    }
}

void BrushTool::showSmudgeRasterizeAlert(const BaseLayer& layer) {
    Editor& ed = editor();
    const std::string kind = localized(localizationKey(layer.type()));
    const auto alert = ui::AlertController::make(formatted(localized("alert.smudge_rasterize.title"), kind),
                                                 formatted(localized("alert.smudge_rasterize.message"), kind),
                                                 ui::AlertControllerStyle::alert);
    // The alert outlives this call, so its action keeps a weak editor and the layer's id rather
    // than the layer reference, and does nothing if the editor is gone when the user confirms.
    std::weak_ptr<Editor> weakEditor = ed.weak_from_this();
    const GUID id = layer.id();
    alert->addAction({localized("alert.smudge_rasterize.confirm"), ui::AlertActionStyle::default_,
                      [weakEditor, id](const ui::AlertAction&) {
                          const auto editor = weakEditor.lock();
                          if (!editor) return;
                          if (const auto animationEditor = editor->animationEditor())
                              rasterizeLayer(*animationEditor, RasterizeLayerAction{id});
                      }});
    alert->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    if (const auto& view = ed.viewController()) Alert::presentOrNotify(alert, *view, true);
}

// --- Samples ---------------------------------------------------------------------------------

bool BrushTool::isPlaceable(const PencilInput& input) {
    // The limit itself is accepted; NaN and the infinities are refused. Only the drawing position
    // is tested, not the screen position.
    const auto inRange = [](float v) { return std::isfinite(v) && std::abs(v) <= MAX_SAMPLE_COORDINATE; };
    return inRange(input.position.x) && inRange(input.position.y);
}

// Filters the samples, records them, feeds the brush, and then either looks for a held shape or,
// once there is one, lets it follow the pencil. Batches are ignored without an open stroke, a
// brush, a valid target or the permission to edit.
void BrushTool::didReceive(const PencilInputSet& received) {
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (!isValidBrushTarget(selected.get()) || disallowedEdit() || !mBrush || !mDuringStroke) return;
    // Samples a damaged layer transform throws out of reach would have the brush place marks
    // without end; they are dropped.
    PencilInputSet inputs;
    inputs.inputs.reserve(received.inputs.size());
    std::copy_if(received.inputs.begin(), received.inputs.end(), std::back_inserter(inputs.inputs), isPlaceable);
    if (received.predictedInputs) {
        // The predicted list is made even if all its samples are then dropped, so the brush can
        // still tell an empty prediction from an absent one.
        inputs.predictedInputs.emplace();
        std::copy_if(received.predictedInputs->begin(), received.predictedInputs->end(),
                     std::back_inserter(*inputs.predictedInputs), isPlaceable);
    }
    // Only real samples are counted: 12 received and 10 kept logs 2. Dropped predictions go
    // unreported.
    if (inputs.inputs.size() != received.inputs.size())
        Logger::shared().error("BrushTool: " + std::to_string(received.inputs.size() - inputs.inputs.size()) +
                               " samples outside the drawable range dropped");
    // Predicted samples are left out of this record, so the tap test, the hold test and the shape
    // recognition judge only what the pencil really did.
    mLastStrokeInputs.inputs.insert(mLastStrokeInputs.inputs.end(), inputs.inputs.begin(), inputs.inputs.end());
    const Rect dirty = mBrush->addInputs(inputs);
    // A rectangle with extent in just one direction still counts as a change.
    if ((dirty.size.x != 0 || dirty.size.y != 0) && mCurrentSubTool) mCurrentSubTool->didAddInputs(dirty);

    if (!mAutoShape) {
        // The newest sample's own timestamp serves as now, so this check finds a hold while
        // samples keep arriving with small jitter.
        if (!mLastStrokeInputs.inputs.empty()) checkForAutoShape(mLastStrokeInputs.inputs.back().timestamp);
        // Each batch restarts the wait. The timer therefore fires only after a pause of the whole
        // hold with no samples, the case the check above cannot see.
        if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
        if (!mAutoShape) {
            const auto preferences = editor().engine()->preferences();
            // The fallback of 0.6 must match the one in checkForAutoShape; a shorter wait here
            // would fire before the hold test could pass.
            const double hold = preferences ? preferences->gestures().autoShapeHoldDuration : 0.6;
            // The timer holds the tool weakly, so a pending hold does not keep a released tool
            // alive. The brush is captured strongly and lives as long as the callback.
            std::weak_ptr<BrushTool> weak = weak_from_this();
            std::shared_ptr<Brush> brush = mBrush;
            mAutoShapeTimer = ui::Timer::scheduledTimer(hold, false, [weak, brush](ui::Timer&) {
                (void)brush;
                if (const auto self = weak.lock()) self->autoShapeTimerDidFire();
            });
        }
    } else if (!inputs.inputs.empty()) {
        // Wet and vector strokes have their surface put back before the shape is drawn again, as
        // in autoShapeTimerDidFire.
        if (mBrush->isWetOrVectorStroke() && mCurrentSubTool) mCurrentSubTool->restoreSurface(canvas()->renderQueue());
        // A second finger that is down, resting or moving, asks the shape to snap.
        const bool snap = mSecondTouchRec && (mSecondTouchRec->state() == ui::GestureRecognizer::State::began ||
                                              mSecondTouchRec->state() == ui::GestureRecognizer::State::changed);
        mAutoShape->followPencil(inputs.inputs.back(), snap, inputToScreen());
    }
    if (mAutoShape) renderAutoShape();
}

// --- End -------------------------------------------------------------------------------------

void BrushTool::pencilInputsDidEnd(bool cancelled) {
    // A recognised shape is not committed when the pencil lifts. mDuringStroke stays true so the
    // shape can still be edited, until the next pencilInputsDidBegin or a cancelCurrentStroke
    // finishes it.
    if (mAutoShape) {
        mLastStrokeInputs.hasEnded = true;
        editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
        return;
    }
    finishStroke(cancelled, false);
}

void BrushTool::finishStroke(bool cancelled, bool forAutoShape) {
    Editor& ed = editor();
    if (mDuringStroke) {
        // Discarding is the starting point. The stroke is kept only if it was not cancelled, its
        // target is valid, the edit is allowed and the sub-tool in use has a temporary surface to
        // commit.
        bool discard = true;
        const std::shared_ptr<BaseLayer> selected = selectedLayer();
        if (!cancelled && isValidBrushTarget(selected.get())) {
            discard = disallowedEdit().has_value();
            if (!discard) discard = mCurrentSubTool && !mCurrentSubTool->hasTempSurface();
        }
        if (!mLastStrokeInputs.inputs.empty() && !discard && mColorPickerWasVisibleWhenStrokeBegan &&
            isTap(mLastStrokeInputs.inputs))
            discard = true;
        // The sub-tool's stroke is ended in both cases, kept or discarded. mDuringStroke is
        // cleared only after this, so code run by the commit still sees a stroke in progress.
        if (mCurrentSubTool) mCurrentSubTool->endStroke(discard, forAutoShape);
        ed.setNeedsRefresh(RefreshFlags::endContinuousInteraction);
        if (!discard) ed.notifications().post(EditorNotifications::DID_ADD_BRUSH_STROKE);
        mDuringStroke = false;
    } else if (mBrush && mBrush->duringStroke() && mCurrentSubTool) {
        // The tool has no stroke but the brush still does; it is closed as discarded so the next
        // one can begin.
        mCurrentSubTool->endStroke(true, forAutoShape);
    }
    mLastStrokeInputs.hasEnded = true;
    resetAutoShapeState();
}

// Returns all the shape state to rest; run at each stroke's begin and end. The test of mAutoShape
// must precede its reset, since the random generator is dropped and the controls refreshed only if
// there was a shape.
void BrushTool::resetAutoShapeState() {
    if (mAutoShape) {
        mBrushRNG.reset();
        editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
    }
    mAutoShape.reset();
    mAutoShapeSetupChanged = false;
    if (mAutoShapeTimer) mAutoShapeTimer->invalidate();
    mAutoShapeTimer.reset();
    mAutoShapeEditing = false;
    if (mSecondTouchRec) mSecondTouchRec->setEnabled(false);
    mVectorSubTool->tempSurfaceTransform = AffineTransform::identity;
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// --- Hold ------------------------------------------------------------------------------------

bool BrushTool::isAutoShapeAvailable() const {
    const Editor& ed = editor();
    // Recognition splits the stroke into two steps through the history, so without a history it is
    // not offered.
    if (!ed.history()) return false;
    const auto preferences = ed.engine()->preferences();
    if (preferences && !preferences->gestures().autoShapeEnabled) return false;
    // The limits below concern the vector sub-tool alone; with any other choice of sub-tool,
    // shapes are available to all three tools.
    if (mCurrentSubTool != static_cast<BrushSubTool*>(mVectorSubTool.get())) return true;
    switch (mType) {
        case ToolType::smudge: return false;
        case ToolType::eraser: return loadedBrushMode() != BrushMode::vectorStroke;
        default: return true;
    }
}

AffineTransform BrushTool::inputToScreen() const {
    return mPencilInputRecognizer ? mPencilInputRecognizer->inputToSurface().inverted() : AffineTransform::identity;
}

// Replaces the freehand stroke by a shape stroke: the first is finished and flushed to the
// history, then a second is started to carry the shape. Nothing changes if the pencil is not held
// or no shape is recognised.
void BrushTool::checkForAutoShape(double now) {
    if (mAutoShape || !isAutoShapeAvailable()) return;
    const auto preferences = editor().engine()->preferences();
    const double hold = preferences ? preferences->gestures().autoShapeHoldDuration : 0.6;
    if (!isHeldStill(mLastStrokeInputs.inputs, now, hold)) return;
    const std::optional<AutoShape> shape = AutoShape::recognize(mLastStrokeInputs.inputs, inputToScreen());
    if (!shape) return;
    finishStroke(false, true);
    if (const auto history = editor().history()) history->flushCurrentEdits();
    startStroke(true);
    // The new stroke may have been refused or cancelled; the shape is dropped then.
    if (!mDuringStroke) return;
    // Set only now because startStroke clears mAutoShape and the recorded samples. The local copy,
    // recognised beforehand, carries the shape across.
    mAutoShape = shape;
    resetBrushRNG();
    // startStroke has just disabled the second touch; it is enabled again only for the two kinds
    // of shape that use it.
    if (mSecondTouchRec && (shape->type == AutoShape::ShapeType::polyline || shape->type == AutoShape::ShapeType::ellipse))
        mSecondTouchRec->setEnabled(true);
}

void BrushTool::autoShapeTimerDidFire() {
    if (!mDuringStroke || mAutoShape) return;
    // No sample has arrived since the timer was set, so the current media time stands in for now.
    // This relies on the samples' timestamps using the same clock.
    checkForAutoShape(ui::mediaTime());
    if (mAutoShape && canvas() && mCurrentSubTool && mBrush && mBrush->isWetOrVectorStroke())
        mCurrentSubTool->restoreSurface(canvas()->renderQueue());
    renderAutoShape();
}

// --- Cancel ----------------------------------------------------------------------------------

void BrushTool::cancelCurrentStroke() {
    // The steps below can lead back here, for instance through a refresh; the flag makes the
    // nested call return at once.
    if (mIsCancellingCurrentStroke) return;
    mIsCancellingCurrentStroke = true;
    if (mAutoShapeEditing) {
        toggleAutoShapeEditing();
    } else if (mAutoShape) {
        // A recognised shape is committed, not thrown away. finishStroke also clears
        // mDuringStroke, so the recogniser is left alone below.
        finishStroke(false, false);
    }
    if (mDuringStroke && mPencilInputRecognizer) cancelRecognizerStroke();
    mIsCancellingCurrentStroke = false;
}

}  // namespace pemlark
