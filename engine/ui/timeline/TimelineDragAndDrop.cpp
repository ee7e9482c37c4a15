/*
 * Carries a drag from lift to drop, with the state of the move kept in the drag session. Each
 * lifted cell yields a payload with its id, layer, index path and grab offset. The first accepted
 * hover gathers the payloads into one shared DrawingsMoveData, every later hover updates the moves
 * in it for the frame and row under the pointer, and the drop applies the moves of the last hover.
 * The timeline mode is saved at the lift and put back at the drop or the cancel. snapFrames stands
 * apart from this and only reads the clip and the cells.
 */
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/ScrollView.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// The comparisons are strict, so rectangles that merely touch do not intersect: one spanning x
// from 0 to 10 and one from 10 to 20 give false.
bool timelineRectsIntersect(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

// Gives no payload while a drawing is being retimed, for a row outside the hierarchy, and for
// layers that are neither standard nor group.
std::shared_ptr<DragData> TimelineDragAndDrop::collectionViewProDragDataFor(CollectionViewPro&,
                                                                               CollectionViewProCell& cell,
                                                                               graphics::Point locationInCell) {
    const auto e = mScreen.editor();
    if (!e || mIsRetiming) return nullptr;
    const FlattenedHierarchy& hierarchy = *mScreen.layerHierarchy();
    const auto& nodes = hierarchy.nodes();
    const int64_t section = cell.indexPath.section;
    if (section < 0 || section >= int64_t(nodes.size())) return nullptr;
    const AnimationClip& clip = *e->currentClip();
    const auto layer = clip.layers[nodes[size_t(section)].id];
    if (!layer || (layer->type() != LayerType::standard && layer->type() != LayerType::group)) return nullptr;
    if (layer->type() == LayerType::standard) {
        // A drawing inside a selected group moves with the group, not on its own.
        std::unordered_set<GUID> selected = e->editState().secondarySelectedAnimationLayers;
        // The primary selection joins the secondary one, so a group counts as selected either way.
        if (e->editState().selectedAnimationLayer) selected.insert(*e->editState().selectedAnimationLayer);
        std::optional<GUID> at = layer->id();
        // Climbs from the row's own layer through its parents until there is none. The bound of
        // 10,000 steps ends the walk even if the parents formed a loop.
        for (int guard = 0; at && guard < 10'000; ++guard) {
            const auto l = clip.layers[*at];
            if (l && l->type() == LayerType::group && selected.contains(*at)) return nullptr;
            at = hierarchy.getParentNode(*at);
        }
    }
    // Only the horizontal grab offset is kept, because the hover derives the frame from x and this
    // offset but the row from y alone.
    DrawingsMoveData::DragItemData item{cell.id, layer->id(), {cell.indexPath.item, cell.indexPath.section}, locationInCell.x};
    return std::make_shared<DragData>(item);
}

void TimelineDragAndDrop::collectionViewProWillBeginLiftWith(CollectionViewPro&, CollectionDragSession&) {
    const auto e = mScreen.editor();
    if (!e) {
        // Clears what an earlier drag may have left, so that the end of this one does not restore
        // a stale mode.
        mTimelineModeBeforeDrag.reset();
        return;
    }
    // Has to be read before setTimelineMode; afterwards it would hold frameByFrame and the user's
    // mode would be lost.
    mTimelineModeBeforeDrag = e->perClipEditState().timelineMode;
    setTimelineMode(*e, TimelineMode::frameByFrame);
    mScreen.setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout, RefreshFlags::changeKeyframingMode});
}

std::optional<CollectionViewDropProposalIntent> TimelineDragAndDrop::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& rows, graphics::Point location, CollectionDragSession& session) {
    const auto e = mScreen.editor();
    if (!e) return CollectionViewDropProposalIntent::forbidden;
    const auto scroll = rows.scrollView();
    // The visible part of the rows in content coordinates, the space in which the location is
    // compared.
    const graphics::Rect b{scroll->contentOffset(), scroll->bounds().size};
    // Sideways the location is clamped, up and down it is refused. With x visible from 200 to
    // 1000, a hover at 1100 counts as 1000, while one below the visible rows is forbidden.
    const double x = std::clamp(location.x, b.minX(), b.maxX());
    if (location.y < b.minY() || location.y > b.maxY() || session.dragItems.empty())
        return CollectionViewDropProposalIntent::forbidden;
    // The pointer form of any_cast gives null for an empty or foreign value instead of throwing,
    // so the first hover lands in the branch that builds the data.
    auto* existing = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session.localData);
    if (!existing || !*existing) {
        std::vector<DrawingsMoveData::DragItemData> items;
        int64_t reference = -1;
        for (const auto& item : session.dragItems) {
            if (!item->data) continue;
            const auto* data = std::any_cast<DrawingsMoveData::DragItemData>(&item->data->data);
            if (!data) continue;
            // The index counts collected payloads, not drag items, and is taken before the push.
            // If the first of three items has no payload and the third is the main one, the
            // reference is 1. Without a main item it stays -1 and becomes 0 below.
            if (reference < 0 && item->isMainDragItem) reference = int64_t(items.size());
            items.push_back(*data);
        }
        // Items without the timeline's payload did not start here.
        if (items.empty()) return CollectionViewDropProposalIntent::forbidden;
        session.localData = std::make_shared<DrawingsMoveData>(std::move(items), std::max(reference, int64_t(0)));
        // Fetched again because the assignment replaced the value that the old pointer referred
        // to, if there was one.
        existing = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session.localData);
    }
    DrawingsMoveData& data = **existing;
    const double offset = data.indexOfReferenceDragItem >= 0 && data.indexOfReferenceDragItem < int64_t(data.dragItems.size())
                              ? data.dragItems[size_t(data.indexOfReferenceDragItem)].dragXOffset
                              : 0;
    const int64_t frame = timeline::hoverFrame(x, offset, mScreen.singleFrameWidth());
    const std::optional<int64_t> row = mScreen.rowGeometry().rowIndexAtY(location.y);
    if (!row) return CollectionViewDropProposalIntent::forbidden;
    updateMoveData(*e, frame, *row, e->editState().magneticTimeline, *mScreen.layerHierarchy(), data);
    // An identity move has no moves to apply but is accepted, so hovering over the place the drag
    // came from does not show as forbidden.
    return !data.moves.empty() || data.isIdentityMove ? CollectionViewDropProposalIntent::insertAt
                                                      : CollectionViewDropProposalIntent::forbidden;
}

void TimelineDragAndDrop::collectionViewProPerformDropWith(CollectionViewPro&,
                                                              CollectionViewProDropCoordinator& coordinator) {
    // Comes before the early return, so the mode is put back even when the session holds no move
    // data.
    restoreTimelineModeAfterDrag();
    const auto* data = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&coordinator.dragSession.localData);
    const auto e = mScreen.editor();
    if (!data || !*data || !e) return;
    // The moves come from the last hover; the drop location itself is not evaluated again.
    moveDrawings(*e, MoveDrawingsAction{(*data)->moves});
    if ((*data)->lastHoveredFrame) e->setCurrentFrame(*(*data)->lastHoveredFrame);
    // Skipped when a drop has already been initiated, so the items are not sent to their place
    // twice.
    if (!coordinator.didInitiateDrop) {
        if (coordinator.dropIntent == CollectionViewDropIntent::insertInto) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
}

void TimelineDragAndDrop::collectionViewProDidCancelDragWith(CollectionViewPro& rows, CollectionDragSession* session) {
    restoreTimelineModeAfterDrag();
    mScreen.setNeedsRefresh({RefreshFlags::changeUILayout});
    // Reloads only when a hover had stored move data in the session; a drag cancelled before that,
    // or without a session, leaves the rows alone.
    if (session && std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session->localData)) rows.reloadData(true);
}

void TimelineDragAndDrop::collectionViewProDidFinishDragSession(CollectionViewPro&) {
    mScreen.setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

void TimelineDragAndDrop::restoreTimelineModeAfterDrag() {
    const auto e = mScreen.editor();
    if (mTimelineModeBeforeDrag && e) {
        setTimelineMode(*e, *mTimelineModeBeforeDrag);
        mScreen.setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout, RefreshFlags::changeKeyframingMode});
    }
    // Makes a second call do nothing, and drops the saved mode even if the editor is gone.
    mTimelineModeBeforeDrag.reset();
}

// With offsets 0 and 1, a drawing from 10 to 14 contributes 10 and 15. The frames come in row
// order, unsorted and possibly repeated.
std::vector<int64_t> TimelineDragAndDrop::snapFrames(const std::optional<GUID>& excludingDrawing, int64_t startOffset,
                                                     int64_t endOffset, bool onlyVisible) const {
    std::vector<int64_t> out;
    const auto e = mScreen.editor();
    if (!e) return out;
    const auto rows = mScreen.rows();
    const AnimationClip& clip = *e->currentClip();
    const auto visible = [&](const GUID& id) {
        if (!onlyVisible) return true;
        const auto cell = rows ? rows->cell(id) : nullptr;
        // A row view that is gone also ends here, so it is not dereferenced below. An item without
        // a cell counts as not visible.
        if (!cell) return false;
        return timelineRectsIntersect(cell->convertToView(cell->bounds(), rows.get()), rows->bounds());
    };
    for (const FlatHierarchyNode& node : mScreen.layerHierarchy()->nodes()) {
        const auto layer = clip.layers[node.id];
        if (!layer) continue;
        if (layer->type() == LayerType::group) {
            const auto& group = static_cast<const GroupLayer&>(*layer);
            // The excluded id may be a group's too. An empty optional equals no id and so excludes
            // nothing.
            if (excludingDrawing == group.id() || !visible(group.id())) continue;
            // A group with only one of its two frames set contributes only that one.
            if (group.startFrame) out.push_back(*group.startFrame + startOffset);
            if (group.endFrame) out.push_back(*group.endFrame + endOffset);
        } else if (layer->type() == LayerType::standard) {
            for (const GUID& id : static_cast<const StandardAnimationLayer&>(*layer).drawings) {
                const auto drawing = clip.drawings[id];
                if (excludingDrawing == id || !drawing || !visible(id)) continue;
                out.push_back(drawing->start + startOffset);
                out.push_back(drawing->end + endOffset);
            }
        }
    }
    return out;
}

}  // namespace pemlark
