// ProjectSaves: the full save of a project with the libraries it shares, as one transaction over
// the files of its package (ProjectManager+Transaction.cpp).
#include "engine/storage/ProjectSaves.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <memory>
#include <optional>

namespace pemlark {
namespace {

// The resources whose files are the project's own: a save that could not write one is no save.
constexpr ResourceType PACKAGE_RESOURCE_TYPES[] = {ResourceType::texture, ResourceType::audioClip,
                                                   ResourceType::videoClip};

// The files written below the staging folder, relative to it, with every folder they are in;
// an error when one of them is unfinished (a database with its rollback journal).
Status stagedFiles(const std::filesystem::path& staging, std::vector<std::string>& files,
                   std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& entry : FileIO::getURLsRecursive(staging, true)) {
        const Result<fs::FileInfo> info = fs::fileInfo(entry);
        if (!info) return info.error();
        const std::filesystem::path plain = entry.has_filename() ? entry : entry.parent_path();
        if (info->kind == fs::FileKind::directory) {
            folders.push_back(plain);
            continue;
        }
        const std::string name = plain.filename().string();
        if (name.ends_with("-journal"))
            return Error::io("the database " + plain.string() + " of the save is unfinished (it has a rollback journal)");
        if (name.starts_with(".")) continue;  // a temporary file of a write that failed
        files.push_back(plain.lexically_relative(staging).generic_string());
    }
    folders.push_back(staging);
    std::sort(files.begin(), files.end());
    return {};
}

// Why the project is not saved: the failure's own, its database's code kept (the user is told the
// cause it stands for).
Error saveFailed(const Project& project, const Error& error) {
    return error.reworded(error.code, "Project " + project.id().text() + " is not saved: " + error.message);
}

// The project database's write on a thread of its own, beside the rest of the save: its rows go in
// at once, in one transaction that commits only when finish hands it the save's commit, every other
// file of the save being on the disk by then; abandon, or the end of this object, rolls it back.
// Made, finished and ended on the saving thread, which changes neither the project nor its
// registry meanwhile and waits for the write's end in every case.
class ProjectDatabaseWrite {
public:
    ProjectDatabaseWrite(const Project& project, const std::filesystem::path& location)
        : mShared(std::make_shared<Shared>()),
          mQueue(dispatch::Queue::serial("com.vantorel.pemlark.queue.project_database_write",
                                        dispatch::QoS::userInteractive)) {
        mQueue->async([shared = mShared, &project, location] {
            shared->outcome = project.save(location, [&]() -> Result<Project::SaveCommit> {
                shared->go.wait();
                if (!shared->commit) return Error::cancelled("the save ended before its commit");
                return *shared->commit;
            });
            shared->done.signal();
        });
    }
    ~ProjectDatabaseWrite() {
        if (!mEnded) abandon();
    }
    ProjectDatabaseWrite(const ProjectDatabaseWrite&) = delete;
    ProjectDatabaseWrite& operator=(const ProjectDatabaseWrite&) = delete;

    // The outcome of the write, committed with commit.
    Status finish(Project::SaveCommit commit) {
        mShared->commit = std::move(commit);
        return end();
    }
    void abandon() { (void)end(); }

private:
    struct Shared {
        dispatch::Semaphore go, done;
        std::optional<Project::SaveCommit> commit;  // none: rolled back
        Status outcome;
    };

    Status end() {
        mEnded = true;
        mShared->go.signal();
        mShared->done.wait();
        return mShared->outcome;
    }

    std::shared_ptr<Shared> mShared;
    std::shared_ptr<dispatch::Queue> mQueue;
    bool mEnded = false;
};

}  // namespace

Status ProjectSaves::save(Project& project, ProjectLibraryServices& engine) {
    Status saved = saveProjectAndLibraries(project, engine);
    if (!saved) engine.logError(saved.error());
    return saved;
}

Status ProjectSaves::saveProjectAndLibraries(Project& project, ProjectLibraryServices& engine) {
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project.id());
    if (!FileIO::fileNameForId(project.id().text()))
        return Error::invalid("Project \"" + project.id().text() + "\" is not saved: its id is no folder name");
    ResourceManager& resources = engine.resourceManager();
    AnimationClipManager& clips = engine.animationClips();
    const auto registry = project.resources();
    const auto fail = [&](const Error& error) { return saveFailed(project, error); };

    // The files of this save go to the generation after the last committed one, which must be
    // whole first: its files are moved into place, or this save would leave them behind.
    setSavedGeneration(project.id(), project.saveCommit().generation);
    if (Status complete = completeCommittedSave(project); !complete) return fail(complete.error());
    removeLeftoverPartialFiles(project.id(), false);

    if (registry) registry->cleanup(resources, clips, project.mutableEditState(), package);
    // The first failure is the save's; the later steps run all the same.
    Status written;
    const auto keep = [&](Status status) {
        if (written && !status) written = fail(status.error());
    };
    keep(FileIO::createDirectory(package));
    keep(FileIO::createAllIntermediateDirectories(package / "Videos" / ""));
    resources.saveLoadedResources();
    // The project database takes its rows while the clips are written.
    ProjectDatabaseWrite database(project, package / "data");
    keep(clips.saveAllChanges(project.id()));

    if (!written) {
        // No write of this save goes on once it has said it failed.
        database.abandon();
        ResourceMapLock lock(resources);
        resources.waitForAllUnloadingTasks();
        return written;
    }
    PEMLARK_TRY(commitSave(project, engine, [&] { return database.finish(project.saveCommit()); }));
    // The committed database names none of the textures dropped before it: the next save's
    // cleanup removes their files, as part of its own commit.
    if (registry) registry->onProjectWasSaved();
    return engine.saveSharedLibraries();
}

Status ProjectSaves::commitSave(Project& project, ProjectLibraryServices& engine,
                               const std::function<Status()>& commitDatabase) {
    ResourceManager& resources = engine.resourceManager();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project.id());
    const auto registry = project.resources();
    const auto fail = [&](const Error& error) { return saveFailed(project, error); };
    // Nothing may write into the package between the last written file and the commit: the map
    // locks are held until the committed files are in place.
    ResourceMapLock lock(resources);
    resources.waitForAllUnloadingTasks();
    if (Status saved = resources.unsavedResourcesAssumingLock(lock, PACKAGE_RESOURCE_TYPES, package); !saved)
        return fail(saved.error());

    const Project::SaveCommit previous = project.saveCommit();
    Project::SaveCommit commit{previous.generation + 1, {}, {}};
    const std::filesystem::path staging = stagingFolderPath(project.id(), commit.generation);
    if (FileIO::fileExists(staging)) {
        std::vector<std::filesystem::path> folders;
        if (Status listed = stagedFiles(staging, commit.moved, folders); !listed) return fail(listed.error());
        // Every staged file is on the disk already; so must their names be.
        for (const std::filesystem::path& folder : folders)
            if (Status synced = fs::syncFolder(folder); !synced) return fail(synced.error());
    }
    const std::vector<std::filesystem::path> removals =
        registry ? registry->filesToRemoveAfterSave : std::vector<std::filesystem::path>();
    for (const std::filesystem::path& file : removals) {
        const std::string relative = file.lexically_normal().lexically_relative(package.parent_path()).generic_string();
        if (isCommittablePackageFile(relative)) commit.removed.push_back(relative);
    }

    // The commit point: the database names the files of this save.
    project.setSaveCommit(commit);
    if (Status committed = commitDatabase(); !committed) {
        project.setSaveCommit(previous);
        return fail(committed.error());
    }
    setSavedGeneration(project.id(), commit.generation);
    if (registry)
        std::erase_if(registry->filesToRemoveAfterSave, [&](const std::filesystem::path& file) {
            return std::find(removals.begin(), removals.end(), file) != removals.end();
        });
    // The database's journal is gone: the folder's entries make the commit durable. Until they
    // are, nothing is moved: the next save or listing moves the files once they are.
    if (Status synced = fs::syncFolder(package); !synced) return fail(synced.error());
    // Committed: a file that cannot be moved into place now is read where it is and moved by the
    // next save or listing of the project.
    if (Status complete = completeCommittedSave(project); !complete)
        engine.logError(Error(complete.error().code, "Project " + project.id().text() +
                                                         ": the saved files are not all in place yet: " +
                                                         complete.error().message));
    return {};
}

}  // namespace pemlark
