#pragma once
// The storage clean-up of the open project as the settings screen runs it: the storage steps
// (ProjectSaves) and the editor's own, behind a progress screen. It lives beside the editor,
// whose save and undo history it asks through ProjectEditorServices.
#include "engine/storage/ProjectSaves.hpp"
#include <functional>
#include <memory>

namespace pemlark {

class Project;
class ProjectEditorServices;
class ProjectManager;
class ScreenPresenter;

// Behind a progress screen (a title and a message, no progress bar, no cancel) presented from
// viewController: once it is up, compacts the project database and every clip database of the
// project, checks and repairs the shared textures (with the textures the editor's undo history
// still needs), saves through the editor and deletes the files of resources no longer
// referenced. Each step prints its failures and the next one runs. Then the screen is dismissed
// and the completion runs; a screen dismissed meanwhile by someone else takes the completion with
// it. Without the manager's engine nothing is touched. Main thread; returns at once.
void cleanupProjectStorage(const ProjectManager& projectManager, const std::shared_ptr<Project>& project,
                           const std::shared_ptr<ProjectEditorServices>& editor,
                           const std::shared_ptr<ScreenPresenter>& viewController, std::function<void()> completion);

}  // namespace pemlark
