// Undo, redo and rollback: the callbacks registered per record type run with recording switched
// off, in the clip the step was recorded in, and the step moves to the other stack.
#include "engine/editor/history/HistoryManager.hpp"

#include "engine/canvas/Canvas.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <string>

namespace pemlark {
namespace {

// Pending canvas nodes above which the canvas is flushed between two callbacks.
constexpr size_t MAX_PENDING_CANVAS_NODES = 100;

// Ends the program when the type has no entry or an empty function, so the result can be called
// unchecked. The reference points into the callback map, so the entry must stay registered while
// the callback runs.
template <class Callbacks>
const typename Callbacks::mapped_type& historyCallback(const Callbacks& callbacks, int64_t type,
                                                       std::string_view side) {
    const auto found = callbacks.find(type);
    if (found == callbacks.end() || !found->second)
        fatalError("HistoryManager: no " + std::string(side) + " callback for record type " + std::to_string(type));
    return found->second;
}

template <class Group>
std::string historyEditName(const Group& group) {
    // The group's own key wins if it is set at all, even to an empty string. Otherwise the first
    // record with a non-empty key names the step; a generic edit made by ensuredGenericEdit has an
    // empty key and is passed over.
    if (group.localizationKey) return *group.localizationKey;
    for (const auto& action : group.actions) {
        std::string key = action->localizationKey();
        if (!key.empty()) return key;
    }
    return {};
}

}  // namespace

void HistoryManager::register_(int64_t type, UndoCallback callback) {
    // A second registration for the same type replaces the first. Undo and redo callbacks live in
    // separate maps, so a type needs one of each to go both ways.
    mUndoCallbacks.insert_or_assign(type, std::move(callback));
}

void HistoryManager::register_(int64_t type, RedoCallback callback) {
    mRedoCallbacks.insert_or_assign(type, std::move(callback));
}

void HistoryManager::deregisterAllCallbacks() {
    mRedoCallbacks.clear();
    mUndoCallbacks.clear();
}

void HistoryManager::flushCanvasIfBusy(Canvas* canvas) {
    if (canvas && canvas->renderQueue().nodes.size() > MAX_PENDING_CANVAS_NODES) canvas->flush();
}

RedoActionGroup HistoryManager::performUndo(const UndoActionGroup& group) {
    const auto delegate = requireDelegate("performUndo");
    RedoActionGroup redo;
    redo.tag = group.tag;
    redo.localizationKey = group.localizationKey;
    // Taken before the clip is switched and before the callbacks run: this is the state redo will
    // bring back.
    redo.newEditState = delegate->getCurrentEditState();
    if (group.editState.selectedClip) delegate->switchToClipBeforeUndoRedo(*group.editState.selectedClip);

    // From here the recording calls of this class return at once. The canvas is fetched only after
    // the clip switch, so that it is the one current for the step's clip.
    mDuringUndoRedo = true;
    const std::shared_ptr<Canvas> canvas = delegate->getCurrentCanvas();
    redo.actions.reserve(group.actions.size());
    // Newest first, because a later record may build on an earlier one: a layer added and then
    // modified must have the modification undone before the addition.
    for (auto action = group.actions.rbegin(); action != group.actions.rend(); ++action) {
        const UndoCallback& callback = historyCallback(mUndoCallbacks, (*action)->type(), "undo");
        redo.actions.push_back(callback(*action));
        if (!redo.actions.back()) fatalError("HistoryManager: an undo callback gave no record");
        flushCanvasIfBusy(canvas.get());
    }
    // Collected newest first; the redo step lists them in recording order.
    std::reverse(redo.actions.begin(), redo.actions.end());
    mDuringUndoRedo = false;

    delegate->setEditStateAfterUndoRedo(group.editState);
    redo.undoEditState = group.editState;
    return redo;
}

std::optional<UndoActionGroup> HistoryManager::undo() {
    // Refused while a group is open, since its changes lie on top of the last finished step;
    // rollbackCurrentEdits is the way to undo those.
    if (mCurrentEditContext || mUndoStack.empty()) return std::nullopt;
    UndoActionGroup group = std::move(mUndoStack.back());
    mUndoStack.pop_back();
    // The undone records are not disposed: the callbacks turned them into the redo step's.
    mRedoStack.push_back(performUndo(group));
    return group;
}

std::optional<RedoActionGroup> HistoryManager::redo() {
    if (mCurrentEditContext || mRedoStack.empty()) return std::nullopt;
    const auto delegate = requireDelegate("redo");
    RedoActionGroup group = std::move(mRedoStack.back());
    mRedoStack.pop_back();

    UndoActionGroup undo;
    undo.tag = group.tag;
    undo.localizationKey = group.localizationKey;
    // The state performUndo saved from the original step, so undoing again after this redo returns
    // to the same state as the first undo.
    undo.editState = group.undoEditState;
    if (group.undoEditState.selectedClip) delegate->switchToClipBeforeUndoRedo(*group.undoEditState.selectedClip);

    mDuringUndoRedo = true;
    const std::shared_ptr<Canvas> canvas = delegate->getCurrentCanvas();
    undo.actions.reserve(group.actions.size());
    // Recording order, the opposite of undo. performUndo has already turned its list round, so no
    // reversal is needed here.
    for (const auto& action : group.actions) {
        const RedoCallback& callback = historyCallback(mRedoCallbacks, action->type(), "redo");
        undo.actions.push_back(callback(action));
        if (!undo.actions.back()) fatalError("HistoryManager: a redo callback gave no record");
        flushCanvasIfBusy(canvas.get());
    }
    // Straight onto the stack: the remaining redo steps stay and nothing is registered again.
    mUndoStack.push_back(std::move(undo));
    mDuringUndoRedo = false;

    // Restores the state captured just before the step was undone, once all its records are back
    // in place.
    delegate->setEditStateAfterUndoRedo(group.newEditState);
    return group;
}

bool HistoryManager::rollbackCurrentEdits(int64_t keepingFirst, bool all) {
    if (mDuringUndoRedo || !mCurrentEditContext) return false;
    CurrentEditContext& context = *mCurrentEditContext;
    const auto count = static_cast<int64_t>(context.edits.size());
    // With 5 records and keepingFirst 2, the last 3 are rolled back; with keepingFirst 7 the count
    // is clamped to 0 and the call answers false. When all is set, keepingFirst is ignored.
    const int64_t rolledBack = all ? count : std::max<int64_t>(count - keepingFirst, 0);
    if (rolledBack == 0) return false;
    const auto delegate = requireDelegate("rollbackCurrentEdits");
    // The candidates may include records about to leave the group. A later action merged into one
    // of those would vanish with it.
    forgetMergeData();

    UndoActionGroup group;
    group.editState = context.previousEditState ? *context.previousEditState : delegate->getCurrentEditState();
    const auto firstRolledBack = context.edits.end() - rolledBack;
    // The records are moved out and their emptied slots erased, so the group stays open with just
    // the kept ones.
    group.actions.assign(std::make_move_iterator(firstRolledBack), std::make_move_iterator(context.edits.end()));
    context.edits.erase(firstRolledBack, context.edits.end());

    // Calls performUndo directly, because undo() refuses to run with a group open and would take a
    // finished step off the stack.
    const RedoActionGroup redo = performUndo(group);
    const UndoDisposeContext disposeContext = delegate->createDisposeContext();
    // A rollback cannot be redone: the records the callbacks returned go onto no stack, so they
    // are disposed here.
    for (const auto& record : redo.actions) disposeRecord(*record, disposeContext);
    delegate->didUndoCurrentEdits();
    return true;
}

std::string HistoryManager::getEditName(const UndoActionGroup& group) { return historyEditName(group); }
std::string HistoryManager::getEditName(const RedoActionGroup& group) { return historyEditName(group); }

}  // namespace pemlark
