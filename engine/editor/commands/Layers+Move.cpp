// Moving layers among groups, drawings and the timeline, each keeping its place
// on the canvas, with the pivots of the groups left and entered re-centred afterwards.
#include "engine/editor/commands/Layers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Clamps the index at both ends: a negative one inserts at the front, and 7 in a list of three
// appends.
void moveLayerInsert(std::vector<GUID>& ids, const GUID& id, int64_t index) {
    const size_t at = std::min(static_cast<size_t>(std::max<int64_t>(index, 0)), ids.size());
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
}

// Removes the first match only and tells whether there was one.
bool moveLayerErase(std::vector<GUID>& ids, const GUID& id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    ids.erase(it);
    return true;
}

}  // namespace

// Asks whether a container, the group left or entered, may be edited. No container and an id the
// clip does not know both count as allowed. A layer in a drawing is passed to the permission check
// as a content layer, others as an animation layer. A refusal shows the alert from here, so
// callers just stop.
bool canMoveLayer(AnimationEditor& editor, const std::optional<GUID>& parent) {
    if (!parent) return true;
    const auto layer = editor.currentClip()->layers[*parent];
    if (!layer || allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) return true;
    const auto refusal = layer->drawingId ? disallowedEditInfo(editor, std::nullopt, layer->id(), false)
                                          : disallowedEditInfo(editor, layer->id(), std::nullopt, false);
    if (!refusal) return true;
    showDisallowedLayerEditAlert(editor, *refusal);
    return false;
}

// Gives the matrix from the content space of the item's new parent to the world, against which the
// layer's transform is recomputed. The parent is the group entered, or for a layer that stays in a
// drawing outside a group, the animation layer showing that drawing. The cache belongs to one
// move, so several layers sent to the same parent share one computation.
AffineTransform worldPreservingTransform(AnimationEditor& editor, const MoveLayerAction::Item& item,
                                         RenderDataSet& renderData,
                                         std::unordered_map<GUID, AffineTransform>& cache) {
    std::optional<GUID> parent;
    if (item.into && editor.currentClip()->layers[*item.into]) parent = item.into;
    else if (const auto layer = editor.currentClip()->layers[item.layer]; layer && layer->drawingId)
        parent = editor.currentClip()->findAnimationLayerOfDrawingLayer(*layer);
    // With no parent the layer goes to the timeline itself, where parent space is world space.
    if (!parent) return AffineTransform::identity;
    if (const auto it = cache.find(*parent); it != cache.end()) return it->second;
    const auto layer = editor.currentClip()->layers[*parent];
    if (!layer) return AffineTransform::identity;
    // The right-hand factor applies first: from the parent's content to the space around it, then
    // to the world.
    const AffineTransform world =
        layer->getParentToWorld(renderData).value_or(AffineTransform::identity) * layer->getLocalToParent(renderData);
    cache.emplace(*parent, world);
    return world;
}

// The id is copied even when it is empty, which is how a layer entering a group on the timeline
// stops belonging to a drawing.
void setDrawingOfMovedLayer(AnimationEditor& editor, const GUID& id, const BaseLayer& into) {
    const auto layer = editor.currentClip()->layers[id];
    if (!layer) return;
    edit(*editor.editor(), std::string_view{}, *layer, baseLayerProperties().drawingId, into.drawingId);
}

// Used for a standard animation layer that has no stored transform to correct. The correction goes
// to the top-level layers of its drawings instead; layers nested in groups follow their group.
void appendDrawingContentUpdates(AnimationEditor& editor, const StandardAnimationLayer& layer, RenderDataSet& current,
                                 const AffineTransform& parentToWorld,
                                 std::vector<TransformUpdateAfterLayerHierarchyChange>& updates) {
    AnimationClip& clip = *editor.currentClip();
    for (const GUID& drawingId : layer.drawings) {
        const auto drawing = clip.getDrawing(drawingId);
        if (!drawing) continue;
        // Keeps a set fetched for another frame alive while the raw pointer below refers to it.
        std::shared_ptr<RenderDataSet> held;
        RenderDataSet* set = &current;
        // Content is measured at a frame its drawing covers, both ends included. For a drawing on
        // frames 10 to 19, a current frame of 12 uses the current set, while a current frame of 5
        // fetches the set for frame 10.
        if (current.frame() < drawing->start || current.frame() > drawing->end) {
            RenderDataSetHandle handle = current.handle();
            handle.frame = drawing->start;
            // The handle is a copy, so dropping the onion skin and changing the frame leave the
            // current set's handle alone.
            handle.onionSkin.reset();
            held = editor.engine()->renderDataSets()->get(handle);
            // The fetched set is brought up to date before transforms are read from it.
            held->updateIfNecessary(editor.renderDataServices(), editor.project()->id(), {}, std::nullopt);
            set = held.get();
        }
        for (const GUID& contentId : drawing->layers)
            if (const auto content = clip.layers[contentId])
                if (auto u = transformUpdateForNewParent(content, *set, parentToWorld)) updates.push_back(std::move(*u));
    }
}

// Works in passes: check every item, take all layers out while noting their transform corrections,
// put them in, apply the corrections, mark what must be redrawn and re-centre pivots. An item that
// fails a check abandons the whole move before anything has changed, so there is no half-finished
// move to undo.
void moveLayer(AnimationEditor& editor, const MoveLayerAction& action) {
    AnimationClip& clip = *editor.currentClip();
    for (const MoveLayerAction::Item& item : action.items) {
        if (!canMoveLayer(editor, item.from) || !canMoveLayer(editor, item.into)) return;
        const auto layer = clip.layers[item.layer];
        if (!layer) return;
        // A camera or background may be reordered on the timeline but not put into a group.
        if ((layer->type() == LayerType::camera || layer->type() == LayerType::background) && item.into) return;
        // The removal pass below uses the drawing without testing it for null and relies on this
        // check.
        if (layer->drawingId && !clip.getDrawing(*layer->drawingId)) return;
        // A group sent into itself or below itself would leave the tree with its layers.
        if (item.into) {
            const std::vector<GUID> subtree = flatten({layer->id()}, clip, false);
            if (std::find(subtree.begin(), subtree.end(), *item.into) != subtree.end()) return;
        }
    }

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MoveLayerAction::localizationKey);
    }
    // Taken before the first change, so the corrections are computed from where the layers stood
    // before the move.
    RenderDataSet& r0 = editor.currentRenderData();
    std::vector<TransformUpdateAfterLayerHierarchyChange> updates;
    std::unordered_set<GUID> touchedGroups;
    std::unordered_set<GUID> touchedDrawings;
    bool animationLayerMoved = false;
    std::unordered_map<GUID, AffineTransform> parentWorlds;
    // Filled on first need and then kept for the remaining items.
    std::optional<std::unordered_set<GUID>> hierarchyMembers;

    // All layers leave their lists before one is inserted, so toIndex counts in lists without the
    // moved layers. Moving A and C of A B C D to 1 and 2 leaves B D, then gives B A D and finally
    // B A C D.
    for (const MoveLayerAction::Item& item : action.items) {
        const auto layer = clip.layers[item.layer];
        if (!layer) continue;
        // A move within the same container changes the order only, and the transform can stay.
        if (item.from != item.into) {
            if (storedTransformOf(*layer)) {
                if (auto u = transformUpdateForNewParent(layer, r0,
                                                         worldPreservingTransform(editor, item, r0, parentWorlds)))
                    updates.push_back(std::move(*u));
            } else if (const auto* timeline = layerAs<StandardAnimationLayer>(layer.get());
                       timeline && item.from.has_value() != item.into.has_value()) {
                if (!hierarchyMembers) hierarchyMembers = clip.data.transformHierarchy.getAllItems();
                // A layer that takes part in the transform hierarchy gets no correction of its
                // drawings' content here.
                if (!hierarchyMembers->contains(layer->id())) {
                    appendDrawingContentUpdates(editor, *timeline, r0,
                                                worldPreservingTransform(editor, item, r0, parentWorlds), updates);
                }
            }
        }
        // Both the group left and the group entered are remembered, since the content of each
        // changes and with it the centre.
        if (item.from) touchedGroups.insert(*item.from);
        if (item.into) touchedGroups.insert(*item.into);
        if (layer->drawingId) touchedDrawings.insert(*layer->drawingId);
        else animationLayerMoved = true;

        if (item.from) {
            if (const auto group = layerAs<GroupLayer>(clip.layers[*item.from])) {
                const auto at = std::find(group->children.begin(), group->children.end(), layer->id());
                if (at != group->children.end())
                    editArray(*editor.editor(), std::string_view{}, *group, groupLayerProperties().children,
                                               EditArrayOperation<GUID>::remove(at - group->children.begin()));
            }
        } else if (layer->drawingId) {
            const auto drawing = clip.getDrawing(*layer->drawingId);
            // The drawing is handed to the history before its list changes, the same order as in
            // the insertion pass below.
            if (history) history->registerModifiedDrawing(*drawing, clip);
            moveLayerErase(drawing->layers, layer->id());
            drawing->lastModifiedDate = Date::now();
        } else {
            if (history) history->registerClipDataChange(clip.data);
            moveLayerErase(clip.data.animationLayerOrder, layer->id());
        }
    }

    // The pointers refer to the caller's action, which outlives this function.
    std::vector<const MoveLayerAction::Item*> ordered;
    for (const auto& item : action.items) ordered.push_back(&item);
    // Lower targets go in first, so a later insertion does not shift an earlier one off its index.
    // Items with equal indexes keep the order of the action, and the later one is then inserted in
    // front of the earlier one.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->toIndex < b->toIndex; });

    const BaseLayerProperties& base = baseLayerProperties();
    for (const MoveLayerAction::Item* item : ordered) {
        const auto layer = clip.layers[item->layer];
        const auto group = item->into ? layerAs<GroupLayer>(clip.layers[*item->into]) : nullptr;
        if (group) {
            // An index past the end appends to the group.
            const int64_t at = std::min<int64_t>(item->toIndex, static_cast<int64_t>(group->children.size()));
            editArray(*editor.editor(), std::string_view{}, *group, groupLayerProperties().children,
                                       EditArrayOperation<GUID>::insert(at, item->layer));
            if (!layer) continue;
            // Membership is stored twice, in the group's children and in the layer's
            // parentGroupId, and the two have to be changed together.
            edit(*editor.editor(), std::string_view{}, *layer, base.parentGroupId, std::optional<GUID>(group->id()));
            // Descendants carry the drawing's id themselves, so a change of drawing has to reach
            // the whole subtree and not just the layer moved.
            if (layer->drawingId != group->drawingId)
                for (const GUID& id : flatten({layer->id()}, clip, false)) setDrawingOfMovedLayer(editor, id, *group);
            continue;
        }
        if (!layer) continue;
        // Outside a group the layer lands in the list of the drawing it still belongs to, or on
        // the timeline if it has none.
        if (layer->parentGroupId)
            edit(*editor.editor(), std::string_view{}, *layer, base.parentGroupId, std::optional<GUID>{});
        if (const auto drawing = layer->drawingId ? clip.getDrawing(*layer->drawingId) : nullptr) {
            if (history) history->registerModifiedDrawing(*drawing, clip);
            moveLayerInsert(drawing->layers, layer->id(), item->toIndex);
            drawing->lastModifiedDate = Date::now();
        } else {
            if (history) history->registerClipDataChange(clip.data);
            moveLayerInsert(clip.data.animationLayerOrder, layer->id(), item->toIndex);
        }
    }

    // Applied only now that the layers hang from their new parents; each update carries the
    // difference and the old position worked out before the move.
    for (const TransformUpdateAfterLayerHierarchyChange& update : updates) {
        applyTransformEditsToAllKeyframes(update.transformDiff, *update.layer, update.oldTransform.position,
                                          *editor.editor());
        editor.canvas()->setNeedsRender(std::nullopt, true, true);
    }

    // Once a timeline layer has moved, everything is marked dirty. Otherwise it is enough to mark
    // the content of the drawings the layers came from.
    if (animationLayerMoved) {
        clip.refreshFlags.allAreDirty = true;
    } else {
        for (const GUID& drawingId : touchedDrawings)
            if (const auto drawing = clip.getDrawing(drawingId))
                for (const GUID& id : flatten(drawing->layers, clip, false))
                    clip.refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
    }

    // Asked for again instead of reusing the set from the start, because the pivots must be
    // measured on the finished arrangement.
    RenderDataSet& measured = editor.currentRenderData();
    // Passing true also adjusts the groups around each of these; a group whose pivot may not move
    // is simply passed over.
    for (const GUID& group : touchedGroups)
        (void)autoAdjustPivot(editor, AutoAdjustPivotAction{group, std::nullopt}, true, &measured);

    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) history->endEdits();
}

}  // namespace pemlark
