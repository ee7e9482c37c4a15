#pragma once
// What the undo history of the open project asks of the editor screen and tells it: the
// context its disposals need, the edit state and canvas of now, the clip an undo or redo runs
// in and the edit state it restores, and its notifications, passed on to the editor of the clip
// shown. Owned by its screen, which outlives it; the history holds it weakly. Main thread only.
#include "engine/editor/history/HistoryManager.hpp"

#include <memory>

namespace pemlark {

class AnimationEditorViewController;

class EditorHistoryClient final : public HistoryManagerDelegate {
public:
    explicit EditorHistoryClient(AnimationEditorViewController& screen) : mScreen(screen) {}

    UndoDisposeContext createDisposeContext() override;
    ProjectEditState getCurrentEditState() override;
    std::shared_ptr<Canvas> getCurrentCanvas() override;
    // Enters the clip, off the stack, unless it is the one shown.
    void switchToClipBeforeUndoRedo(const GUID& clipId) override;
    // Into the editor shown (restoreEditStateAfterUndoRedo).
    void setEditStateAfterUndoRedo(const ProjectEditState& state) override;
    void didAddUndoableAction() override;
    void didUndoCurrentEdits() override;
    void didEndContinuousEdits() override;

private:
    AnimationEditorViewController& mScreen;
};

}  // namespace pemlark
