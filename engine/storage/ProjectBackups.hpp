#pragma once
// The backups of the library's projects and the restore of a damaged one. Every backup folder
// (ProjectPaths::projectBackupFolderPath) holds numbered archives "Backup <n>.fmproj" (the newest
// few kept) and one long-term archive "Backup LT.fmproj" (replaced at most once per long
// interval); each archive holds the package under a folder named by the project id. The backups
// and their purge read the library's wall clock. Main thread, except the purge (any thread) and
// the restore's unpacking (the export queue).
#include "engine/foundation/GUID.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class Project;
class ProjectEditorServices;
class ProjectLibrary;
class ScreenPresenter;

class ProjectBackups final : public std::enable_shared_from_this<ProjectBackups> {
public:
    explicit ProjectBackups(std::shared_ptr<ProjectLibrary> library);
    ProjectBackups(const ProjectBackups&) = delete;
    ProjectBackups& operator=(const ProjectBackups&) = delete;

    // --- Backups (ProjectBackups.cpp) -----------------------------------------------------------
    // Saves the project with what the editor still holds (ProjectEditorServices::flushHeldEdits),
    // has the editor draw its picture as saved (the archive's card shows it), and packs its
    // package into the next numbered archive on the main thread, behind a progress screen over
    // the editor, then rotates the archives and shows the result in an alert; the reminder's
    // counter restarts, whatever the result. Returns after the save. A save that fails fails the
    // backup: no backup folder or archive is made, nothing is rotated.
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

    // --- Restore (ProjectBackups+Restore.cpp) ---------------------------------------------------
    // The entry of the damaged project's backup folder modified last (the one listed last of
    // equal dates); none without a folder or in an empty one.
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindLatestBackupURLOfCorruptedProject(const GUID& id);
    // Replaces the damaged package with the one in the archive, on the export queue, behind a
    // progress screen; the damaged package returns to its place when the new one cannot take it,
    // else goes with the project's cached thumbnails (pictures of its content, not the backup's).
    // A failure shows an alert (when the screen still exists). The completion runs on the main
    // thread at the end either way; listing the projects again shows the outcome. The library is
    // held (ProjectLibrary::holds) until the completion has run; a stop ends the unpacking, and
    // the damaged package stays with no alert.
    void restoreCorruptedProjectFromBackup(const GUID& id, const std::filesystem::path& backupURL,
                                           const std::shared_ptr<ScreenPresenter>& viewController,
                                           std::function<void()> onCompletion);

private:
    std::shared_ptr<ProjectLibrary> mLibrary;
};

}  // namespace pemlark
