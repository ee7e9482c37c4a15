// ProjectManager: the full save of a project with the libraries it shares.
#include "engine/storage/ProjectManager.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"

namespace pemlark {

// Saves a project in a fixed order: unreferenced resources are cleaned up, the package folders
// made, resources and clips written, then the project's own data, and the shared libraries last.
// After the id check a failed step does not stop the later ones; it only turns the result false.
bool ProjectManager::save(Project& project, ProjectLibraryServices& engine) {
    return saveProjectAndLibraries(project, engine);
}

bool ProjectManager::saveProjectAndLibraries(Project& project, ProjectLibraryServices& engine) {
    const std::filesystem::path package = projectFolderPath(project.id());
    const std::filesystem::path data = package / "data";
    // The paths above are only composed; nothing on disk is touched until the id has passed as a
    // folder name.
    if (!FileIO::fileNameForId(project.id().text())) {
        Logger::shared().error("Project \"" + project.id().text() + "\" is not saved: its id is no folder name");
        return false;
    }
    ResourceManager& resources = engine.resourceManager();
    AnimationClipManager& clips = engine.animationClips();

    if (const auto registry = project.resources())
        registry->cleanup(resources, clips, project.editState(), package);
    bool saved = FileIO::createDirectory(package);
    saved = FileIO::createAllIntermediateDirectories(package / "Videos" / "") && saved;
    resources.saveLoadedResources();
    saved = clips.saveAllChanges(project.id()) && saved;
    {
        // The lock covers only the wait for unloading tasks and is released before the project is
        // written.
        ResourceMapLock lock(resources);
        resources.waitForAllUnloadingTasks();
    }
    if (Status written = project.save(data); !written) {
        engine.logError(written.error());
        saved = false;
    }
    // The library save stands first in the expression so that it runs even when saved is already
    // false.
    return engine.saveSharedLibraries() && saved;
}

}  // namespace pemlark
