#pragma once
// What the command families (editor/commands/) need of the animation editor beyond its public
// state: the asynchronous edit slot, the active-state steps, the undo of
// snapshot edits, and the registration of the families' undo handlers. Included by the editor's
// own files and the command families only.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>

namespace pemlark {

struct AnimationEditorAccess {
    [[nodiscard]] static std::shared_ptr<dispatch::MainTask>& currentAsyncEditTask(AnimationEditor& editor) {
        return editor.mCurrentAsyncEditTask;
    }
    // The steps of setEditorActive without its early return.
    static void applyEditorActive(AnimationEditor& editor, bool active) { editor.applyEditorActive(active); }
    // The clip's modified date set (and the clip of a history step).
    static void markClipModified(AnimationEditor& editor, AnimationClip& clip) { editor.markClipModified(clip); }
};

// The handlers of snapshot records (AnimationEditor+Undo.cpp): the body on the edit's clip (none:
// the current one); the clips a step names are loaded before it runs, so one that cannot be
// loaded here ends the program.
void undoGenericEdit(AnimationEditor& editor, GenericEdit& edit);
void redoGenericEdit(AnimationEditor& editor, GenericEdit& edit);
// One direction of a snapshot record on the given clip, then the whole canvas re-rendered and
// the animation refreshed.
void undoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip);
void redoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip);
// The clip a snapshot record applies to.
[[nodiscard]] std::shared_ptr<AnimationClip> clipOfGenericEdit(AnimationEditor& editor, const GenericEdit& edit);
void finishGenericEdit(AnimationEditor& editor, AnimationClip& clip);

// Registers the undo and redo of the command families' records with the editor's history; called
// by the editor whenever it registers its callbacks (commands/UndoHandlers.cpp).
void registerCommandHandlers(AnimationEditor& editor);

}  // namespace pemlark
