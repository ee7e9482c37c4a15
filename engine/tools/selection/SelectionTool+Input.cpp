// The selection tool's strokes: an area begun (or a manually closed one continued), inputs
// throttled to 60 a second and held back near the close marker, a freehand stroke smoothed into
// cubics when it ends, and the open area finished with all its steps folded into one.
#include "engine/tools/selection/SelectionTool.hpp"

#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/tools/selection/SelectionTool+Private.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/geometry/Vectorizer.hpp"
#include "engine/tools/selection/SelectionEditAction.hpp"

#include <cmath>

namespace pemlark {
namespace {

using namespace selection_tool;

constexpr double INPUT_INTERVAL = 1.0 / 60;   // seconds between inputs taken
constexpr float CLOSE_POINT_DISTANCE = 20;    // points
constexpr float STASH_DISTANCE = 10;          // points from the stroke's start



}  // namespace

// Starts a stroke. In freehand mode an area left open is carried on only when
// manuallyCloseSelection is set; otherwise a new one begins.
void SelectionTool::pencilInputsDidBegin() {
    mInputStartPositionInScreenSpace.reset();
    mStashedInputs.clear();
    Editor& ed = editor();
    using Mode = SelectionToolState::SelectionMode;
    if (mState.selectionMode == Mode::freehand) {
        const std::optional<Selection>& s = pemlark::selection(ed);
        // Marks where this stroke's commands start. With 12 commands already in the path,
        // smoothAddedFreehandCommands() refits those from index 12 on and leaves the earlier
        // strokes' curves alone.
        mFreehandAreaPathCommandCountWhenInputsBegan =
            s && s->unfinishedFreehandArea ? int64_t(s->unfinishedFreehandArea->path.commands.size()) : 0;
        if (mState.manuallyCloseSelection && hasOpenArea(s)) return;
        beginNewArea();
        return;
    }
    // An outline still open when a rectangle or ellipse is started is closed and kept as an area;
    // beginNewArea() alone would drop it.
    if (pemlark::selection(ed) && pemlark::selection(ed)->unfinishedFreehandArea) finishUnfinishedArea(false);
    beginNewArea();
}

// Leaves the finished areas in place and swaps whatever was open for one empty area of the current
// mode. Its shape stays unset until addInputPoint() gets a point, and the cleared start position
// makes didReceive() take the next input as the start.
void SelectionTool::beginNewArea() {
    Editor& ed = editor();
    const std::optional<Selection> old = pemlark::selection(ed);
    Selection s = old.value_or(Selection{});
    s.unfinishedFreehandArea.reset();
    s.unfinishedRectArea.reset();
    s.unfinishedEllipseArea.reset();
    s.unfinishedAreaStartPosition.reset();
    const bool additive = !mState.subtractNewAreas;
    switch (mState.selectionMode) {
        case SelectionToolState::SelectionMode::rect: s.unfinishedRectArea = SelectionRect{additive, std::nullopt}; break;
        case SelectionToolState::SelectionMode::ellipse: s.unfinishedEllipseArea = SelectionOval{additive, std::nullopt}; break;
        case SelectionToolState::SelectionMode::freehand: s.unfinishedFreehandArea = FreehandSelection{additive, {}}; break;
    }
    setSelection(ed, std::move(s));
    recordStep(old);
}

void SelectionTool::didReceive(const PencilInputSet& set) {
    Editor& ed = editor();
    const std::optional<Selection> old = pemlark::selection(ed);
    std::optional<double> lastTaken;
    for (const PencilInput& input : set.inputs) {
        // The interval is measured from the last input taken in this set, not from the last one
        // seen. With inputs at 0, 0.010 and 0.020 s the second is skipped and the third taken,
        // since 0.020 is at least 1/60.
        if (lastTaken && std::abs(input.timestamp - *lastTaken) < INPUT_INTERVAL) continue;
        lastTaken = input.timestamp;

        bool hitsClosePoint = false;
        if (pemlark::selection(ed) && pemlark::selection(ed)->unfinishedAreaStartPosition) {
            const std::optional<Float2> close = closePoint();
            hitsClosePoint = close && distance(*close, input.screenPosition) <= CLOSE_POINT_DISTANCE;
        } else if (pemlark::selection(ed)) {
            Selection s = *pemlark::selection(ed);
            // Kept in the selection's own space, not in screen points, so closePoint() still finds
            // the right place after the canvas has been zoomed or moved.
            s.unfinishedAreaStartPosition = input.position;
            setSelection(ed, std::move(s));
        }
        if (!mInputStartPositionInScreenSpace) {
            mInputStartPositionInScreenSpace =
                mStashedInputs.empty() ? input.screenPosition : mStashedInputs.front().screenPosition;
            // A stroke that begins near the start point may be a tap meant to close the area, so
            // its first input is held back. Added at once, it would leave a stray point in the
            // outline.
            if (hitsClosePoint) mStashedInputs.push_back(input);
            else addInputPoint(input);
        } else if (distance(input.screenPosition, *mInputStartPositionInScreenSpace) >= STASH_DISTANCE) {
            // At 10 points from its start the stroke counts as drawing: from (100, 100), an input
            // at (106, 108) is just far enough. The held inputs go in first, so the path keeps the
            // order in which it was drawn.
            for (const PencilInput& stashed : mStashedInputs) addInputPoint(stashed);
            mStashedInputs.clear();
            addInputPoint(input);
        } else {
            mStashedInputs.push_back(input);
        }
    }
    // One step covers the whole set, from the copy taken at the top to the selection as it is now.
    recordStep(old);
    setSelectionMaskNeedsRender(ed, true);
    ed.setNeedsRefresh(RefreshFlags::changeToolState);
}

void SelectionTool::addInputPoint(const PencilInput& input) {
    Editor& ed = editor();
    if (!pemlark::selection(ed)) return;
    Selection s = *pemlark::selection(ed);
    const Float2 p = input.position;
    if (s.unfinishedFreehandArea) {
        auto& commands = s.unfinishedFreehandArea->path.commands;
        commands.push_back(commands.empty() ? VectorPathCommand::moveTo(p) : VectorPathCommand::lineTo(p));
    }
    if (s.unfinishedRectArea || s.unfinishedEllipseArea) {
        Float2 anchor = p;
        // The origin of the stored rectangle is the drag's first point and never moves. A drag
        // from (10, 10) to (4, 30) gives size (-6, 20), and the next point is measured from (10,
        // 10) again.
        if (s.unfinishedRectArea && s.unfinishedRectArea->rect) anchor = s.unfinishedRectArea->rect->origin;
        else if (s.unfinishedEllipseArea && s.unfinishedEllipseArea->rect) anchor = s.unfinishedEllipseArea->rect->origin;
        // Kept as drawn: a drag up or left gives a negative size.
        const Rect r(anchor, p - anchor);
        if (s.unfinishedRectArea) s.unfinishedRectArea->rect = r;
        if (s.unfinishedEllipseArea) s.unfinishedEllipseArea->rect = r;
    }
    setSelection(ed, std::move(s));
}

void SelectionTool::pencilInputsDidEnd(bool cancelled) {
    // Runs while the area may still be open, so the path points inside it are selected before it
    // is finished.
    updateSelectionArea();
    Editor& ed = editor();
    if (mState.selectionMode == SelectionToolState::SelectionMode::freehand && pemlark::selection(ed) &&
        pemlark::selection(ed)->unfinishedFreehandArea) {
        smoothAddedFreehandCommands();
        // The outline stays open for further strokes; closeTapped() finishes it later.
        if (mState.manuallyCloseSelection) {
            ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);
            return;
        }
    }
    finishUnfinishedArea(cancelled);
}

void SelectionTool::smoothAddedFreehandCommands() {
    Editor& ed = editor();
    if (!pemlark::selection(ed) || !pemlark::selection(ed)->unfinishedFreehandArea) return;
    Selection s = *pemlark::selection(ed);
    std::vector<VectorPathCommand>& commands = s.unfinishedFreehandArea->path.commands;
    const int64_t added = int64_t(commands.size()) - mFreehandAreaPathCommandCountWhenInputsBegan;
    // Fewer than three new commands are left as straight lines. The commands edited here belong to
    // a local copy, so an early return leaves the editor's selection as it was.
    if (added < 3) return;

    // A 4-pixel diagonal step of the canvas, in world units.
    AffineTransform linear = AffineTransform::identity;
    if (Canvas* c = canvas()) {
        const AffineTransform w = c->worldToCanvas();
        // The translation is dropped because a step, not a position, is converted. At a zoom of 2,
        // four canvas pixels become a stepLength of 2.
        linear = AffineTransform{w.a, w.b, w.c, w.d, 0, 0};
    }
    const float side = 4 * float(M_SQRT1_2);
    const AffineTransform canvasToWorld = linear.inverted();  // unchanged when singular
    const Float2 v = canvasToWorld * Float2{side, side};
    const float stepLength = std::hypot(v.x, v.y);

    std::vector<Float2> points;
    for (size_t k = commands.size() - size_t(added); k < commands.size(); ++k) {
        const VectorPathCommand& command = commands[k];
        if (const auto* m = std::get_if<VectorPathCommand::MoveTo>(&command.value)) {
            points.push_back(m->point);
        } else if (const auto* l = std::get_if<VectorPathCommand::LineTo>(&command.value)) {
            // Long gaps are filled with points one step apart before fitting. The first point has
            // no predecessor here, so the gap to an earlier stroke's end is not filled.
            if (!points.empty()) {
                const Float2 previous = points.back();
                const float d = distance(previous, l->point);
                // Guards the division against coinciding points and the loop against a zero step,
                // with which w would never grow.
                if (d > 0.01f && stepLength > 0) {
                    const float g = stepLength / d;
                    // The second limit keeps the last filler at least half a step from the end
                    // point. For d = 12.5 and a step of 4, g is 0.32: points go in at 0.32 and
                    // 0.64, while 0.96 exceeds 0.84.
                    for (float w = g; w < 1 && w < 1 - g / 2; w += g) points.push_back(previous + (l->point - previous) * w);
                }
            }
            points.push_back(l->point);
        }
    }
    if (points.size() < 3) return;
    const std::vector<Vectorizer::CubicBezierSegment> fit =
        Vectorizer::fitCubic(points, 0, int64_t(points.size()), true, 0.1f);
    if (fit.empty()) return;
    commands.resize(commands.size() - size_t(added));
    // A curve command carries no start of its own. When earlier strokes remain, the first new
    // curve therefore runs on from their last point; an empty path needs a moveTo.
    if (commands.empty()) commands.push_back(VectorPathCommand::moveTo(fit.front().bezier.p0));
    for (const Vectorizer::CubicBezierSegment& segment : fit)
        commands.push_back(VectorPathCommand::curveTo(segment.bezier.p3, segment.bezier.p1, segment.bezier.p2));
    setSelection(ed, std::move(s));
}

// Closes whatever is open. Unless cancelled, the open shape joins the finished areas, after those
// already there; in both cases the open state, the timer and the marker go.
void SelectionTool::finishUnfinishedArea(bool cancelled) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    // Holds the edits open across this change, so the step added by recordStep() falls inside the
    // same span and is flushed before the span ends.
    if (history) history->beginEdits();
    const std::optional<Selection> old = pemlark::selection(ed);
    if (pemlark::selection(ed)) {
        Selection s = *pemlark::selection(ed);
        if (!cancelled) {
            if (s.unfinishedFreehandArea) {
                FreehandSelection area = *s.unfinishedFreehandArea;
                area.path.commands.push_back(VectorPathCommand::closePath());
                s.areas.push_back(std::move(area));
            }
            if (s.unfinishedRectArea) s.areas.push_back(*s.unfinishedRectArea);
            if (s.unfinishedEllipseArea) s.areas.push_back(*s.unfinishedEllipseArea);
        }
        s.unfinishedFreehandArea.reset();
        s.unfinishedRectArea.reset();
        s.unfinishedEllipseArea.reset();
        s.unfinishedAreaStartPosition.reset();
        setSelection(ed, std::move(s));
    }
    setSelectionMaskNeedsRender(ed, true);
    stopTimer();
    removeCloseMarker();
    recordStep(old);
    ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);
    if (!history) return;
    history->flushCurrentEdits();
    history->endEdits();
    UndoActionGroup merged;
    merged.tag = HistoryActionTag::standard;
    // Read after the selection was set, so the group carries the state that follows the finished
    // area.
    merged.editState = currentEditState(ed);
    history->replaceToolInternalEdits({}, true, std::move(merged));
}

}  // namespace pemlark
