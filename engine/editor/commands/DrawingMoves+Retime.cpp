// Retiming the edges of drawings, shifting the keyframes of retimed group
// members, and clearing the content of selected drawings.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <algorithm>

namespace pemlark {

// Moves the start or end edges of drawings within the limits their neighbours set, and gathers the
// content layers under a selection for one deletion. A retime checks the layers, opens one history
// edit, then works out for each entry a clamped change and a correction for its neighbours. On a
// magnetic timeline neighbours give way or follow; otherwise an edge stops at the neighbouring
// drawing. Entries are looked up again in turn, so a later one sees the frames an earlier one
// left.
void tryRetimeDrawings(AnimationEditor& editor, const RetimeDrawingAction& action) {
    const auto history = editor.history();
    if (action.drawings.empty() || !history) return;
    std::vector<GUID> layers;
    for (const auto& entry : action.drawings) layers.push_back(entry.layerId);
    // Asked before the edit opens, so a refusal returns with no edit left to close.
    if (!timelineLayersAllowEdit(editor, layers)) return;
    (void)history->beginEdits();
    history->setEditName(RetimeDrawingAction::LOCALIZATION_KEY);
    std::vector<RetimeDrawingAction::DrawingToRetime> entries = action.drawings;
    // Earlier drawings go first to make room for later ones. On a magnetic row [1,4], [5,8],
    // [9,12], with the last two starting 6 frames earlier, the second stops at 2 and the third
    // then reaches 3; in reverse order the third would stop at 6. A drawing not found sorts as 0
    // and is skipped below.
    if (action.startFrameChange != 0)
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            const auto da = editor.currentClip()->getDrawing(a.id);
            const auto db = editor.currentClip()->getDrawing(b.id);
            return (da ? da->start : 0) < (db ? db->start : 0);
        });
    const bool magnetic = editor.editState().magneticTimeline;
    bool changed = false;
    for (const auto& entry : entries) {
        const auto drawing = editor.currentClip()->getDrawing(entry.id);
        if (!drawing) continue;
        if (const int64_t c = action.endFrameChange; c != 0) {
            const std::vector<GUID> following = editor.currentClip()->findDrawingsAfter(entry.id, entry.layerId);
            const auto next = following.empty() ? nullptr : editor.currentClip()->getDrawing(following.front());
            int64_t delta = 0;
            int64_t follow = 0;
            if (c < 0) {
                // The end stops at the start, leaving one frame: for [5,8] a change of -6 becomes
                // -3.
                delta = std::max(c, drawing->start - drawing->end);
                if (magnetic && next && next->start == drawing->end + 1) follow = delta;
            } else {
                // With end 8, next start 12 and a change of 5, a plain row gives delta 3, the free
                // gap. A magnetic row keeps 5, and follow is 8 + 5 - 12 + 1 = 2: the gap is used
                // up before the followers move.
                delta = next && !magnetic ? std::min(std::max<int64_t>(next->start - drawing->end - 1, 0), c) : c;
                if (magnetic && next) follow = std::max<int64_t>(0, drawing->end + delta - next->start + 1);
            }
            if (delta == 0) continue;
            recordModifiedDrawing(editor, *drawing);
            drawing->end += delta;
            changed = true;
            if (follow != 0)
                for (const GUID& id : following)
                    if (const auto later = editor.currentClip()->getDrawing(id)) {
                        shiftDrawing(editor, *later, follow);
                    }
        } else {
            const int64_t c2 = action.startFrameChange;
            const std::optional<GUID> previousId = editor.currentClip()->findDrawingBefore(entry.id, entry.layerId);
            const auto previous = previousId ? editor.currentClip()->getDrawing(*previousId) : nullptr;
            int64_t u = 0;
            int64_t join = 0;
            if (c2 <= 0) {
                // On a magnetic row the previous drawing gives up frames down to its first one:
                // with [1,4] before [5,8] and a change of -6, lower is 2, u is -3 and join is -3,
                // giving [1,1] and [2,8].
                const int64_t lower = previous ? (magnetic ? previous->start + 1 : previous->end + 1) : 1;
                u = std::max(c2, lower - drawing->start);
                if (previous) join = std::min<int64_t>(0, drawing->start + u - previous->end - 1);
            } else {
                u = std::min(c2, drawing->end - drawing->start);
                // A previous drawing that touched the start grows by the same amount, so no hole
                // opens.
                if (magnetic && previous && drawing->start == previous->end + 1) join = u;
            }
            if (u == 0) continue;
            recordModifiedDrawing(editor, *drawing);
            drawing->start += u;
            changed = true;
            if (previous && join != 0) {
                recordModifiedDrawing(editor, *previous);
                previous->end += join;
            }
        }
    }
    if (changed) {
        if (editor.editState().selectedAnimationLayer) {
            updateEditorSelectedLayer(editor);
            editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
        }
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
        renderWholeCanvas(editor);
    }
    // Reached even when nothing changed: the loop skips entries with continue, so the edit opened
    // above is closed.
    history->endEdits();
}

// The ids are taken by value because the set serves as the work list: groups and frame-by-frame
// layers put their members back into it until drawings are reached.
void deleteLayersOfSelection(AnimationEditor& editor, std::unordered_set<GUID> ids) {
    // One deletion of every drawing's content: a locked layer among them refuses all at once, with
    // one alert.
    DeleteLayerAction content;
    std::unordered_set<GUID> visited;
    while (!ids.empty()) {
        const GUID id = *ids.begin();
        ids.erase(ids.begin());
        // A group among its own members (damaged data) is expanded once.
        if (!visited.insert(id).second) continue;
        if (const auto drawing = editor.currentClip()->getDrawing(id)) {
            // The drawing's content layers are collected, not the drawing's own id, which is why
            // the drawing stays on the timeline.
            content.layers.insert(drawing->layers.begin(), drawing->layers.end());
        } else if (const auto layer = editor.currentClip()->layers[id]) {
            if (const auto group = layerAs<GroupLayer>(layer))
                ids.insert(group->children.begin(), group->children.end());
            else if (const auto timeline = layerAs<StandardAnimationLayer>(layer))
                ids.insert(timeline->drawings.begin(), timeline->drawings.end());
        }
    }
    deleteLayer(editor, content);
}

}  // namespace pemlark
