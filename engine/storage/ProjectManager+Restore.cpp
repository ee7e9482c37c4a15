// ProjectManager: the damaged project's package replaced by the one in one of its backups.
#include "engine/storage/ProjectManager.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The archive's package folder takes the damaged one's place; the damaged package is set aside
// meanwhile and put back when the new one cannot move in. Nothing inside is checked: the next
// listing tells whether the package reads.
bool replacePackageFromBackup(const GUID& id, const std::filesystem::path& backupURL, Progress* progress) {
    const std::filesystem::path package = ProjectManager::projectFolderPath(id);
    // The archive has to hold a top folder named by the id, because the unzip fills the import
    // folder and this path is then expected to exist. With any other name inside, the move into
    // place fails and the damaged package is put back.
    const std::filesystem::path unpacked = ProjectManager::tempProjectImportDir() / id.text() / "";
    const std::filesystem::path setAside = ProjectManager::tempProjectImportDir() / (id.text() + " - corrupted") / "";
    // Leftovers of an earlier restore would mix with the newly unpacked files. A failed deletion
    // stops the restore only when the folder is still there.
    if (FileIO::fileExists(unpacked) && !FileIO::deleteFile(unpacked) && FileIO::fileExists(unpacked)) return false;
    // The package has not been touched up to this point, so stopping here leaves it as it was.
    if (Zip::unzip(backupURL, ProjectManager::tempProjectImportDir(), progress)) return false;
    if (FileIO::fileExists(setAside)) FileIO::printIfFailed(FileIO::deleteFile(setAside));
    if (!FileIO::move(package, setAside)) return false;
    if (FileIO::move(unpacked, package)) {
        // The new package is already in place, so a failed deletion of the old one is printed and
        // the restore still counts as done.
        FileIO::printIfFailed(FileIO::deleteFile(setAside));
        return true;
    }
    FileIO::printIfFailed(FileIO::move(setAside, package));
    return false;
}

}  // namespace

std::optional<std::filesystem::path> ProjectManager::tryToFindBackupFolderOfCorruptedProject(const GUID& projectId) {
    return tryToFindBackupFolderOfCorruptedProject(projectId, FileIO::getURLs(rootBackupDir()));
}

// Gives nullopt both when no backup folder matches the id and when the matching folder is empty.
std::optional<std::filesystem::path> ProjectManager::tryToFindLatestBackupURLOfCorruptedProject(const GUID& id) {
    const std::optional<std::filesystem::path> folder =
        tryToFindBackupFolderOfCorruptedProject(id, FileIO::getURLs(rootBackupDir()));
    if (!folder) return std::nullopt;
    struct Dated {
        std::filesystem::path url;
        Date modified;
    };
    std::vector<Dated> entries;
    for (std::filesystem::path& url : FileIO::getURLs(*folder)) {
        const Date modified = FileIO::lastModifiedDate(url).value_or(Date::now());
        entries.push_back({std::move(url), modified});
    }
    if (entries.empty()) return std::nullopt;
    // The newest entry ends up at the back; among equal dates, the stable sort leaves the one
    // listed last there.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Dated& a, const Dated& b) { return a.modified < b.modified; });
    return entries.back().url;
}

// The disk work runs on the export queue and its result returns to the main queue, where finish
// takes the screen down. onCompletion is called after a failure too, so it does not tell the
// caller that the project was restored.
void ProjectManager::restoreCorruptedProjectFromBackup(const GUID& id, const std::filesystem::path& backupURL,
                                                       const std::shared_ptr<ScreenPresenter>& viewController,
                                                       std::function<void()> onCompletion) {
    const auto progress = std::make_shared<Progress>();
    const std::weak_ptr<ScreenPresenter> presenter = viewController;
    auto screen = std::make_shared<std::weak_ptr<ProgressScreen>>();
    const auto finish = [presenter, screen, onCompletion = std::move(onCompletion)](bool restored) {
        if (const std::shared_ptr<ProgressScreen> shown = screen->lock()) shown->dismiss(false, [] {});
        // The presenter is held weakly: if it is gone by now, the alert is dropped and the
        // completion still runs.
        if (!restored)
            if (const std::shared_ptr<ScreenPresenter> alerting = presenter.lock())
                alerting->showInfoAlert(InfoAlert{localized("alert.backup.failed_to_restore"), "", 2.0});
        if (onCompletion) onCompletion();
    };
    *screen = viewController->presentProgress(
        progress, ProgressScreenOptions{.taskName = localized("progress.restoring_from_backup"), .autoDismiss = false},
        false, [id, backupURL, progress, finish] {
            Threads::async(Threads::export_(), [id, backupURL, progress, finish] {
                // The captured shared pointer keeps the progress alive while the raw one is in
                // use.
                const bool restored = replacePackageFromBackup(id, backupURL, progress.get());
                dispatch::Queue::main().async([finish, restored] { finish(restored); });
            });
        });
}

}  // namespace pemlark
