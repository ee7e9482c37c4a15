// Layers duplicated in place, and the visibility and lock of layers, each as
// one undo step.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Layers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/project/Project.hpp"
#include "platform/foundation/Log.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// After the first occurrence of after, or at the end.
void duplicateInsertAfter(std::vector<GUID>& ids, const GUID& after, const GUID& id) {
    const auto it = std::find(ids.begin(), ids.end(), after);
    // The end case is separate because stepping past the end iterator isn't valid. For ids a, b,
    // inserting c after a gives a, c, b.
    ids.insert(it == ids.end() ? ids.end() : it + 1, id);
}

}  // namespace

// Works in two passes: first every source is copied and the id maps are filled, then each copy is
// placed beside its source. Placing needs the complete map, since one duplicated layer can refer
// to another that is copied later.
void duplicateLayer(AnimationEditor& editor, const DuplicateLayerAction& action) {
    const auto history = editor.history();
    // Without a history nothing is duplicated, unlike the visibility and lock commands below,
    // which still make their change.
    if (!history) return;
    (void)history->beginEdits();
    history->setEditName(DuplicateLayerAction::localizationKey);
    flushWithoutRendering(*editor.editor());
    AnimationClip& clip = *editor.currentClip();

    std::vector<DuplicationResult> results;
    std::unordered_map<GUID, GUID> copyOf;  // source id to copy id
    // Keyed by the source id of the transform parent. The key is translated to the copy's id once
    // all copies exist, while the child ids are used as they stand.
    std::unordered_map<GUID, std::vector<GUID>> links;
    // A selected layer inside a selected group is dropped here, because it is already copied along
    // with its group and would otherwise appear twice.
    for (const GUID& id : clip.filterOutChildrenOfSelectedGroups(action.layers)) {
        const auto layer = clip.layers[id];
        if (!layer) continue;
        // Only this layer is skipped; the rest of the selection is still duplicated.
        if (layer->type() == LayerType::camera || layer->type() == LayerType::background) {
            writeStandardError("Camera / Background layers can't be duplicated\n");
            continue;
        }
        // Not a recursion: the arguments select the overload that copies a layer within a clip.
        DuplicationResult result = pemlark::duplicateLayer(*layer, clip, DuplicateOptions{true});
        // The result maps copy to source; the shared map is turned round, from source to copy.
        for (const auto& [copy, source] : result.originalLayerIds) copyOf.insert_or_assign(source, copy);
        for (const auto& [parent, children] : result.transformHierarchy.children) {
            std::vector<GUID>& list = links[parent];
            // Inserting at the front reverses the order, and the insertion into the clip's
            // hierarchy below reverses it back. Children c1, c2 are held as c2, c1 and end up as
            // c1, c2 ahead of those already there.
            for (const GUID& child : children) list.insert(list.begin(), child);
        }
        results.push_back(std::move(result));
    }

    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    // The hierarchies are built on first use and then shared by the results: one for the timeline
    // and one for each drawing that holds a source.
    std::optional<FlattenedHierarchy> timelineHierarchy;
    std::unordered_map<GUID, FlattenedHierarchy> drawingHierarchies;
    std::shared_ptr<BaseLayer> lastCopy;
    for (const DuplicationResult& result : results) {
        // result.id is the id of the topmost copy; its source tells where the copy has to go.
        const auto source = result.originalLayerIds.find(result.id);
        if (source == result.originalLayerIds.end()) continue;
        const auto original = clip.layers[source->second];
        if (!original) continue;

        FlattenedHierarchy* hierarchy = nullptr;
        if (original->drawingId) {
            auto it = drawingHierarchies.find(*original->drawingId);
            if (it == drawingHierarchies.end()) {
                auto resolver = std::make_shared<DrawingLayerHierarchyResolver>(weakSelf, clip.getDrawing(*original->drawingId));
                it = drawingHierarchies
                         .emplace(*original->drawingId,
                                  FlattenedHierarchy(resolver, nullptr, FlattenedHierarchy::Order::bottomToTop, true))
                         .first;
            }
            hierarchy = &it->second;
        } else {
            if (!timelineHierarchy) {
                timelineHierarchy.emplace(std::make_shared<AnimationLayerVisualHierarchyResolver>(weakSelf), nullptr,
                                          FlattenedHierarchy::Order::bottomToTop, true);
            }
            hierarchy = &*timelineHierarchy;
        }

        // Cleared before apply, so the copies enter the clip without the flag and no separate edit
        // is needed.
        for (const auto& [_, copy] : result.layers) copy->fillReference = false;
        // Gets the map of all copies, not just this result's own. Afterwards the clip can find the
        // copy by its id, which the lookup at the end of this loop relies on.
        result.apply(history.get(), clip, *editor.project(), false, std::nullopt, copyOf);

        // The parent is looked up through the source, since the copy isn't in any list of siblings
        // yet.
        const std::optional<GUID> parentId = hierarchy->getParentNode(original->id());
        const auto parent = parentId ? layerAs<GroupLayer>(clip.layers[*parentId]) : nullptr;
        if (parent) {
            const auto at = std::find(parent->children.begin(), parent->children.end(), original->id());
            // Directly after the source: with children a, b, c and source b at index 1, the copy
            // is inserted at index 2, giving a, b, copy, c. If the source isn't among the
            // children, the copy goes last.
            const auto op = at == parent->children.end()
                                ? EditArrayOperation<GUID>::append(result.id)
                                : EditArrayOperation<GUID>::insert(at - parent->children.begin() + 1, result.id);
            editArray(*editor.editor(), std::string_view{}, *parent, groupLayerProperties().children, op);
        } else if (const auto drawing = original->drawingId ? clip.getDrawing(*original->drawingId) : nullptr) {
            // The drawing is registered with the history before its list changes; the clip data
            // below follows the same order.
            history->registerModifiedDrawing(*drawing, clip);
            duplicateInsertAfter(drawing->layers, original->id(), result.id);
            drawing->lastModifiedDate = Date::now();
        } else {
            history->registerClipDataChange(clip.data);
            duplicateInsertAfter(clip.data.animationLayerOrder, original->id(), result.id);
        }
        // Overwritten by each placed copy, so the last one becomes the selection.
        if (const auto copy = clip.layers[result.id]) lastCopy = copy;
    }

    // Done after all results, because a child and its transform parent can come from different
    // ones.
    if (!links.empty()) {
        history->registerClipDataChange(clip.data);
        TransformHierarchy& h = clip.data.transformHierarchy;
        for (const auto& [parent, children] : links) {
            const auto parentCopy = copyOf.find(parent);
            // A parent that wasn't duplicated has no copy to attach the children to, so its entry
            // is passed over.
            if (parentCopy == copyOf.end()) continue;
            std::vector<GUID>& list = h.children[parentCopy->second];
            // Taken before the insertions, so that a child already linked to this parent isn't
            // added a second time.
            const std::unordered_set<GUID> existing(list.begin(), list.end());
            for (const GUID& child : children)
                if (!existing.contains(child)) list.insert(list.begin(), child);
        }
        // The roots are derived from the child lists, so they are updated once, after the last
        // link.
        h.updateRootsFromChildren();
    }

    // A copy inside a drawing is selected as a content layer, any other as a timeline layer. If
    // nothing was placed, the selection stays as it was.
    if (lastCopy) {
        if (lastCopy->drawingId) editor.editor()->setSelectedLayer(lastCopy->id());
        else selectLayer(editor, lastCopy->id(), true);
    }
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    history->endEdits();
}

void changeLayerVisibility(AnimationEditor& editor, const ChangeLayerVisibilityAction& action) {
    const auto layer = editor.currentClip()->layers[action.layer];
    // Returns before a group is opened, so an unknown id leaves no empty undo step.
    if (!layer) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(ChangeLayerVisibilityAction::localizationKey);
    }
    const PropertyPath path = baseLayerProperties().visible.path();
    // Holds the old and the new value along with the setter. The same object is first applied to
    // the layer and then handed to the history, so the step recorded is exactly the one performed.
    auto edit = std::make_shared<EditAction<bool>>(
        ChangeLayerVisibilityAction::localizationKey, layer->id(), layer->visible, action.visible,
        [](BaseLayer& l, const bool& v) { l.visible = v; }, layerEditMergeId(layer->id(), path.text()));
    applyLayerEdit(*editor.editor(), edit, *layer);
    if (history) {
        history->addLayerEdit(edit);
        history->endEdits();
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::changedLayerVisibility);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
}

// Every listed layer is set to the one given state instead of being toggled, so a mixed selection
// ends up uniform and the order of the unordered ids doesn't matter. Ids without a layer are
// skipped.
void changeLayerLock(AnimationEditor& editor, const ChangeLayerLockAction& action) {
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(ChangeLayerLockAction::localizationKey);
    }
    for (const GUID& id : action.layers)
        if (const auto layer = editor.currentClip()->layers[id])
            pemlark::edit(*editor.editor(), std::string_view{}, *layer, baseLayerProperties().locked, action.locked);
    editor.editor()->setNeedsRefresh(RefreshFlags::changedLayerLock);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
}

}  // namespace pemlark
