#pragma once
// The undo history of one open project: edit groups that nest, are named and merge consecutive
// records, become undo steps with the edit state from before their first change, and run
// backwards and forwards through callbacks registered per record type. The history holds no undo
// logic of its own and records nothing while callbacks run. It owns its stacks, the open group
// and every record in them; each record leaves it exactly once, through its disposal (which also
// gives up the record's history textures).
//
// Main thread only; takes no lock of its own. The texture steps take the project manager's
// history-texture lock, then the resource manager's two map locks, one after the other.
#include "engine/canvas/Forward.hpp"
#include "engine/core/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/ClipEditHistory.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// One undo step.
struct UndoActionGroup {
    HistoryActionTag tag = HistoryActionTag::standard;
    std::optional<std::string> localizationKey;  // none: named after its records
    ProjectEditState editState;                  // from before the group's first change
    std::vector<std::shared_ptr<UndoableAction>> actions;  // in recording order
};

// One redo step.
struct RedoActionGroup {
    HistoryActionTag tag = HistoryActionTag::standard;
    std::optional<std::string> localizationKey;
    ProjectEditState undoEditState;  // the undone group's editState
    ProjectEditState newEditState;   // taken just before the undo ran; restored after redoing
    std::vector<std::shared_ptr<RedoableAction>> actions;  // in the order they were first recorded
};

// The editor screen of the project, held weakly.
class HistoryManagerDelegate {
public:
    virtual ~HistoryManagerDelegate() = default;
    virtual UndoDisposeContext createDisposeContext() = 0;
    virtual ProjectEditState getCurrentEditState() = 0;
    // The canvas that shows the project, if any.
    virtual std::shared_ptr<Canvas> getCurrentCanvas() = 0;
    // Makes that clip the edited one unless it already is.
    virtual void switchToClipBeforeUndoRedo(const GUID& clipId) = 0;
    virtual void setEditStateAfterUndoRedo(const ProjectEditState& state) = 0;
    // A step was pushed.
    virtual void didAddUndoableAction() = 0;
    virtual void didAddToolInternalAction() {}
    // Part of the open group was rolled back.
    virtual void didUndoCurrentEdits() = 0;
    // The outermost group closed, whether it recorded anything or not.
    virtual void didEndContinuousEdits() {}
};

class HistoryManager : public ClipEditHistory, public std::enable_shared_from_this<HistoryManager> {
public:
    using UndoCallback = std::function<std::shared_ptr<RedoableAction>(const std::shared_ptr<UndoableAction>&)>;
    using RedoCallback = std::function<std::shared_ptr<UndoableAction>(const std::shared_ptr<RedoableAction>&)>;

    // The open edit group.
    struct CurrentEditContext {
        struct MergeData {
            // The record that later records of each key try to merge into.
            std::unordered_map<MergeId, std::shared_ptr<UndoableAction>> edits;
        };

        int64_t beginEditsCount = 1;
        std::optional<std::string> localizationKey;  // the first name set wins
        HistoryActionTag tag = HistoryActionTag::standard;
        std::optional<ProjectEditState> previousEditState;  // before the group or its last flush
        std::optional<GUID> clipBeingEdited;  // the clip later snapshots belong to, when not the current one
        std::shared_ptr<GenericEdit> genericEdit;  // the group's current snapshot record, also in edits
        std::vector<std::shared_ptr<UndoableAction>> edits;
        MergeData mergeData;
    };

    // What a rewriting of the stacks gives back.
    struct HistoryReplaceResult {
        std::vector<UndoActionGroup> undoStack;
        std::vector<RedoActionGroup> redoStack;
        // Exactly the records the rewriting dropped (moved records are not dropped); an empty
        // redo stack with no removed redo records drops the whole old redo stack.
        std::vector<std::shared_ptr<UndoableAction>> removedUndoActions;
        std::vector<std::shared_ptr<RedoableAction>> removedRedoActions;
    };

    // Brackets one continuous gesture in one edit group: opened at the gesture's first callback,
    // closed once the gesture has ended, been cancelled or failed.
    struct ContinuousGestureHistoryContext {
        bool didBeginEdits = false;
        std::weak_ptr<HistoryManager> history;

        // Keeps the history only while none is kept.
        void connect(const std::shared_ptr<HistoryManager>& manager);
        // Before the gesture's handler runs.
        void willHandleAction();
        // After it ran; ongoing: the gesture's state is began or changed.
        void didHandleAction(bool ongoing);
    };

    // Textures go through the resource manager; history textures are filed by the project manager.
    HistoryManager(std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<ProjectManager> projectManager,
                   std::weak_ptr<HistoryManagerDelegate> delegate);
    HistoryManager(const HistoryManager&) = delete;
    HistoryManager& operator=(const HistoryManager&) = delete;
    // Disposes nothing: leaving a project resets the history first.
    ~HistoryManager() = default;

    [[nodiscard]] const std::vector<UndoActionGroup>& undoStack() const { return mUndoStack; }
    [[nodiscard]] const std::vector<RedoActionGroup>& redoStack() const { return mRedoStack; }
    [[nodiscard]] const std::optional<CurrentEditContext>& currentEditContext() const { return mCurrentEditContext; }
    [[nodiscard]] bool duringUndoRedo() const { return mDuringUndoRedo; }
    [[nodiscard]] std::shared_ptr<HistoryManagerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<HistoryManagerDelegate> delegate) { mDelegate = std::move(delegate); }
    // When true, the animation editor made for a clip while a group is open flushes that group.
    bool shouldAutoFlushAfterClipChangeDuringEdit = true;

    // --- Edit groups (HistoryManager.cpp) ---------------------------------------------------
    // Every recording operation below does nothing while callbacks run.
    // Opens a group or nests one level deeper; the number of records already in the group, which
    // a caller passes to rollbackCurrentEdits to undo only what it added. 0 during undo and redo.
    int64_t beginEdits() override;
    // The first name of a group wins; a name set with no group open is lost.
    void setEditName(std::string_view localizationKey);
    // Closes one level; the outermost commits the group, drops it and tells the delegate.
    void endEdits() override;
    // Commits what the open group holds so far as a step of its own; the group stays open.
    void flushCurrentEdits();
    // Pushes the open group's records as one step; an empty group leaves none.
    void commitCurrentEdits();
    // Appends a step and drops the redo stack; history textures of the step's pixel edits pass
    // to the project. An empty step changes nothing.
    void push(UndoActionGroup group);

    // The history as the canvas and its gestures reach it: its edit groups. One object for the
    // life of the history; it holds the history weakly.
    [[nodiscard]] std::shared_ptr<EditHistory> editHistory();

    // --- Recording (HistoryManager+Record.cpp) ---------------------------------------------
    // A tool-internal action: marks the group toolInternal (also without an action) and tells the
    // delegate.
    void addAction(const std::shared_ptr<UndoableAction>& action);
    // A layer property edit: merged, else nested in the group's generic edit when there is one
    // (or the group is bound to a clip), else appended.
    void addLayerEdit(const std::shared_ptr<AnyLayerEditAction>& edit);
    // A record that never merges, appended also beside a generic edit.
    void appendAction(const std::shared_ptr<UndoableAction>& action);
    // A record that may merge but never goes into a generic edit; tag and delegate untouched.
    void addMergeableAction(const std::shared_ptr<UndoableAction>& action);
    // The merge rule: true when an earlier record of the same key and type absorbed the record.
    bool tryMerge(const std::shared_ptr<UndoableAction>& action);

    // --- Snapshots of structural changes (HistoryManager+Record.cpp) ------------------------
    void ensureGenericEdit();
    // The clip data before its first change in the group.
    void registerClipDataChange(const AnimationClip::Data& data) override;
    void registerAddedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer) override;
    void registerAddedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) override;
    void registerModifiedDrawing(const AnimationDrawing& drawing, AnimationClip& clip);
    // The layer as it is before its first change in the group (stamped modified now).
    void registerModifiedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip);
    // Undo and redo of the group's generic edit first commit the active tool's pending work.
    void markRequiresEditorFlush();
    // Snapshots that follow belong to that clip.
    void setClipBeingEdited(const GUID& clipId) override;
    // Back to the current clip: the merge candidates and generic edit are dropped.
    void clearClipBeingEdited() override;
    // Forgets the merge candidates and the current generic edit (which stays in the group).
    void resetMergeData();

    // --- History textures (HistoryManager+Textures.cpp) ------------------------------------
    // The record's own contents become history textures; their ownership flags are cleared.
    void registerHistoryTextures(PixelLayerTextureEditAction& action);
    // The texture must be loaded and captured: it is filed as a history texture, cached on
    // release, and its edit capture is released.
    void registerHistoryTexture(const TextureHandle& texture);
    // Leaves the history textures, memory and its history file.
    void releaseHistoryTexture(const TextureHandle& texture);

    // --- Undo, redo and rollback (HistoryManager+UndoRedo.cpp) ------------------------------
    // A later registration for a type replaces the earlier one.
    void register_(int64_t type, UndoCallback callback);
    void register_(int64_t type, RedoCallback callback);
    // A typed callback for records of class U (any other class ends the program).
    template <class U, class F>
    static UndoCallback wrapU(F typed);
    template <class R, class F>
    static RedoCallback wrapR(F typed);
    void deregisterAllCallbacks();
    // Ignore an open group: a button may be enabled while undo() still does nothing.
    [[nodiscard]] bool canUndo() const { return !mUndoStack.empty(); }
    [[nodiscard]] bool canRedo() const { return !mRedoStack.empty(); }
    // Nothing while a group is open or the stack is empty.
    std::optional<UndoActionGroup> undo();
    std::optional<RedoActionGroup> redo();
    // Undoes for good the records of the open group after the first keepingFirst (all of them
    // with all); false when there are none.
    bool rollbackCurrentEdits(int64_t keepingFirst, bool all);
    // Forgets merge candidates and the generic-edit reference of the open group: later snapshots
    // go into a record of their own.
    void forgetMergeData();
    // The group's key, else the first non-empty key of its records, else "".
    [[nodiscard]] static std::string getEditName(const UndoActionGroup& group);
    [[nodiscard]] static std::string getEditName(const RedoActionGroup& group);
    // Undoes the group's records newest first in the clip of the step; the redo step.
    RedoActionGroup performUndo(const UndoActionGroup& group);

    // --- Reset, trimming, rewriting (HistoryManager+Rewrite.cpp) ----------------------------
    // None of these touches the open group.
    void reset();
    // At most n undo and n redo steps survive, the nearest to the present.
    void trimHistory(int64_t keepingLast);
    // The rewriting gets both stacks (it may move groups out of them) and gives the new ones.
    template <class F>
    void replaceHistory(F&& replaceUndoStack);
    // Removes the records of the listed types from tool-internal steps; with mergeAll, everything
    // from the first tool-internal step on becomes one step carrying merged's tag, name and
    // edit state, and nothing can be redone.
    void replaceToolInternalEdits(const std::unordered_set<int64_t>& dummyEditTypesToRemove, bool mergeAll,
                                  UndoActionGroup mergedActionGroup);
    // Adds the pixel layers that only generic edits of the stacks still hold.
    void deletedPixelLayerIds(std::unordered_set<GUID>& ids) const;

private:
    [[nodiscard]] std::shared_ptr<HistoryManagerDelegate> requireDelegate(std::string_view operation) const;
    // The open group's generic edit, made when missing; with no group open a new one nobody keeps.
    std::shared_ptr<GenericEdit> ensuredGenericEdit();
    // Disposes each record once and gives up the history textures it no longer owns.
    void disposeRecord(UndoDisposable& record, const UndoDisposeContext& context);
    void installReplacement(HistoryReplaceResult result, std::vector<std::shared_ptr<RedoableAction>> oldRedo);
    [[nodiscard]] std::vector<std::shared_ptr<RedoableAction>> redoRecords() const;
    // Flushes the canvas once more than 100 nodes wait on it.
    static void flushCanvasIfBusy(Canvas* canvas);

    std::unordered_map<int64_t, UndoCallback> mUndoCallbacks;
    std::unordered_map<int64_t, RedoCallback> mRedoCallbacks;
    std::vector<UndoActionGroup> mUndoStack;  // the last is undone next
    std::vector<RedoActionGroup> mRedoStack;  // the last is redone next
    bool mDuringUndoRedo = false;
    std::optional<CurrentEditContext> mCurrentEditContext;
    std::weak_ptr<HistoryManagerDelegate> mDelegate;
    std::shared_ptr<ResourceManager> mResourceManager;
    std::shared_ptr<ProjectManager> mProjectManager;
    std::shared_ptr<EditHistory> mEditHistory;  // made on first use
};

[[noreturn]] void historyRecordOfWrongClass(std::string_view wrapper);

template <class U, class F>
HistoryManager::UndoCallback HistoryManager::wrapU(F typed) {
    return [typed = std::move(typed)](const std::shared_ptr<UndoableAction>& action) -> std::shared_ptr<RedoableAction> {
        auto concrete = std::dynamic_pointer_cast<U>(action);
        if (!concrete) historyRecordOfWrongClass("HistoryManager.wrapU");
        return typed(concrete);
    };
}

template <class R, class F>
HistoryManager::RedoCallback HistoryManager::wrapR(F typed) {
    return [typed = std::move(typed)](const std::shared_ptr<RedoableAction>& action) -> std::shared_ptr<UndoableAction> {
        auto concrete = std::dynamic_pointer_cast<R>(action);
        if (!concrete) historyRecordOfWrongClass("HistoryManager.wrapR");
        return typed(concrete);
    };
}

template <class F>
void HistoryManager::replaceHistory(F&& replaceUndoStack) {
    std::vector<std::shared_ptr<RedoableAction>> oldRedo = redoRecords();
    HistoryReplaceResult result = replaceUndoStack(mUndoStack, mRedoStack);
    installReplacement(std::move(result), std::move(oldRedo));
}

}  // namespace pemlark
