// Drawings of frame-by-frame rows and the bars of groups are lifted, hovered frame by frame and
// dropped as one "action.move_drawings" step; the timeline shows its frame-by-frame rows during
// the drag and goes back to its mode after it.
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "platform/ui/controls/ScrollView.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Carries a drag from lift to drop through one shared payload. A liftable cell yields an item with
// its ids, position and grab offset; the first valid hover gathers those items into a
// DrawingsMoveData kept in the session's localData, later hovers update that same object, and the
// drop applies the moves it holds. The timeline mode is saved in timelineModeBeforeDrag at lift,
// and both drop and cancel put it back. The editor is held weakly, so steps that need it give up
// once it is gone.
std::shared_ptr<DragData> TimelineViewController::collectionViewProDragDataFor(CollectionViewPro&,
                                                                               CollectionViewProCell& cell,
                                                                               graphics::Point locationInCell) {
    const auto e = editor.lock();
    if (!e || isRetiming) return nullptr;
    const auto& nodes = layerHierarchy->nodes();
    const int64_t section = cell.indexPath.section;
    if (section < 0 || section >= int64_t(nodes.size())) return nullptr;
    const AnimationClip& clip = *e->currentClip();
    const auto layer = clip.layers[nodes[size_t(section)].id];
    if (!layer || (layer->type() != LayerType::standard && layer->type() != LayerType::group)) return nullptr;
    // Group bars skip this test, so a group nested in a selected group can still be lifted by its
    // own bar.
    if (layer->type() == LayerType::standard) {
        // A drawing inside a selected group moves with the group, not on its own.
        std::unordered_set<GUID> selected = e->editState().secondarySelectedAnimationLayers;
        if (e->editState().selectedAnimationLayer) selected.insert(*e->editState().selectedAnimationLayer);
        std::optional<GUID> at = layer->id();
        // Climbs from the layer through its parents until a node has none. The cap of 10,000 steps
        // ends the loop even if the parent links formed a cycle.
        for (int guard = 0; at && guard < 10'000; ++guard) {
            const auto l = clip.layers[*at];
            if (l && l->type() == LayerType::group && selected.contains(*at)) return nullptr;
            at = layerHierarchy->getParentNode(*at);
        }
    }
    DrawingsMoveData::DragItemData item{cell.id, layer->id(), {cell.indexPath.item, cell.indexPath.section}, locationInCell.x};
    return std::make_shared<DragData>(item);
}

// Saves the mode before overwriting it, since the drop or cancel reads it back. Without an editor
// the saved value is cleared, so a mode left from an earlier drag can't be restored later.
void TimelineViewController::collectionViewProWillBeginLiftWith(CollectionViewPro&, CollectionDragSession&) {
    const auto e = editor.lock();
    if (!e) {
        timelineModeBeforeDrag.reset();
        return;
    }
    PerClipEditState state = e->perClipEditState();
    timelineModeBeforeDrag = state.timelineMode;
    state.timelineMode = TimelineMode::frameByFrame;
    e->setPerClipEditState(state);
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout, RefreshFlags::changeKeyframingMode});
}

std::optional<CollectionViewDropProposalIntent> TimelineViewController::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& rows, graphics::Point location, CollectionDragSession& session) {
    const auto e = editor.lock();
    if (!e) return CollectionViewDropProposalIntent::forbidden;
    const auto scroll = rows.scrollView();
    const graphics::Rect b{scroll->contentOffset(), scroll->bounds().size};
    // The bounds are the visible part of the content. Past the left or right edge x is pinned to
    // that edge and the hover goes on, while a y outside the bounds forbids the drop.
    const double x = std::clamp(location.x, b.minX(), b.maxX());
    if (location.y < b.minY() || location.y > b.maxY() || session.dragItems.empty())
        return CollectionViewDropProposalIntent::forbidden;
    auto* existing = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session.localData);
    if (!existing || !*existing) {
        std::vector<DrawingsMoveData::DragItemData> items;
        int64_t reference = -1;
        for (const auto& item : session.dragItems) {
            if (!item->data) continue;
            const auto* data = std::any_cast<DrawingsMoveData::DragItemData>(&item->data->data);
            if (!data) continue;
            // Only the first main item becomes the reference, as an index into the items kept, not
            // into the session's list. With three items, the first lacking a payload and the third
            // being main, the reference is 1. With no main item it falls back to 0.
            if (reference < 0 && item->isMainDragItem) reference = int64_t(items.size());
            items.push_back(*data);
        }
        // Items without the timeline's payload did not start here.
        if (items.empty()) return CollectionViewDropProposalIntent::forbidden;
        session.localData = std::make_shared<DrawingsMoveData>(std::move(items), std::max(reference, int64_t(0)));
        // The pointer must be taken again because localData has just been replaced; the earlier
        // cast gave null or pointed at an empty shared pointer.
        existing = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session.localData);
    }
    DrawingsMoveData& data = **existing;
    const double offset = data.indexOfReferenceDragItem >= 0 && data.indexOfReferenceDragItem < int64_t(data.dragItems.size())
                              ? data.dragItems[size_t(data.indexOfReferenceDragItem)].dragXOffset
                              : 0;
    const int64_t frame = timeline::hoverFrame(x, offset, singleFrameWidth());
    const std::optional<int64_t> row = rowIndexAtY(location.y);
    if (!row) return CollectionViewDropProposalIntent::forbidden;
    updateMoveData(*e, frame, *row, e->editState().magneticTimeline, *layerHierarchy, data);
    // A move back to where the drag began has its own flag, so it is accepted even when the list
    // of moves is empty.
    return !data.moves.empty() || data.isIdentityMove ? CollectionViewDropProposalIntent::insertAt
                                                      : CollectionViewDropProposalIntent::forbidden;
}

void TimelineViewController::collectionViewProPerformDropWith(CollectionViewPro&,
                                                              CollectionViewProDropCoordinator& coordinator) {
    // Runs before the early return below, so the mode comes back even when the drop carries no
    // timeline payload.
    restoreTimelineModeAfterDrag();
    const auto* data = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&coordinator.dragSession.localData);
    const auto e = editor.lock();
    if (!data || !*data || !e) return;
    moveDrawings(*e, MoveDrawingsAction{(*data)->moves});
    if ((*data)->lastHoveredFrame) e->setCurrentFrame(*(*data)->lastHoveredFrame);
    if (!coordinator.didInitiateDrop) {
        if (coordinator.dropIntent == CollectionViewDropIntent::insertInto) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
}

// The session may be null. Rows are reloaded only if a hover had stored move data in it; a drag
// cancelled before that just refreshes the layout.
void TimelineViewController::collectionViewProDidCancelDragWith(CollectionViewPro& rows, CollectionDragSession* session) {
    restoreTimelineModeAfterDrag();
    setNeedsRefresh({RefreshFlags::changeUILayout});
    if (session && std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session->localData)) rows.reloadData(true);
}

void TimelineViewController::collectionViewProDidFinishDragSession(CollectionViewPro&) {
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

// Clears the saved mode whether or not it could be applied, so a second call for the same drag
// changes nothing.
void TimelineViewController::restoreTimelineModeAfterDrag() {
    const auto e = editor.lock();
    if (timelineModeBeforeDrag && e) {
        PerClipEditState state = e->perClipEditState();
        state.timelineMode = *timelineModeBeforeDrag;
        e->setPerClipEditState(state);
        setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout, RefreshFlags::changeKeyframingMode});
    }
    timelineModeBeforeDrag.reset();
}

}  // namespace pemlark
