#pragma once
// The Editor's undoable layer edits (edit and editArray, EditAction.hpp and EditArrayAction.hpp),
// the history handlers of its records, and undo and redo of the history. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"

#include <memory>

namespace pemlark {

[[nodiscard]] bool isHistoryEnabled(const Editor& editor);
// The history handlers of layer edits: the layer must resolve.
std::shared_ptr<RedoableAction> undoEditLayer(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit);
std::shared_ptr<UndoableAction> redoEditLayer(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit);
std::shared_ptr<UndoableAction> redoEditKeyframe(Editor& editor, const std::shared_ptr<EditKeyframeAction>& edit);
// Undo and redo of the history: after a step came back, the canvas is flushed and drawn
// anew, the refresh runs and DID_UNDO / DID_REDO is posted with the step's name.
void undo(Editor& editor);
void redo(Editor& editor);
// Loads the clips that the records of the next undo (or redo) step name; false, after an
// alert saying so, when one cannot be read: the step then stays where it is.
bool loadClipsOfNextStep(Editor& editor, bool undo);

}  // namespace pemlark
