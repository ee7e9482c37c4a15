// ProjectLibrary: listing the packages, opening, closing, creating, deleting and renaming
// projects, and installing the demo project.
#include "engine/storage/ProjectLibrary.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <system_error>

namespace pemlark {
namespace {

// The error code overload does not throw for a path that cannot be examined; such an entry counts
// as no directory and loadProjects skips it.
bool isDirectory(const std::filesystem::path& url) {
    std::error_code error;
    return std::filesystem::is_directory(url, error);
}

// The last name of a path, whether or not it ends with a separator.
std::string lastComponent(const std::filesystem::path& url) {
    // For "/p/X/" the normal form still ends with a separator and has no filename, so the parent
    // "/p/X" supplies "X".
    const std::filesystem::path plain = url.lexically_normal();
    return (plain.has_filename() ? plain : plain.parent_path()).filename().string();
}

// Whether path lies inside folder, comparing whole components.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Whole components keep "/p/AB" out of the folder "/p/A", which a comparison of text prefixes
    // would let in. The folder itself counts as inside. The comparison is purely lexical, so
    // symbolic links are not followed.
    const std::filesystem::path inner = path.lexically_normal();
    const std::filesystem::path outer = folder.lexically_normal();
    auto p = inner.begin();
    for (auto f = outer.begin(); f != outer.end(); ++f) {
        // A folder written as "/p/A/" ends with an empty component. The path "/p/A/x" has "x" at
        // that position, so comparing the two would wrongly reject it.
        if (f->empty() && std::next(f) == outer.end()) break;  // the trailing separator
        if (p == inner.end() || *p != *f) return false;
        ++p;
    }
    return true;
}

// The check keeps a folder that was never made from being reported as a failed deletion.
void deleteIfExists(const std::filesystem::path& folder) {
    if (FileIO::fileExists(folder)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
}

void unloadCachedResources(ResourceManager& resources) {
    ResourceMapLock lock(resources);
    resources.unloadCachedResources(0, std::nullopt, true, false);
}

}  // namespace

// Brings the list in line with the packages on the disk. A project already listed keeps its
// object, so pointers held elsewhere, the open project's among them, still refer to the listed
// one. Only folders not known yet are read, and those that cannot be used are collected with their
// reasons.
void ProjectLibrary::loadProjects() {
    const std::unordered_map<GUID, std::shared_ptr<Project>> previous =
        projects.read([](const ProjectsCollection& list) { return list.projectsById; });
    const std::shared_ptr<ProjectLibraryServices> services = engine();
    const ProjectRegistryFactory registries = ProjectResources::registryFactory();

    // Built aside and published at once: a reader never sees a list half rebuilt.
    ProjectsCollection listed;
    std::unordered_set<GUID> damaged;
    std::unordered_map<GUID, UnreadablePackage> whyDamaged;
    const auto unreadable = [&](const GUID& id, UnreadablePackage why) {
        Logger::shared().error("The project package " + id.text() + " cannot be opened: " + why.why);
        damaged.insert(id);
        whyDamaged.insert_or_assign(id, std::move(why));
    };
    std::unordered_set<GUID> seen;
    for (const std::filesystem::path& entry : FileIO::getURLs(ProjectPaths::rootProjectsDir())) {
        if (!isDirectory(entry)) continue;
        const GUID folderId(lastComponent(entry));
        // The match is by folder name, which is the project's id for a listed project, so the
        // database is not read again.
        if (const auto known = previous.find(folderId); known != previous.end()) {
            seen.insert(folderId);
            listed.append(known->second);
            continue;
        }
        const std::filesystem::path data = entry / "data";
        if (!FileIO::fileExists(data)) {
            unreadable(folderId, {"the package holds no project database"});
            continue;
        }
        Project::NotLoaded notLoaded;
        std::shared_ptr<Project> project = Project::load(data, nullptr, registries, &notLoaded);
        if (!project) {
            // Only a package of a later version can bring a name along here; for other damage the
            // name stays empty.
            std::optional<std::string> name = notLoaded.laterVersion ? notLoaded.laterVersion->name : std::nullopt;
            unreadable(folderId, {std::move(notLoaded.why), notLoaded.ofALaterVersion, std::move(name)});
            continue;
        }
        // Checked before the id is used to build a path below.
        if (!FileIO::fileNameForId(project->id().text())) {
            unreadable(folderId, {"the project's id \"" + project->id().text() + "\" cannot name its folder"});
            continue;
        }
        // Say folder A holds a project with id B. If B is taken, A is copied under fresh ids, the
        // copy is listed and A is deleted; if B is free, A is simply moved to B.
        if (folderId != project->id()) {
            // The set knows the ids met so far in this pass; the look at the disk also finds a
            // folder of that name which the loop has not reached yet.
            if (seen.contains(project->id()) || FileIO::fileExists(ProjectPaths::projectFolderPath(project->id()))) {
                // Another folder holds the id: this one becomes a copy under fresh ids.
                Progress progress;
                if (const Result<GUID> copy = ProjectDuplication::duplicatePackage(*this, entry, &progress, false)) {
                    seen.insert(*copy);
                    // The duplication lists the copy in the library's current list, which is
                    // replaced at the end of this method, so the copy has to be added to the new
                    // list too.
                    if (std::shared_ptr<Project> copied = getProject(*copy)) listed.append(std::move(copied));
                    // The source folder goes only after the copy has succeeded; until then it is
                    // the only place that holds this project's data.
                    FileIO::printIfFailed(FileIO::deleteDirectory(entry));
                } else {
                    Logger::shared().error(copy.error().message);
                }
                continue;
            }
            if (!FileIO::move(entry, ProjectPaths::projectFolderPath(project->id()))) {
                // Listed under its id it would have no package: it stays damaged until it moves.
                unreadable(folderId, {"the package's folder cannot take the name of its project's id"});
                continue;
            }
        }
        // The last guard against listing one id twice: insert reports false when the id was met
        // before.
        if (!seen.insert(project->id()).second) continue;
        ProjectSaves::setSavedGeneration(project->id(), project->saveCommit().generation);
        // A save killed after its commit is finished: its files are moved into place.
        if (Status complete = ProjectSaves::completeCommittedSave(*project); !complete)
            Logger::shared().error("Project " + project->id().text() +
                                   ": the files of its last save are not all in place: " + complete.error().message);
        listed.append(std::move(project));
    }

    // Without a readable tree the one in memory stays, so a missing or damaged library file does
    // not empty the folders here.
    if (std::optional<Folders> tree = readLibraryDatabase(ProjectPaths::projectsLibraryMetadataURL(), services.get()))
        folders.set(std::move(*tree));

    listed.sort();
    std::unordered_set<GUID> known;
    projects.update([&](ProjectsCollection& list) {
        list = std::move(listed);
        for (const std::shared_ptr<Project>& project : list.sortedProjects) known.insert(project->id());
        // The damaged ids and their reasons are replaced inside the update of the list, so the
        // three change together. deleteProject nests the last two in the same order.
        corruptedProjects.update([&](std::unordered_set<GUID>& ids) {
            ids = damaged;
            whyCorrupted.set(std::move(whyDamaged));
        });
    });
    // Damaged packages count as known and so keep their place in the folders. Only items with no
    // package left on the disk are dropped from the tree.
    known.insert(damaged.begin(), damaged.end());
    folders.update([&](Folders& tree) { tree.removeUnknownItems(known); });
    // Set last and with release order: a thread that reads true with acquire order also sees the
    // lists published above.
    mHasListedProjects.store(true, std::memory_order_release);
}

// Whatever was open is closed first, even the same project, since closing empties the clip manager
// and the history textures that the newly opened one is about to use. The opened date is set
// before sortProjects so that the sort can see it.
void ProjectLibrary::openProject(const std::shared_ptr<Project>& project, ProjectLibraryServices& engine) {
    if (const std::shared_ptr<Project> opened = openedProject()) closeProject(*opened, engine);
    mOpenedProject.set(project);
    project->setLastOpenedDate(Date::now());
    const auto resources = project->resources();
    if (resources) resources->folderStack.openFolders.clear();
    sortProjects();
    unloadCachedResources(engine.resourceManager());
    engine.preferences().setFlipCanvasX(false);
    engine.preferences().setFlipCanvasY(false);
    if (resources) resources->removeResourcesMarkedAsDeletedWhenAppWasQuit(engine.animationClips(), project->id());
    // Once the last save is whole, what no save names goes: unfinished saves, temporaries and
    // texture files nothing of the project names; of a project read with damage such textures
    // are kept in its damaged folder, and the project says so among its damage.
    ProjectSaves::setSavedGeneration(project->id(), project->saveCommit().generation);
    if (ProjectSaves::completeCommittedSave(*project)) {
        const ProjectSaves::KeptTextureFiles kept = ProjectSaves::removeLeftovers(*project, historyTextures.value());
        const size_t count = kept.keptAside.size();
        if (count > 0)
            project->noteDamageFoundOnLoad(
                (count == 1 ? std::string("1 texture file that no readable record names was kept in ")
                            : std::to_string(count) + " texture files that no readable record names were kept in ") +
                ProjectSaves::damagedFolderPath(project->id()).string() + (kept.why.empty() ? "" : " (" + kept.why + ")"));
    }
    (void)renameClipsNamingNoFile(*project, engine);
    // Deleted and made again so that the project starts with an empty history folder, even when
    // the last run ended without closeProject.
    deleteIfExists(mHistoryDir);
    (void)FileIO::createDirectory(mHistoryDir);
}

// Does nothing unless the given project is the open one, compared by id. It makes no call to save,
// and it empties the clip manager, so edits must have been saved before. The local pointer keeps
// the project alive until the return, even when mOpenedProject held the last reference to it.
void ProjectLibrary::closeProject(const Project& project, ProjectLibraryServices& engine) {
    const std::shared_ptr<Project> opened = openedProject();
    if (!opened || opened->id() != project.id()) return;
    engine.clearCache();
    engine.animationClips().removeAll();
    historyTextures.update([](std::unordered_set<GUID>& ids) { ids.clear(); });
    deleteIfExists(mHistoryDir);
    mOpenedProject.set(nullptr);
}

namespace {

// The scene's first layer starts with an empty drawing at the first frame, as long as a new
// drawing of the workflow lasts, whose one content layer is a placeholder named as a drawing
// added from the timeline names it: the layers panel lists it at once, and the first stroke
// turns it into a layer of its kind.
void addFirstDrawing(AnimationClip& scene, const PerClipEditState& defaults) {
    // Walks the layers in their order and fills only the first that is a standard layer, carries
    // no audio and has no drawings yet, then returns. A scene without such a layer stays
    // unchanged.
    for (const GUID& id : scene.data.animationLayerOrder) {
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(scene.layers[id]);
        if (!layer || layer->isAudioLayer || !layer->drawings.empty()) continue;
        // The drawing starts at frame 1 and lasts at least one frame: a default duration of 0
        // gives 1, a default of 12 stays 12.
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1,
                                                          std::max<int64_t>(defaults.defaultDrawingDuration, 1));
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        placeholder->name = localized("layer") + " 1";
        // The link is kept on both sides: the placeholder names its drawing here and the drawing
        // lists the placeholder below. Each object is also added to the scene's collection and
        // marked as added, so changing one of these steps means changing its counterparts.
        placeholder->drawingId = drawing->id();
        drawing->layers.push_back(placeholder->id());
        scene.layers.add(placeholder);
        scene.markLayerAsAdded(placeholder->id());
        layer->drawings.push_back(drawing->id());
        scene.drawings.add(drawing);
        scene.markDrawingAsAdded(drawing->id());
        return;
    }
}

}  // namespace

// Builds the project in memory, lists it, then writes its clips and after them the project itself.
// A failed save is not reported to the caller: the project is returned and stays listed all the
// same.
std::shared_ptr<Project> ProjectLibrary::createProject(const ProjectConfig& config, const std::optional<GUID>& inFolder,
                                                       bool addEmptyAnimationLayer, ProjectLibraryServices& engine,
                                                       bool startWithDrawing) {
    auto project = std::make_shared<Project>(GUID(), config.name, config.fps, config.resolution, config.pixelFormat,
                                             ProjectResources::registryFactory().makeEmpty());
    const std::shared_ptr<AnimationClip> scene =
        project->addScene(std::nullopt, SmartSetupWorkflow::traditional, addEmptyAnimationLayer, engine.animationClips());
    const PerClipEditState defaults = perClipEditState(config.workflow, config.fps);
    // Replaces any state already stored for the new scene with the defaults of the chosen workflow
    // and frame rate.
    project->mutableEditState().perClipState.insert_or_assign(scene->id(), defaults);
    // The drawing needs the empty layer to go into, so startWithDrawing has no effect without
    // addEmptyAnimationLayer.
    if (addEmptyAnimationLayer && startWithDrawing) addFirstDrawing(*scene, defaults);
    if (const std::optional<OnionSkin> onionSkin = engine.preferences().onionSkin())
        project->mutableEditState().onionSkin = *onionSkin;

    // Inserted at index 0, ahead of the projects already listed.
    projects.update([&](ProjectsCollection& list) { list.insert(project, 0); });
    ProjectSaves::setSavedGeneration(project->id(), 0);
    if (Status saved = engine.animationClips().saveAllChanges(project->id()); !saved)
        Logger::shared().error(saved.error().message);
    if (inFolder) folders.update([&](Folders& tree) { tree.add(project->id(), *inFolder); });
    (void)ProjectSaves::save(*project, engine);
    return project;
}

void ProjectLibrary::deleteProject(const GUID& id) {
    // The id becomes a path that is deleted with everything in it, so one that cannot name a
    // folder ends the call before anything is touched.
    if (!FileIO::fileNameForId(id.text())) {
        Logger::shared().error("Failed to delete project " + id.text() + ": the id is no folder name");
        return;
    }
    const std::shared_ptr<ProjectLibraryServices> services = requireEngine();
    ResourceManager& resources = services->resourceManager();
    // Taken before the list drops it, as its name is needed at the end to find the backup folder.
    // It is null for a damaged package, whose backup folder is searched for by id instead.
    const std::shared_ptr<Project> project = getProject(id);
    const std::filesystem::path package = ProjectPaths::projectFolderPath(id);

    // Resources whose files lie in the package are told to unload on release before the package is
    // deleted, since their files will not be there to return to.
    resources.forEach(std::nullopt, [&](const std::shared_ptr<Resource>& resource,
                                        const ResourceManager::ResourceAccessContext&) {
        const std::optional<std::filesystem::path> path = resources.persistentReadPath(*resource->getHandle());
        if (path && isInside(*path, package)) resource->setReleasePolicy(ResourceReleasePolicy::unload);
    });
    services->animationClips().removeAll();
    {
        // Pending unloading is waited for before the folder goes, so that none of it runs while
        // the files disappear. The block ends the lock early because unloadCachedResources takes
        // it again further down.
        ResourceMapLock lock(resources);
        resources.waitForAllUnloadingTasks();
    }
    // The project leaves the lists only when its package is really gone; after a failed deletion
    // it stays listed.
    if (FileIO::deleteDirectory(package)) {
        projects.update([&](ProjectsCollection& list) { list.remove(id); });
        corruptedProjects.update([&](std::unordered_set<GUID>& ids) {
            ids.erase(id);
            whyCorrupted.update([&](std::unordered_map<GUID, UnreadablePackage>& why) { why.erase(id); });
        });
    } else {
        Logger::shared().error("Failed to delete project " + id.text());
    }
    folders.update([&](Folders& tree) { tree.remove(id); });
    unloadCachedResources(resources);
    sortProjects();
    deleteIfExists(ProjectPaths::cacheFolderPath(id));

    // The backups stay; their retention counts from now.
    const std::optional<std::filesystem::path> backups =
        project ? std::optional<std::filesystem::path>(ProjectPaths::projectBackupFolderPath(id, project->name()))
                : ProjectPaths::tryToFindBackupFolderOfCorruptedProject(id, FileIO::getURLs(ProjectPaths::rootBackupDir()));
    if (backups && FileIO::fileExists(*backups))
        for (const std::filesystem::path& entry : FileIO::getURLs(*backups)) FileIO::setLastModifiedDateToNow(entry);

    // Without this mark copyDefaultProjectsToDisk would find the demo's folder missing and install
    // it again.
    if (id == ProjectPaths::demoProjectId) ExternalSettings::Recovery::setHideDemoProject(true);
}

// Backup folders are found by id and name together, so the folder has to follow the new name or
// later lookups would miss the older backups. The old name is read before setName replaces it.
void ProjectLibrary::renameProject(const GUID& id, std::string newName) {
    const std::shared_ptr<Project> project = getProject(id);
    if (!project) return;
    const std::string oldName = project->name();
    project->setName(newName);
    (void)ProjectSaves::save(*project, *requireEngine());
    const std::filesystem::path from = ProjectPaths::projectBackupFolderPath(id, oldName);
    const std::filesystem::path to = ProjectPaths::projectBackupFolderPath(id, newName);
    // An existing target is left as it is. This also covers a rename to the same name, where both
    // paths are equal and nothing needs to move.
    if (FileIO::fileExists(from) && !FileIO::fileExists(to)) FileIO::printIfFailed(FileIO::move(from, to));
}

void ProjectLibrary::copyDefaultProjectsToDisk() {
    (void)FileIO::createDirectory(ProjectPaths::rootProjectsDir());
    if (ExternalSettings::Recovery::hideDemoProject()) return;
    const std::filesystem::path installed = ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId);
    // A demo project already on the disk is not copied over, so changes made to it are kept.
    if (FileIO::fileExists(installed)) return;
    FileIO::printIfFailed(FileIO::copy(ProjectPaths::projectsBundleResourcesUrl() / ProjectPaths::demoProjectId.text(), installed));
}

}  // namespace pemlark
