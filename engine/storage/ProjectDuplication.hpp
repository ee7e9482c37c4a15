#pragma once
// The copies of the library's projects and folders: a package copied under fresh ids for the
// project and everything in it that carries one (ProjectDuplication.cpp), and the flows of the
// library screen that make them behind a progress screen (ProjectDuplication+Flows.cpp).
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class Progress;
class ProjectLibrary;
class ScreenPresenter;

class ProjectDuplication final : public std::enable_shared_from_this<ProjectDuplication> {
public:
    explicit ProjectDuplication(std::shared_ptr<ProjectLibrary> library);
    ProjectDuplication(const ProjectDuplication&) = delete;
    ProjectDuplication& operator=(const ProjectDuplication&) = delete;

    // Copies the package under fresh ids for the project and everything in it that carries one,
    // in the temporary duplicate folder, then moves the copy into the library, lists it and puts
    // it into the source project's folder. The name gains the localised postfix when asked. Any
    // thread; the file work runs on it. The reason, with nothing left behind, when the project
    // cannot be read, a file the source has cannot be copied, moved or written, a description,
    // clip or scene is missing, or an id is used twice (a damaged or foreign package).
    Result<GUID> duplicateProject(const std::filesystem::path& projectFolder, Progress* progress, bool addPostfixToName);
    // The same into a given library (the library's own listing copies a folder whose id is taken).
    static Result<GUID> duplicatePackage(ProjectLibrary& library, const std::filesystem::path& projectFolder,
                                         Progress* progress, bool addPostfixToName);

    // --- Flows (ProjectDuplication+Flows.cpp) ---------------------------------------------------
    // Each flow runs its copies one after another on the export queue behind a progress screen
    // presented from viewController, then, on the main thread, dismisses the screen, calls the
    // completion and, once the screen is gone, shows one alert when any copy failed. The library
    // is held (ProjectLibrary::holds) until the completion has run; a stop does not end the copies.
    // A library manager gone meanwhile makes no copy. Main thread; returns at once.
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

private:
    std::shared_ptr<ProjectLibrary> mLibrary;
};

}  // namespace pemlark
