// ProjectManager: the storage clean-up of the open project, behind a progress screen: the project
// and clip databases compacted, the shared textures checked and repaired, the project saved and
// the files of resources no longer referenced deleted.
#include "engine/storage/ProjectManager.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"

#include <vector>

namespace pemlark {
namespace {

// The compactions, the texture check, the save and the deletions, in this order; every step runs
// whatever the one before it reported.
void cleanUpStorage(Project& project, ProjectEditorServices& editor, ProjectLibraryServices& engine) {
    if (!FileIO::fileNameForId(project.id().text())) {
        Logger::shared().warning("the storage of project \"" + project.id().text() + "\" is not cleaned up: its id is no folder name");
        return;
    }
    const std::filesystem::path package = ProjectManager::projectFolderPath(project.id());
    Project::cleanupDatabase(package);

    const auto registry = project.resources();
    const std::unordered_set<AnimationClipHandle> clips =
        registry ? registry->animations.value() : std::unordered_set<AnimationClipHandle>{};
    for (const AnimationClipHandle& clip : clips) {
        // An id read from a damaged database never names a file outside the package.
        if (!FileIO::fileNameForId(clip.id.text())) {
            Logger::shared().error("error in cleanupDatabase(forClipAtURL: clip id \"" + clip.id.text() + "\" is no file name");
            continue;
        }
        AnimationClipLoader::cleanupDatabase(ProjectManager::pathForAnimation(clip.id, package));
    }

    if (registry) {
        const std::optional<std::unordered_set<GUID>> deletedByHistory = editor.pixelLayersDeletedByHistory();
        registry->checkSharedTextureConsistency(engine.animationClips(), project.id(), package,
                                                deletedByHistory ? &*deletedByHistory : nullptr, true);
    }
    editor.saveUnsavedChanges();
    if (!registry) return;
    registry->cleanup(engine.resourceManager(), engine.animationClips(), project.mutableEditState(), package);
    // The files go with a save that commits their absence.
    if (registry->filesToRemoveAfterSave.empty()) return;
    (void)ProjectManager::save(project, engine);
}

}  // namespace

void ProjectManager::cleanupProjectStorage(const std::shared_ptr<Project>& project,
                                           const std::shared_ptr<ProjectEditorServices>& editor,
                                           const std::shared_ptr<ScreenPresenter>& viewController,
                                           std::function<void()> completion) {
    const auto progress = std::make_shared<Progress>();
    ProgressScreenOptions options{.taskName = localized("progress.cleanup_project_storage")};
    options.autoDismiss = false;
    options.showProgressIndicator = false;
    options.message = localized("progress.cleanup_project_storage.message");

    // Filled before the presentation completes: that completion runs on a later turn of the main queue.
    const auto screen = std::make_shared<std::weak_ptr<ProgressScreen>>();
    *screen = viewController->presentProgress(
        progress, std::move(options), true,
        [weakEngine = mEngine, project, editor, screen, progress, completion = std::move(completion)] {
            if (const std::shared_ptr<ProjectLibraryServices> engine = weakEngine.lock())
                cleanUpStorage(*project, *editor, *engine);
            // A screen dismissed by someone else takes the completion with it.
            if (const std::shared_ptr<ProgressScreen> shown = screen->lock()) shown->dismiss(true, completion);
        });
}

}  // namespace pemlark
