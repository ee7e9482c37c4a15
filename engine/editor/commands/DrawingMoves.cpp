// Planning where dragged drawings and timeline groups land on the timeline, and
// applying the plan on drop.
#include "engine/editor/commands/DrawingMoves.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Plans a drag while it hovers and applies the plan on drop. updateMoveData gathers the dragged
// items by destination row, and DragPlacement walks those rows and writes the resulting start
// frames into the drag state's moves. The row under the pointer is placed first, and where it
// really lands decides the frame for the other rows; if one row refuses, the whole plan is
// cleared. moveDrawings takes such a map later, so it looks up every id again before changing the
// clip. Frame ranges include both ends.
struct DragRange {
    int64_t start = 1;
    int64_t end = 1;
};

// The items that land on one row.
struct DragItemGroupPerLayer {
    // Points into the drag state's own item vector, which must not be resized while the groups are
    // in use.
    std::vector<const DrawingsMoveData::DragItemData*> dragItems;
    std::vector<DragRange> ranges;  // of each item
    // The smallest start and largest end of the items, so gaps between them count towards the
    // block that has to fit.
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    GUID sourceLayerId;
    int64_t destinationLayerIndex = 0;
    std::optional<GUID> destinationLayerId;
};

// A drawing's frames, or a timeline group's (start 1 and the clip's last frame when unset).
std::optional<DragRange> dragRangeOf(AnimationClip& clip, ResourceManager* resources, const GUID& id) {
    const auto item = clip.getDrawingOrTimelineGroup(id);
    if (!item) return std::nullopt;
    if (item->drawing) return DragRange{item->drawing->start, item->drawing->end};
    const int64_t start = item->group->startFrame.value_or(1);
    const int64_t end = item->group->endFrame ? *item->group->endFrame
                                              : clip.getLastFrames(resources).lastGloballyVisibleFrame;
    return DragRange{start, end};
}

// Places the group at frame a on its destination row, planning its items' moves and the pushes
// of the row's other drawings; false when it does not fit.
class DragPlacement {
public:
    // Moves are written straight into data, even by a place call that ends up returning false, so
    // the caller has to clear them after a failure.
    DragPlacement(AnimationClip& clip, ResourceManager* resources, DrawingsMoveData& data, bool magnetic)
        : mClip(clip), mResources(resources), mData(data), mMagnetic(magnetic) {}

    // Walks the destination row in its stored order, carrying push, the shift for the elements
    // still to come, and previousEnd. On a magnetic row [1,4], [5,8], [9,12], dragging the middle
    // one to 9 sets push to -4 at its old place, plans the last one at 5 and puts the dragged one
    // at 9 behind it.
    bool place(const DragItemGroupPerLayer& group, int64_t a, bool isReference) {
        if (a < 1) return false;
        // Nothing is planned for a block that stays put; updateMoveData recognises an unmoved
        // reference by its missing entry.
        if (group.destinationLayerId == group.sourceLayerId && a == group.startFrame) return true;
        const auto source = mClip.layers[group.sourceLayerId];
        const auto destination = group.destinationLayerId ? mClip.layers[*group.destinationLayerId] : nullptr;
        if (!source) return false;
        std::vector<GUID> elements;
        if (source->type() == LayerType::group) {
            // A timeline group slides along its own row only, where it is the single element.
            if (!destination || destination->id() != source->id()) return false;
            elements.push_back(source->id());
        } else {
            const auto from = layerAs<StandardAnimationLayer>(source);
            const auto to = layerAs<StandardAnimationLayer>(destination);
            if (!from || (destination && !to)) return false;
            // With no destination layer the element list stays empty, and the block lands at a
            // unhindered.
            if (to) elements = to->drawings;
        }
        const int64_t length = group.endFrame - group.startFrame + 1;
        std::vector<std::optional<DragRange>> ranges;
        ranges.reserve(elements.size());
        for (const GUID& id : elements) ranges.push_back(dragRangeOf(mClip, mResources, id));

        int64_t push = 0;
        int64_t previousEnd = 0;  // the pushed end of the last element that is not dragged
        bool placed = false;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (!ranges[i]) continue;
            const DragRange x = *ranges[i];
            if (mData.dragItemIds.contains(elements[i])) {
                // The hole it leaves closes when the next element touches it.
                if (mMagnetic && i + 1 < elements.size() && ranges[i + 1] && ranges[i + 1]->start == x.end + 1)
                    push -= x.end - x.start + 1;
                continue;
            }
            int64_t start = x.start + push;
            if (!placed) {
                // Elements that end before a stay in front of the block, moved only by holes
                // closed so far.
                if (x.end + push < a) {
                    planElement(group, elements[i], x, start);
                    previousEnd = x.end + push;
                    continue;
                }
                if (mMagnetic) {
                    // Pushes the element just far enough to clear the block. With a 6, length 3
                    // and an element starting at 5, the overlap is 6 + 3 - 5 = 4: the block takes
                    // 6 to 8 and the element starts at 9.
                    const int64_t overlap = std::max<int64_t>(0, a + length - start);
                    push += overlap;
                    start += overlap;
                }
                // The space between previousEnd and this element must hold the whole block. On a
                // magnetic row this holds already, since previousEnd is below a and the push has
                // cleared the rest.
                if (start - previousEnd - 1 < length) return false;
                const int64_t latest = start - length;
                int64_t at = a;
                // The reference block may slide left to fit: with previousEnd 4, next start 10 and
                // length 3, a drop at 9 lands at 7. Other blocks are refused instead, as sliding
                // would change their distance to the reference.
                if (a > latest) {
                    if (!isReference) return false;
                    at = latest;
                }
                if (!planGroup(group, at)) return false;
                placed = true;
            } else if (push > 0) {
                // A gap absorbs what it can of the push.
                start = std::max(x.start, previousEnd + 1);
                // What is left of the push after the gap: an element at 15 with previousEnd 12
                // stays at 15, and push drops to 0 for those behind it.
                push = start - x.start;
            } else if (start <= previousEnd) {
                // Here push is zero or negative; closing a hole must not pull an element over the
                // one before it.
                start = previousEnd + 1;
                push = start - x.start;
            }
            planElement(group, elements[i], x, start);
            previousEnd = start + (x.end - x.start);
        }
        // Not placed means no remaining element ends at or after a, so the block goes behind them
        // all.
        return placed || planGroup(group, a);
    }

private:
    bool planGroup(const DragItemGroupPerLayer& group, int64_t at) {
        for (size_t k = 0; k < group.dragItems.size(); ++k) {
            const auto& item = *group.dragItems[k];
            // Items keep their offsets within the block: one starting at 7 in a block from 5 lands
            // at 12 when the block goes to 10.
            const int64_t toFrame = group.ranges[k].start + at - group.startFrame;
            // Sliding can bring the block back to where it started; that counts as not placed.
            if (toFrame == group.ranges[k].start && group.destinationLayerId == item.layerId) return false;
            // insert_or_assign: a default Move would draw a fresh random id for its layer.
            mData.moves.insert_or_assign(item.drawingOrGroupId,
                                         DrawingsMoveData::Move{item.layerId, group.destinationLayerId,
                                                                group.destinationLayerIndex, toFrame});
        }
        return true;
    }
    void planElement(const DragItemGroupPerLayer& group, const GUID& id, const DragRange& range, int64_t start) {
        // Elements that keep their start are left out, so the plan holds real changes only.
        if (start == range.start || !group.destinationLayerId) return;
        mData.moves.insert_or_assign(id, DrawingsMoveData::Move{*group.destinationLayerId, group.destinationLayerId,
                                                                group.destinationLayerIndex, start});
    }

    AnimationClip& mClip;
    ResourceManager* mResources;
    DrawingsMoveData& mData;
    bool mMagnetic;
};

}  // namespace

void updateMoveData(AnimationEditor& editor, int64_t frame, int64_t layerIndex, bool magnetic,
                    const FlattenedHierarchy& layerHierarchy, DrawingsMoveData& moveData) {
    const auto& rows = layerHierarchy.nodes();
    // A hover outside the rows returns before anything is reset, so the last plan stands.
    if (layerIndex < 0 || layerIndex >= int64_t(rows.size())) return;
    const GUID& hovered = rows[size_t(layerIndex)].id;
    if (moveData.lastHoveredFrame == frame && moveData.lastHoveredLayer == hovered) return;
    // From here on the old plan is gone, and an early return leaves an empty one.
    moveData.lastHoveredFrame = frame;
    moveData.lastHoveredLayer = hovered;
    moveData.isIdentityMove = false;
    moveData.moves.clear();
    // Checked once per drag; a refusal stays in moveIsAllowed and ends the later hovers early.
    if (!moveData.alreadyCheckedLayerLockStatus) {
        std::vector<GUID> layers;
        for (const auto& item : moveData.dragItems) layers.push_back(item.layerId);
        if (!timelineLayersAllowEdit(editor, layers)) moveData.moveIsAllowed = false;
        moveData.alreadyCheckedLayerLockStatus = true;
    }
    if (!moveData.moveIsAllowed || moveData.dragItems.empty()) return;
    if (moveData.indexOfReferenceDragItem < 0 || moveData.indexOfReferenceDragItem >= int64_t(moveData.dragItems.size()))
        return;
    const auto& reference = moveData.dragItems[size_t(moveData.indexOfReferenceDragItem)];
    ResourceManager* resources = editor.engine()->resourceManager().get();
    const auto referenceRange = dragRangeOf(*editor.currentClip(), resources, reference.drawingOrGroupId);
    if (!referenceRange) return;

    // Items keep their row distance to the reference.
    std::vector<DragItemGroupPerLayer> groups;
    const auto isAudio = [&](const std::optional<GUID>& id) {
        const auto layer = id ? layerAs<StandardAnimationLayer>(editor.currentClip()->layers[*id])
                              : nullptr;
        return layer && layer->isAudioLayer;
    };
    for (const auto& item : moveData.dragItems) {
        const auto range = dragRangeOf(*editor.currentClip(), resources, item.drawingOrGroupId);
        if (!range) continue;
        // With the reference dragged from row 3 to row 5, an item from row 4 goes to row 6. If one
        // item would leave the hierarchy, nothing is planned.
        const int64_t row = item.initialIndexPath.section + layerIndex - reference.initialIndexPath.section;
        if (row < 0 || row >= int64_t(rows.size())) return;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const DragItemGroupPerLayer& g) { return g.destinationLayerIndex == row; });
        if (it == groups.end()) {
            DragItemGroupPerLayer group;
            group.startFrame = range->start;
            group.endFrame = range->end;
            // The first item's layer can stand for the block: every row shifts by the same amount,
            // so items meeting on one row also started on one row.
            group.sourceLayerId = item.layerId;
            group.destinationLayerIndex = row;
            group.destinationLayerId = rows[size_t(row)].id;
            groups.push_back(std::move(group));
            it = groups.end() - 1;
        }
        it->dragItems.push_back(&item);
        it->ranges.push_back(*range);
        it->startFrame = std::min(it->startFrame, range->start);
        it->endFrame = std::max(it->endFrame, range->end);
    }
    for (const auto& group : groups) {
        const auto source = layerAs<StandardAnimationLayer>(
            editor.currentClip()->layers[group.sourceLayerId]);
        const auto destination = editor.currentClip()->layers[*group.destinationLayerId];
        const bool destinationIsAudio = isAudio(group.destinationLayerId);
        // Audio drawings stay on audio rows and others off them. For a timeline group source is
        // null, so just the lock of the destination counts.
        if ((source && source->isAudioLayer && !destinationIsAudio) ||
            (source && !source->isAudioLayer && destinationIsAudio) || (destination && destination->locked)) {
            moveData.moves.clear();
            return;
        }
    }
    // One placement serves all blocks, so their moves collect in the same map.
    DragPlacement placement(*editor.currentClip(), resources, moveData, magnetic);
    const auto referenceGroup = std::find_if(groups.begin(), groups.end(), [&](const DragItemGroupPerLayer& g) {
        return g.destinationLayerIndex == layerIndex;
    });
    if (referenceGroup == groups.end() || !placement.place(*referenceGroup, frame, true)) {
        moveData.moves.clear();
        return;
    }
    const auto planned = moveData.moves.find(reference.drawingOrGroupId);
    if (planned == moveData.moves.end()) {
        moveData.isIdentityMove = true;
        return;
    }
    // Taken from the plan, not from frame, because the reference may have slid. If it landed at 7,
    // a block that began 2 frames after it is tried at 9.
    const int64_t target = planned->second.toFrame;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        if (it == referenceGroup) continue;
        if (!placement.place(*it, target + (it->startFrame - referenceRange->start), false)) {
            moveData.moves.clear();
            return;
        }
    }
}

void moveDrawings(AnimationEditor& editor, const MoveDrawingsAction& action) {
    if (action.moves.empty()) return;
    // The result may be null, hence the test before endEdits at the bottom.
    const auto history = beginDrawingEdit(editor, MoveDrawingsAction::LOCALIZATION_KEY);
    const auto& props = standardAnimationLayerProperties();
    // Earliest target first, so that the lists are rebuilt in timeline order.
    std::vector<std::pair<GUID, DrawingsMoveData::Move>> entries(action.moves.begin(), action.moves.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.toFrame < b.second.toFrame; });
    std::vector<std::shared_ptr<StandardAnimationLayer>> touched;
    const auto remember = [&](const std::shared_ptr<StandardAnimationLayer>& layer) {
        if (std::find(touched.begin(), touched.end(), layer) == touched.end()) touched.push_back(layer);
    };
    for (const auto& [id, move] : entries) {
        if (const auto drawing = editor.currentClip()->getDrawing(id)) {
            // A plan made before an undo may name what is no longer there: such entries are skipped.
            const auto from = layerAs<StandardAnimationLayer>(
                editor.currentClip()->layers[move.fromLayer]);
            const auto at = from ? std::find(from->drawings.begin(), from->drawings.end(), id)
                                 : std::vector<GUID>::iterator{};
            // The null test has to come first: without a source layer, at is a default iterator
            // that must not be compared with the list's.
            if (!from || at == from->drawings.end()) continue;
            const auto to = move.toLayer ? layerAs<StandardAnimationLayer>(
                                               editor.currentClip()->layers[*move.toLayer])
                                         : from;
            if (!to) continue;
            // Shifted before the list edits, since insertDrawingId below is given the drawing's
            // new end.
            if (move.toFrame != drawing->start) shiftDrawing(editor, *drawing, move.toFrame - drawing->start);
            remember(from);
            remember(to);
            // Removal comes before insertion so that a move within one row does not list the id
            // twice. The index is taken from at before the list changes.
            if (move.toLayer) {
                (void)editArray(*editor.editor(),
                    "", *from, props.drawings, EditArrayOperation<GUID>::remove(int64_t(at - from->drawings.begin())));
                insertDrawingId(editor, *to, id, drawing->end);
                if (drawing->layerId != to->id()) {
                    recordModifiedDrawing(editor, *drawing);
                    drawing->layerId = to->id();
                }
            }
        } else if (const auto item = editor.currentClip()->getDrawingOrTimelineGroup(id); item && item->group) {
            // A timeline group just gets a new start frame; the layers named in its move are not
            // used.
            retimeGroupLayer(editor, item->group->id(), move.toFrame, true);
        }
    }
    // Skipped entries can leave drawings overlapping, so each touched list is walked once more.
    // After an end of 8, a drawing starting at 6 is shifted by 3 to start at 9; gaps are left as
    // they are.
    for (const auto& layer : touched) {
        int64_t previousEnd = -1;
        for (const GUID& id : layer->drawings) {
            const auto drawing = editor.currentClip()->getDrawing(id);
            if (!drawing) continue;
            if (drawing->start <= previousEnd) shiftDrawing(editor, *drawing, previousEnd + 1 - drawing->start);
            previousEnd = drawing->end;
        }
    }
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) history->endEdits();
}

}  // namespace pemlark
