#pragma once
// The projects library's repair pass that drives the animation editor: every group of vector
// artwork in a drawing of an animation layer that loses nothing by it becomes one vector layer.
// It lives beside the editor, whose commands it runs, as the library's other passes that drive
// the editor (partial overlaps, the storage clean-up) do.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/storage/Forward.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/Forward.hpp"

#include <memory>

namespace pemlark {

// Visits every clip of the open project in the current editor (switched to it through the undo
// history's delegate) and converts each qualifying group through the editor's own command, with
// the playhead on the group's drawing and its animation layer selected; locked and hidden groups
// count like the others. Behind a modal progress screen presented from viewController, with the
// editor inactive and saving off. The undo history is reset after every visited group and at the
// end, so nothing can be undone; the changed clips are saved at the end, and the editor comes
// back to the clip, frame and active state it started with. Not cancellable; a clip that cannot
// be read, or that the editor could not be switched to, is passed over. Nothing without the
// manager's engine; only the screen, shown and dismissed, without a current editor. Main thread;
// suspends once at the start, after every visited group and after every clip's layers.
dispatch::MainTask convertAllVectorGroupsToVectorLayersIfPossible(const ProjectManager& projectManager,
                                                                  std::shared_ptr<Project> project,
                                                                  std::shared_ptr<ProjectEditContext> editContext,
                                                                  std::shared_ptr<ui::ViewController> viewController);

}  // namespace pemlark
