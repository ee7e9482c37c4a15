/*
 * Keeps the editor's selection, the helpers shown on the canvas and the undo history in step while
 * areas are drawn, closed or changed by command. The selection belongs to the editor and is read
 * through pemlark::selection(), so code that needs the earlier value copies it before calling
 * setSelection(). startEditing() connects the pencil recognizer and endEditing() takes everything
 * down again, finishing an area that is still open. In between, refresh() adds or removes the
 * close marker, the repeating timer and the path gizmo according to the selection and the tool
 * state. Recorded changes are pairs of old and new selection, which the undo callbacks put back
 * through applySelection().
 */
#include "engine/tools/selection/SelectionTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/selection/SelectionEditAction.hpp"
#include "engine/tools/selection/SelectionTool+Private.hpp"
#include "platform/ui/core/Timer.hpp"

#include <cmath>

namespace pemlark {
namespace {

using namespace selection_tool;

constexpr double CLOSE_TAP_DISTANCE = 20;                 // points
// Less than CLOSE_TAP_DISTANCE, the limit that closeTapped() applies once a tap has been
// recognized.
constexpr double CLOSE_MARKER_HIT_DISTANCE = 14.142136;   // 10·√2 points
constexpr double MARCHING_ANTS_INTERVAL = 1.0 / 30;       // seconds

// A bounds context like the given one over the render data of the drawing's first frame, brought
// up to date with the clip's pending changes; the set lives as long as the result.
struct DrawingStartBounds {
    // Owns the set that context.renderData points to, so the two have to stay together.
    std::shared_ptr<RenderDataSet> renderData;
    BoundsQueryContext context;
};

DrawingStartBounds boundsAtDrawingStart(AnimationEditor& editor, const AnimationClip& clip, const AnimationDrawing& drawing,
                                        const BoundsQueryContext& like) {
    std::shared_ptr<RenderDataSet> set = updatedRenderDataSet(editor, clip.id(), drawing.start, like.renderData->effects());
    BoundsQueryContext context = like;
    // A plain pointer into the shared set. Moving the shared_ptr into the result does not move the
    // set itself, so the pointer stays valid for as long as renderData is held.
    context.renderData = set.get();
    return {std::move(set), std::move(context)};
}

}  // namespace

// --- The close marker -------------------------------------------------------------------------

void SelectionCloseGizmo::render(RenderQueue& queue) {
    // Draws nothing unless the tool, its canvas and a start position are all there. The tool is
    // held weakly, since it owns this gizmo itself.
    if (isHidden()) return;
    const std::shared_ptr<SelectionTool> tool = selectionTool.lock();
    if (!tool || !tool->canvas()) return;
    Canvas& c = *tool->canvas();
    const std::optional<Selection>& selection = pemlark::selection(tool->editor());
    if (!selection || !selection->unfinishedAreaStartPosition) return;
    const std::shared_ptr<CanvasEngine> engine = c.engine();
    if (!engine) return;
    const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(GizmoHandleImageKey::handle);
    if (!image) return;
    const Int2 size = c.size();
    if (size.x <= 0 || size.y <= 0) return;
    // The start position is stored in selection space, so it goes to world space first and then to
    // canvas pixels.
    const Float2 centre = c.worldToCanvas() * (selection->selectionToWorld * *selection->unfinishedAreaStartPosition);
    // The handle is 20 points wide whatever the zoom; at a content scale of 2 that is 40 canvas
    // pixels.
    const float w = 20 * float(c.view() ? c.view()->contentScaleFactor() : 1);
    // Maps canvas pixels to the range -1 to 1 with y turned over. On a canvas 800 wide, x = 0
    // becomes -1 and x = 800 becomes 1, while y = 0 becomes 1, the top edge.
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // The negative height cancels the y flip in the projection, so the handle image keeps its own
    // orientation.
    const AffineTransform place{w, 0, 0, -w, centre.x, centre.y};
    queue.push(CompositeNode(image->quad, projection * place, image->texture));
}

// Widens the touch target beyond the view's own bounds to a circle around the start point. Without
// a tool or a start point the view's bounds alone decide.
bool SelectionCloseGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    if (ui::View::pointInside(p, event)) return true;
    const std::shared_ptr<SelectionTool> tool = selectionTool.lock();
    if (!tool) return false;
    const std::optional<Float2> close = tool->closePoint();
    return close && distance(*close, Float2{float(p.x), float(p.y)}) <= CLOSE_MARKER_HIT_DISTANCE;
}

// --- Life -------------------------------------------------------------------------------------

SelectionTool::SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

// Covers a tool that is destroyed without endEditing(), which would otherwise leave the repeating
// timer running.
SelectionTool::~SelectionTool() { stopTimer(); }

void SelectionTool::setState(SelectionToolState state) { storeState(mState, std::move(state)); }

// Takes over the canvas's pencil recognizer and makes this tool its delegate; endEditing() has to
// give both up again.
void SelectionTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    mPencilRecognizer = canvas.pencilInputRecognizer();
    if (mPencilRecognizer) {
        mPencilRecognizer->setEnabled(true);
        mPencilRecognizer->pencilDelegate = weak_from_this();
        mPencilRecognizer->shouldTransformInputPoints = true;
        mPencilRecognizer->worldToSurface.reset();
    }
    // changeToolState stands in both flag tests of refresh(), the one for the marker and timer and
    // the one for the path gizmo.
    refresh(RefreshFlags::changeToolState);
}

// Undoes startEditing() in an order that matters: the stroke ends first, then the open area, then
// the helpers on the canvas, and the base class comes last.
void SelectionTool::endEditing(Canvas& canvas) {
    if (mPencilRecognizer) {
        // The running stroke is ended while the delegate is still set, so the tool can still be
        // told of it; after the reset below it could not.
        if (mPencilRecognizer->duringStroke()) mPencilRecognizer->endStroke(true);
        mPencilRecognizer->setState(ui::GestureRecognizer::State::cancelled);
        mPencilRecognizer->setEnabled(false);
        mPencilRecognizer->pencilDelegate.reset();
        mPencilRecognizer.reset();
    }
    // An area left open is kept as a finished one, not thrown away. With nothing open, the tool's
    // internal selection steps still have to be replaced in the history.
    if (hasOpenArea(pemlark::selection(editor()))) finishUnfinishedArea(false);
    else removeInternalSelectionEdits();
    // finishUnfinishedArea() has already done this and the timer, but the other branch has not.
    // Both calls do nothing when repeated.
    removeCloseMarker();
    stopTimer();
    if (mPathGizmo) {
        if (mPathGizmo->superview()) {
            canvas.removeGizmo(*mPathGizmo);
            canvas.setNeedsRender(std::nullopt, true, true);
        }
        mPathGizmo->delegate.reset();
    }
    BaseTool::endEditing(canvas);
}

// Takes the recognizer and the gizmo off their views but keeps both objects for the next open
// area. The recognizer must be detached, because refresh() reads its having a view as the marker
// being shown.
void SelectionTool::removeCloseMarker() {
    if (mSelectionCloseTapRecognizer)
        if (const std::shared_ptr<ui::View> view = mSelectionCloseTapRecognizer->view())
            view->removeGestureRecognizer(*mSelectionCloseTapRecognizer);
    if (mCloseTapGizmo && mCloseTapGizmo->superview()) {
        if (Canvas* c = canvas()) {
            c->removeGizmo(*mCloseTapGizmo);
            c->setNeedsRender(std::nullopt, true, true);
        } else {
            // Without a canvas there is nothing to redraw, but the view still has to leave its
            // parent.
            mCloseTapGizmo->removeFromSuperview();
        }
    }
}

void SelectionTool::stopTimer() {
    if (!mUnfinishedMarchingAntsRefreshTimer) return;
    mUnfinishedMarchingAntsRefreshTimer->invalidate();
    // The pointer must be cleared as well as invalidated: refresh() starts a new timer only when
    // it is null.
    mUnfinishedMarchingAntsRefreshTimer.reset();
}

// Works in two parts. The area flags bring the close marker and the timer in line with the open
// area; the later part shows or hides the selected path layer's points. Existing helpers are
// reused, so repeated calls do not stack up gizmos, recognizers or timers.
void SelectionTool::refresh(RefreshFlags flags) {
    Editor& ed = editor();
    const RefreshFlags areaFlags = RefreshFlags::undoOrRedo | RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea;
    if (flags.contains(areaFlags)) {
        const bool open = hasOpenArea(pemlark::selection(ed));
        // Rectangles and ellipses are finished when the stroke ends, as is a freehand area without
        // manual closing, so just the manually closed outline needs a marker.
        const bool showMarker = open && mState.selectionMode == SelectionToolState::SelectionMode::freehand &&
                                mState.manuallyCloseSelection;
        const bool attached = mSelectionCloseTapRecognizer && mSelectionCloseTapRecognizer->view();
        // Nothing to do when the marker is both wanted and attached. If it is wanted but missing
        // it is added, given a canvas; otherwise it is removed, which is harmless when it was not
        // there.
        if (!(attached && showMarker)) {
            if (!attached && showMarker && canvas()) {
                if (!mCloseTapGizmo) mCloseTapGizmo = std::make_shared<SelectionCloseGizmo>();
                mCloseTapGizmo->selectionTool = weak_from_this();
                if (!mCloseTapGizmo->superview()) canvas()->addGizmo(mCloseTapGizmo, false);
                if (!mSelectionCloseTapRecognizer) {
                    // The tool owns the recognizer and the recognizer owns this callback, so a
                    // strong reference here would keep all of them alive for good.
                    const std::weak_ptr<SelectionTool> weak = weak_from_this();
                    mSelectionCloseTapRecognizer = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
                        const auto self = weak.lock();
                        if (!self || !self->canvas()) return;
                        // Measured in the canvas's view, so that it can be compared with
                        // closePoint(), which gives screen coordinates.
                        const graphics::Point p = rec.location(self->canvas()->view().get());
                        self->closeTapped(Float2{float(p.x), float(p.y)});
                    });
                    mCloseTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
                        UniversalGestureRecognizerDelegate::Options::ignoreSubviews);
                    setUniversalDelegate(*mSelectionCloseTapRecognizer, mCloseTapDelegate);
                }
                mCloseTapGizmo->addGestureRecognizer(mSelectionCloseTapRecognizer);
            } else {
                removeCloseMarker();
            }
        }
        // The timer runs exactly while an area is open: it is stopped when none is left and
        // started when there is one and no timer yet.
        if (mUnfinishedMarchingAntsRefreshTimer && !open) stopTimer();
        else if (!mUnfinishedMarchingAntsRefreshTimer && open) {
            const std::weak_ptr<SelectionTool> weak = weak_from_this();
            mUnfinishedMarchingAntsRefreshTimer = ui::Timer::scheduledTimer(MARCHING_ANTS_INTERVAL, true, [weak](ui::Timer&) {
                const auto self = weak.lock();
                if (!self) return;
                Editor& e = self->editor();
                // Between the strokes of a manually closed outline no input arrives to request a
                // redraw, so the timer does. In the other modes didReceive() marks the mask during
                // the stroke.
                if (hasOpenArea(pemlark::selection(e)) && self->mState.manuallyCloseSelection) setSelectionMaskNeedsRender(e, true);
            });
        }
        // A change of the selected area alone ends here, since it does not affect which path layer
        // is shown.
        if (!flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeToolState | RefreshFlags::changeSelection))
            return;
    } else if (!flags.contains(RefreshFlags::changeSelection)) {
        return;
    }

    // The selected path layer's points, shown but not editable.
    if (selectedPathLayer() && canvas()) {
        if (!mPathGizmo) mPathGizmo = PathGizmo::make(ed.history(), graphics::Rect{});
        mPathGizmo->canvas = ed.canvas();
        // Set on each pass because the delegate is cleared whenever the gizmo is taken off the
        // canvas, while the gizmo itself is kept.
        mPathGizmo->delegate = std::static_pointer_cast<PathGizmoDelegate>(shared_from_this());
        mPathGizmo->setUserInteractionEnabled(false);
        mPathGizmo->renderMode = PathGizmoRenderMode::selection;
        if (!mPathGizmo->superview()) canvas()->addGizmo(mPathGizmo, false);
        mPathGizmo->refresh();
    } else if (mPathGizmo && mPathGizmo->superview()) {
        if (Canvas* c = canvas()) {
            c->removeGizmo(*mPathGizmo);
            c->setNeedsRender(std::nullopt, true, true);
        }
        mPathGizmo->delegate.reset();
    }
}

std::shared_ptr<PathLayer> SelectionTool::selectedPathLayer() const { return layerAs<PathLayer>(selectedLayer()); }

// --- The close tap ----------------------------------------------------------------------------

std::optional<Float2> SelectionTool::closePoint() const {
    // The start of the open area in screen coordinates, or nothing when there is no start or no
    // canvas. Callers compare it with touch positions, which are in the same space.
    const std::optional<Selection>& selection = pemlark::selection(editor());
    if (!selection || !selection->unfinishedAreaStartPosition) return std::nullopt;
    Canvas* c = canvas();
    if (!c) return std::nullopt;
    // Read from right to left: selection to world, world to canvas, canvas to screen. It is worked
    // out anew on each call, so it follows changes of the view.
    return c->canvasToScreen() * c->worldToCanvas() * (selection->selectionToWorld * *selection->unfinishedAreaStartPosition);
}

// Checks the distance itself, so a tap elsewhere on the gizmo leaves the outline open. With the
// start on screen at (100, 100), a tap at (112, 116) is exactly 20 points away and still closes
// it.
void SelectionTool::closeTapped(Float2 location) {
    const std::optional<Float2> close = closePoint();
    if (!close) return;
    if (distance(*close, location) <= CLOSE_TAP_DISTANCE) finishUnfinishedArea(false);
}

// --- Recording ----------------------------------------------------------------------------------

void SelectionTool::recordStep(const std::optional<Selection>& old) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (!history) return;
    history->beginEdits();
    history->setEditName(SelectionEditAction::LOCALIZATION_KEY);
    // The new value is read from the editor here, so this must be called after setSelection(),
    // with a copy of the selection taken before it.
    history->addAction(std::make_shared<SelectionEditAction>(old, pemlark::selection(ed)));
    history->endEdits();
}

// Puts one group in place of the tool's internal selection steps, used when no area is being
// finished or when the selection is cleared halfway through one.
void SelectionTool::removeInternalSelectionEdits() {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (!history) return;
    UndoActionGroup merged;
    merged.tag = HistoryActionTag::standard;
    merged.editState = currentEditState(ed);
    // Limited to selection edits by the type list, unlike the call in finishUnfinishedArea(),
    // which passes an empty list and true.
    history->replaceToolInternalEdits({int64_t(EditorActionType::selectionEdit)}, false, std::move(merged));
    ed.setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
}

// Requests the redraws that follow a change made elsewhere: the mask, the parts listening for
// changeSelectionArea, and the canvas. It compares nothing, so it can also be called when the
// selection stayed the same.
void SelectionTool::selectionDidChange() {
    Editor& ed = editor();
    setSelectionMaskNeedsRender(ed, true);
    ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);
    if (const std::shared_ptr<Canvas>& c = ed.canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// Puts back a selection for undo and redo. It records nothing, because the history is already
// replaying a step and a new one would be added on top.
void SelectionTool::applySelection(const std::optional<Selection>& value) {
    Editor& ed = editor();
    // Undo can bring back a half-drawn area. Drawing on and closing it is this tool's work, so the
    // tool is selected before the area is set.
    if (hasOpenArea(value) && ed.selectedTool() != ToolType::selection) ed.setSelectedTool(ToolType::selection);
    setSelection(ed, value);
    selectionDidChange();
}

// Undo and redo share one edit object that holds both selections: undo applies the old one, redo
// the new one. The edit is returned even when the tool is gone, so the step can still pass between
// undo and redo.
void SelectionTool::registerUndoCallbacks(HistoryManager& history) {
    const std::weak_ptr<SelectionTool> weak = weak_from_this();
    const auto type = int64_t(EditorActionType::selectionEdit);
    history.register_(type, HistoryManager::wrapU<SelectionEditAction>(
                                [weak](const std::shared_ptr<SelectionEditAction>& edit) -> std::shared_ptr<RedoableAction> {
                                    if (const auto self = weak.lock()) self->applySelection(edit->oldSelection);
                                    return edit;
                                }));
    history.register_(type, HistoryManager::wrapR<SelectionEditAction>(
                                [weak](const std::shared_ptr<SelectionEditAction>& edit) -> std::shared_ptr<UndoableAction> {
                                    if (const auto self = weak.lock()) self->applySelection(edit->newSelection);
                                    return edit;
                                }));
}

// --- Commands ---------------------------------------------------------------------------------

void SelectionTool::selectAll() {
    // Selects a rectangle around the selected drawing layers, or around the whole clip when they
    // give no bounds.
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) history->beginEdits();
    std::optional<Rect> bounds;
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor(); ae && ae->currentClip()) {
        AnimationClip& clip = *ae->currentClip();
        RenderDataSet& set = ae->currentRenderData();
        BoundsQueryContext context(clip, set, ae->project()->id());
        context.parentClipIds = {clip.id()};
        context.projectResources = ae->projectResources().get();
        context.services = &ae->renderDataServices();
        const ProjectEditState& editState = ae->project()->editState();
        std::vector<GUID> layers;
        if (editState.selectedDrawingLayer) layers.push_back(*editState.selectedDrawingLayer);
        layers.insert(layers.end(), editState.secondarySelectedDrawingLayers.begin(),
                      editState.secondarySelectedDrawingLayers.end());
        const int64_t frame = ae->currentFrame();
        for (const GUID& id : layers) {
            const std::shared_ptr<BaseLayer> layer = clip.layers[id];
            const std::shared_ptr<AnimationDrawing> drawing = layer ? clip.findDrawingOfLayerOrEffect(id) : nullptr;
            // A layer without a drawing adds nothing to the bounds.
            if (!drawing) continue;
            std::optional<Rect> b;
            // Both ends count as shown: a drawing from 5 to 9 is measured at the current frame for
            // frames 5 and 9 too.
            if (drawing->start <= frame && frame <= drawing->end) {
                b = layer->calculateBoundsInWorldSpace(context, std::nullopt);
            } else {
                // A layer whose drawing is not shown now is measured where its drawing starts.
                DrawingStartBounds start = boundsAtDrawingStart(*ae, clip, *drawing, context);
                b = layer->calculateBoundsInWorldSpace(start.context, std::nullopt);
            }
            // The first bounds found are taken as they are. Starting from an empty rectangle
            // instead would pull its position into the union.
            if (b) bounds = bounds ? bounds->unionWith(*b) : *b;
        }
        // Reached with no layer selected, or when none of the selected ones has bounds.
        if (!bounds) bounds = clip.calculateBounds(ae->currentFrame(), context, ae->renderDataServices());
    }
    Rect r = bounds.value_or(Rect{});
    // Leaves a margin of 10 on each side: an origin of (0, 0) and a size of 100 by 50 become (-10,
    // -10) and 120 by 70. Without any bounds, the default rectangle is widened in the same way.
    r = Rect(r.origin.x - 10, r.origin.y - 10, r.size.x + 20, r.size.y + 20);
    // Built from scratch, so earlier areas, inversion and soft edge are not carried over.
    Selection selection;
    selection.areas.push_back(SelectionRect{true, r});
    // Has to come before setSelection(), because the old value is read from the editor right here.
    if (history) history->appendAction(std::make_shared<SelectionEditAction>(pemlark::selection(ed), selection));
    setSelection(ed, std::move(selection));
    setSelectionMaskNeedsRender(ed, true);
    // Needs the new selection in place, as it picks the path points that lie inside it.
    updateSelectionArea();
    selectionDidChange();
    if (history) history->endEdits();
}

// Removes the selection along with the selected path points. The step is recorded only if there
// was a selection; the clearing and the redraw happen either way, with or without a history.
void SelectionTool::clearSelection() {
    Editor& ed = editor();
    if (pemlark::selection(ed)) {
        const std::shared_ptr<HistoryManager> history = ed.history();
        if (history) {
            history->beginEdits();
            history->setEditName(SelectionEditAction::LOCALIZATION_KEY);
            std::optional<Selection> old = pemlark::selection(ed);
            if (hasOpenArea(old)) {
                // Done before the clearing step is appended, so that step is not among the edits
                // being replaced.
                removeInternalSelectionEdits();
                // Left out of the recorded value, so undoing the clear does not bring back a
                // half-drawn outline.
                old->unfinishedFreehandArea.reset();
            }
            history->appendAction(std::make_shared<SelectionEditAction>(old, std::nullopt));
            history->endEdits();
        }
    }
    setSelection(ed, std::nullopt);
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) setSelectedPathControlPoints(*ae, {});
    selectionDidChange();
}

void SelectionTool::invertSelection() {
    Editor& ed = editor();
    if (std::optional<Selection> s = pemlark::selection(ed)) {
        // Only the flag is turned over and the areas stay as they are, so a second call restores
        // the first state.
        s->inverted = !s->inverted;
        setSelection(ed, std::move(s));
    }
    selectionDidChange();
}

// Does nothing without a selection. With a history, each call appends a step of its own.
void SelectionTool::setSoftEdge(float softEdge) {
    Editor& ed = editor();
    const std::optional<Selection> old = pemlark::selection(ed);
    if (!old) return;
    Selection next = *old;
    next.softEdge = softEdge;
    // Copied rather than moved, because the history step below still needs next.
    setSelection(ed, next);
    setSelectionMaskNeedsRender(ed, true);
    if (const std::shared_ptr<HistoryManager> history = ed.history()) {
        history->beginEdits();
        history->appendAction(std::make_shared<SelectionEditAction>(old, next));
        ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);
        history->endEdits();
    } else {
        ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);
    }
}

// --- Path points ------------------------------------------------------------------------------

std::optional<Path> SelectionTool::getPath() {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!layer || !ae) return std::nullopt;
    // Read from the current render data, so the path is the one belonging to what the editor shows
    // now.
    return layer->getPath(ae->currentRenderData());
}

std::shared_ptr<ui::ViewController> SelectionTool::getViewController() { return editor().viewController(); }

PathControlPointIndexSet SelectionTool::getSelectedControlPointIndices() {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    return ae ? ae->editState().selectedPathControlPoints : PathControlPointIndexSet{};
}

AffineTransform SelectionTool::getLayerToWorldTransform() {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    // Identity keeps callers simple: they can invert and multiply without checking for a layer.
    if (!layer || !ae) return AffineTransform::identity;
    return layer->getLocalToWorld(ae->currentRenderData());
}

// Selects the control points of the selected path layer that lie inside the selection, replacing
// the points selected before. Without a path layer, a selection or an animation editor the old
// points are left alone.
void SelectionTool::updateSelectionArea() {
    Editor& ed = editor();
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::optional<Selection>& selection = pemlark::selection(ed);
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!layer || !selection || !ae) return;
    // A singular transform comes back from inverted() unchanged.
    const AffineTransform worldToLayer = getLayerToWorldTransform().inverted();
    // The selection is brought into the layer's space once, so the path's points can be tested as
    // stored instead of being transformed one by one.
    const Selection::ContainsPointContext context =
        selection->toBezierShape(worldToLayer * selection->selectionToWorld, !mState.subtractNewAreas);
    const PathControlPoints before = ae->editState().selectedPathControlPoints;
    // Cleared before the path is fetched, so that a layer without a path ends up with no selected
    // points. The earlier set was copied above for the comparison.
    setSelectedPathControlPoints(*ae, {});
    const std::optional<Path> path = getPath();
    if (!path) return;
    PathControlPoints selected;
    for (size_t s = 0; s < path->subpaths.size(); ++s)
        for (size_t k = 0; k < path->subpaths[s].controlPoints.size(); ++k) {
            const Float2 p = path->subpaths[s].controlPoints[k].position;
            // The point's own position decides. It is stored as a pair of indices, so {1, 3} is
            // the fourth point of the second subpath.
            if (context.contains(Double2{double(p.x), double(p.y)})) selected.insert({int64_t(s), int64_t(k)});
        }
    // Compared before the set is moved away below. If the same points come out again, no refresh
    // is asked for.
    const bool changed = selected != before;
    setSelectedPathControlPoints(*ae, std::move(selected));
    if (changed) ed.setNeedsRefresh(RefreshFlags::changeToolState);
}

}  // namespace pemlark
