#pragma once
// The edit state an undo or redo brings back with its edit group. Main thread only.
#include "engine/editor/Forward.hpp"

namespace pemlark {

struct ProjectEditState;

// Restores the recorded state into the editor's clip: the frame and the selection, never the
// onion skin or the per-clip states; without a selection area, more than one selected path
// point is dropped. Nothing for a state of another clip.
void restoreEditStateAfterUndoRedo(AnimationEditor& editor, const ProjectEditState& state);

}  // namespace pemlark
