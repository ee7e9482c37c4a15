// What each refresh reason rebuilds and reloads: a frame change during playback only reloads the
// rows of an expanded panel; toolbars and the panel height move only for their own reasons.
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/KeyframeUIStateBuilder.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"

#include <algorithm>

namespace pemlark {

// Splits a refresh into a decision and its execution. planTimelineRefresh is a pure function from
// the flags and a small context to a plan, and refresh() gathers that context, stores the plan in
// mLastPlan and carries it out. The order matters: the hierarchy is rebuilt first, a lost layer
// selection is replaced next, then come the keyframe state, the height and the reload of column
// and rows. Scrolling and selection come last because they work on the reloaded views.
TimelineRefreshPlan planTimelineRefresh(RefreshFlags f, const TimelineRefreshContext& c) {
    TimelineRefreshPlan p;
    // An exact match, not a test for contained flags: one more reason, such as changeFrame, makes
    // this an ordinary layout refresh.
    p.zoom = f == (RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout | RefreshFlags::changeTimelineZoom);
    p.animateRows = !c.isRetiming && f.contains(RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                                                RefreshFlags::groupCollapseChanged);
    if (f.contains(RefreshFlags::changeTimelineLayout)) {
        p.arrangePlaybackToolbar = true;
        // A zoom contains changeTimelineLayout and so lands in this branch; the toolbar is
        // arranged, but its contents are not refreshed for each zoom step.
        p.refreshPlaybackToolbar = !p.zoom;
    } else {
        p.refreshPlaybackToolbar =
            f.contains(RefreshFlags::modifyAnimation | RefreshFlags::changeTool | RefreshFlags::changedPlaybackState |
                       RefreshFlags::onionSkinChanged | RefreshFlags::changeEffect | RefreshFlags::undoOrRedo) ||
            (f.contains(RefreshFlags::changeDrawingLayer) && c.transformToolSelected);
    }
    const RefreshFlags rowReasons = RefreshFlags::changeFrame | RefreshFlags::modifyAnimation |
                                    RefreshFlags::endContinuousInteraction | RefreshFlags::changeAnimationLayer |
                                    RefreshFlags::changeProperty | RefreshFlags::changedLayerLock |
                                    RefreshFlags::changeTimelineLayout;
    const bool rows = f.contains(rowReasons);
    const bool layerOrEffect = f.contains(RefreshFlags::changeDrawingLayer | RefreshFlags::changeEffect);
    bool heightReason = false;
    // Three cases. A zoom rebuilds and reloads whenever the panel is expanded. Without a layer or
    // effect change, both need a row reason, a changed inset or an undo, and an expanded panel.
    // With a layer or effect change, the hierarchy is rebuilt even when collapsed, but the rows
    // reload only if expanded and given a further reason. So changeDrawingLayer alone, outside
    // keyframe mode and with the inset unchanged, gives rebuild without reload.
    if (p.zoom) {
        p.rebuild = p.reload = c.expanded;
    } else if (!layerOrEffect) {
        const bool update = rows || c.insetChanged || f.contains(RefreshFlags::undoOrRedo);
        p.rebuild = p.reload = update && c.expanded;
    } else {
        p.rebuild = true;
        p.reload = c.expanded && (rows || c.insetChanged || c.keyframeMode || f.contains(RefreshFlags::undoOrRedo));
        heightReason = c.keyframeMode;
    }
    // A refresh of everything would carry this flag too, so it is excluded; otherwise a full
    // refresh would pop the panel open unasked.
    p.openTransformHierarchy = !f.needsRefreshAll() && f.contains(RefreshFlags::changeTransformHierarchy) &&
                               !c.transformHierarchyOpen;
    // Zoom is ruled out explicitly because its flags include changeTimelineLayout, which would
    // otherwise move the height.
    p.refreshHeight = !p.zoom && (f.contains(RefreshFlags::changeTimelineLayout | RefreshFlags::modifyAnimation) ||
                                  heightReason || (c.keyframeMode && f.contains(RefreshFlags::undoOrRedo)));
    p.syncSecondarySelection = f.contains(RefreshFlags::changeSecondarySelection | RefreshFlags::undoOrRedo);
    return p;
}

namespace {

// Every reason the table above reloads the rows for.
constexpr RefreshFlags TIMELINE_RELOAD_REASONS =
    RefreshFlags::changeFrame | RefreshFlags::modifyAnimation | RefreshFlags::endContinuousInteraction |
    RefreshFlags::changeAnimationLayer | RefreshFlags::changeProperty | RefreshFlags::changedLayerLock |
    RefreshFlags::changeTimelineLayout | RefreshFlags::undoOrRedo | RefreshFlags::changeDrawingLayer |
    RefreshFlags::changeEffect | RefreshFlags::groupCollapseChanged | RefreshFlags::changeTimelineZoom;

}  // namespace

// Can run before the views are laid out. Hierarchy, keyframe state and layer selection are brought
// up to date even then, while height, reload and scrolling wait for a column with a width.
void TimelineViewController::refresh(RefreshFlags flags) {
    const auto e = editor.lock();
    if (!e) return;
    ++mRefreshCount;
    (void)view();
    const bool keyframes = keyframeMode();
    // The inset is checked only for changeUILayout. Keyframe mode with frames narrower than
    // MIN_DISCRETE_FRAME_WIDTH uses the continuous inset and everything else the discrete one. A
    // change counts as a reason to reload, so it has to be known before the plan is made.
    bool insetChanged = false;
    if (flags.contains(RefreshFlags::changeUILayout))
        insetChanged = updateLeftContentInset(keyframes && singleFrameWidth() < MIN_DISCRETE_FRAME_WIDTH
                                                  ? CONTINUOUS_LEFT_INSET
                                                  : DISCRETE_LEFT_INSET);
    TimelineRefreshContext context;
    context.keyframeMode = keyframes;
    context.expanded = isExpanded();
    context.insetChanged = insetChanged;
    context.isRetiming = isRetiming;
    context.transformToolSelected = e->editor()->selectedTool() == ToolType::transform;
    context.transformHierarchyOpen = TransformHierarchyViewController::isOpen;
    const TimelineRefreshPlan plan = planTimelineRefresh(flags, context);
    mLastPlan = plan;
    // When the frame is the only reason to reload, the hierarchy, the rows' items and cells and
    // the layer column stay as they are (none of them shows the frame); the ruler, the indicator,
    // the contents toolbar, the scroll position and the selection follow it.
    const bool frameOnly = plan.reload && !plan.zoom && !insetChanged && hasPerformedInitialScrollToFrame &&
                           (flags.rawValue & TIMELINE_RELOAD_REASONS.rawValue) == RefreshFlags::changeFrame.rawValue;

    if (plan.arrangePlaybackToolbar) arrangePlaybackToolbarGroups();
    if (plan.refreshPlaybackToolbar && playbackToolbar) playbackToolbar->refresh();

    // Playback state flags are not among the reload reasons, so changeFrame with
    // changedPlaybackState still counts as frame only and keeps the present hierarchy.
    if (plan.rebuild && !frameOnly) {
        layerHierarchy = std::make_shared<FlattenedHierarchy>(std::make_shared<AnimationLayerVisualHierarchyResolver>(e),
                                                              std::make_shared<FlattenedHierarchyState>(),
                                                              FlattenedHierarchy::Order::bottomToTop, false);
    }
    // A selected layer the clip lost (an undone addition) gives way to the top layer; a clip
    // without layers leaves the selection as it is.
    const AnimationClip& clip = *e->currentClip();
    // A copy of the id, since selectLayer may change the edit state it came from. The check for an
    // empty order also keeps back() from being called on an empty list.
    const std::optional<GUID> selected = e->editState().selectedAnimationLayer;
    if (selected && !clip.layers.contains(*selected) && !clip.data.animationLayerOrder.empty())
        e->selectLayer(clip.data.animationLayerOrder.back(), true);
    if (plan.openTransformHierarchy)
        if (const auto item = transformHierarchyToolbarItem.lock()) item->presentPopover();
    // The property rows of keyframe mode.
    if (plan.rebuild && !frameOnly)
        keyframeState = keyframes && layerHierarchy ? makeKeyframeUIState(*e, *layerHierarchy) : nullptr;

    const auto column = layerMastersView.lock();
    const auto rows = layerContentsCollectionView.lock();
    // A column of zero width has not been laid out yet.
    const bool laidOut = column && column->frame().size.width != 0;
    if (laidOut) {
        if (plan.refreshHeight) refreshTimelineHeight();
        if (plan.reload && rows) {
            if (!frameOnly) {
                ++mRowsReloadCount;
                column->reloadData(flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::groupCollapseChanged));
            }
            if (const auto ruler = frameNumbersView.lock()) ruler->refreshCells();
            if (!frameOnly) rows->reloadData(plan.animateRows);
            if (!plan.zoom && layerContentsToolbar) layerContentsToolbar->refresh();
            // Must come before the scroll, which reads the indicator's frame to decide whether the
            // current frame is in view.
            if (const auto indicator = selectedFrameIndicator.lock()) indicator->refresh();
            scrollToCurrentFrame(flags.contains(RefreshFlags::changeFrame));
            if (flags.contains(RefreshFlags::changeAnimationLayer))
                scrollToSelectedLayer(!flags.contains(RefreshFlags::changeTimelineLayout));
        }
    }
    syncSelection(flags, laidOut, plan.reload && laidOut);

    const auto prefs = e->engine()->preferences();
    // The recognizer is on if the preference asks for it or if the next drag has been set to
    // create a multiselection. It is written only when the value differs.
    const bool wanted = (prefs && prefs->gestures().doubleTapAndDragMultiselectionEnabled) ||
                        nextDragInTimelineShouldCreateMultiselection;
    if (const auto rec = multiselectionRec.lock(); rec && rec->isEnabled() != wanted) rec->setEnabled(wanted);
}

// Scrolls only when the frame changed or no initial scroll has happened, and only if the indicator
// is out of view. The first scroll counts as done even if none was needed, but not while the views
// are missing. refresh() relies on that flag: its frame-only shortcut stays off until then.
void TimelineViewController::scrollToCurrentFrame(bool frameChanged) {
    const auto rows = layerContentsCollectionView.lock();
    const auto indicator = selectedFrameIndicator.lock();
    if (!rows || !indicator) return;
    if (frameChanged || !hasPerformedInitialScrollToFrame) {
        const auto scroll = rows->scrollView();
        const graphics::Rect visible{scroll->contentOffset(), scroll->bounds().size};
        const graphics::Rect f = indicator->frame();
        // A partial overlap is enough. With 300 to 700 visible, an indicator at 690 to 710 counts
        // as shown, while one at 700 to 720 only touches the edge and does not.
        const bool shown = f.minX() < visible.maxX() && visible.minX() < f.maxX();
        if (!shown) {
            const double width = rows->bounds().size.width;
            // The first scroll aims to centre the indicator, later ones to put it at the left
            // edge. With a width of 400, an indicator at 1000 gives 800 the first time and 1000
            // afterwards; one at 120 would give -80 and is held at 0.
            const double x = hasPerformedInitialScrollToFrame ? f.minX() : std::max(f.minX() - width / 2, 0.0);
            // The rectangle below is as tall as the content and could shift the rows vertically,
            // so y is saved here and put back after the scroll.
            const double y = scroll->contentOffset().y;
            scroll->scrollRectToVisible({{x, 0}, {width, scroll->contentSize().height}}, false);
            scroll->setContentOffset({scroll->contentOffset().x, y});
            clampContentOffsetToContentSize(*scroll);
        }
    }
    hasPerformedInitialScrollToFrame = true;
}

// Brings the views' selection in line with the edit state. Secondary selection is pushed only once
// laid out and for its own reasons; the primary one is synced on every call unless retiming is on
// or no layer is selected.
void TimelineViewController::syncSelection(RefreshFlags flags, bool laidOut, bool reloaded) {
    const auto e = editor.lock();
    const auto rows = layerContentsCollectionView.lock();
    const auto column = layerMastersView.lock();
    if (!e || !rows) return;
    const ProjectEditState& state = e->editState();
    if (laidOut && flags.contains(RefreshFlags::changeSecondarySelection | RefreshFlags::undoOrRedo)) {
        if (column) column->collectionView()->setSecondarySelection(state.secondarySelectedAnimationLayers);
        // The rows show both drawings and layers, so they get the union of the two sets, while the
        // column gets the layers alone.
        std::unordered_set<GUID> wanted = state.secondarySelectedAnimationDrawings;
        wanted.insert(state.secondarySelectedAnimationLayers.begin(), state.secondarySelectedAnimationLayers.end());
        rows->setSecondarySelection(wanted);
    }
    bool changed = false;
    if (!isRetiming && state.selectedAnimationLayer) {
        const std::optional<GUID> before = rows->primarySelection();
        // Copied by value because state is a reference: selecting a cell below may alter the set,
        // and this copy is what gets written back at the end.
        const std::unordered_set<GUID> drawings = state.secondarySelectedAnimationDrawings;
        if (state.selectedDrawing) {
            rows->selectCell(*state.selectedDrawing, false);
        } else {
            // With no drawing selected, a primary cell other than the layer's is stale and is
            // cleared first. The layer's cell is then selected only if the editor agrees on which
            // layer is selected.
            if (rows->primarySelection() && rows->primarySelection() != state.selectedAnimationLayer)
                rows->deselectCell(*rows->primarySelection());
            if (e->editor()->selectedLayer() == state.selectedAnimationLayer)
                rows->selectCell(*state.selectedAnimationLayer, false);
        }
        changed = rows->primarySelection() != before;
        setSecondarySelection(*e, SecondarySelectionList::animationDrawings, drawings);
    }
    // A reload, a new primary cell or a changed secondary selection can each alter which cells
    // belong in front, so any one of them is enough once laid out.
    if (laidOut && (reloaded || changed || flags.contains(RefreshFlags::changeSecondarySelection))) bringSelectionToFront();
}

}  // namespace pemlark
