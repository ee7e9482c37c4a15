// Reversing, looping, deleting and clearing drawings of frame-by-frame layers.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Drawings.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace pemlark {
namespace {

// The list a layer sits in: its group's children, else the clip's top-level order.
std::vector<GUID>* drawingEditsSiblings(AnimationClip& clip, const std::optional<GUID>& parent) {
    // The returned pointer leads into the live list, so a change through it is no recorded edit:
    // loopRecordSiblings has to run before the list is touched.
    if (!parent) return &clip.data.animationLayerOrder;
    const auto group = layerAs<GroupLayer>(clip.layers[*parent]);
    // Null when the parent id is unknown or names a layer that is not a group; callers must test
    // for it.
    return group ? &group->children : nullptr;
}

}  // namespace

// Mirrors the drawings' frame ranges inside the span they cover together; their content is not
// touched. All checks come before the history step is opened, so a refused reverse can simply
// return and leaves no trace.
void reverseDrawings(AnimationEditor& editor, const ReverseDrawingsAction& action) {
    std::vector<std::shared_ptr<AnimationDrawing>> drawings;
    // Ids with no drawing in the current clip, or whose drawing has no layer, are skipped rather
    // than refusing the action.
    for (const GUID& id : action.drawings)
        if (auto drawing = editor.currentClip()->getDrawing(id); drawing && drawing->layerId)
            drawings.push_back(std::move(drawing));
    if (drawings.empty()) return;
    const GUID layerId = *drawings.front()->layerId;
    // Mirroring is defined within one layer only: a selection that spans two layers does nothing.
    for (const auto& drawing : drawings)
        if (*drawing->layerId != layerId) return;
    // Sorted so that front() gives the first frame of the span and back() the last one. The latter
    // relies on the drawings of a layer not overlapping.
    std::stable_sort(drawings.begin(), drawings.end(), [](const auto& a, const auto& b) { return a->start < b->start; });
    const auto layer = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[layerId]);
    if (!layer) return;
    // Mirrored drawings are retimed: a locked or hidden layer refuses, as its handles do.
    if (!timelineLayersAllowEdit(editor, std::array{layerId})) return;
    const int64_t first = drawings.front()->start;
    const int64_t last = drawings.back()->end;
    // The layer's other drawings stay where they are: one that a mirrored drawing would overlap
    // (it lies between two reversed ones) refuses the whole reverse.
    std::unordered_set<GUID> reversed;
    // A set of the ids being reversed, so the collision test below looks only at the drawings that
    // stay.
    for (const auto& drawing : drawings) reversed.insert(drawing->id());
    for (const GUID& id : layer->drawings) {
        const auto other = reversed.contains(id) ? nullptr : editor.currentClip()->getDrawing(id);
        // A drawing wholly outside the span cannot be hit, since the mirrored ranges stay within
        // first to last.
        if (!other || other->end < first || other->start > last) continue;
        // Tests the mirrored range against the resting drawing, both ends inclusive. With 1-2 and
        // 5-10 reversed around a resting 3-4, the sum first + last is 11, so 5-10 would land on
        // 1-6 and the reverse is refused. With 1-2 and 5-6 around the same 3-4 the sum is 7, the
        // two swap places and nothing collides.
        for (const auto& drawing : drawings)
            if (first + last - drawing->end <= other->end && other->start <= first + last - drawing->start) return;
    }
    const auto history = beginDrawingEdit(editor, ReverseDrawingsAction::LOCALIZATION_KEY);
    for (const auto& drawing : drawings) {
        // Recorded before the range changes, so that undo has the old frames.
        recordModifiedDrawing(editor, *drawing);
        // The new start goes into a local first, because the new end is still computed from the
        // old start. For drawings 1-2 and 3-6 the sum is 7: 1-2 becomes 5-6 and 3-6 becomes 1-4.
        const int64_t start = first + last - drawing->end;
        drawing->end = first + last - drawing->start;
        drawing->start = start;
    }
    // The layer's id list is kept in order of start frame, which insertDrawingId and
    // makeRoomForDrawing depend on, so it is sorted again after the ranges moved. The sort works
    // on a copy that is then set through an edit.
    std::vector<GUID> sorted = layer->drawings;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const GUID& a, const GUID& b) {
        const auto da = editor.currentClip()->getDrawing(a);
        const auto db = editor.currentClip()->getDrawing(b);
        // An id whose drawing is not in the clip counts as start 0 and so goes before drawings
        // that start at 1 or later.
        return (da ? da->start : 0) < (db ? db->start : 0);
    });
    (void)pemlark::edit(*editor.editor(), "", *layer, standardAnimationLayerProperties().drawings, std::move(sorted));

    ProjectEditState& state = editor.mutableEditState();
    // Read before the selection is updated below, to find out whether the update moved it to
    // another drawing.
    const std::optional<GUID> previous = state.selectedDrawing;
    if (state.selectedAnimationLayer) {
        updateEditorSelectedLayer(editor);
        editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
        // If the current frame now shows a different drawing, the one selected before stays
        // selected as a secondary drawing, so the reversed set does not lose a member.
        if (previous && state.selectedDrawing != previous && !state.secondarySelectedAnimationDrawings.contains(*previous)) {
            state.secondarySelectedAnimationDrawings.insert(*previous);
            editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection | RefreshFlags::changeSecondarySelection);
        }
        // The primary drawing must not be listed as secondary too. This comes after the insertion
        // above so that it has the last word.
        if (state.selectedDrawing) state.secondarySelectedAnimationDrawings.erase(*state.selectedDrawing);
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas(editor);
    if (history) history->endEdits();
}

// Removes drawings together with the layers they contain. The ids are all resolved first: one that
// has no drawing or no layer refuses the whole action before anything has changed.
void deleteDrawing(AnimationEditor& editor, const DeleteDrawingAction& action) {
    std::vector<std::shared_ptr<AnimationDrawing>> drawings;
    std::vector<GUID> layers;
    for (const GUID& id : action.drawingIds) {
        auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing || !drawing->layerId) return;
        layers.push_back(*drawing->layerId);
        drawings.push_back(std::move(drawing));
    }
    if (!timelineLayersAllowEdit(editor, layers)) return;
    const auto history = beginDrawingEdit(editor, DeleteDrawingAction::LOCALIZATION_KEY);
    const bool magnetic = editor.editState().magneticTimeline;
    const auto& props = standardAnimationLayerProperties();
    bool complete = true;
    for (const auto& drawing : drawings) {
        const auto layer = layerAs<StandardAnimationLayer>(
            editor.currentClip()->layers[*drawing->layerId]);
        // The empty iterator only fills the case without a layer; the test below checks the layer
        // first and so never compares it.
        const auto at = layer ? std::find(layer->drawings.begin(), layer->drawings.end(), drawing->id())
                              : std::vector<GUID>::iterator{};
        if (!layer || at == layer->drawings.end()) {
            complete = false;
            break;
        }
        const auto index = size_t(at - layer->drawings.begin());
        // On the magnetic timeline the later drawings close the gap, moving left by the removed
        // length. Deleting 3-5 takes off 3 frames, so a drawing at 6-8 moves to 3-5. This must run
        // while the drawing is still in the list, because index counts from its place there.
        if (magnetic)
            for (size_t i = index + 1; i < layer->drawings.size(); ++i)
                if (const auto later = editor.currentClip()->getDrawing(layer->drawings[i])) {
                    shiftDrawing(editor, *later, -(drawing->end - drawing->start + 1));
                }
        // The drawing's layers, with those nested in them, are collected while the clip still
        // holds them; after the removal below they could no longer be looked up.
        const std::vector<GUID> content = flatten(drawing->layers, *editor.currentClip(), false);
        (void)editArray(*editor.editor(), "", *layer, props.drawings, EditArrayOperation<GUID>::remove(int64_t(index)));
        std::shared_ptr<GenericEdit> edit;
        // The edit stays null without a history or while undo or redo is running. The removals are
        // then only marked on the clip and not recorded.
        if (history && !history->duringUndoRedo()) {
            history->ensureGenericEdit();
            edit = history->currentEditContext() ? history->currentEditContext()->genericEdit : nullptr;
        }
        // Recording comes before the removal from the clip, for the drawing here and for its
        // layers below.
        if (edit) edit->recordRemovedDrawing(*drawing, *editor.currentClip());
        else editor.currentClip()->markDrawingAsRemoved(drawing->id());
        editor.currentClip()->drawings.remove(drawing->id());
        for (const GUID& id : content) {
            const auto contentLayer = editor.currentClip()->layers[id];
            // A layer already gone from the clip is passed over, so nothing is recorded twice.
            if (!contentLayer) continue;
            if (edit) edit->recordRemovedLayer(contentLayer, *editor.currentClip(), false);
            else editor.currentClip()->markLayerAsRemoved(id, contentLayer->type());
            contentLayer->drawingId.reset();
            editor.currentClip()->layers.remove(id);
        }
    }
    if (complete) {
        if (const auto selected = editor.editState().selectedAnimationLayer) selectLayer(editor, *selected, true);
        renderWholeCanvas(editor);
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
    if (history) history->endEdits();
}

// Gathers the selected drawings and, of the selected layers, the groups only; a selected
// frame-by-frame layer is not deleted itself. The steps opened inside join the one opened here, so
// a single undo brings all of it back.
void clearSelectedDrawingsAndTimelineGroups(AnimationEditor& editor) {
    const auto history = editor.history();
    if (history) (void)history->beginEdits();
    std::unordered_set<GUID> ids = editor.editState().getSelectedDrawings();
    for (const GUID& id : editor.editState().getSelectedAnimationLayers())
        if (const auto layer = editor.currentClip()->layers[id]; layer && layer->type() == LayerType::group)
            ids.insert(id);
    deleteLayersOfSelection(editor, std::move(ids));
    if (history) history->endEdits();
}

// Records whatever owns the sibling list before it changes: the clip's data for the top level, the
// parent layer for a group. Without a history there is nothing to do.
void loopRecordSiblings(AnimationEditor& editor, const std::optional<GUID>& parent) {
    const auto history = editor.history();
    if (!history) return;
    if (!parent) history->registerClipDataChange(editor.currentClip()->data);
    else loopRecordModifiedLayer(editor, editor.currentClip()->layers[*parent]);
}

void loopRecordModifiedLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& layer) {
    const auto history = editor.history();
    if (!history || !layer) return;
    // A layer added in this step is taken as it ends up; an earlier state would bring it back.
    if (const auto& context = history->currentEditContext(); context && context->genericEdit &&
                                                             context->genericEdit->addedLayers &&
                                                             context->genericEdit->addedLayers->contains(layer->id()))
        return;
    // Has to be called before the layer changes, since this is the state that undo returns to.
    history->registerModifiedLayer(layer, *editor.currentClip());
}

// Wraps the given drawings and groups in a new looping group. It measures their span, decides
// which layers move whole and which give up only some drawings, adds the group above the topmost
// of them, and then moves everything in. The ids may mix drawings and group layers; others are
// ignored.
void loopDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& ids) {
    std::optional<int64_t> first, last;
    std::unordered_set<GUID> involved;
    for (const GUID& id : ids) {
        if (const auto drawing = editor.currentClip()->getDrawing(id)) {
            // The span grows to hold each item; value_or seeds it with the first one. Drawings 3-4
            // and 6-9 give 3 to 9.
            first = std::min(first.value_or(drawing->start), drawing->start);
            last = std::max(last.value_or(drawing->end), drawing->end);
            if (drawing->layerId) involved.insert(*drawing->layerId);
        } else if (const auto group = layerAs<GroupLayer>(editor.currentClip()->layers[id]);
                   group && !group->drawingId) {
            // A group without its own range counts from frame 1 to the clip's last visible frame.
            const int64_t start = group->startFrame.value_or(1);
            const int64_t end = group->endFrame ? *group->endFrame
                                                : editor.currentClip()
                                                      ->getLastFrames(editor.engine()->resourceManager().get())
                                                      .lastGloballyVisibleFrame;
            first = std::min(first.value_or(start), start);
            last = std::max(last.value_or(end), end);
            involved.insert(id);
        }
    }
    if (!first) return;
    // Layers giving up only some of their drawings keep the rest; the listed ones move out.
    std::unordered_map<GUID, std::vector<GUID>> drawingsToMove;
    for (const GUID& id : involved)
        if (const auto layer = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[id])) {
            std::vector<GUID> listed;
            for (const GUID& drawing : layer->drawings)
                if (ids.contains(drawing)) listed.push_back(drawing);
            // Only layers that are partly listed get an entry. A missing entry therefore means,
            // further down, that the layer moves as a whole.
            if (listed.size() < layer->drawings.size()) drawingsToMove[id] = std::move(listed);
        }
    // A layer whose group is also involved goes along inside that group and must not be moved
    // separately. Its entry in drawingsToMove may remain, but is not read, as only the filtered
    // ids are walked from here on.
    involved = editor.currentClip()->filterOutChildrenOfSelectedGroups(involved);
    if (involved.empty()) return;
    // A layer giving up some of its drawings changes as a drag of them would change it: a locked or
    // hidden one refuses the loop. A layer that moves whole into the loop is moved as the layers
    // panel moves a locked layer.
    std::vector<GUID> giving;
    for (const GUID& id : involved)
        if (drawingsToMove.contains(id)) giving.push_back(id);
    if (!timelineLayersAllowEdit(editor, giving)) return;
    const auto history = beginDrawingEdit(editor, "action.loop_drawings");
    FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, false);
    std::vector<FlattenedHierarchy::FlattenedIndexDescription> ordered;
    for (const GUID& id : involved)
        if (auto description = hierarchy.getIndexDescription(id)) ordered.push_back(std::move(*description));
    // Ordered from bottom to top, so back() is the topmost item and the items keep their stacking
    // inside the new group.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.flattenedIndex < b.flattenedIndex; });
    // The history step is open from here on, so each early return has to end it.
    if (ordered.empty()) {
        if (history) history->endEdits();
        return;
    }
    const FlattenedHierarchy::FlattenedIndexDescription& anchor = ordered.back();
    const std::optional<GUID> anchorParent = anchor.parent;
    // Looked up to make sure that the parent can take the new group, before anything is added.
    std::vector<GUID>* anchorSiblings = drawingEditsSiblings(*editor.currentClip(), anchorParent);
    if (!anchorSiblings) {
        if (history) history->endEdits();
        return;
    }
    AddLayerAction addGroup;
    addGroup.layerType = LayerType::group;
    addGroup.groupId = anchorParent;
    // One past the anchor in its sibling list, which puts the group directly above the topmost
    // item.
    addGroup.insertionIndex = anchor.siblingIndex + 1;
    addGroup.selectNewLayer = true;
    // Ends are inclusive: a span of 3-6 is 4 frames long, so the group runs from 3 to 10, which is
    // 8 frames or two rounds.
    const int64_t start = *first, end = *last + (*last - *first + 1);  // twice the looped span
    addGroup.configureNewLayer = [start, end](BaseLayer& layer) {
        // The cast holds because addGroup asks for a group layer.
        auto& loop = static_cast<GroupLayer&>(layer);
        loop.loopMode = LoopMode::normal;
        loop.startFrame = start;
        loop.endFrame = end;
    };
    const std::optional<GUID> groupId = addLayer(editor, addGroup);
    const auto group = groupId ? layerAs<GroupLayer>(editor.currentClip()->layers[*groupId])
                               : nullptr;
    if (!group) {
        if (history) history->endEdits();
        return;
    }

    // The moves are only gathered in the loop and carried out after it, so the parents read from
    // ordered stay valid throughout.
    MoveDrawingsAction drawingMoves;
    MoveLayerAction layerMoves;
    for (size_t j = 0; j < ordered.size(); ++j) {
        const GUID& id = ordered[j].node;
        const std::optional<GUID> parent = ordered[j].parent;
        const auto listed = drawingsToMove.find(id);
        if (listed == drawingsToMove.end()) {
            // The index j keeps the bottom-to-top order within the group.
            layerMoves.items.push_back({id, parent, group->id(), int64_t(j)});
            continue;
        }
        const auto original = editor.currentClip()->layers[id];
        // A layer that keeps some of its drawings cannot move itself. A copy of it goes into the
        // group and receives the listed drawings, while the original stays in place with the rest.
        const DuplicationResult copy = pemlark::duplicateLayer(*original, *editor.currentClip(),
                                                               DuplicateOptions{false});
        copy.apply(history.get(), *editor.currentClip(), *editor.project(), false, std::nullopt, std::nullopt);
        // Each drawing keeps its start frame and changes only its layer, from the original to the
        // copy.
        for (const GUID& drawingId : listed->second)
            if (const auto drawing = editor.currentClip()->getDrawing(drawingId))
                drawingMoves.moves.insert_or_assign(drawingId, DrawingsMoveData::Move{id, copy.id, int64_t(j), drawing->start});
        if (std::vector<GUID>* siblings = drawingEditsSiblings(*editor.currentClip(), parent)) {
            // The copy enters beside its original before it moves into the group.
            loopRecordSiblings(editor, parent);
            siblings->push_back(copy.id);
            if (const auto layer = editor.currentClip()->layers[copy.id]) layer->parentGroupId = parent;
        }
        layerMoves.items.push_back({copy.id, parent, group->id(), int64_t(j)});
    }
    // Layers go first, so that the copies are already in the group when their drawings arrive.
    moveLayer(editor, layerMoves);
    moveDrawings(editor, drawingMoves);
    (void)autoAdjustPivot(editor, AutoAdjustPivotAction{group->id(), std::nullopt}, false, nullptr);
    if (history) history->endEdits();
}

}  // namespace pemlark
