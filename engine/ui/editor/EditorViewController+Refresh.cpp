// EditorViewController: the refresh of the chrome by the reasons of an editor refresh.
#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"

namespace pemlark {
namespace {

using F = RefreshFlags;

// Stops at the first listed flag that is set. An empty list gives false, so a step guarded by one
// would not run.
bool any(RefreshFlags flags, std::initializer_list<RefreshFlags> list) {
    for (RefreshFlags f : list)
        if (flags.contains(f)) return true;
    return false;
}

}  // namespace

// The call is counted before the guards, so mRefreshCount also includes refreshes that find no
// editor or no loaded view and change nothing. The per-part counters in mRefreshCounts rise only
// once their own step is reached.
void EditorViewController::refresh(RefreshFlags flags) {
    ++mRefreshCount;
    const auto editor = mEditor.lock();
    if (!editor || !isViewLoaded()) return;
    if (flags.contains(F::changeUILayout)) updateFullscreenMode();
    if (flags.contains(F::changeTimelineLayout)) {
        const auto preferences = editor->engine()->preferences();
        const bool leftHanded = preferences && preferences->appearance().leftHandMode;
        // Compares the preference with the side stored at the last switch, so a timeline change
        // that keeps the same hand skips the panel work and goes straight to the canvas update
        // below. Missing preferences count as right-handed.
        if (leftHanded != mIsInLeftHandedMode) {
            ++mRefreshCounts.handedness;
            layoutSideToolbars();
            mIsInLeftHandedMode = leftHanded;
            if (const auto panel = layersPanel()) {
                SlidingPanelView::Options options = panel->options();
                // The panel leaves towards the side it sits on, which is the right for left-handed
                // use. The other options are copied from the panel unchanged, so only the
                // direction differs.
                options.slideOutDirection = leftHanded ? SlidingDirection::right : SlidingDirection::left;
                panel->refresh(options);
                panel->positionTrailingGapFillView(leftHanded);
            }
            updateCanvasLayout(false);
        }
        updateCanvasLayout(true);
    }
    // The context is refreshed before the toolbar itself, so the toolbar does not redraw from the
    // previous context.
    if (mRightToolbar && any(flags, {F::undoOrRedo, F::changeUILayout, F::addOrRemoveUndoableAction,
                                     F::changeDrawingGuideState, F::changeAnimationLayer, F::changeDrawingLayer})) {
        ++mRefreshCounts.rightToolbar;
        refreshRightToolbarContext();
        mRightToolbar->refresh();
    }
    if (mLeftToolbar &&
        any(flags, {F::undoOrRedo, F::changeUILayout, F::changeTool, F::changeAnimationLayer, F::changeEffect})) {
        ++mRefreshCounts.leftToolbar;
        mLeftToolbar->refresh();
    }
    refreshLayersPanel(flags);
    if (any(flags, {F::undoOrRedo, F::fontImported, F::changeDrawingLayer, F::replaceLayer, F::changeTool,
                    F::changeDrawingGuideState, F::changeEffect})) {
        ++mRefreshCounts.inspector;
        refreshInspector(false);
    }
    if (mTopToolbar &&
        any(flags, {F::changeFrame, F::changeTool, F::changeSelectionArea, F::changeDrawingLayer, F::changeEffect,
                    F::changeSecondarySelection, F::changedLayerLock, F::onionSkinChanged, F::changeTransformHierarchy,
                    F::changedSelectedBrush, F::changedAutoShapeState, F::changeKeyframingMode})) {
        ++mRefreshCounts.topToolbar;
        mTopToolbar->refresh();
    }
    if (flags.contains(F::changeToolbarExpansion)) positionLayersPanelTop();
    if (flags.contains(F::changeTimelineLayout)) {
        // Counts the request, not the effect: it rises even when there is no layers panel to
        // inset.
        ++mRefreshCounts.layersPanelBottom;
        if (const auto panel = layersPanel()) {
            const auto timeline = mTimeline.lock();
            // The timeline is held weakly, and once it is gone the inset falls back to 0 and the
            // panel gets its full height back.
            panel->setTrailingInset(timeline ? timeline->timelineTop() : 0);
        }
        layoutSideToolbars();
    }
    if (flags.contains(F::changeDrawingGuideState)) refreshDrawingGuideGizmo();
    // A popover's panel follows every refresh, a floating one the changes that can touch its colour.
    if (const auto picker = colorPicker();
        picker && (!picker->isFloatingPanel() || any(flags, {F::undoOrRedo, F::modifyAnimation, F::modifyLayerProperty,
                                                             F::changeTool, F::changeSelection}))) {
        // A frame change alone, for example, reaches this point for a popover picker but not for a
        // floating one, since changeFrame is not in the list above.
        ++mRefreshCounts.colorPicker;
        // The gradient tool edits the panel's own client; every other refresh hands it the editor's.
        if (editor->selectedTool() != ToolType::gradient || !picker->getCurrentColorInfo().isValid())
            picker->setDelegate(colorSelectionDelegate(*editor));
        // Comes after the delegate is chosen, so the views are refreshed against the client that
        // now applies.
        picker->refreshViews(true);
    }
}

void EditorViewController::refreshDrawingGuideGizmo() {
    // The guide gizmo's editor side is not part of this build: the step only counts.
    ++mRefreshCounts.drawingGuide;
}

}  // namespace pemlark
