// Taking steps out of the history and rewriting it: reset, trimming under memory pressure, the
// rewriting callbacks, and the removal or merging of tool-internal steps. Every record that
// leaves the history here is disposed exactly once.
#include "engine/editor/history/HistoryManager.hpp"

#include "engine/editor/history/GenericEdit.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The records of a tool-internal group split by type: those of the listed types are removed.
template <class Record>
void splitToolInternalRecords(std::vector<std::shared_ptr<Record>>& records, const std::unordered_set<int64_t>& types,
                              std::vector<std::shared_ptr<Record>>& removed) {
    std::vector<std::shared_ptr<Record>> kept;
    kept.reserve(records.size());
    // The target list is chosen before push_back takes the pointer, so the type is read from a
    // record still in place. Both lists keep the recording order, and removed may already hold
    // records of earlier groups.
    for (auto& record : records) (types.contains(record->type()) ? removed : kept).push_back(std::move(record));
    records = std::move(kept);
}

}  // namespace

void HistoryManager::reset() {
    const auto delegate = requireDelegate("reset");
    // Disposal runs while the stacks still hold their records, and they are cleared only
    // afterwards. An open edit group is left as it is.
    const UndoDisposeContext undoContext = delegate->createDisposeContext();
    for (const auto& group : mUndoStack)
        for (const auto& record : group.actions) disposeRecord(*record, undoContext);
    const UndoDisposeContext redoContext = delegate->createDisposeContext();
    for (const auto& group : mRedoStack)
        for (const auto& record : group.actions) disposeRecord(*record, redoContext);
    mUndoStack.clear();
    mRedoStack.clear();
}

void HistoryManager::trimHistory(int64_t keepingLast) {
    const auto delegate = requireDelegate("trimHistory");
    const UndoDisposeContext context = delegate->createDisposeContext();
    // A negative count means zero and empties both stacks. Cast without the clamp, it would become
    // a huge size and nothing would be trimmed.
    const auto kept = static_cast<size_t>(std::max<int64_t>(keepingLast, 0));
    auto trim = [&](auto& stack) {
        if (stack.size() <= kept) return;
        // Groups go from the front, since undo and redo take from the back. The limit holds for
        // each stack by itself: keeping 2 of 5 undo groups disposes the first three, whatever the
        // redo stack holds.
        const auto end = stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - kept);
        for (auto group = stack.begin(); group != end; ++group)
            for (const auto& record : group->actions) disposeRecord(*record, context);
        stack.erase(stack.begin(), end);
    };
    trim(mRedoStack);
    trim(mUndoStack);
}

std::vector<std::shared_ptr<RedoableAction>> HistoryManager::redoRecords() const {
    std::vector<std::shared_ptr<RedoableAction>> records;
    // Copies the shared pointers, so the list keeps the records alive even after the stack's
    // groups are moved from or erased.
    for (const auto& group : mRedoStack) records.insert(records.end(), group.actions.begin(), group.actions.end());
    return records;
}

void HistoryManager::installReplacement(HistoryReplaceResult result,
                                        std::vector<std::shared_ptr<RedoableAction>> oldRedo) {
    const auto delegate = requireDelegate("replaceHistory");
    const UndoDisposeContext context = delegate->createDisposeContext();
    // No redo groups and no removed redo records means the rewrite dropped the redo side
    // wholesale, so its old records are disposed here. If either is present, the rewrite has
    // accounted for them itself, and disposing the old list too would hit records that are kept or
    // disposed below.
    if (result.redoStack.empty() && result.removedRedoActions.empty() && !oldRedo.empty()) {
        const UndoDisposeContext redoContext = delegate->createDisposeContext();
        for (const auto& record : oldRedo) disposeRecord(*record, redoContext);
    }
    // A rewriting callback has to list each undo record it takes out; there is no old undo list to
    // catch one that it leaves out.
    for (const auto& record : result.removedUndoActions) disposeRecord(*record, context);
    for (const auto& record : result.removedRedoActions) disposeRecord(*record, context);
    mUndoStack = std::move(result.undoStack);
    mRedoStack = std::move(result.redoStack);
}

void HistoryManager::replaceToolInternalEdits(const std::unordered_set<int64_t>& dummyEditTypesToRemove,
                                              bool mergeAll, UndoActionGroup mergedActionGroup) {
    replaceHistory([&](std::vector<UndoActionGroup>& undoStack, std::vector<RedoActionGroup>& redoStack) {
        HistoryReplaceResult result;
        result.undoStack.reserve(undoStack.size() + 1);
        bool metToolInternal = false;
        for (UndoActionGroup& group : undoStack) {
            if (group.tag == HistoryActionTag::toolInternal) {
                // Set before the split, so a group that loses all its records still counts as the
                // point from which merging starts.
                metToolInternal = true;
                splitToolInternalRecords(group.actions, dummyEditTypesToRemove, result.removedUndoActions);
                // An emptied group is left out, or it would remain as an undo step that does
                // nothing.
                if (group.actions.empty()) continue;
                if (mergeAll) {
                    std::move(group.actions.begin(), group.actions.end(), std::back_inserter(mergedActionGroup.actions));
                    continue;
                }
                group.tag = HistoryActionTag::standard;
            } else if (metToolInternal && mergeAll) {
                // Standard groups after the first tool-internal one are folded in as well, because
                // the merged group is pushed last and they would otherwise end up before it.
                // Example: standard A, tool-internal B and C, standard D become A and one group
                // with the records of B, C and D, in that order.
                std::move(group.actions.begin(), group.actions.end(), std::back_inserter(mergedActionGroup.actions));
                continue;
            }
            result.undoStack.push_back(std::move(group));
        }
        // Records the caller already put into the merged group come before the ones collected
        // here. Its tag and edit state stay as the caller set them.
        if (!mergedActionGroup.actions.empty()) result.undoStack.push_back(std::move(mergedActionGroup));
        // With mergeAll nothing can be redone: the whole old redo stack is dropped.
        if (!mergeAll) {
            result.redoStack.reserve(redoStack.size());
            for (RedoActionGroup& group : redoStack) {
                if (group.tag == HistoryActionTag::toolInternal) {
                    // Listing the removed records also matters when no redo group survives: a
                    // filled list keeps installReplacement from taking the empty stack for a
                    // wholesale drop and disposing the same records twice.
                    splitToolInternalRecords(group.actions, dummyEditTypesToRemove, result.removedRedoActions);
                    if (group.actions.empty()) continue;
                    group.tag = HistoryActionTag::standard;
                }
                result.redoStack.push_back(std::move(group));
            }
        }
        return result;
    });
}

void HistoryManager::deletedPixelLayerIds(std::unordered_set<GUID>& ids) const {
    auto collect = [&ids](const auto& record) {
        // The lambda is generic because the two stacks hold different record bases; GenericEdit
        // derives from both, so the cast works for either. A record with this type number that is
        // something else ends the program, rather than leave its layer ids out unnoticed.
        if (record->type() != static_cast<int64_t>(EditorActionType::genericEdit)) return;
        const auto* edit = dynamic_cast<const GenericEdit*>(record.get());
        if (!edit) fatalError("HistoryManager.deletedPixelLayerIds: a record of type 11 is not a generic edit");
        edit->getDeletedPixelLayerIds(ids);
    };
    for (const auto& group : mUndoStack) std::for_each(group.actions.begin(), group.actions.end(), collect);
    for (const auto& group : mRedoStack) std::for_each(group.actions.begin(), group.actions.end(), collect);
}

}  // namespace pemlark
