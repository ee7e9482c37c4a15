/*
 * Puts a recorded edit state back into the project after an undo or redo. It works on a copy,
 * takes the onion skin and per-clip states from the live project into it, and stores the result
 * whole.
 */
#include "engine/editor/commands/UndoEditState.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <utility>

namespace pemlark {

void restoreEditStateAfterUndoRedo(AnimationEditor& editor, const ProjectEditState& state) {
    if (!state.selectedClip || *state.selectedClip != editor.currentClip()->id()) return;
    editor.setCurrentFrame(state.currentFrame);
    Project& project = *editor.project();
    ProjectEditState restored = state;
    restored.onionSkin = project.editState().onionSkin;
    restored.perClipState = project.editState().perClipState;
    // Without a selection area, three selected points are all dropped, while a single one stays.
    if (!selection(*editor.editor()) && restored.selectedPathControlPoints.size() >= 2)
        restored.selectedPathControlPoints.clear();
    project.setEditState(std::move(restored));
}

}  // namespace pemlark
