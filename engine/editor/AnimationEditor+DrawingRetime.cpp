// AnimationEditor: retiming the edges of drawings, shifting the keyframes of retimed group
// members, and clearing the content of selected drawings.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/DrawingRecords.hpp"
#include "engine/editor/GenericEdit.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include <algorithm>

namespace pemlark {

bool AnimationEditor::drawingLayerAllowsEdit(const GUID& layerId) {
    if (mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility) return true;
    // An id without a layer refuses nothing; the retiming later skips drawings it cannot find.
    if (!mCurrentClip->layers[layerId]) return true;
    // The alert is shown here, so a caller just stops on false.
    if (const auto refusal = disallowedEditInfo(layerId, std::nullopt, true)) {
        showDisallowedLayerEditAlert(*refusal);
        return false;
    }
    return true;
}

// Asks every layer for permission before the first change, so one refusal leaves all drawings
// untouched. The changes then share one named group of edits. A non-zero endFrameChange wins;
// startFrameChange is used when it is zero.
void AnimationEditor::tryRetimeDrawings(const RetimeDrawingAction& action) {
    const auto history = this->history();
    if (action.drawings.empty() || !history) return;
    for (const auto& entry : action.drawings)
        if (!drawingLayerAllowsEdit(entry.layerId)) return;
    (void)history->beginEdits();
    history->setEditName(RetimeDrawingAction::LOCALIZATION_KEY);
    std::vector<RetimeDrawingAction::DrawingToRetime> entries = action.drawings;
    // Start changes run from the earliest drawing on, so a later one is limited by neighbours
    // already retimed. Drawings that no longer exist sort as 0 and are skipped in the loop.
    if (action.startFrameChange != 0)
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            const auto da = mCurrentClip->getDrawing(a.id);
            const auto db = mCurrentClip->getDrawing(b.id);
            return (da ? da->start : 0) < (db ? db->start : 0);
        });
    const bool magnetic = editState().magneticTimeline;
    bool changed = false;
    for (const auto& entry : entries) {
        const auto drawing = mCurrentClip->getDrawing(entry.id);
        if (!drawing) continue;
        if (const int64_t c = action.endFrameChange; c != 0) {
            const std::vector<GUID> following = mCurrentClip->findDrawingsAfter(entry.id, entry.layerId);
            const auto next = following.empty() ? nullptr : mCurrentClip->getDrawing(following.front());
            int64_t delta = 0;
            int64_t follow = 0;
            if (c < 0) {
                // Shortening leaves at least one frame: for frames 5 to 8 and a change of -10,
                // delta is -3 and the end becomes 5. With the magnetic timeline the followers move
                // along only if the next one touched the old end.
                delta = std::max(c, drawing->start - drawing->end);
                if (magnetic && next && next->start == drawing->end + 1) follow = delta;
            } else {
                // Without the magnetic timeline growth stops before the next drawing: end 8, next
                // start 12 and a change of 5 give 3. The max keeps the room from going negative
                // when the two overlap.
                delta = next && !magnetic ? std::min(std::max<int64_t>(next->start - drawing->end - 1, 0), c) : c;
                // The gap is used up before anything is pushed: end 8, delta 5 and next start 12
                // shift the followers by 2, to start at 14.
                if (magnetic && next) follow = std::max<int64_t>(0, drawing->end + delta - next->start + 1);
            }
            if (delta == 0) continue;
            recordModifiedDrawing(*drawing);
            drawing->end += delta;
            changed = true;
            if (follow != 0)
                for (const GUID& id : following)
                    if (const auto later = mCurrentClip->getDrawing(id)) {
                        shiftDrawing(*later, follow);
                    }
        } else {
            const int64_t c2 = action.startFrameChange;
            const std::optional<GUID> previousId = mCurrentClip->findDrawingBefore(entry.id, entry.layerId);
            const auto previous = previousId ? mCurrentClip->getDrawing(*previousId) : nullptr;
            int64_t u = 0;
            int64_t join = 0;
            if (c2 <= 0) {
                // The magnetic timeline lets the start eat into the previous drawing down to its
                // first frame; otherwise it stops right after that drawing's end. With no drawing
                // before it, frame 1 is the limit.
                const int64_t lower = previous ? (magnetic ? previous->start + 1 : previous->end + 1) : 1;
                u = std::max(c2, lower - drawing->start);
                // Negative only where the two would overlap. With the magnetic timeline, previous
                // 3 to 6, this one 7 to 10 and a change of -10 give u = -3 and join = -3: the
                // previous keeps frame 3 and this one starts at 4.
                if (previous) join = std::min<int64_t>(0, drawing->start + u - previous->end - 1);
            } else {
                // The start cannot pass the end, so one frame remains.
                u = std::min(c2, drawing->end - drawing->start);
                // A touching previous drawing grows by the same amount, so no gap opens.
                if (magnetic && previous && drawing->start == previous->end + 1) join = u;
            }
            if (u == 0) continue;
            recordModifiedDrawing(*drawing);
            drawing->start += u;
            changed = true;
            if (previous && join != 0) {
                recordModifiedDrawing(*previous);
                previous->end += join;
            }
        }
    }
    // Limits can reduce every change to zero; then no refresh is requested, but the edits are
    // still closed below.
    if (changed) {
        if (editState().selectedAnimationLayer) {
            updateEditorSelectedLayer();
            mEditor->setNeedsRefresh(RefreshFlags::changeSelection);
        }
        mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
        renderWholeCanvas();
    }
    history->endEdits();
}

// Works through a growing set of ids: groups add their children and timelines their drawings,
// until drawings are reached and their layers deleted. The drawings themselves stay. An id that is
// any other kind of layer, or is unknown, has no effect.
void AnimationEditor::deleteLayersOfSelection(std::unordered_set<GUID> ids) {
    std::unordered_set<GUID> visited;
    while (!ids.empty()) {
        const GUID id = *ids.begin();
        ids.erase(ids.begin());
        // A group among its own members (damaged data) is expanded once.
        if (!visited.insert(id).second) continue;
        if (const auto drawing = mCurrentClip->getDrawing(id)) {
            // A drawing that is already empty issues no delete action.
            if (!drawing->layers.empty())
                deleteLayer(DeleteLayerAction{{drawing->layers.begin(), drawing->layers.end()}});
        } else if (const auto layer = mCurrentClip->layers[id]) {
            if (const auto group = std::dynamic_pointer_cast<GroupLayer>(layer))
                ids.insert(group->children.begin(), group->children.end());
            else if (const auto timeline = std::dynamic_pointer_cast<StandardAnimationLayer>(layer))
                ids.insert(timeline->drawings.begin(), timeline->drawings.end());
        }
    }
}

}  // namespace pemlark
