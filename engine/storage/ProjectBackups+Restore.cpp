// ProjectBackups: the damaged project's package replaced by the one in one of its backups, once
// that one is unpacked whole and opens as the project.
#include "engine/storage/ProjectBackups.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The most entries a backup may hold: far more than a package has, far fewer than a hostile
// archive would make.
constexpr uint64_t MAX_BACKUP_ENTRIES = 1'000'000;
// How many times its own size a backup may unpack to. A backup stores its files (it unpacks to
// about its size), and the files of a package compress little; an archive of junk that deflates
// a thousandfold is refused before it takes the disk.
constexpr uint64_t MAX_BACKUP_EXPANSION = 16;

// Whether the package at folder opens as the project id: its database reads and names that id.
Status opensAs(const std::filesystem::path& folder, const GUID& id) {
    const std::shared_ptr<Project> project =
        Project::load(folder / "data", nullptr, ProjectResources::registryFactory());
    if (!project) return Error::invalid("the backup's project cannot be read");
    if (project->id() != id)
        return Error::invalid("the backup holds another project (" + project->id().text().substr(0, 64) + ")");
    return {};
}

// The archive's package folder takes the damaged one's place. The damaged package is moved aside,
// never deleted, until the restored one is in place and opens; on any failure it is put back. A
// package that is no folder is left where it is.
Status replacePackageFromBackup(const GUID& id, const std::filesystem::path& backupURL, Progress* progress) {
    if (!FileIO::fileNameForId(id.text())) return Error::invalid("the project's id is no folder name");
    const std::filesystem::path package = ProjectPaths::projectFolderPath(id).parent_path();  // no separator
    if (const Result<fs::FileInfo> info = fs::fileInfo(package); info && info->kind != fs::FileKind::directory)
        return Error::invalid("the package " + package.string() + " is no folder; it is left as it is");

    // Unpacked into a folder of this restore's own, removed again whatever happens.
    const std::filesystem::path unpacked = ProjectPaths::tempProjectImportDir() / id.text();
    if (fs::itemExists(unpacked)) PEMLARK_TRY(fs::removeItem(unpacked));
    struct RemovedAtEnd {
        const std::filesystem::path& folder;
        ~RemovedAtEnd() {
            if (fs::itemExists(folder)) FileIO::printIfFailed(fs::removeItem(folder));
        }
    } removedAtEnd{unpacked};
    const auto archiveBytes = uint64_t(std::max<int64_t>(0, FileIO::getFileSize(backupURL)));
    const Zip::UnpackLimits limits{.maxBytes = archiveBytes * MAX_BACKUP_EXPANSION, .maxEntries = MAX_BACKUP_ENTRIES};
    if (const Status unpackedAll = Zip::unzip(backupURL, unpacked, progress, limits); !unpackedAll) {
        if (unpackedAll.error().code == ErrorCode::cancelled)
            return Error::cancelled("the restore from " + backupURL.string() + " was stopped while unpacking");
        return Error::io("the backup " + backupURL.string() + " cannot be unpacked: " + unpackedAll.error().message);
    }
    const std::filesystem::path restored = unpacked / id.text();
    if (const Result<fs::FileInfo> info = fs::fileInfo(restored); !info || info->kind != fs::FileKind::directory)
        return Error::invalid("the backup " + backupURL.string() + " holds no package of this project");
    PEMLARK_TRY(opensAs(restored, id));

    const std::filesystem::path aside = ProjectPaths::tempProjectImportDir() / (id.text() + " - damaged");
    if (fs::itemExists(aside)) PEMLARK_TRY(fs::removeItem(aside));
    const bool hadPackage = fs::itemExists(package);
    if (hadPackage) PEMLARK_TRY(FileIO::move(package, aside));
    const auto putBack = [&](Error error) -> Status {
        if (hadPackage) {
            if (fs::itemExists(package)) FileIO::printIfFailed(FileIO::move(package, unpacked / "not restored"));
            if (Status back = FileIO::move(aside, package); !back)
                return Error(error.code, error.message + "; the damaged package stays at " + aside.string() + ": " +
                                             back.error().message);
        }
        return error;
    };
    if (Status moved = FileIO::move(restored, package); !moved) return putBack(moved.error());
    if (Status opens = opensAs(package, id); !opens) return putBack(opens.error());
    // The restored package opens: the damaged one may go, and with it the pictures cached of its
    // drawings and layers, which carry the restored ones' ids and are newer than their records.
    if (hadPackage) FileIO::printIfFailed(FileIO::deleteDirectory(aside));
    if (const std::filesystem::path cache = ProjectPaths::cacheFolderPath(id); fs::itemExists(cache))
        FileIO::printIfFailed(FileIO::deleteDirectory(cache));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> ProjectBackups::tryToFindLatestBackupURLOfCorruptedProject(const GUID& id) {
    const std::optional<std::filesystem::path> folder =
        ProjectPaths::tryToFindBackupFolderOfCorruptedProject(id, FileIO::getURLs(ProjectPaths::rootBackupDir()));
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
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Dated& a, const Dated& b) { return a.modified < b.modified; });
    return entries.back().url;
}

void ProjectBackups::restoreCorruptedProjectFromBackup(const GUID& id, const std::filesystem::path& backupURL,
                                                       const std::shared_ptr<ScreenPresenter>& viewController,
                                                       std::function<void()> onCompletion) {
    const auto progress = std::make_shared<Progress>();
    const std::weak_ptr<ScreenPresenter> presenter = viewController;
    auto screen = std::make_shared<std::weak_ptr<ProgressScreen>>();
    // The library is held until the completion has run; a stop ends the unpacking, which leaves
    // the damaged package as it was.
    std::shared_ptr<ProjectHolds::Hold> hold = mLibrary->holds->take([weak = std::weak_ptr<Progress>(progress)] {
        if (const std::shared_ptr<Progress> running = weak.lock()) running->cancel();
    });
    const auto finish = [presenter, screen, hold = std::move(hold),
                         onCompletion = std::move(onCompletion)](const Status& restored) {
        if (const std::shared_ptr<ProgressScreen> shown = screen->lock()) shown->dismiss(false, [] {});
        // A stop (the end of the program) leaves the damaged package as it was, with nothing to tell.
        if (!restored && restored.error().code == ErrorCode::cancelled) {
            Logger::shared().warning("The project is not restored: " + restored.error().message);
        } else if (!restored) {
            Logger::shared().error("The project is not restored: " + restored.error().message);
            if (const std::shared_ptr<ScreenPresenter> alerting = presenter.lock())
                alerting->showInfoAlert(
                    InfoAlert{localized("alert.backup.failed_to_restore"), restored.error().message, 2.0});
        }
        if (onCompletion) onCompletion();
        hold->release();
    };
    *screen = viewController->presentProgress(
        progress, ProgressScreenOptions{.taskName = localized("progress.restoring_from_backup"), .autoDismiss = false},
        false, [id, backupURL, progress, finish] {
            Threads::async(Threads::export_(), [id, backupURL, progress, finish] {
                const Status restored = replacePackageFromBackup(id, backupURL, progress.get());
                dispatch::Queue::main().async([finish, restored] { finish(restored); });
            });
        });
}

}  // namespace pemlark
