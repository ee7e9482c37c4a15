// ProjectBackups: backups of a project's package into its backup folder, their rotation, the
// backup reminder, and the purge of backup folders whose project is gone.
#include "engine/storage/ProjectBackups.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectArchive.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace pemlark {
namespace {

constexpr std::string_view LONG_TERM_BACKUP_NAME = "Backup LT";
constexpr double PURGE_AGE_SECONDS = 2'592'000;  // 30 days

std::filesystem::path backupFileURL(const std::filesystem::path& folder, std::string_view baseName) {
    return folder / (std::string(baseName) + "." + std::string(ProjectPaths::projectFileExtension));
}

std::filesystem::path numberedBackupURL(const std::filesystem::path& folder, int64_t number) {
    return backupFileURL(folder, "Backup " + std::to_string(number));
}

// The integer after the last space of the base name; 0 when there is none.
int64_t backupNumber(const std::filesystem::path& url) {
    const std::string base = url.stem().string();
    const size_t space = base.rfind(' ');
    if (space == std::string::npos) return 0;
    std::string_view digits = std::string_view(base).substr(space + 1);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return 0;
    }
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
    return number;
}

// What one backup writes and rotates, decided from the folder's listing before it is written.
struct BackupPlan {
    std::optional<std::filesystem::path> newURL;  // none: the numbers are used up
    std::optional<std::filesystem::path> oldest;  // the lowest number's file, which may not exist
    bool deleteOldest = false;
    std::filesystem::path longTermURL;
    std::optional<Date> longTermDate;
};

BackupPlan planBackup(const std::filesystem::path& folder, int64_t numberToKeep) {
    BackupPlan plan;
    plan.longTermURL = backupFileURL(folder, LONG_TERM_BACKUP_NAME);
    plan.longTermDate = FileIO::lastModifiedDate(plan.longTermURL);
    std::string extension(".");
    extension.append(ProjectPaths::projectFileExtension);
    int64_t count = 0;
    int64_t lowest = std::numeric_limits<int64_t>::max();
    int64_t highest = 0;
    for (const std::filesystem::path& url : FileIO::getURLs(folder)) {
        if (url.extension() != extension || url.filename() == plan.longTermURL.filename()) continue;
        const int64_t number = backupNumber(url);
        lowest = std::min(lowest, number);
        highest = count == 0 ? number : std::max(highest, number);
        ++count;
    }
    if (count > 0) plan.oldest = numberedBackupURL(folder, lowest);
    if (count == 0) highest = 0;
    if (highest < std::numeric_limits<int64_t>::max()) plan.newURL = numberedBackupURL(folder, highest + 1);
    plan.deleteOldest = count >= numberToKeep;
    return plan;
}

// The project saved with what its editor still holds (the brush's last strokes on the layer it
// edits), which the editor's own saves write first and a save alone would leave out.
bool saveForBackup(Project& project, ProjectLibraryServices& engine, ProjectEditorServices* editor) {
    if (editor) editor->flushHeldEdits();
    return ProjectSaves::save(project, engine).ok();
}

struct BackupJob {
    bool saved = false;  // the first save's outcome: without it no archive is written
    std::weak_ptr<ProjectLibraryServices> engine;
    std::weak_ptr<Project> project;
    std::weak_ptr<ProjectEditorServices> editor;
    std::shared_ptr<Progress> progress;
    std::weak_ptr<ProgressScreen> screen;
    BackupPlan plan;
    double longIntervalMinutes = 0;
    Date now;  // read when the backup started
};

dispatch::MainTask runBackup(BackupJob job) {
    co_await dispatch::yield();
    ExportResult result{Error::general("backup: the project is gone")};
    {
        const std::shared_ptr<Project> project = job.project.lock();
        const std::shared_ptr<ProjectLibraryServices> engine = job.engine.lock();
        // A backup of a project that is not saved would hold the previous save under the new
        // backup's name: a failed save fails the backup, and no archive is written.
        const bool saved = project && engine && job.saved && saveForBackup(*project, *engine, job.editor.lock().get());
        // The backup's card shows what was saved: the open project's picture is drawn and on the
        // disk before the copy, or the archive would hold the one its last leave stored.
        if (saved)
            if (const std::shared_ptr<ProjectEditorServices> editor = job.editor.lock()) editor->drawPictureAfterSave();
        if (saved) {
            result = job.plan.newURL ? writeBackupArchive(project->id(), *job.plan.newURL, job.progress.get())
                                     : ExportResult{Error(ErrorCode::writeFailed, "backup: no file is planned")};
        } else if (project && engine) {
            result = ExportResult{Error(ErrorCode::writeFailed, "backup: the project was not saved")};
        }
        job.progress->setValue(1.0f);

        // A failed deletion or long-term copy is printed and leaves the backup a success.
        if (result.ok() && project) {
            if (job.plan.deleteOldest && job.plan.oldest && *job.plan.oldest != *result)
                FileIO::printIfFailed(FileIO::deleteFile(*job.plan.oldest));
            const Date reference = job.plan.longTermDate.value_or(project->createdDate());
            const double minutes = (job.now.timeIntervalSince1970 - reference.timeIntervalSince1970) / 60.0;
            if (!(minutes < job.longIntervalMinutes)) FileIO::printIfFailed(FileIO::safeCopyAndReplace(*result, job.plan.longTermURL));
        }
    }

    const bool succeeded = result.ok();
    if (!result && result.error().code != ErrorCode::cancelled) Logger::shared().error(result.error().message);
    const auto finish = [editor = job.editor, project = job.project, succeeded] {
        if (const std::shared_ptr<ProjectEditorServices> shown = editor.lock())
            shown->editorScreen().showInfoAlert(
                InfoAlert{localized(succeeded ? "alert.backup.success" : "alert.backup.failed"), "", 1.0});
        if (const std::shared_ptr<Project> backedUp = project.lock()) backedUp->setMinutesOpenSinceLastBackupNotification(0);
    };
    if (const std::shared_ptr<ProgressScreen> screen = job.screen.lock()) screen->dismiss(true, finish);
    else finish();
}

// A folder's entries, none when it cannot be listed.
std::vector<std::filesystem::path> entriesOfFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) entries.clear();
    return entries;
}

std::string folderName(const std::filesystem::path& url) {
    const std::filesystem::path plain = url.lexically_normal();
    return (plain.has_filename() ? plain : plain.parent_path()).filename().string();
}

// A package copy as its last committed save left it: the files of that save still staged are
// moved into place, and the staging folder goes (what else it holds was never committed).
Status withoutStagingFolder(const std::filesystem::path& copy) {
    const std::filesystem::path staging = copy / std::string(ProjectSaves::stagingFolderName);
    if (!fs::itemExists(staging)) return {};
    const std::shared_ptr<Project> project = Project::load(copy / "data", nullptr, ProjectResources::registryFactory());
    if (!project) return Error::invalid("the package copy " + copy.string() + " has no readable project database");
    if (Status complete = ProjectSaves::completeCommittedSave(*project, copy); !complete)
        return Error(complete.error().code, "the package copy " + copy.string() + ": " + complete.error().message);
    if (fs::itemExists(staging)) PEMLARK_TRY(FileIO::deleteDirectory(staging));
    return {};
}

}  // namespace

std::filesystem::path packageWorkingCopyPath(const GUID& projectId) {
    return FileIO::workDir() / "Exports" / projectId.text();
}

ExportResult writeBackupArchive(const GUID& projectId, const std::filesystem::path& archive, Progress* progress,
                                const std::function<bool(const std::filesystem::path& copy)>& prepareCopy) {
    (void)FileIO::createAllIntermediateDirectories(archive.parent_path() / "");
    if (FileIO::fileExists(archive)) FileIO::printIfFailed(FileIO::deleteFile(archive));
    const std::filesystem::path copy = packageWorkingCopyPath(projectId);
    (void)FileIO::createAllIntermediateDirectories(copy / "");
    if (FileIO::fileExists(copy)) FileIO::printIfFailed(FileIO::deleteFile(copy));
    const std::filesystem::path package = ProjectPaths::projectFolderPath(projectId);
    const auto notWritten = [&](const std::string& why) {
        return Error(ErrorCode::writeFailed, "backup " + archive.string() + ": " + why);
    };
    if (!FileIO::fileExists(package)) return notWritten("the package " + package.string() + " is not there");
    if (Status copied = FileIO::copy(package, copy); !copied)
        return notWritten("the package " + package.string() + " cannot be copied: " + copied.error().message);
    if (Status prepared = withoutStagingFolder(copy); !prepared) return notWritten(prepared.error().message);
    if (prepareCopy && !prepareCopy(copy)) return notWritten("the copy " + copy.string() + " cannot be prepared");
    const Status packed = Zip::zip(copy, archive, true, progress);
    if (packed) return archive;
    if (packed.error().code == ErrorCode::cancelled) return Error::cancelled("backup " + archive.string() + ": cancelled");
    return Error::general("backup " + archive.string() + ": " + packed.error().message);
}

ProjectBackups::ProjectBackups(std::shared_ptr<ProjectLibrary> library) : mLibrary(std::move(library)) {}

void ProjectBackups::backupProject(const std::shared_ptr<Project>& project,
                                   const std::shared_ptr<ProjectEditorServices>& editor) {
    const std::shared_ptr<ProjectLibraryServices> services = mLibrary->requireEngine();
    const auto progress = std::make_shared<Progress>();
    const std::shared_ptr<ProgressScreen> screen =
        editor->editorScreen().presentProgress(progress, ProgressScreenOptions{.taskName = localized("progress.backup")},
                                               true, [] {});

    // The backup folder is named by the saved name: it is made only once the project is saved.
    const bool saved = saveForBackup(*project, *services, editor.get());
    const Preferences::BackupSettings settings = services->preferences().backup();
    BackupPlan plan;
    if (saved) {
        // The folder name is made a file name: a "/" in the project's name must not nest folders.
        const std::filesystem::path folder = ProjectPaths::projectBackupFolderPath(project->id(), project->name());
        (void)FileIO::createAllIntermediateDirectories(folder);
        plan = planBackup(folder, settings.numberOfShortBackupsToKeep);
    }
    (void)runBackup(BackupJob{saved, services, project, editor, progress, screen, std::move(plan),
                              static_cast<double>(settings.longBackupInterval), mLibrary->now()});
}

void ProjectBackups::showBackupNotificationIfNeeded(const GUID& id, const std::shared_ptr<ProjectEditorServices>& editor) {
    const std::shared_ptr<ProjectLibraryServices> services = mLibrary->engine();
    if (!services || !editor) return;
    const Preferences::BackupSettings settings = services->preferences().backup();
    if (!settings.notificationEnabled) return;
    const std::shared_ptr<Project> project = mLibrary->getProject(id);
    if (!project) return;
    if (editor->isPresentingAlert() || editor->isShowingBackupReminder()) return;
    if (project->minutesOpenSinceLastBackupNotification() < settings.shortBackupInterval) return;

    const std::weak_ptr<ProjectBackups> weakSelf = weak_from_this();
    const std::weak_ptr<ProjectEditorServices> weakEditor = editor;
    if (editor->isTouchingScreen() || editor->isPlaying()) {
        dispatch::Queue::main().asyncAfter(std::chrono::seconds(2), [weakSelf, weakEditor, id] {
            const std::shared_ptr<ProjectBackups> self = weakSelf.lock();
            const std::shared_ptr<ProjectEditorServices> later = weakEditor.lock();
            if (self && later) self->showBackupNotificationIfNeeded(id, later);
        });
        return;
    }
    const std::weak_ptr<Project> weakProject = project;
    editor->showBackupReminder(
        [weakSelf, weakEditor, weakProject] {
            // Hiding the card destroys this callback: what it needs is taken first.
            const std::shared_ptr<Project> confirmed = weakProject.lock();
            const std::shared_ptr<ProjectEditorServices> shown = weakEditor.lock();
            const std::shared_ptr<ProjectBackups> self = weakSelf.lock();
            if (!confirmed || !shown) return;
            shown->hideBackupReminder();
            confirmed->setMinutesOpenSinceLastBackupNotification(0);
            if (self) self->backupProject(confirmed, shown);
        },
        [weakEditor, weakProject] {
            // Hiding the card destroys this callback: what it needs is taken first.
            const std::shared_ptr<Project> skipped = weakProject.lock();
            if (const std::shared_ptr<ProjectEditorServices> shown = weakEditor.lock()) shown->hideBackupReminder();
            if (skipped) skipped->setMinutesOpenSinceLastBackupNotification(0);
        });
}

void ProjectBackups::deleteBackupFoldersOfDeletedProjects() {
    Threads::async(Threads::background(), [weakSelf = weak_from_this()] {
        if (const std::shared_ptr<ProjectBackups> self = weakSelf.lock()) self->purgeBackupFoldersOfDeletedProjects();
    });
}

void ProjectBackups::purgeBackupFoldersOfDeletedProjects() {
    if (!mLibrary->hasListedProjects()) return;
    std::unordered_set<std::string> retained;
    const std::vector<std::shared_ptr<Project>> listed = mLibrary->projects.value().sortedProjects;
    for (const std::shared_ptr<Project>& project : listed)
        retained.insert(folderName(ProjectPaths::projectBackupFolderPath(project->id(), project->name())));
    const std::unordered_set<GUID> damaged = mLibrary->corruptedProjects.value();
    for (const GUID& id : damaged)
        if (const auto folder = ProjectPaths::tryToFindBackupFolderOfCorruptedProject(id, FileIO::getURLs(ProjectPaths::rootBackupDir())))
            retained.insert(folderName(*folder));

    std::unordered_set<std::string> candidates;
    for (const std::filesystem::path& entry : FileIO::getURLs(ProjectPaths::rootBackupDir()))
        if (const std::string name = folderName(entry); !retained.contains(name)) candidates.insert(name);

    const double today = mLibrary->now().timeIntervalSince1970;
    for (const std::string& candidate : candidates) {
        const std::filesystem::path folder = ProjectPaths::rootBackupDir() / candidate / "";
        const std::vector<std::filesystem::path> entries = entriesOfFolder(folder);
        double newest = -std::numeric_limits<double>::infinity();
        for (const std::filesystem::path& entry : entries)
            newest = std::max(newest, FileIO::lastModifiedDate(entry).value_or(Date{}).timeIntervalSince1970);
        if (entries.empty() || std::abs(today - newest) > PURGE_AGE_SECONDS) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
    }
}

}  // namespace pemlark
