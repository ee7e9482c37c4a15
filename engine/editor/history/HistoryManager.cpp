// Construction, the edit groups and pushing steps. Recording is HistoryManager+Record.cpp, the
// history textures HistoryManager+Textures.cpp, undo and redo HistoryManager+UndoRedo.cpp, reset,
// trimming and rewriting HistoryManager+Rewrite.cpp.
#include "engine/editor/history/HistoryManager.hpp"

#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

HistoryManager::HistoryManager(std::shared_ptr<ResourceManager> resourceManager,
                               std::shared_ptr<ProjectManager> projectManager,
                               std::weak_ptr<HistoryManagerDelegate> delegate)
    : mDelegate(std::move(delegate)),
      mResourceManager(std::move(resourceManager)),
      mProjectManager(std::move(projectManager)) {}

// Turns the weak delegate into a shared one that the caller holds while it works, so the delegate
// cannot disappear halfway through an operation. For callers that cannot go on without it; the
// others lock mDelegate themselves and skip the call when it is gone.
std::shared_ptr<HistoryManagerDelegate> HistoryManager::requireDelegate(std::string_view operation) const {
    std::shared_ptr<HistoryManagerDelegate> delegate = mDelegate.lock();
    if (!delegate) fatalError("HistoryManager." + std::string(operation) + ": the history has no delegate");
    return delegate;
}

void historyRecordOfWrongClass(std::string_view wrapper) {
    fatalError(std::string(wrapper) + ": a record of another class than the callback's");
}

// A new context starts with beginEditsCount at 1, so only nested calls increment it: begin, begin,
// end, end gives 1, 2, 1, 0, and only the last end commits.
int64_t HistoryManager::beginEdits() {
    if (mDuringUndoRedo) return 0;
    if (mCurrentEditContext) {
        ++mCurrentEditContext->beginEditsCount;
    } else {
        // Assigned, not emplaced: clang takes the nested type for one without a default
        // constructor wherever the class declaring its optional is incomplete.
        mCurrentEditContext = CurrentEditContext{};
        // Without a delegate the state stays unset, and commitCurrentEdits then takes the edit
        // state at commit time instead.
        if (const auto delegate = mDelegate.lock()) mCurrentEditContext->previousEditState = delegate->getCurrentEditState();
    }
    // With three records already in the group this returns 3, and a rollback that keeps the first
    // 3 removes only what was recorded since.
    return static_cast<int64_t>(mCurrentEditContext->edits.size());
}

void HistoryManager::setEditName(std::string_view localizationKey) {
    if (mDuringUndoRedo || !mCurrentEditContext || mCurrentEditContext->localizationKey) return;
    mCurrentEditContext->localizationKey = std::string(localizationKey);
}

void HistoryManager::endEdits() {
    if (mDuringUndoRedo || !mCurrentEditContext) return;
    if (--mCurrentEditContext->beginEditsCount > 0) return;
    // The commit reads the open context, so it has to come before the reset. The delegate is told
    // last, when no group is open any more.
    commitCurrentEdits();
    mCurrentEditContext.reset();
    if (const auto delegate = mDelegate.lock()) delegate->didEndContinuousEdits();
}

void HistoryManager::flushCurrentEdits() {
    if (mDuringUndoRedo || !mCurrentEditContext) return;
    const auto delegate = requireDelegate("flushCurrentEdits");
    // Must happen before the group continues: a later record would otherwise merge into one that
    // already belongs to the pushed step and change that step.
    forgetMergeData();
    commitCurrentEdits();
    CurrentEditContext& context = *mCurrentEditContext;
    // The nesting depth, the name and clipBeingEdited are kept, so the matching endEdits calls
    // still balance and the next step carries the same name.
    context.tag = HistoryActionTag::standard;
    context.previousEditState = delegate->getCurrentEditState();
    context.edits.clear();
}

void HistoryManager::commitCurrentEdits() {
    if (!mCurrentEditContext || mCurrentEditContext->edits.empty()) return;
    const CurrentEditContext& context = *mCurrentEditContext;
    UndoActionGroup group;
    group.tag = context.tag;
    group.localizationKey = context.localizationKey;
    group.editState = context.previousEditState ? *context.previousEditState
                                                : requireDelegate("commitCurrentEdits")->getCurrentEditState();
    // Copies the pointers, not the records: until the caller clears or resets the context, step
    // and group share the same objects.
    group.actions = context.edits;
    push(std::move(group));
}

void HistoryManager::push(UndoActionGroup group) {
    if (group.actions.empty()) return;
    const auto delegate = requireDelegate("push");
    for (const auto& action : group.actions) {
        // The type number is compared first, so the cast runs only for pixel edits; a record with
        // that number but another class is skipped.
        if (action->type() != static_cast<int64_t>(EditorActionType::pixelLayerTextureEdit)) continue;
        if (auto* edit = dynamic_cast<PixelLayerTextureEditAction*>(action.get())) registerHistoryTextures(*edit);
    }
    mUndoStack.push_back(std::move(group));

    std::vector<RedoActionGroup> dropped;
    // The redo stack is emptied before any record is disposed, so code reached from a disposal
    // already finds nothing to redo. The dispose context is requested only if there were steps to
    // drop.
    dropped.swap(mRedoStack);
    if (!dropped.empty()) {
        const UndoDisposeContext context = delegate->createDisposeContext();
        for (const auto& redoGroup : dropped)
            for (const auto& record : redoGroup.actions) disposeRecord(*record, context);
    }
    delegate->didAddUndoableAction();
}

void HistoryManager::forgetMergeData() {
    if (!mCurrentEditContext) return;
    mCurrentEditContext->mergeData.edits.clear();
    mCurrentEditContext->genericEdit.reset();
}

void HistoryManager::disposeRecord(UndoDisposable& record, const UndoDisposeContext& context) {
    record.dispose(context);
    auto* edit = dynamic_cast<PixelLayerTextureEditAction*>(&record);
    if (!edit) return;
    // A content still flagged as owned by the action is not released here. Registration on push
    // clears the flag, which is what makes the content a history texture to give up.
    if (edit->oldContent && !edit->oldContentIsOwnedByAction) releaseHistoryTexture(*edit->oldContent);
    if (edit->newContent && !edit->newContentIsOwnedByAction) releaseHistoryTexture(*edit->newContent);
}

void HistoryManager::ContinuousGestureHistoryContext::connect(const std::shared_ptr<HistoryManager>& manager) {
    if (!history.lock()) history = manager;
}

void HistoryManager::ContinuousGestureHistoryContext::willHandleAction() {
    if (didBeginEdits) return;
    // Set even when the history is gone, so the later callbacks of the same gesture do not try to
    // open a group again.
    didBeginEdits = true;
    if (const auto manager = history.lock()) manager->beginEdits();
}

void HistoryManager::ContinuousGestureHistoryContext::didHandleAction(bool ongoing) {
    if (ongoing || !didBeginEdits) return;
    // Cleared before the group closes, so a second end callback returns early and cannot close a
    // level that someone else opened.
    didBeginEdits = false;
    if (const auto manager = history.lock()) manager->endEdits();
}

}  // namespace pemlark
