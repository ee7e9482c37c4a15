// ProjectSaves: the storage steps of the clean-up of a project: its databases compacted, and the
// files of resources no longer referenced deleted by a save.
#include "engine/storage/ProjectSaves.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectPaths.hpp"

#include <unordered_set>

namespace pemlark {

void ProjectSaves::compactDatabases(const Project& project) {
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project.id());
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
        AnimationClipLoader::cleanupDatabase(ProjectPaths::pathForAnimation(clip.id, package));
    }
}

void ProjectSaves::removeUnreferencedFiles(Project& project, ProjectLibraryServices& engine) {
    const auto registry = project.resources();
    if (!registry) return;
    registry->cleanup(engine.resourceManager(), engine.animationClips(), project.mutableEditState(),
                      ProjectPaths::projectFolderPath(project.id()));
    // The files go with a save that commits their absence.
    if (registry->filesToRemoveAfterSave.empty()) return;
    (void)save(project, engine);
}

}  // namespace pemlark
