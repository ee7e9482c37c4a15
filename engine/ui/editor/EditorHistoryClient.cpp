/*
 * Answers the undo history by reading the editor screen afresh on each call; apart from the
 * reference to that screen nothing is stored here, so a change of clip or project is seen at once.
 * The two calls that return project data end in a fatal error when there is no project, while
 * those that notify or restore do nothing when no editor is shown. The edit state goes into
 * whichever editor is on screen at that moment, so the switch to the right clip has to come before
 * it.
 */
#include "engine/ui/editor/EditorHistoryClient.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/UndoEditState.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

UndoDisposeContext EditorHistoryClient::createDisposeContext() {
    const std::shared_ptr<Project>& project = mScreen.project();
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (!project || !engine) fatalError("The history asked for a dispose context without a project");
    // The cast yields null when the project's resources are of another type.
    return {std::dynamic_pointer_cast<ProjectResources>(project->resources()), engine->resourceManager(),
            engine->animationClips(), project->id()};
}

ProjectEditState EditorHistoryClient::getCurrentEditState() {
    if (!mScreen.project()) fatalError("The history asked for the edit state without a project");
    return mScreen.project()->editState();
}

std::shared_ptr<Canvas> EditorHistoryClient::getCurrentCanvas() { return mScreen.canvas(); }

void EditorHistoryClient::switchToClipBeforeUndoRedo(const GUID& clipId) {
    const std::shared_ptr<AnimationEditor>& editor = mScreen.editor();
    // With no editor open the test fails and the clip is entered.
    if (editor && editor->currentClip()->id() == clipId) return;
    mScreen.edit(AnimationClipHandle{clipId}, false, std::nullopt, Transform::identity, std::nullopt);
}

void EditorHistoryClient::setEditStateAfterUndoRedo(const ProjectEditState& state) {
    if (const std::shared_ptr<AnimationEditor>& editor = mScreen.editor()) restoreEditStateAfterUndoRedo(*editor, state);
}

void EditorHistoryClient::didAddUndoableAction() {
    if (const std::shared_ptr<AnimationEditor>& editor = mScreen.editor()) editor->onDidAddUndoableAction();
}

void EditorHistoryClient::didUndoCurrentEdits() {
    if (const std::shared_ptr<AnimationEditor>& editor = mScreen.editor())
        editor->editor()->setNeedsRefresh(RefreshFlags::undoOrRedo);
}

void EditorHistoryClient::didEndContinuousEdits() {
    // Asked of the screen separately, so refinement resumes even when there is no editor.
    if (const std::shared_ptr<Canvas> canvas = mScreen.canvas()) canvas->resumeRefinement();
    if (const std::shared_ptr<AnimationEditor>& editor = mScreen.editor())
        editor->editor()->setNeedsRefresh(RefreshFlags::endContinuousInteraction);
}

}  // namespace pemlark
