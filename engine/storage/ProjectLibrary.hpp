#pragma once
// The projects library in the documents folder (its folders and files: ProjectPaths). The library
// lists the packages (with the folders whose project cannot be read), opens, closes, creates,
// renames and deletes projects, keeps the library's folder tree in the library database
// "libraryData", and tells the resource manager which file of a package holds a resource.
//
// Main thread, except the resolver and the history textures (any thread) and the queries. The
// project list, the damaged set, its reasons and the history textures each have their own mutex,
// held only while they are copied or changed; where two are held the list's is taken first, then
// the damaged set's. The folder tree
// has its own mutex too: the main thread and the copies made on the export queue change it.
#include "engine/core/PersistentResourcePathResolver.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Project;
class ProjectLibraryServices;
class TextureHandle;
struct ProjectConfig;

class ProjectLibrary final : public PersistentResourcePathResolver {
public:
    // The listed projects in display order, and by id; both hold the same projects.
    struct ProjectsCollection {
        std::vector<std::shared_ptr<Project>> sortedProjects;
        std::unordered_map<GUID, std::shared_ptr<Project>> projectsById;

        // Appends, entering the project by id (replacing an entry with that id).
        void append(std::shared_ptr<Project> project);
        // At an index from 0 to the count; any other index is a precondition failure.
        void insert(std::shared_ptr<Project> project, size_t index);
        // Every entry with the id goes; the rest keep their order.
        void remove(const GUID& projectWithId);
        // By lastOpenedDate, the latest first; equal dates keep their order.
        void sort();
    };

    // A duplicated library item: the folder that held it (none: the top level) and its id.
    struct DuplicatedItem {
        std::optional<GUID> parentFolder;
        GUID item;
    };

    // --- State (ProjectLibrary.cpp) -------------------------------------------------------------
    // An empty library, no project open and no engine; history textures are filed in historyDir.
    explicit ProjectLibrary(std::filesystem::path historyDir = ProjectPaths::tempHistoryDir());
    ProjectLibrary(const ProjectLibrary&) = delete;
    ProjectLibrary& operator=(const ProjectLibrary&) = delete;

    // Set once by the Engine that owns the library's manager.
    void setEngine(std::weak_ptr<ProjectLibraryServices> engine) { mEngine = std::move(engine); }
    // The engine, while it lives.
    [[nodiscard]] std::shared_ptr<ProjectLibraryServices> engine() const { return mEngine.lock(); }
    // The engine, which outlives the library's use; its absence is a fault of the caller.
    [[nodiscard]] std::shared_ptr<ProjectLibraryServices> requireEngine() const;
    // The wall clock the backups, their purge and the imports read (Date::now unless a test sets
    // another).
    void setWallClock(std::function<Date()> clock) { mWallClock.set(std::move(clock)); }
    [[nodiscard]] Date now() const { return mWallClock.value()(); }

    Atomic<ProjectsCollection> projects;
    // The folder names of packages whose project cannot be read.
    Atomic<std::unordered_set<GUID>> corruptedProjects;
    // Why a package of corruptedProjects does not open, as its listing found: a sentence, whether
    // its project file says it is of a later version, and the project's name where a database of
    // a later version still tells it.
    struct UnreadablePackage {
        std::string why;
        bool ofALaterVersion = false;
        std::optional<std::string> name;
    };
    Atomic<std::unordered_map<GUID, UnreadablePackage>> whyCorrupted;
    // Textures only the undo history still holds: they resolve into the history folder.
    Atomic<std::unordered_set<GUID>> historyTextures;
    // The library's folder tree; a save of the library database holds its mutex while it writes.
    Atomic<Folders> folders;
    FolderStack folderStack;

    // The work under way in the libraries that changes no open project (an import into them, a
    // restore, copies, a project's export or a large project's load from the start screen): the
    // end of the program waits for it, and a signal stops it first. Main thread.
    const std::shared_ptr<ProjectHolds> holds = std::make_shared<ProjectHolds>();

    // The project open in the editor, or null; safe to read from any thread.
    [[nodiscard]] std::shared_ptr<Project> openedProject() const { return mOpenedProject.value(); }
    [[nodiscard]] std::shared_ptr<Project> getProject(const GUID& id) const;
    [[nodiscard]] static uint64_t getSizeOfProjectFolder(const GUID& id);
    [[nodiscard]] bool isCorruptedProject(const GUID& id) const;
    // Why the package of id does not open, as its listing found; none for a package that opens.
    [[nodiscard]] std::optional<UnreadablePackage> whyUnreadable(const GUID& id) const;
    // Whether a listing has completed: before it, the list says nothing about the packages on disk.
    [[nodiscard]] bool hasListedProjects() const { return mHasListedProjects.load(std::memory_order_acquire); }

    void add(const TextureHandle& historyTexture);
    void remove(const TextureHandle& historyTexture);
    // The folder history textures are filed in (tempHistoryDir unless given).
    [[nodiscard]] const std::filesystem::path& historyDir() const { return mHistoryDir; }
    // The history folder with the texture's id appended, no extension; none for an id that is not
    // one plain file name (ids read from a damaged file never reach outside the folder).
    [[nodiscard]] std::optional<std::filesystem::path> pathFor(const TextureHandle& historyTexture) const;

    // --- Resolver (ProjectLibrary+Resolver.cpp) -------------------------------------------------
    // Textures, audio and video clips and clip thumbnails of the open project, or of the first
    // listed project holding them when none is open (textures held by no project fall back to the
    // history folder); layer and drawing thumbnails of listed projects. None for any other handle,
    // a marker thumbnail, or an id that is not one plain file name. A texture of a package is
    // written where the next save takes it from (ProjectSaves::stagedPath) and read from
    // ProjectSaves::currentPath; every other resource is written where it is read.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;

    // --- Lifecycle (ProjectLibrary+Lifecycle.cpp) -----------------------------------------------
    // Lists the packages again: a folder already listed keeps its Project object; a folder whose
    // project cannot be read, or whose stored id cannot be a folder name, is damaged; a misnamed
    // folder is moved to its id (damaged when the move fails) or, when the id is taken, copied
    // under fresh ids (ProjectDuplication). The new list and damaged set replace the old ones at
    // once, and the folder tree is read again (kept when it cannot be read) and cleared of unknown
    // items.
    void loadProjects();
    // Closes the open project first; the project goes to the front of the list, the cached
    // resources are unloaded, the canvas flips turned off, the resources deleted before the app
    // last quit removed, and an empty history folder made.
    void openProject(const std::shared_ptr<Project>& project, ProjectLibraryServices& engine);
    // At open (ProjectLibrary+ClipIds.cpp): a clip whose stored id names no file (older saves
    // gave a movie's clip "<video id>/<id>") takes a valid id, its separators made underscores,
    // with its data read from where that id led below the clips folder and every reference of the
    // project (registry, folders, scenes, thumbnail, edit state, symbol layers) following; the
    // project is then saved and the old file removed. True when a clip was renamed.
    bool renameClipsNamingNoFile(Project& project, ProjectLibraryServices& engine);
    // Only for the open project: empties the caches, the clip cache and the history textures and
    // deletes the history folder.
    void closeProject(const Project& project, ProjectLibraryServices& engine);
    // A new project of the configuration with its first scene (set up for the configuration's
    // workflow), listed first, placed into the folder when given, and written whole; with
    // startWithDrawing its empty animation layer holds an empty drawing at the first frame.
    std::shared_ptr<Project> createProject(const ProjectConfig& config, const std::optional<GUID>& inFolder,
                                           bool addEmptyAnimationLayer, ProjectLibraryServices& engine,
                                           bool startWithDrawing = false);
    // Deletes the package (listed or damaged), the project's caches and its folder-tree entry;
    // its backups stay and count as fresh. Deleting the demo project hides it from then on.
    void deleteProject(const GUID& id);
    // Renames and saves a listed project; its backup folder follows when the new name is free.
    void renameProject(const GUID& id, std::string newName);
    // Installs the demo project into the library unless it is hidden or already there.
    static void copyDefaultProjectsToDisk();

    // --- Library database (ProjectLibrary+Folders.cpp) ------------------------------------------
    // Writes the changed folders of the tree into "libraryData"; a failure is logged and the
    // changes stay for the next save. False when it failed.
    bool saveProjectsLibraryMetadata();
    // The folder tree stored in a library database; none for no file, and for a file that cannot
    // be read (logged through the engine when one is given; the file is left as it is).
    [[nodiscard]] static std::optional<Folders> readLibraryDatabase(const std::filesystem::path& url,
                                                                    ProjectLibraryServices* engine);
    // Writes the tree's changed folders, the whole tree into a new file (or one without tables); a
    // file SQLite cannot open is made anew. On success the tree's change flags are empty; a failure
    // is rolled back, logged through the engine when one is given, and leaves them.
    static bool writeLibraryDatabase(Folders& folders, const std::filesystem::path& url, ProjectLibraryServices* engine);
    // Gives the folder a new name and saves the library database.
    void renameFolder(const GUID& id, std::string name);
    // Puts each copy into the folder of the item it was copied from (copies of items at the top
    // level, and failed copies, stay where they are). Saves nothing.
    void placeCopiesInFolders(const std::vector<std::optional<GUID>>& copyIds, const std::vector<DuplicatedItem>& items);

private:
    [[nodiscard]] std::optional<std::filesystem::path> resolvePath(const ResourceHandle& handle, bool forWriting) const;
    void sortProjects();

    std::filesystem::path mHistoryDir;
    std::weak_ptr<ProjectLibraryServices> mEngine;
    Atomic<std::function<Date()>> mWallClock{std::function<Date()>(&Date::now)};
    Atomic<std::shared_ptr<Project>> mOpenedProject;
    std::atomic<bool> mHasListedProjects{false};
};

}  // namespace pemlark
