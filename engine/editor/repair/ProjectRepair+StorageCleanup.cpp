// The storage clean-up of the open project, behind a progress screen: the project and clip
// databases compacted, the shared textures checked and repaired, the project saved and the files
// of resources no longer referenced deleted.
#include "engine/editor/repair/ProjectRepair+StorageCleanup.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <optional>
#include <unordered_set>

namespace pemlark {
namespace {

// The compactions, the texture check, the save and the deletions, in this order; every step runs
// whatever the one before it reported.
void cleanUpStorage(Project& project, ProjectEditorServices& editor, ProjectLibraryServices& engine) {
    if (!FileIO::fileNameForId(project.id().text())) {
        Logger::shared().warning("the storage of project \"" + project.id().text() + "\" is not cleaned up: its id is no folder name");
        return;
    }
    ProjectSaves::compactDatabases(project);
    if (const auto registry = project.resources()) {
        const std::optional<std::unordered_set<GUID>> deletedByHistory = editor.pixelLayersDeletedByHistory();
        registry->checkSharedTextureConsistency(engine.animationClips(), project.id(),
                                                ProjectPaths::projectFolderPath(project.id()),
                                                deletedByHistory ? &*deletedByHistory : nullptr, true);
    }
    editor.saveUnsavedChanges();
    ProjectSaves::removeUnreferencedFiles(project, engine);
}

}  // namespace

void cleanupProjectStorage(const ProjectManager& projectManager, const std::shared_ptr<Project>& project,
                           const std::shared_ptr<ProjectEditorServices>& editor,
                           const std::shared_ptr<ScreenPresenter>& viewController, std::function<void()> completion) {
    const auto progress = std::make_shared<Progress>();
    ProgressScreenOptions options{.taskName = localized("progress.cleanup_project_storage")};
    options.autoDismiss = false;
    options.showProgressIndicator = false;
    options.message = localized("progress.cleanup_project_storage.message");

    // Filled before the presentation completes: that completion runs on a later turn of the main queue.
    const auto screen = std::make_shared<std::weak_ptr<ProgressScreen>>();
    *screen = viewController->presentProgress(
        progress, std::move(options), true,
        [weakEngine = std::weak_ptr<ProjectLibraryServices>(projectManager.engine()), project, editor, screen, progress,
         completion = std::move(completion)] {
            if (const std::shared_ptr<ProjectLibraryServices> engine = weakEngine.lock())
                cleanUpStorage(*project, *editor, *engine);
            // A screen dismissed by someone else takes the completion with it.
            if (const std::shared_ptr<ProgressScreen> shown = screen->lock()) shown->dismiss(true, completion);
        });
}

}  // namespace pemlark
