// ProjectDuplication: duplicating projects and library folders from the library screen, the copies
// made on the export queue behind a progress screen and any failure told in one alert.
#include "engine/storage/ProjectDuplication.hpp"

#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>

namespace pemlark {
namespace {

InfoAlert duplicationFailedAlert() {
    return InfoAlert{localized("alert.error.failed_project_duplication.title"),
                     localized("alert.error.failed_project_duplication.message"), std::nullopt};
}

// Dismisses the screen, animated, then shows the failure alert when asked to; the alert waits for
// the dismissal (or for the main queue's next turn when the screen has gone already), and is left
// out once the presenting screen is gone.
void dismissThenAlert(const std::weak_ptr<ProgressScreen>& screen, const std::weak_ptr<ScreenPresenter>& presenter,
                      bool failed) {
    auto alert = [presenter, failed] {
        if (!failed) return;
        if (const std::shared_ptr<ScreenPresenter> shown = presenter.lock()) shown->showInfoAlert(duplicationFailedAlert());
    };
    if (const std::shared_ptr<ProgressScreen> shown = screen.lock()) shown->dismiss(true, std::move(alert));
    else dispatch::Queue::main().async(std::move(alert));
}

// The copy's id; a failed copy's reason goes to the log.
std::optional<GUID> duplicatedOrLogged(const Result<GUID>& copy) {
    if (copy) return *copy;
    Logger::shared().error(copy.error().message);
    return std::nullopt;
}

}  // namespace

void ProjectDuplication::duplicateProject(const GUID& id, const std::shared_ptr<ScreenPresenter>& viewController,
                                      bool addPostfixToName, std::function<void(std::optional<GUID>)> onCompletion) {
    const auto progress = std::make_shared<Progress>();
    ProgressScreenOptions options{.taskName = localized("progress.duplicate.project")};
    // Cancelling only marks the progress: the copy runs to its end and reports as usual.
    options.onCancel = [weakProgress = std::weak_ptr<Progress>(progress)] {
        if (const std::shared_ptr<Progress> shown = weakProgress.lock()) shown->cancel();
    };
    // The screen is bound to the progress before the export queue starts driving it.
    const std::weak_ptr<ProgressScreen> screen = viewController->presentProgress(progress, std::move(options), true, {});
    const std::weak_ptr<ScreenPresenter> presenter = viewController;
    Threads::async(Threads::export_(), [weakSelf = weak_from_this(), package = ProjectPaths::projectFolderPath(id), progress,
                                        addPostfixToName, screen, presenter, hold = mLibrary->holds->take(),
                                        onCompletion = std::move(onCompletion)] {
        std::optional<GUID> copy;
        if (const std::shared_ptr<ProjectDuplication> self = weakSelf.lock())
            copy = duplicatedOrLogged(self->duplicateProject(package, progress.get(), addPostfixToName));
        dispatch::Queue::main().async([copy, screen, presenter, hold, onCompletion] {
            dismissThenAlert(screen, presenter, !copy);
            if (onCompletion) onCompletion(copy);
            hold->release();
        });
    });
}

void ProjectDuplication::duplicateProjects(const std::vector<GUID>& ids, const std::shared_ptr<ScreenPresenter>& viewController,
                                       bool /*addPostfixToName: copies of several keep their names*/,
                                       std::function<void(std::vector<std::optional<GUID>>)> onCompletion) {
    std::vector<std::filesystem::path> packages;
    packages.reserve(ids.size());
    for (const GUID& id : ids) packages.push_back(ProjectPaths::projectFolderPath(id));
    const auto progress = std::make_shared<Progress>();
    const std::weak_ptr<ProgressScreen> screen = viewController->presentProgress(
        progress, ProgressScreenOptions{.taskName = localized("progress.duplicate.project")}, true, {});
    const std::weak_ptr<ScreenPresenter> presenter = viewController;
    Threads::async(Threads::export_(), [weakSelf = weak_from_this(), packages = std::move(packages), progress, screen,
                                        presenter, hold = mLibrary->holds->take(),
                                        onCompletion = std::move(onCompletion)] {
        std::vector<std::optional<GUID>> results;
        results.reserve(packages.size());
        progress->beginLocalRanges(std::nullopt);
        for (size_t i = 0; i < packages.size(); ++i) {
            const Progress::CurrentRange current = progress->currentLocalRange();
            progress->setNextLocalRange(current.title, current.message,
                                        Progress::Until{static_cast<float>(i + 1) / static_cast<float>(packages.size())});
            const std::shared_ptr<ProjectDuplication> self = weakSelf.lock();
            results.push_back(self ? duplicatedOrLogged(self->duplicateProject(packages[i], progress.get(), false))
                                   : std::nullopt);
        }
        progress->endLocalRanges();
        dispatch::Queue::main().async([results = std::move(results), screen, presenter, hold, onCompletion] {
            const bool failed = std::ranges::any_of(results, [](const std::optional<GUID>& copy) { return !copy; });
            dismissThenAlert(screen, presenter, failed);
            if (onCompletion) onCompletion(results);
            hold->release();
        });
    });
}

void ProjectDuplication::duplicateProjectFolder(const GUID& folder, const std::shared_ptr<ScreenPresenter>& viewController) {
    // The folders are copied at once, on the main thread; the projects inside follow on the
    // export queue and then move into the copies of their folders.
    std::vector<ProjectLibrary::DuplicatedItem> projectsToCopy;
    const bool known = mLibrary->folders.update([&](Folders& tree) {
        if (!tree.getFolder(folder)) return false;
        std::optional<GUID> parent;
        if (const auto it = tree.parentFolders.find(folder); it != tree.parentFolders.end()) parent = it->second;
        std::vector<ProjectLibrary::DuplicatedItem> stack{{parent, folder}};
        while (!stack.empty()) {
            const ProjectLibrary::DuplicatedItem item = std::move(stack.back());
            stack.pop_back();
            const Folder* source = tree.getFolder(item.item);
            if (!source) {
                projectsToCopy.push_back(item);
                continue;
            }
            Folder copy = *source;
            copy.id = GUID();
            copy.children.clear();
            if (item.item == folder) copy.name += " " + localized("action.duplicate_item.postfix");
            const std::unordered_set<GUID> children = source->children;
            const GUID copyId = copy.id;
            tree.add(std::move(copy));
            if (item.parentFolder) tree.add(copyId, *item.parentFolder);
            for (const GUID& child : children) stack.push_back({copyId, child});
        }
        return true;
    });
    if (!known) return;

    std::vector<GUID> ids;
    ids.reserve(projectsToCopy.size());
    for (const ProjectLibrary::DuplicatedItem& item : projectsToCopy) ids.push_back(item.item);
    duplicateProjects(ids, viewController, false,
                      [weakSelf = weak_from_this(), projectsToCopy](const std::vector<std::optional<GUID>>& results) {
                          if (const std::shared_ptr<ProjectDuplication> self = weakSelf.lock())
                              self->mLibrary->placeCopiesInFolders(results, projectsToCopy);
                      });
}

}  // namespace pemlark
