#pragma once
// The selection tool: strokes of the pencil recogniser draw freehand outlines, rectangles or
// ellipses that add to or subtract from the editor's selection; a freehand area may stay open
// across strokes until the close marker at its start is tapped. Each step of an open area is its
// own (tool-internal) undo step; finishing the area folds them into one. Select all, clear,
// invert, soft edge and create mask act on the whole selection, and a selected path layer's
// points are shown by a display-only path gizmo and selected where the selection covers them.
//
//   SelectionTool.cpp            life, refresh, the close marker, undo callbacks, commands
//   SelectionTool+Input.cpp      strokes: areas begun, continued, smoothed and finished
//   SelectionTool+Mask.cpp       create mask
//   SelectionTool+Controls.cpp   the toolbar controls and their popovers
//
// Owned by the editor's tool table; main thread only.
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/selection/SelectionToolForPanels.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Timer;
}
class SelectionTool;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

// The marker drawn at the start of an open freehand area; tapping it closes the area. A view at
// the canvas view's origin, so its coordinates are the canvas view's.
class SelectionCloseGizmo final : public ui::View, public IGizmo {
public:
    SelectionCloseGizmo() : ui::View(graphics::Rect{}) {}
    std::weak_ptr<SelectionTool> selectionTool;
    void refresh() override {}
    // The handle sprite, 20 points across, at the area's start.
    void render(RenderQueue& queue) override;
    // Its own bounds, or within 10·√2 points of the close point.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
};

class SelectionTool final : public BaseTool, public SelectionToolForPanels,
                            public PencilInputGestureRecognizerDelegate,
                            public PathGizmoDelegate,
                            public std::enable_shared_from_this<SelectionTool> {
public:
    SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state);
    ~SelectionTool() override;

    [[nodiscard]] ToolType type() const override { return ToolType::selection; }
    [[nodiscard]] const SelectionToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(SelectionToolState state);
    void saveState(EditorState& state) const override { state.selectionToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.selectionToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

    void startEditing(Canvas& canvas) override;
    // Ends a running stroke as cancelled, finishes an open area (or drops the steps it left),
    // and takes the marker, the timer and the path gizmo away.
    void endEditing(Canvas& canvas) override;
    void refresh(RefreshFlags flags) override;
    void registerUndoCallbacks(HistoryManager& history) override;
    [[nodiscard]] std::vector<ToolControls> createControls() override;

    // PencilInputGestureRecognizerDelegate (SelectionTool+Input.cpp).
    void pencilInputsDidBegin() override;
    void didReceive(const PencilInputSet& inputs) override;
    void pencilInputsDidEnd(bool cancelled) override;

    // Commands. Select all: the selected content layers' bounds (else the clip's), grown by 10,
    // as one undo step. Clear: the selection gone as one undo step (an open area's steps
    // dropped). Invert: not undoable. Soft edge: one record per change, in the enclosing group.
    void selectAll() override;
    void clearSelection() override;
    void invertSelection();
    void setSoftEdge(float softEdge);
    // The selection drawn into a new pixel layer named as a mask, clipping set on the layer
    // selected before, the selection cleared: one undo step "action.create_mask"
    // (SelectionTool+Mask.cpp).
    void createMask();
    // Selects the points of the selected path layer that the selection covers.
    void updateSelectionArea();
    // Finishes the open area (closing a freehand outline), or discards it when cancelled; the
    // steps recorded while it was built become one.
    void finishUnfinishedArea(bool cancelled);
    // The open area's start on the screen; none without a selection or a start.
    [[nodiscard]] std::optional<Float2> closePoint() const;
    // Runs the close tap at a point of the canvas view.
    void closeTapped(Float2 location);

    // PathGizmoDelegate: the selected path layer's points, not interactive.
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    [[nodiscard]] std::optional<Path> getPath() override;
    [[nodiscard]] PathControlPointIndexSet getSelectedControlPointIndices() override;
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override;
    [[nodiscard]] bool canDeleteControlPoint(int64_t, int64_t) override { return true; }
    [[nodiscard]] bool isControlPointInteractive(int64_t, int64_t) override { return false; }
    void updateControlPoint(ContinuousInputState, int64_t, int64_t, Float2, Float2, Float2) override {}

    // The more button's actions, built anew for each press (SelectionTool+Controls.cpp).
    [[nodiscard]] std::vector<ActionsPopover::Group> moreActions();
    // The soft-edge slider's popover content, and its presentation from the editor's screen.
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeSoftEdgePopoverContent();
    void showSoftEdgePopover();

    [[nodiscard]] const std::shared_ptr<SelectionCloseGizmo>& closeTapGizmo() const { return mCloseTapGizmo; }
    [[nodiscard]] const std::shared_ptr<PathGizmo>& pathGizmo() const { return mPathGizmo; }
    [[nodiscard]] bool marchingAntsTimerRuns() const { return mUnfinishedMarchingAntsRefreshTimer != nullptr; }

private:
    void beginNewArea();
    void addInputPoint(const PencilInput& input);
    // One SelectionEditAction from old to the current selection, merged into the open group's.
    void recordStep(const std::optional<Selection>& old);
    void removeInternalSelectionEdits();
    void smoothAddedFreehandCommands();
    void removeCloseMarker();
    void stopTimer();
    void selectionDidChange();
    void applySelection(const std::optional<Selection>& value);
    [[nodiscard]] std::shared_ptr<PathLayer> selectedPathLayer() const;

    SelectionToolState mState;
    std::optional<Float2> mInputStartPositionInScreenSpace;
    std::vector<PencilInput> mStashedInputs;
    std::shared_ptr<SelectionCloseGizmo> mCloseTapGizmo;
    std::shared_ptr<TapGestureRecognizer> mSelectionCloseTapRecognizer;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mCloseTapDelegate;
    std::shared_ptr<ui::Timer> mUnfinishedMarchingAntsRefreshTimer;
    int64_t mFreehandAreaPathCommandCountWhenInputsBegan = 0;
    std::shared_ptr<PathGizmo> mPathGizmo;
    std::shared_ptr<PencilInputGestureRecognizer> mPencilRecognizer;
};

}  // namespace pemlark
