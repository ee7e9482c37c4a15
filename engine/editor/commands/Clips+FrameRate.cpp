// The frame rate of a clip, shared by all scenes of the project, as an undoable
// step.
#include "engine/editor/commands/Clips.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/ChangeFPSAction.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"

#include <algorithm>

namespace pemlark {

// Sets a clip's frame rate and makes the change undoable. changeFPS records the step and applyFPS
// does the writing, for the first run as well as for undo and redo. When the clip is a scene, the
// project and its other scenes take the rate too. The handlers registered at the end pass the
// record's oldFPS or newFPS back through the same path, and redo re-enters changeFPS, which then
// skips recording.
std::shared_ptr<ChangeFPSAction> changeFPS(
    AnimationEditor& editor, const std::shared_ptr<ChangeFPSAction>& action) {
    // As the redo of its record it records nothing.
    auto history = editor.history();
    if (history && history->duringUndoRedo()) history = nullptr;
    if (history) {
        (void)history->beginEdits();
        history->setEditName(ChangeFPSAction::LOCALIZATION_KEY);
    }
    applyFPS(editor, action->clip, action->newFPS);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) {
        history->addMergeableAction(action);
        history->endEdits();
    }
    return action;
}

// Each clip whose rate changes is stamped, so that a save writes it, also a scene that is not open.
void applyFPS(AnimationEditor& editor, const AnimationClipHandle& handle, float fps) {
    AnimationClipManager& clips = *editor.engine()->animationClips();
    const auto clip = clips.get(handle, editor.project()->id());
    if (!clip) return;
    const Date now = Date::now();
    clip->data.fps = fps;
    clip->setLastModifiedDate(now);
    const auto& scenes = editor.project()->scenes();
    // A clip outside the scene list changes alone. With scenes A and B at 12, setting A to 24
    // moves A, B and the project to 24; setting a non-scene clip leaves all three at 12.
    if (std::find(scenes.begin(), scenes.end(), handle) == scenes.end()) return;
    editor.project()->setFps(fps);
    for (const AnimationClipHandle& scene : scenes) {
        const auto sceneClip = scene == handle ? clip : clips.get(scene, editor.project()->id());
        // Scenes that cannot be loaded are skipped, and the clip itself was already written above.
        if (!sceneClip || sceneClip == clip) continue;
        sceneClip->data.fps = fps;
        sceneClip->setLastModifiedDate(now);
    }
}

void registerPlacementHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    // The handlers are stored in the history, so a strong pointer here would keep the editor alive
    // through them.
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const int64_t type = static_cast<int64_t>(EditorActionType::changeFPS);
    history->register_(type, HistoryManager::wrapU<ChangeFPSAction>(
                                 [weakSelf](const std::shared_ptr<ChangeFPSAction>& action) -> std::shared_ptr<RedoableAction> {
                                     if (const auto self = weakSelf.lock()) {
                                         applyFPS(*self, action->clip, action->oldFPS);
                                         self->editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
                                     }
                                     return action;
                                 }));
    history->register_(type, HistoryManager::wrapR<ChangeFPSAction>(
                                 [weakSelf](const std::shared_ptr<ChangeFPSAction>& action) -> std::shared_ptr<UndoableAction> {
                                     // With the editor gone the record is handed back unchanged.
                                     if (const auto self = weakSelf.lock()) return changeFPS(*self, action);
                                     return action;
                                 }));
}

}  // namespace pemlark
