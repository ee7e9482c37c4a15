#pragma once
// The projects library in the documents folder: "Projects/" holds one package folder per project
// (named by the project's id) and the library database "libraryData" with the folder tree;
// "Backup/" holds the backups. The manager lists the packages (with the folders whose project
// cannot be read), opens, closes, creates, renames and deletes projects, saves a project with the
// libraries it shares, keeps the library's folder tree, and tells the resource manager which file
// of a package holds a resource. Every path of the library is built here (ProjectManager+Paths).
//
// Main thread, except the resolver and the history textures (any thread) and the queries. The
// project list, the damaged set and the history textures each have their own mutex, held only
// while they are copied or changed; where two are held the list's is taken first. The folder tree
// has its own mutex too: the main thread and the copies made on the export queue change it.
#include "engine/core/PersistentResourcePathResolver.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/storage/PartialOverlapRepair.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace dispatch {
class MainTask;
}

class AudioClipHandle;
class Progress;
class Project;
class ProjectEditorServices;
class ProjectLibraryServices;
class ScreenPresenter;
class TextureHandle;
struct LegacyVectorStroke;
struct ProjectConfig;

class ProjectManager final : public PersistentResourcePathResolver,
                             public std::enable_shared_from_this<ProjectManager> {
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

    // --- Paths (ProjectManager+Paths.cpp): built once, or pure; nothing touches the disk ------
    static const std::filesystem::path& rootProjectsDir();             // documents + "Projects/"
    static const std::filesystem::path& projectsLibraryMetadataURL();  // rootProjectsDir + "libraryData"
    static const std::filesystem::path& rootBackupDir();               // documents + "Backup/"
    // The bundle's resource folder + "Projects/": the built-in projects.
    static const std::filesystem::path& projectsBundleResourcesUrl();
    static const std::filesystem::path& tempProjectImportDir();     // temporary + "ProjectImport"
    static const std::filesystem::path& tempProjectDuplicateDir();  // temporary + "ProjectDuplication"
    static const std::filesystem::path& tempHistoryDir();           // temporary + "HistoryData/"
    static const std::filesystem::path& tempClipboardDir();         // temporary + "ClipboardData/"
    static constexpr std::string_view projectFileUTI = "com.vantorel.pemlark.project";
    static constexpr std::string_view projectFileExtension = "fmproj";
    // The id of the one built-in project.
    static const GUID demoProjectId;

    // rootProjectsDir + id + "/".
    [[nodiscard]] static std::filesystem::path projectFolderPath(const GUID& projectId);
    // cachesDir + id + "/": the layer and drawing thumbnails of a project.
    [[nodiscard]] static std::filesystem::path cacheFolderPath(const GUID& projectId);
    // The files of a package, in a given package folder or in the package of a project:
    // "Textures/<id>", "Videos/<id>", "Videos/<id>.mov", "Audio/<id>", "Audio/<id>.<file type>",
    // "Animations/<id>.fmanim", "Thumbnails/<clip id>.png".
    [[nodiscard]] static std::filesystem::path pathForTexture(const GUID& texture, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForTexture(const GUID& texture, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForVideo(const GUID& video, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForVideo(const GUID& video, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForVideoData(const GUID& video, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForVideoData(const GUID& video, const GUID& in);
    // The description file's path with the extension "mov".
    [[nodiscard]] static std::filesystem::path pathForVideoDataGivenVideoClipPath(const GUID& video,
                                                                                 const std::filesystem::path& clipPath);
    [[nodiscard]] static std::filesystem::path pathForAudio(const GUID& audio, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAudio(const GUID& audio, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForAudioData(const AudioClipHandle& audio,
                                                                const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAudioData(const AudioClipHandle& audio, const GUID& in);
    // The description file's path with the extension of the handle's file type.
    [[nodiscard]] static std::filesystem::path pathForAudioDataGivenAudioClipPath(const AudioClipHandle& audio,
                                                                                 const std::filesystem::path& clipPath);
    [[nodiscard]] static std::filesystem::path pathForAnimation(const GUID& clip, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAnimation(const GUID& clip, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForClipThumbnail(const GUID& clip, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForClipThumbnail(const GUID& clip, const GUID& in);
    // In the project's cache folder: "Thumbnails/Layers/<layer id>.png" and
    // "Thumbnails/Drawings/<id>-fr<local frame>.png".
    [[nodiscard]] static std::filesystem::path pathForLayerThumbnail(const GUID& layer, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForDrawingThumbnail(const GUID& drawingOrGroup, int64_t localFrame,
                                                                       const GUID& in);
    // tempHistoryDir + the texture id.
    [[nodiscard]] static std::filesystem::path pathForHistoryTexture(const GUID& texture);
    // rootBackupDir + the name made a file name + " (" + id + ")" + "/"; the name is shortened so
    // that the folder name fits 255 bytes.
    [[nodiscard]] static std::filesystem::path projectBackupFolderPath(const GUID& projectId, std::string_view projectName);
    // The first listed folder whose name ends with "(" + id + ")".
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindBackupFolderOfCorruptedProject(
        const GUID& projectId, const std::vector<std::filesystem::path>& backupFolderURLs);
    // The same search over the entries of rootBackupDir.
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindBackupFolderOfCorruptedProject(
        const GUID& projectId);

    // --- State (ProjectManager.cpp) ------------------------------------------------------------
    // An empty library, no project open and no engine; history textures are filed in historyDir.
    explicit ProjectManager(std::filesystem::path historyDir = tempHistoryDir());
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // Set once by the Engine that owns the manager.
    void setEngine(std::weak_ptr<ProjectLibraryServices> engine) { mEngine = std::move(engine); }
    // The wall clock the backups and their purge read (Date::now unless a test sets another).
    void setWallClock(std::function<Date()> clock) { mWallClock.set(std::move(clock)); }
    [[nodiscard]] Date now() const { return mWallClock.value()(); }

    Atomic<ProjectsCollection> projects;
    // The folder names of packages whose project cannot be read.
    Atomic<std::unordered_set<GUID>> corruptedProjects;
    // Textures only the undo history still holds: they resolve into the history folder.
    Atomic<std::unordered_set<GUID>> historyTextures;
    // The library's folder tree; a save of the library database holds its mutex while it writes.
    Atomic<Folders> folders;
    FolderStack folderStack;

    // The project open in the editor, or null; safe to read from any thread.
    [[nodiscard]] std::shared_ptr<Project> openedProject() const { return mOpenedProject.value(); }
    [[nodiscard]] std::shared_ptr<Project> getProject(const GUID& id) const;
    [[nodiscard]] static uint64_t getSizeOfProjectFolder(const GUID& id);
    [[nodiscard]] bool isCorruptedProject(const GUID& id) const;
    // Whether a listing has completed: before it, the list says nothing about the packages on disk.
    [[nodiscard]] bool hasListedProjects() const { return mHasListedProjects.load(std::memory_order_acquire); }

    void add(const TextureHandle& historyTexture);
    void remove(const TextureHandle& historyTexture);
    // The folder history textures are filed in (tempHistoryDir unless given).
    [[nodiscard]] const std::filesystem::path& historyDir() const { return mHistoryDir; }
    // The history folder with the texture's id appended, no extension; none for an id that is not
    // one plain file name (ids read from a damaged file never reach outside the folder).
    [[nodiscard]] std::optional<std::filesystem::path> pathFor(const TextureHandle& historyTexture) const;

    // --- Resolver (ProjectManager+Resolver.cpp) -------------------------------------------------
    // Textures, audio and video clips and clip thumbnails of the open project, or of the first
    // listed project holding them when none is open (textures held by no project fall back to the
    // history folder); layer and drawing thumbnails of listed projects. None for any other handle,
    // a marker thumbnail, or an id that is not one plain file name. A texture of a package is
    // written where the next save takes it from (stagedPath) and read from currentPath; every
    // other resource is written where it is read.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;

    // --- Saving (ProjectManager+Save.cpp) -------------------------------------------------------
    // Writes the project whole with the shared libraries, as one transaction over the package's
    // files (below): the cleanup of deleted resources, the package folders, the changed resources
    // and clips (into the staging folder), then, when every one of them is on the disk, the project
    // database as the commit point, the staged files moved into place and the removed ones gone;
    // then the palette and brush libraries and the preferences. True only when all of it is written
    // and flushed; a failure (the first, with its path and reason) keeps every unsaved change in
    // memory for the next save and leaves the last save whole. save logs a failure in the
    // engine's error log and returns it for its caller to tell; saveProjectAndLibraries returns
    // it for its caller to log.
    static Status save(Project& project, ProjectLibraryServices& engine);
    static Status saveProjectAndLibraries(Project& project, ProjectLibraryServices& engine);

    // --- Save transaction (ProjectManager+Transaction.cpp) --------------------------------------
    // A save writes every package file it changes (textures, clip databases) beside the package's
    // own, with the same relative path below "<package>/.pending/<generation>/", the generation
    // after the project's last committed one. The project database, written last, commits them by
    // naming them (Project::SaveCommit); they are then moved into place. Listing a project finishes
    // the moves and removals a kill interrupted; opening it removes what no committed save names.
    //
    // The generation of the project's last committed save as this process knows it (0 before the
    // first), set when a project is read, made or saved. Any thread.
    [[nodiscard]] static int64_t savedGeneration(const GUID& projectId);
    static void setSavedGeneration(const GUID& projectId, int64_t generation);
    static constexpr std::string_view stagingFolderName = ".pending";
    // "<package>/.pending/" and "<package>/.pending/<generation>/".
    [[nodiscard]] static std::filesystem::path stagingRootPath(const GUID& projectId);
    [[nodiscard]] static std::filesystem::path stagingFolderPath(const GUID& projectId, int64_t generation);
    // Where the next save of the project writes a file of its package.
    [[nodiscard]] static std::filesystem::path stagedPath(const std::filesystem::path& file, const GUID& projectId);
    // The file that holds a package file's contents now: the version written for the next save,
    // else the committed version not moved into place yet, else the file itself. Any thread.
    [[nodiscard]] static std::filesystem::path currentPath(const std::filesystem::path& file, const GUID& projectId);
    // The package files of a commit that may be acted on: "<folder>/<one plain name>" of the
    // package's folders; false for anything else a damaged database might name.
    [[nodiscard]] static bool isCommittablePackageFile(std::string_view relative);
    // Moves the staged files of the project's committed save into place and removes the files it
    // removes, flushing the folders; a file already moved or removed is skipped. The first failure
    // is returned; the rest still runs.
    static Status completeCommittedSave(const Project& project);
    // The same in a copy of the project's package at packageFolder.
    static Status completeCommittedSave(const Project& project, const std::filesystem::path& packageFolder);
    // Once the last save is complete, at open: removes the staging folders (what they hold was
    // never committed), the temporary files that killed writers left in the package's folders,
    // and the texture files that no texture record of the project and none of the history
    // textures names. They are removed only when every record that could name one was read and
    // agrees with the package; of a project read with damage (Project::damageFoundOnLoad), or one
    // whose records do not (a texture record naming no file of the package, a clip file that
    // does not read whole, a pixel layer without its texture record), those texture files are
    // moved into its damaged folder instead: their paths there, and why. Logs what it removes or
    // moves.
    struct KeptTextureFiles {
        std::vector<std::filesystem::path> keptAside;
        std::string why;  // in a few words, the first disagreement of the records with the package
    };
    static KeptTextureFiles removeLeftovers(const Project& project, const std::unordered_set<GUID>& historyTextures = {});
    // "<package>/Damaged/": files of a damaged project kept aside, below their relative paths.
    static constexpr std::string_view damagedFolderName = "Damaged";
    [[nodiscard]] static std::filesystem::path damagedFolderPath(const GUID& projectId);
    // Moves a file of the package into the damaged folder, under its relative path ("-2", "-3"…
    // appended when the name is taken), flushing both folders: its new path.
    static Result<std::filesystem::path> keepInDamagedFolder(const Project& project, const std::filesystem::path& file);

    // --- Lifecycle (ProjectManager+Lifecycle.cpp) -----------------------------------------------
    // Lists the packages again: a folder already listed keeps its Project object; a folder whose
    // project cannot be read, or whose stored id cannot be a folder name, is damaged; a misnamed
    // folder is moved to its id (damaged when the move fails) or, when the id is taken, copied
    // under fresh ids. The new list and damaged set replace the old ones at once, and the folder
    // tree is read again (kept when it cannot be read) and cleared of unknown items.
    void loadProjects();
    // Closes the open project first; the project goes to the front of the list, the cached
    // resources are unloaded, the canvas flips turned off, the resources deleted before the app
    // last quit removed, and an empty history folder made.
    void openProject(const std::shared_ptr<Project>& project, ProjectLibraryServices& engine);
    // At open (ProjectManager+ClipIds.cpp): a clip whose stored id names no file (older saves
    // gave a movie's clip "<video id>/<id>") takes a valid id, its separators made underscores,
    // with its data read from where that id led below the clips folder and every reference of the
    // project (registry, folders, scenes, thumbnail, edit state, symbol layers) following; the
    // project is then saved and the old file removed. True when a clip was renamed.
    bool renameClipsNamingNoFile(Project& project, ProjectLibraryServices& engine);
    // Only for the open project: empties the caches, the clip cache and the history textures and
    // deletes the history folder.
    void closeProject(const Project& project, ProjectLibraryServices& engine);
    // A new project of the configuration with its first scene (set up for the configuration's
    // workflow), listed first, placed into the folder when given, and written whole.
    std::shared_ptr<Project> createProject(const ProjectConfig& config, const std::optional<GUID>& inFolder,
                                           bool addEmptyAnimationLayer, ProjectLibraryServices& engine);
    // Deletes the package (listed or damaged), the project's caches and its folder-tree entry;
    // its backups stay and count as fresh. Deleting the demo project hides it from then on.
    void deleteProject(const GUID& id);
    // Renames and saves a listed project; its backup folder follows when the new name is free.
    void renameProject(const GUID& id, std::string newName);
    // Installs the demo project into the library unless it is hidden or already there.
    static void copyDefaultProjectsToDisk();
    // --- Duplication (ProjectManager+Duplicate.cpp) ---------------------------------------------
    // Copies the package under fresh ids for the project and everything in it that carries one,
    // in the temporary duplicate folder, then moves the copy into the library, lists it and puts
    // it into the source project's folder. The name gains the localised postfix when asked. Any
    // thread; the file work runs on it. The reason, with nothing left behind, when the project
    // cannot be read, a file the source has cannot be copied, moved or written, a description,
    // clip or scene is missing, or an id is used twice (a damaged or foreign package).
    Result<GUID> duplicateProject(const std::filesystem::path& projectFolder, Progress* progress, bool addPostfixToName);

    // --- Duplication flows (ProjectManager+DuplicateFlows.cpp) ----------------------------------
    // Each flow runs its copies one after another on the export queue behind a progress screen
    // presented from viewController, then, on the main thread, dismisses the screen, calls the
    // completion and, once the screen is gone, shows one alert when any copy failed. A manager gone
    // meanwhile makes no copy. Main thread; returns at once.
    //
    // One project, named with the postfix when asked. The screen's cancel action marks the
    // progress cancelled; the copy runs to its end all the same.
    void duplicateProject(const GUID& id, const std::shared_ptr<ScreenPresenter>& viewController, bool addPostfixToName,
                          std::function<void(std::optional<GUID>)> onCompletion);
    // Several projects, each keeping its name (addPostfixToName is not applied); one result per
    // id, in order. No cancel action.
    void duplicateProjects(const std::vector<GUID>& ids, const std::shared_ptr<ScreenPresenter>& viewController,
                           bool addPostfixToName, std::function<void(std::vector<std::optional<GUID>>)> onCompletion);
    // A library folder with everything in it: the folder copies (the top one named with the
    // postfix) are made at once, the projects inside are copied as by duplicateProjects and placed
    // into the copies of their folders. Nothing for an id that is no folder of the tree.
    void duplicateProjectFolder(const GUID& folder, const std::shared_ptr<ScreenPresenter>& viewController);

    // --- Backups (ProjectManager+Backup.cpp) ----------------------------------------------------
    // Every backup folder holds numbered archives "Backup <n>.fmproj" (the newest few kept) and one
    // long-term archive "Backup LT.fmproj" (replaced at most once per long interval); each archive
    // holds the package under a folder named by the project id.
    //
    // Saves the project and packs its package into the next numbered archive on the main thread,
    // behind a progress screen over the editor, then rotates the archives and shows the result in
    // an alert; the reminder's counter restarts, whatever the result. Returns after the save. A
    // save that fails fails the backup: no backup folder or archive is made, nothing is rotated.
    void backupProject(const std::shared_ptr<Project>& project, const std::shared_ptr<ProjectEditorServices>& editor);
    // Shows the backup reminder on the editor when it is due: the reminder is enabled, the project
    // listed, no alert or reminder is up and the project has been open long enough. While a touch
    // is down or the clip plays it asks again 2 seconds later.
    void showBackupNotificationIfNeeded(const GUID& id, const std::shared_ptr<ProjectEditorServices>& editor);
    // Schedules purgeBackupFoldersOfDeletedProjects on the background queue.
    void deleteBackupFoldersOfDeletedProjects();
    // Deletes the backup folders that belong to no listed or damaged project once empty,
    // unlistable, or untouched for 30 days (in either direction of time). Does nothing before the
    // first listing: an empty list would make every backup folder look orphaned.
    void purgeBackupFoldersOfDeletedProjects();

    // --- Restore (ProjectManager+Restore.cpp) ---------------------------------------------------
    // The entry of the damaged project's backup folder modified last (the one listed last of
    // equal dates); none without a folder or in an empty one.
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindLatestBackupURLOfCorruptedProject(const GUID& id);
    // Replaces the damaged package with the one in the archive, on the export queue, behind a
    // progress screen; the damaged package returns to its place when the new one cannot take it.
    // A failure shows an alert (when the screen still exists). The completion runs on the main
    // thread at the end either way; listing the projects again shows the outcome.
    void restoreCorruptedProjectFromBackup(const GUID& id, const std::filesystem::path& backupURL,
                                           const std::shared_ptr<ScreenPresenter>& viewController,
                                           std::function<void()> onCompletion);

    // --- Storage clean-up (ProjectManager+Cleanup.cpp) ------------------------------------------
    // Behind a progress screen (a title and a message, no progress bar, no cancel) presented from
    // viewController: once it is up, compacts the project database and every clip database of the
    // project, checks and repairs the shared textures (with the textures the editor's undo history
    // still needs), saves through the editor and deletes the files of resources no longer
    // referenced. Each step prints its failures and the next one runs. Then the screen is
    // dismissed and the completion runs; a screen dismissed meanwhile by someone else takes the
    // completion with it. Without the engine nothing is touched. Main thread; returns at once.
    void cleanupProjectStorage(const std::shared_ptr<Project>& project, const std::shared_ptr<ProjectEditorServices>& editor,
                               const std::shared_ptr<ScreenPresenter>& viewController, std::function<void()> completion);

    // --- Partial-overlap repair (ProjectManager+PartialOverlaps.cpp) ----------------------------
    using PartialOverlapIndex = pemlark::PartialOverlapIndex;
    using CurveModificationSplit = pemlark::CurveModificationSplit;
    // Makes the outlines of the closed, stroke-less fills of every drawing layer of the project
    // agree where they meet: wherever the outline of one fill crosses another's, or starts or stops
    // running along it, both get a vertex at the very same point. Vector layers whose shapes all
    // qualify, and groups whose children are all such plain path layers, are rewritten in place;
    // nothing else changes. Behind a progress screen presented from viewController, with the
    // editor inactive and saving off; then the changed clips are saved, the undo history is reset,
    // and the editor's active state and saving come back. Not undoable, not cancellable. Nothing
    // without the engine. Main thread; suspends after every processed layer and clip.
    dispatch::MainTask removePartialOverlaps(std::shared_ptr<Project> project, std::shared_ptr<ProjectEditorServices> editor,
                                             std::shared_ptr<ScreenPresenter> viewController);
    // The steps of one layer over its working list (one entry per fill), each parallel loop
    // iteration touching only what its comment says. bounds[at]: the union of the control-point
    // boxes of the entry's closed paths.
    static void computeStrokeBounds(size_t at, std::span<const LegacyVectorStroke> strokes, std::span<Rect> bounds);
    // Meets entry at with every later entry whose bounds touch its own; a meeting point farther
    // than tolerance from both ends of a curve becomes a cut of that curve, appended under the
    // map's mutex, both curves receiving the same point.
    static void collectPartialOverlapSplits(size_t at, std::span<const LegacyVectorStroke> strokes,
                                            std::span<const Rect> bounds, Atomic<PartialOverlapSplits>& splits,
                                            double tolerance);
    // Cuts the curves, holding the map's mutex: every entry with a cut is copied into `into`, rebuilt
    // there, then written back into strokes.
    static void applyPartialOverlapSplits(Atomic<PartialOverlapSplits>& splits,
                                          std::unordered_map<int64_t, LegacyVectorStroke>& into,
                                          std::vector<LegacyVectorStroke>& strokes);

    // --- Library database (ProjectManager+Library.cpp) ------------------------------------------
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

    // The engine, while it lives.
    [[nodiscard]] std::shared_ptr<ProjectLibraryServices> engine() const { return mEngine.lock(); }

private:
    [[nodiscard]] std::optional<std::filesystem::path> resolvePath(const ResourceHandle& handle, bool forWriting) const;
    // The last steps of a save whose files are written: the commit and the moves into place.
    static Status commitSave(Project& project, ProjectLibraryServices& engine);
    // The engine, which outlives the manager's use; its absence is a fault of the caller.
    [[nodiscard]] std::shared_ptr<ProjectLibraryServices> requireEngine() const;
    void sortProjects();

    std::filesystem::path mHistoryDir;
    std::weak_ptr<ProjectLibraryServices> mEngine;
    Atomic<std::function<Date()>> mWallClock{std::function<Date()>(&Date::now)};
    Atomic<std::shared_ptr<Project>> mOpenedProject;
    std::atomic<bool> mHasListedProjects{false};
};

}  // namespace pemlark
