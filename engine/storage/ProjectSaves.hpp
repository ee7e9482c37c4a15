#pragma once
// The saves of a project: the full save with the libraries it shares, as one transaction over the
// files of its package (ProjectSaves+Transaction.cpp), what a completed save leaves to remove at
// open, the package's damaged folder, and the storage steps of the clean-up (ProjectSaves+Cleanup).
// Main thread, except where a function says any thread.
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Project;
class ProjectLibraryServices;

class ProjectSaves {
public:
    ProjectSaves() = delete;

    // --- Saving (ProjectSaves.cpp) --------------------------------------------------------------
    // Writes the project whole with the shared libraries, as one transaction over the package's
    // files (below): the cleanup of deleted resources, the package folders, the changed resources
    // and clips (into the staging folder) while the project database takes its rows, then, when
    // every one of them is on the disk, the project database's commit as the commit point, the
    // staged files moved into place and the removed ones gone;
    // then the palette and brush libraries and the preferences. True only when all of it is written
    // and flushed; a failure (the first, with its path and reason) keeps every unsaved change in
    // memory for the next save and leaves the last save whole. save logs a failure in the
    // engine's error log and returns it for its caller to tell; saveProjectAndLibraries returns
    // it for its caller to log.
    static Status save(Project& project, ProjectLibraryServices& engine);
    static Status saveProjectAndLibraries(Project& project, ProjectLibraryServices& engine);

    // --- Save transaction (ProjectSaves+Transaction.cpp) ----------------------------------------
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
    // The same for a copy of the project's package at packageFolder.
    static Status completeCommittedSave(const Project& project, const std::filesystem::path& packageFolder);
    // Once the last save is complete, at open: removes the staging folders (what they hold was
    // never committed), the temporary files that killed writers left in the package's folders,
    // and the texture files that no texture record of the project and none of the history
    // textures names (the files a cleanup queued for the next save's commit are named still:
    // that commit removes them). They are removed only when every record that could name one was read and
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
    // The partial files (createPartialFileBeside) of another process's writers in the package and
    // its folders, the textures' only when withTextures. The library's lock lets one process alone
    // write in its packages, so each is a killed writer's; this process's own stay, as an import
    // may be writing one. The open removes them in every folder; a save in all but the textures'
    // folder, which may hold thousands of files and takes no partial file. Logs what it removes.
    static void removeLeftoverPartialFiles(const GUID& projectId, bool withTextures);
    // "<package>/Damaged/": files of a damaged project kept aside, below their relative paths.
    static constexpr std::string_view damagedFolderName = "Damaged";
    [[nodiscard]] static std::filesystem::path damagedFolderPath(const GUID& projectId);
    // Moves a file of the package into the damaged folder, under its relative path ("-2", "-3"…
    // appended when the name is taken), flushing both folders: its new path.
    static Result<std::filesystem::path> keepInDamagedFolder(const Project& project, const std::filesystem::path& file);

    // --- Storage clean-up (ProjectSaves+Cleanup.cpp) --------------------------------------------
    // The steps of the clean-up that touch the package; the project's id must be a folder name.
    // Compacts the project database and every clip database of the project; a clip whose id is
    // no file name is passed over with an error printed.
    static void compactDatabases(const Project& project);
    // Deletes the files of the resources no longer referenced, with a save that commits their
    // absence (none when there is nothing to remove).
    static void removeUnreferencedFiles(Project& project, ProjectLibraryServices& engine);

private:
    // The last steps of a save whose files are written: the commit, which commitDatabase makes with
    // the project's save commit, and the moves into place.
    static Status commitSave(Project& project, ProjectLibraryServices& engine,
                             const std::function<Status()>& commitDatabase);
};

}  // namespace pemlark
