// Pasting the clipboard's drawings onto frame-by-frame layers and its animation
// layers onto the timeline, each as one undo step.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Paste.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pemlark {

namespace {

// The copied drawing's root drawing; a copy without it breaks the clipboard's invariant.
const AnimationDrawing& copiedRootDrawing(const CopiedDrawings::DrawingData& data) {
    // copyData owns the drawing, so the returned reference lives as long as the clipboard entry
    // does, not just as long as the local pointer.
    const auto drawing = data.copyData.drawings[data.copyData.id];
    if (!drawing) fatalError("Invalid Duplication Result. Missing root element!");
    return *drawing;
}

// A missing id and a layer of another type both give null, so callers need a single test. Audio
// rows are standard layers too and come through; telling them apart takes isAudioLayer.
std::shared_ptr<StandardAnimationLayer> standardLayer(const AnimationClip& clip, const GUID& id) {
    const auto layer = clip.layers[id];
    if (!layer || layer->type() != LayerType::standard) return nullptr;
    return layerAs<StandardAnimationLayer>(layer);
}

// The undo step of a timeline paste, opened and named with the editor paused, the resources of a
// stashed clipboard imported; finish() resumes the editor and closes the step.
struct TimelinePaste {
    // The step is opened before the import so that both lie between beginEdits and endEdits.
    // Nothing closes it on destruction: once this object exists, each way out of the paste has to
    // go through finish(), early returns included, or the editor stays paused and the step open.
    TimelinePaste(AnimationEditor& editor, HistoryManager& history, std::string_view name, const Clipboard& clipboard)
        : editor(editor), history(history) {
        (void)history.beginEdits();
        history.setEditName(name);
        editor.setEditorActive(false);
        if (clipboard.isStashed) imported = importStashedClipboardResources(editor);
    }
    // Call it once, after the last change; a second call would end a step this object did not
    // begin.
    void finish() {
        editor.setEditorActive(true);
        history.endEdits();
    }

    // Held by reference only, so the caller keeps its own history pointer for as long as the step
    // is open.
    AnimationEditor& editor;
    HistoryManager& history;
    StashedClipboardImport imported;
};

}  // namespace

// The clipboard must hold drawings and neither content layers nor animation layers, and the
// selected row must be a standard layer that may be edited. pasteDrawings relies on this check for
// its later dereferences of the selection and of copiedDrawings.
bool canPasteDrawings(const AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (!context) return false;
    const Clipboard& clipboard = context->clipboard;
    if (clipboard.copiedContentLayers || !clipboard.copiedDrawings || clipboard.copiedDrawings->drawings.empty() ||
        clipboard.copiedAnimationLayers)
        return false;
    const auto& selected = editor.project()->editState().selectedAnimationLayer;
    const auto layer = selected ? standardLayer(*editor.currentClip(), *selected) : nullptr;
    if (!layer) return false;
    // The permission to edit regardless of state skips both the row's own lock and the wider
    // disallowedEditInfo test.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()) &&
        (layer->locked || disallowedEditInfo(editor, *selected, std::nullopt, false)))
        return false;
    // One drawing of the wrong kind refuses the whole paste: two pictures and one audio clip fit
    // neither an audio row nor a picture row.
    const auto& drawings = clipboard.copiedDrawings->drawings;
    return std::all_of(drawings.begin(), drawings.end(),
                       [&](const CopiedDrawings::DrawingData& d) { return d.isAudioClip == layer->isAudioLayer; });
}

void pasteDrawings(AnimationEditor& editor) {
    const auto history = editor.history();
    const auto context = editor.editContext();
    if (!history || !context || !canPasteDrawings(editor)) return;
    // Taken by value, so the paste reads one unchanging clipboard even if the context's own is
    // replaced along the way.
    const Clipboard clipboard = context->clipboard;
    ProjectEditState& state = editor.project()->mutableEditState();
    AnimationClip& clip = *editor.currentClip();
    // Not null here, since canPasteDrawings has just resolved the same selection.
    const auto selected = standardLayer(clip, *state.selectedAnimationLayer);
    TimelinePaste step(editor, *history, "action.paste_drawing", clipboard);
    const auto finish = [&] { step.finish(); };
    const StashedClipboardImport& imported = step.imported;
    // The step is already open at this point, so a failed import still has to close it; no drawing
    // has been touched yet.
    if (imported.failed) return finish();

    // Source rows to the rows they land on: the first on the selected layer, the others on the
    // rows that follow it; rows that are missing, of another kind or locked take nothing.
    const CopiedDrawings& copied = *clipboard.copiedDrawings;
    const std::vector<GUID>& rows = copied.animationLayerOrderTopToBottom;
    std::vector<std::pair<GUID, GUID>> targets;
    // A single copied row needs no knowledge of the neighbouring rows, so the hierarchy is built
    // only for two or more.
    if (rows.size() == 1) {
        targets.emplace_back(rows[0], selected->id());
    } else if (rows.size() >= 2) {
        // The rows as the timeline lists them, top-most first, each group before its children: the
        // copied rows, top first, go to the selected row and the rows below it.
        FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                     nullptr, FlattenedHierarchy::Order::bottomToTop, false);
        targets.emplace_back(rows[0], selected->id());
        // When the selected row is not in the flattened list there is nothing to count from, and
        // only the first copied row gets a target.
        if (const auto description = hierarchy.getIndexDescription(selected->id())) {
            const auto& nodes = hierarchy.nodes();
            for (size_t i = 1; i < rows.size(); ++i) {
                // The offset is the row's position among the copied rows, whether or not earlier
                // ones found a target, so a skipped row leaves a gap instead of pulling the rest
                // up. With the selection at index 3 and three copied rows, the other two aim at 4
                // and 5; in a list of five nodes the last of them is dropped.
                const int64_t at = description->flattenedIndex + int64_t(i);
                if (at < 0 || at >= int64_t(nodes.size())) continue;
                const auto target = standardLayer(clip, nodes[size_t(at)].id);
                // The lock of the selected row was tested by canPasteDrawings; the other rows are
                // tested only here.
                if (!target ||
                    (target->locked && !allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())))
                    continue;
                targets.emplace_back(rows[i], target->id());
            }
        }
    }

    // The drawing to paste behind: the one holding the selected content layer comes first, then
    // the selected drawing itself.
    std::shared_ptr<AnimationDrawing> after;
    if (state.selectedDrawingLayer)
        if (const auto layer = clip.layers[*state.selectedDrawingLayer]; layer && layer->drawingId)
            after = clip.getDrawing(*layer->drawingId);
    if (!after && state.selectedDrawing) after = clip.getDrawing(*state.selectedDrawing);
    // Behind a drawing that ends on frame 11 the paste starts on 12; with no such drawing it
    // starts on the current frame.
    const int64_t pasteFrame = after ? after->end + 1 : state.currentFrame;

    std::vector<const CopiedDrawings::DrawingData*> sorted;
    // Taken over the drawings of all rows together, so that rows keep their timing relative to
    // each other. canPasteDrawings has ruled out an empty list, so both extreme start values are
    // replaced before the subtraction below, which would overflow on them.
    int64_t first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    for (const CopiedDrawings::DrawingData& data : copied.drawings) {
        const AnimationDrawing& root = copiedRootDrawing(data);
        first = std::min(first, root.start);
        last = std::max(last, root.end);
        sorted.push_back(&data);
    }
    // Both ends count and so do gaps: drawings on 4 to 7 and 10 to 12 give first 4, last 12 and a
    // span of 9.
    const int64_t span = last - first + 1;
    if (span < 1) return finish();
    // The insertion further down puts drawings in one after another, so this order becomes their
    // order in the target's list. Equal starts keep the clipboard's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return copiedRootDrawing(*a).start < copiedRootDrawing(*b).start;
    });

    std::vector<DuplicationResult> pasted;
    for (const auto& [source, targetId] : targets) {
        const auto target = standardLayer(clip, targetId);
        if (!target) continue;
        // Kept untouched as the old value of the edit and to tell whether the list changed at all.
        const std::vector<GUID> before = target->drawings;
        std::vector<GUID> drawings = before;
        // The insertion index for the pasted drawings. The list's size doubles as the mark for "no
        // later drawing found yet", and is also the right place when there is none.
        size_t k = drawings.size();
        int64_t shift = 0;
        for (size_t i = 0; i < drawings.size(); ++i) {
            const auto drawing = clip.getDrawing(drawings[i]);
            if (!drawing) continue;
            if (drawing->start < pasteFrame) {
                // A drawing running into the pasted span ends before it, as a retime would leave it.
                if (drawing->end >= pasteFrame) {
                    // Recorded ahead of the write to its end. The start lies before pasteFrame, so
                    // at least one frame remains: with a paste on 12, a drawing on 8 to 20 is cut
                    // to 8 to 11.
                    recordModifiedDrawing(editor, *drawing);
                    drawing->end = pasteFrame - 1;
                }
                continue;
            }
            // The first drawing at or after the paste fixes one shift for itself and those that
            // follow, which preserves the gaps between them. With a paste on 12 and a span of 9, a
            // drawing starting on 15 moves by 12 + 9 - 15 = 6 to frame 21, right behind the last
            // pasted frame 20. One starting on 30 gives -9, raised to 0, and stays.
            if (k == drawings.size()) {
                k = i;
                shift = std::max<int64_t>(0, pasteFrame + span - drawing->start);
            }
            if (shift != 0) shiftDrawing(editor, *drawing, shift);
        }
        for (const CopiedDrawings::DrawingData* data : sorted) {
            // Each target takes only what was copied from its own source row.
            if (data->originalAnimationLayerId != source) continue;
            // A new duplicate for each paste: the layer and frames are changed on it, and the
            // clipboard entry keeps its copied frames for the next paste.
            DuplicationResult result = duplicateClipboardEntry(data->copyData);
            const auto root = result.drawings[result.id];
            if (!root) fatalError("Invalid Duplication Result. Missing root element!");
            root->layerId = target->id();
            // Moves by the distance from the earliest copied frame to the paste frame. With first
            // 4 and a paste on 12, 4 to 7 becomes 12 to 15 and 10 to 12 becomes 18 to 20.
            root->start += pasteFrame - first;
            root->end += pasteFrame - first;
            if (clipboard.isStashed) repointImportedResources(result, imported.resourceIds);
            // Runs after the root has its layer and frames and after the resources are repointed,
            // so what enters the clip is already in its final state.
            result.apply(history.get(), clip, *editor.project(), true, imported.textureOwners, std::nullopt);
            drawings.insert(drawings.begin() + int64_t(k), root->id());
            ++k;
            pasted.push_back(std::move(result));
        }
        // A row that received nothing keeps its list and gets no list edit.
        if (drawings != before)
            (void)edit(*editor.editor(), std::string_view{}, *target, standardAnimationLayerProperties().drawings,
                                        std::move(drawings), before);
    }
    // Waits until every row is filled, so the layers it works on are already in the clip.
    for (const DuplicationResult& result : pasted) wrapOversizedPixelLayersInSymbols(editor, result.layers);

    editor.setCurrentFrame(pasteFrame);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    renderWholeCanvas(editor);
    finish();
}

bool canPasteAnimationLayers(const AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (!context) return false;
    const Clipboard& clipboard = context->clipboard;
    // The selection is required because the place of the paste is derived from it; unlike for
    // drawings, any type of selected layer will do.
    return clipboard.copiedAnimationLayers && !clipboard.copiedAnimationLayers->layers.empty() &&
           !clipboard.copiedDrawings && !clipboard.copiedContentLayers &&
           editor.project()->editState().selectedAnimationLayer.has_value();
}

void pasteAnimationLayers(AnimationEditor& editor, bool retimeGroupsToCurrentFrame) {
    const auto history = editor.history();
    const auto context = editor.editContext();
    if (!history || !context || !canPasteAnimationLayers(editor)) return;
    const Clipboard clipboard = context->clipboard;
    const CopiedAnimationLayers& copied = *clipboard.copiedAnimationLayers;
    AnimationClip& clip = *editor.currentClip();
    const GUID selected = *editor.project()->editState().selectedAnimationLayer;
    TimelinePaste step(editor, *history, "action.paste_layer", clipboard);
    const auto finish = [&] { step.finish(); };
    const StashedClipboardImport& imported = step.imported;
    if (imported.failed) return finish();

    FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    const auto description = hierarchy.getIndexDescription(selected);
    // Without a place in the hierarchy there is no index to insert at, so the step closes with
    // nothing pasted.
    if (!description) return finish();
    // Stays null for a row at the top level, or whose parent is not a group; the copies then go
    // into the clip's own layer order.
    std::shared_ptr<GroupLayer> group;
    if (description->parent)
        if (auto parent = layerAs<GroupLayer>(clip.layers[*description->parent])) group = std::move(parent);
    const int64_t index = std::max<int64_t>(0, description->siblingIndex + 1);

    std::vector<DuplicationResult> results;
    std::unordered_map<GUID, GUID> remapping;  // the layers' ids where they were copied to the pasted ids
    // Keyed by the parent's id where it was copied, which remapping translates later; the children
    // are used as they are.
    std::unordered_map<GUID, std::vector<GUID>> links;
    // The order list is written directly below, so the clip data is registered before the first
    // insertion. Inside a group editArray makes the change instead.
    if (!group) history->registerClipDataChange(clip.data);
    // Each copy goes to the same place, last first, so that they end in clipboard order.
    for (auto entry = copied.layers.rbegin(); entry != copied.layers.rend(); ++entry) {
        DuplicationResult result = duplicateClipboardEntry(entry->copyData);
        const auto root = result.getLayer(result.id);
        if (!root) continue;
        if (group) {
            // Clamped against the current size, which grows with each copy. With index 3 and three
            // copies, each goes in at 3 and pushes the earlier ones on, so the clipboard's first
            // ends at 3 and its last at 5.
            const int64_t at = std::min(index, int64_t(group->children.size()));
            editArray(*editor.editor(), std::string_view{}, *group, groupLayerProperties().children,
                                       EditArrayOperation<GUID>::insert(at, root->id()));
            root->parentGroupId = group->id();
        } else {
            // The copy may still name the group it was copied from.
            root->parentGroupId.reset();
            std::vector<GUID>& order = clip.data.animationLayerOrder;
            order.insert(order.begin() + std::min(index, int64_t(order.size())), root->id());
        }
        // Two lookups join the ids: if layer 7 was copied as 8 and is pasted as 9, the result maps
        // 9 to 8, the entry maps 8 to 7, and remapping receives 7 to 9.
        for (const auto& [pastedId, copyId] : result.originalLayerIds) {
            const auto source = entry->copyData.originalLayerIds.find(copyId);
            if (source != entry->copyData.originalLayerIds.end()) remapping.insert_or_assign(source->second, pastedId);
        }
        for (const auto& [parent, children] : result.transformHierarchy.children) {
            std::vector<GUID>& list = links[parent];
            // Inserting at the front reverses the list, and the front insertion into the clip's
            // hierarchy reverses it back: one copy's children 1, 2 are held as 2, 1 and end as 1,
            // 2.
            for (const GUID& child : children) list.insert(list.begin(), child);
        }
        results.push_back(std::move(result));
    }

    // A second pass, because apply takes remapping and that is complete only once every entry has
    // been duplicated; in a single pass an entry could not find layers of entries handled after
    // it.
    for (DuplicationResult& result : results) {
        // The copies do not take over the role of fill reference from their sources.
        for (const auto& [_, layer] : result.layers) layer->fillReference = false;
        if (clipboard.isStashed) repointImportedResources(result, imported.resourceIds);
        result.apply(history.get(), clip, *editor.project(), true, imported.textureOwners, remapping);
    }

    if (!links.empty()) {
        history->registerClipDataChange(clip.data);
        TransformHierarchy& transforms = clip.data.transformHierarchy;
        for (const auto& [parent, children] : links) {
            const auto pastedParent = remapping.find(parent);
            // A parent that was not pasted along has no new id, and its links are dropped.
            if (pastedParent == remapping.end()) continue;
            std::vector<GUID>& list = transforms.children[pastedParent->second];
            // Keeps a child that is already listed from being linked twice.
            const std::unordered_set<GUID> existing(list.begin(), list.end());
            for (const GUID& child : children)
                if (!existing.contains(child)) list.insert(list.begin(), child);
        }
        // The roots follow from the child lists, so they are updated once all lists are final.
        transforms.updateRootsFromChildren();
    }

    for (const DuplicationResult& result : results) wrapOversizedPixelLayersInSymbols(editor, result.layers);
    // Looks the root up in the clip, so it has to follow apply. Copies whose root is not a group
    // keep their frames.
    if (retimeGroupsToCurrentFrame)
        for (const DuplicationResult& result : results)
            if (layerAs<GroupLayer>(clip.layers[result.id]))
                retimeGroupLayer(editor, result.id, editor.project()->editState().currentFrame, true);
    // The copies were made last first, so the back of results is the clipboard's first entry.
    if (!results.empty()) selectLayer(editor, results.back().id, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    renderWholeCanvas(editor);
    finish();
}

}  // namespace pemlark
