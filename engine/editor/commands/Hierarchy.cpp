// Layers re-parented in the clip's transform hierarchy, each keeping its world
// placement through its transform keyframes.
#include "engine/editor/commands/Hierarchy.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Holds references only, so it must not outlive the command that builds it. initialParents is the
// parent map from before the first move.
struct HierarchyEditContext {
    AnimationClip& clip;
    RenderDataSet& renderData;
    const std::unordered_map<GUID, GUID>& initialParents;
};

// World transform of a prospective parent, identity for none or for a layer the clip does not
// hold. Animation layers are resolved by climbing the initial parents and multiplying outermost
// first: a layer translated by 10 under a root translated by 5 gives 15. A parent met a second
// time ends the climb with identity, so a cycle cannot recurse forever.
AffineTransform hierarchyParentWorld(const HierarchyEditContext& context, const std::optional<GUID>& parent,
                                     std::unordered_set<GUID>& visited) {
    if (!parent || !visited.insert(*parent).second) return AffineTransform::identity;
    const auto layer = context.clip.layers[*parent];
    if (!layer) return AffineTransform::identity;
    if (layerAs<StandardAnimationLayer>(layer.get())) {
        const auto up = context.initialParents.find(*parent);
        const std::optional<GUID> grandParent =
            up == context.initialParents.end() ? std::nullopt : std::optional<GUID>(up->second);
        return hierarchyParentWorld(context, grandParent, visited) * layer->getLocalToParent(context.renderData);
    }
    // Other layers report their own parent's world transform; when there is none, the local
    // transform alone is the result.
    return layer->getParentToWorld(context.renderData).value_or(AffineTransform::identity) *
           layer->getLocalToParent(context.renderData);
}

}  // namespace

// The moves are first played on a copy of the hierarchy while the needed transform changes are
// collected. Keyframes and the clip's hierarchy are written only after the last move, so each
// change is measured from the same starting state.
void editTransformHierarchy(AnimationEditor& editor, const EditTransformHierarchyAction& action) {
    if (action.moves.empty()) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(EditTransformHierarchyAction::localizationKey);
    }
    AnimationClip& clip = *editor.currentClip();
    const TransformHierarchy before = clip.data.transformHierarchy;
    TransformHierarchy working = before;
    const std::unordered_set<GUID> initialItems = before.getAllItems();
    const std::unordered_map<GUID, GUID> initialParents = before.getParentMap();
    RenderDataSet& renderData = editor.currentRenderData();
    const HierarchyEditContext context{clip, renderData, initialParents};

    std::vector<TransformUpdateAfterLayerHierarchyChange> updates;
    // Notes what the layer needs to stay in place under a parent with the given world transform.
    // Where the layer itself yields no update and is an animation layer, the updates come from the
    // content of its drawings.
    const auto record = [&](const GUID& id, const AffineTransform& parentToWorld) {
        const auto layer = clip.layers[id];
        if (!layer) return;
        if (auto u = transformUpdateForNewParent(layer, renderData, parentToWorld)) updates.push_back(std::move(*u));
        else if (const auto* timeline = layerAs<StandardAnimationLayer>(layer.get()))
            appendDrawingContentUpdates(editor, *timeline, renderData, parentToWorld, updates);
    };
    const auto parentWorld = [&](const std::optional<GUID>& parent) {
        std::unordered_set<GUID> visited;
        return hierarchyParentWorld(context, parent, visited);
    };

    for (const EditTransformHierarchyAction::Move& move : action.moves) {
        const size_t index = static_cast<size_t>(std::max<int64_t>(move.toIndex, 0));
        const bool member = initialItems.contains(move.layer);
        if (move.removeFromHierarchy) {
            // A layer that was not in the hierarchy at the start has nothing to leave.
            if (!member) continue;
            record(move.layer, AffineTransform::identity);
            // The whole subtree goes, so each descendant also loses its parent and is measured
            // against identity. This has to come before the removal, after which the working copy
            // no longer lists them.
            for (const GUID& child : working.getAllChildren(move.layer)) record(child, AffineTransform::identity);
            working.removeBoneAndAllOfItsChildren(move.layer);
            continue;
        }
        // The hierarchy stays a forest: no layer goes under itself or one of its descendants.
        if (move.intoParent) {
            // Read from the working copy, so a move is judged after the ones before it: a child
            // taken out to the roots first may then become its old parent's parent.
            const std::vector<GUID> descendants = working.getAllChildren(move.layer);
            if (*move.intoParent == move.layer ||
                std::find(descendants.begin(), descendants.end(), *move.intoParent) != descendants.end())
                continue;
        }
        // Uses the parents from before the command, not the working ones: the layers' transforms
        // are still unedited at this point and belong to the old parents.
        record(move.layer, parentWorld(move.intoParent));
        if (member) working.removeItemButKeepChildren(move.layer);
        working.add(move.layer, move.intoParent ? &*move.intoParent : nullptr, index);
    }

    for (const TransformUpdateAfterLayerHierarchyChange& update : updates) {
        applyTransformEditsToAllKeyframes(update.transformDiff, *update.layer, update.oldTransform.position,
                                          *editor.editor());
        editor.canvas()->setNeedsRender(std::nullopt, true, true);
    }
    // Moves that end in the starting arrangement register no clip data change. The registration
    // comes first, while clip.data still holds the old roots and children.
    if (working.roots != before.roots || working.children != before.children) {
        if (history) history->registerClipDataChange(clip.data);
        clip.data.transformHierarchy.roots = std::move(working.roots);
        clip.data.transformHierarchy.children = std::move(working.children);
    }
    // Reached even if the moves were all skipped, so the refresh happens either way.
    clip.refreshFlags.allAreDirty = true;
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeTransformHierarchy);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
}

}  // namespace pemlark
