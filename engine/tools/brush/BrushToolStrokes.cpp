/*
 * Carries a pencil stroke from its first sample to its commit or removal, keeping the undo group,
 * the target layer, the brush and the sub-tool in step. The begin finds or makes a layer, asks for
 * permission and only then raises mDuringStroke; samples reach the brush only while that flag is
 * up. The end settles whether the stroke is kept, leaves the drawing to the sub-tool and lowers
 * the flag. A recognised shape stays open when the pencil lifts, so the next begin or a cancel
 * finishes it.
 */
#include "engine/tools/brush/BrushToolStrokes.hpp"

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
#include <utility>

namespace pemlark {
namespace {

float distance(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// --- Rules -----------------------------------------------------------------------------------

bool BrushToolStrokes::isTap(std::span<const PencilInput> inputs) {
    if (inputs.empty()) return false;
    const PencilInput& first = inputs.front();
    const PencilInput& last = inputs.back();
    // Only the two ends are compared, so a quick loop back to its start is a tap too. Both limits
    // are strict: 0.05 s and a move from (0, 0) to (3, 2), about 3.6 units, is a tap, while a move
    // to (4, 0) is not.
    return last.timestamp - first.timestamp < TAP_MAX_DURATION && distance(first.position, last.position) < TAP_MAX_DISTANCE;
}

// --- Begin -----------------------------------------------------------------------------------

void BrushToolStrokes::pencilInputsDidBegin() {
    if (mTool.shapeEditing().autoShape()) {
        finishStroke(false, false);
        if (const auto history = mTool.editor().history()) history->flushCurrentEdits();
    }
    startStroke(false);
}

// An empty result lets the edit go on; it also comes back when there is no animation editor. The
// check is repeated at the begin, for each batch of samples and at the end, as the selection or a
// lock can change in between.
std::optional<DisallowedLayerEditInfo> BrushToolStrokes::disallowedEdit() const {
    const Editor& ed = mTool.editor();
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed)) return std::nullopt;
    const auto animationEditor = ed.animationEditor();
    if (!animationEditor) return std::nullopt;
    return disallowedEditInfo(*animationEditor, std::nullopt, ed.selectedLayer(), true);
}

void BrushToolStrokes::startStroke(bool forAutoShape) {
    Editor& ed = mTool.editor();
    ed.refresh();
    mTool.hover().cancelHover();

    const std::shared_ptr<HistoryManager> history = ed.history();
    // The group is opened before a layer can be added, so that the layer and the start of the
    // stroke belong to one edit. Each return below has to close it through closeGroup.
    if (history) {
        history->beginEdits();
        if (BrushSubTool* subTool = mTool.currentSubTool()) history->setEditName(subTool->localizationKey());
    }
    const auto closeGroup = [&history] {
        if (history) history->endEdits();
    };

    std::shared_ptr<BaseLayer> selected = mTool.selectedLayer();
    // A group with a drawing passes isValidBrushTarget for a vector sub-tool, yet
    // isVectorGroupTarget may still turn it down; this flag catches that case.
    const bool needsNewLayer = selected && selected->type() == LayerType::group && !isVectorGroupTarget(ed, selected.get(), true);
    if (!isValidBrushTarget(selected.get()) || needsNewLayer) {
        if (ed.options().tryToSelectLayerForBrushWithType) {
            const auto& ask = ed.options().tryToSelectLayerForBrushWithType;
            if (mTool.drawsPixels()) {
                ask(LayerType::pixel);
            } else if (!usesVectorLayerWorkflow()) {
                // An unchanged selection is read as no path layer found, and a group is asked for
                // next.
                const std::optional<GUID> before = ed.selectedLayer();
                ask(LayerType::path);
                if (ed.selectedLayer() == before) ask(LayerType::group);
            } else {
                ask(LayerType::vector);
            }
        } else if (mTool.type() == ToolType::smudge) {
            // The smudge tool gets no new layer, only the offer to rasterize the selected one. The
            // stroke can still begin behind the alert; while the layer stays an invalid target,
            // didReceive drops the samples and finishStroke discards the stroke.
            if (selected && selected->drawingId) showSmudgeRasterizeAlert(*selected);
        } else if (mTool.type() == ToolType::eraser) {
            if (needsNewLayer) {
                closeGroup();
                return;
            }
        } else {
            createLayerForStroke(selected);
        }
        ed.refresh();
    }

    // Asked after the layer is settled, because the steps above can change the selection that is
    // judged here.
    if (const std::optional<DisallowedLayerEditInfo> refusal = disallowedEdit()) {
        if (const auto animationEditor = ed.animationEditor()) showDisallowedLayerEditAlert(*animationEditor, *refusal);
        closeGroup();
        return;
    }

    // Noted now because the picker may be gone by the end of the stroke, where finishStroke uses
    // this to drop a tap.
    const ToolScreen* screen = toolScreenOf(ed);
    mColorPickerWasVisibleWhenStrokeBegan = screen && screen->isColorPickerShown();
    mTool.shapeEditing().strokeWillBegin();
    const std::shared_ptr<Brush>& brush = mTool.brush();
    // A brush stroke still open from before is closed first and its area ignored, so that the
    // sub-tool does not begin on top of it.
    if (brush && brush->duringStroke()) (void)brush->endStroke(mTool.canvas()->renderQueue());
    if (BrushSubTool* subTool = mTool.currentSubTool()) subTool->beginStroke(forAutoShape);
    mLastStrokeInputs = BrushInputPath{};
    // Raised before the check below, because cancelCurrentStroke ends the recogniser's stroke only
    // while this flag is set. A brush that is not in a stroke after beginStroke did not start, so
    // the stroke is cancelled at once.
    mDuringStroke = true;
    if (brush && !brush->duringStroke()) cancelCurrentStroke();
    closeGroup();
}

// startStroke does not come here without a selected layer: no layer counts as a valid target, and
// the raster sub-tool makes one at the end of the stroke.
void BrushToolStrokes::createLayerForStroke(const std::shared_ptr<BaseLayer>& selected) {
    Editor& ed = mTool.editor();
    BrushSubTool* subTool = mTool.currentSubTool();
    if (!subTool) return;
    const auto* group = layerAs<GroupLayer>(selected.get());
    if (subTool->type() == BrushSubToolType::pixel) {
        AddContentLayerPlacement placement;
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
        // The group comes first, then the path layer with that group's id as its reference, so
        // that it is placed by the new group and not by the old selection. When no group could be
        // made, no path layer is added.
        const std::optional<GUID> groupId = addContentLayer(ed, LayerType::group, {}, collapsedGroup);
        inGroup.referenceLayerId = groupId;
        if (groupId) (void)addContentLayer(ed, LayerType::path, inGroup);
    }
}

void BrushToolStrokes::showSmudgeRasterizeAlert(const BaseLayer& layer) {
    Editor& ed = mTool.editor();
    const std::string kind = localized(localizationKey(layer.type()));
    const auto alert = ui::AlertController::make(formatted(localized("alert.smudge_rasterize.title"), kind),
                                                 formatted(localized("alert.smudge_rasterize.message"), kind),
                                                 ui::AlertControllerStyle::alert);
    // The answer comes after this method has returned, when the editor may be gone. The action
    // therefore holds a weak pointer and the layer's id, not the references used here.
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

bool BrushToolStrokes::isPlaceable(const PencilInput& input) {
    const auto inRange = [](float v) { return std::isfinite(v) && std::abs(v) <= MAX_SAMPLE_COORDINATE; };
    return inRange(input.position.x) && inRange(input.position.y);
}

void BrushToolStrokes::didReceive(const PencilInputSet& received) {
    const std::shared_ptr<BaseLayer> selected = mTool.selectedLayer();
    const std::shared_ptr<Brush>& brush = mTool.brush();
    if (!isValidBrushTarget(selected.get()) || disallowedEdit() || !brush || !mDuringStroke) return;
    // Samples a damaged layer transform throws out of reach would have the brush place marks
    // without end; they are dropped.
    PencilInputSet inputs;
    inputs.inputs.reserve(received.inputs.size());
    std::copy_if(received.inputs.begin(), received.inputs.end(), std::back_inserter(inputs.inputs), isPlaceable);
    // The optional is filled even when no predicted sample survives, so an empty prediction stays
    // distinct from none. Predicted samples are neither kept in mLastStrokeInputs nor counted in
    // the error below.
    if (received.predictedInputs) {
        inputs.predictedInputs.emplace();
        std::copy_if(received.predictedInputs->begin(), received.predictedInputs->end(),
                     std::back_inserter(*inputs.predictedInputs), isPlaceable);
    }
    if (inputs.inputs.size() != received.inputs.size())
        Logger::shared().error("BrushTool: " + std::to_string(received.inputs.size() - inputs.inputs.size()) +
                               " samples outside the drawable range dropped");
    mLastStrokeInputs.inputs.insert(mLastStrokeInputs.inputs.end(), inputs.inputs.begin(), inputs.inputs.end());
    const Rect dirty = brush->addInputs(inputs);
    BrushSubTool* subTool = mTool.currentSubTool();
    if ((dirty.size.x != 0 || dirty.size.y != 0) && subTool) subTool->didAddInputs(dirty);
    mTool.shapeEditing().strokeDidReceive(inputs.inputs);
}

// --- End -------------------------------------------------------------------------------------

void BrushToolStrokes::pencilInputsDidEnd(bool cancelled) {
    // Lifting the pencil leaves a recognised shape open: nothing is committed here and
    // mDuringStroke is not touched. The next pencilInputsDidBegin or cancelCurrentStroke takes
    // care of it.
    if (mTool.shapeEditing().autoShape()) {
        mLastStrokeInputs.hasEnded = true;
        mTool.editor().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changedAutoShapeState);
        return;
    }
    finishStroke(cancelled, false);
}

void BrushToolStrokes::finishStroke(bool cancelled, bool forAutoShape) {
    Editor& ed = mTool.editor();
    BrushSubTool* subTool = mTool.currentSubTool();
    const auto commit = [&](bool discard) {
        // The former value is put back rather than false, so that a commit nested in another does
        // not lower the flag while the outer one is still running.
        const bool outer = std::exchange(mCommitting, true);
        subTool->endStroke(discard, forAutoShape);
        mCommitting = outer;
    };
    if (mDuringStroke) {
        // Discarding is the starting assumption. A cancelled stroke or an invalid target leaves it
        // so; otherwise a refused edit, a sub-tool without its temporary surface or a tap that
        // closed the picker can still bring it back.
        bool discard = true;
        const std::shared_ptr<BaseLayer> selected = mTool.selectedLayer();
        if (!cancelled && isValidBrushTarget(selected.get())) {
            discard = disallowedEdit().has_value();
            if (!discard) discard = subTool && !subTool->hasTempSurface();
        }
        // With the picker shown at the begin, two samples 0.03 s and 1 unit apart are discarded;
        // with it hidden the same tap is kept.
        if (!mLastStrokeInputs.inputs.empty() && !discard && mColorPickerWasVisibleWhenStrokeBegan &&
            isTap(mLastStrokeInputs.inputs))
            discard = true;
        if (subTool) commit(discard);
        ed.setNeedsRefresh(RefreshFlags::endContinuousInteraction);
        if (!discard) ed.notifications().post(EditorNotifications::DID_ADD_BRUSH_STROKE);
        mDuringStroke = false;
    } else if (mTool.brush() && mTool.brush()->duringStroke() && subTool) {
        commit(true);
    }
    // Reached on each path, also when the stroke was wiped or none was open. The auto-shape state
    // is reset last, after the sub-tool has ended the stroke.
    mTool.strokeDidCommit();
    mLastStrokeInputs.hasEnded = true;
    mTool.shapeEditing().resetAutoShapeState();
}

// --- Cancel ----------------------------------------------------------------------------------

void BrushToolStrokes::cancelCurrentStroke() {
    // A cancel raised while another is still running, for instance from a delegate call made as
    // the stroke ends, must do nothing.
    if (mIsCancellingCurrentStroke) return;
    mIsCancellingCurrentStroke = true;
    BrushToolShapeEditing& shapes = mTool.shapeEditing();
    if (shapes.autoShapeEditing()) {
        shapes.toggleAutoShapeEditing();
    } else if (shapes.autoShape()) {
        // A recognised shape is kept, not abandoned. finishStroke clears mDuringStroke, so the
        // test below then leaves the recogniser alone.
        finishStroke(false, false);
    }
    if (mDuringStroke && mTool.pencilInputRecognizer()) cancelRecognizerStroke();
    mIsCancellingCurrentStroke = false;
}

void BrushToolStrokes::cancelRecognizerStroke() {
    PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
    if (!recognizer) return;
    if (recognizer->duringStroke()) recognizer->endStroke(true);
    recognizer->setState(ui::GestureRecognizer::State::cancelled);
}

// --- Target layer ----------------------------------------------------------------------------

bool BrushToolStrokes::isValidBrushTarget(const BaseLayer* layer) const {
    // No layer and a placeholder are both accepted, even without a sub-tool; in the raster case
    // makeTargetLayer provides the pixel layer at the end of the stroke.
    if (!layer) return true;
    if (layer->type() == LayerType::placeholder) return true;
    BrushSubTool* subTool = mTool.currentSubTool();
    if (!subTool) return false;
    if (subTool->type() == BrushSubToolType::pixel) return layer->type() == LayerType::pixel;
    switch (layer->type()) {
        case LayerType::vector:
        case LayerType::path: return true;
        case LayerType::group: return layer->drawingId.has_value();
        default: return false;
    }
}

bool BrushToolStrokes::usesVectorLayerWorkflow() const {
    if (!mAllowVectorLayerCreation) return false;
    const auto preferences = mTool.editor().engine()->preferences();
    return !preferences || preferences->vectorWorkflowPreference() == Preferences::VectorWorkflowPreference::vectorLayer;
}

}  // namespace pemlark
