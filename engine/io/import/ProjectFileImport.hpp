#pragma once
// Project files handed to the app (".fmproj", a ZIP of one project package). The archive is
// unpacked into a scratch folder of this import's own, removed when the package goes, and checked
// before anything is written: one top-level folder holding "data", read through the untrusted
// database open; every id of the project, its clips, videos, audio clips and textures one plain
// file name; no link anywhere in it. Then the package either becomes a library project or is
// merged into the open project.
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class Project;
class ProjectManager;
class Progress;

class ProjectPackage {
public:
    // ErrorCode::unsupported for a file that is no project archive or fails a check above,
    // pastLimit (told to the user) for an archive of more entries than a project has,
    // unsupportedVersion (told to the user, with the versions) for a project of a later version,
    // cancelled when the progress is cancelled while the archive is unpacked.
    static Result<std::unique_ptr<ProjectPackage>> unpack(const std::filesystem::path& url, Progress* progress);
    ~ProjectPackage();  // removes the scratch folder
    ProjectPackage(const ProjectPackage&) = delete;
    ProjectPackage& operator=(const ProjectPackage&) = delete;

    [[nodiscard]] const std::filesystem::path& folder() const { return mFolder; }
    [[nodiscard]] Project& project() const { return *mProject; }

private:
    ProjectPackage() = default;
    std::filesystem::path mScratch;
    std::filesystem::path mFolder;
    std::shared_ptr<Project> mProject;
};

// The package as a new library project: it keeps its id when no project has it and the id names
// a folder (moved into the library and listed), else it is added as a copy under fresh ids. The
// id of the project added; ErrorCode::unsupported, pastLimit or unsupportedVersion as unpack
// gives it; ErrorCode::writeFailed when the package cannot be moved into the library, or the disk
// refuses its copy (told to the user, naming the folder, where the disk refused the write);
// unsupported when the copy fails otherwise. Any thread.
[[nodiscard]] Result<GUID> importProjectFile(ProjectManager& manager, const std::filesystem::path& url,
                                             Progress* progress);

// The package merged into the open project under fresh ids (importProjectContents): every file
// first, then the model. Files the package lacks are named in the note (empty when none); a write
// that fails changes nothing and is the error. Main thread.
[[nodiscard]] Result<std::optional<std::string>> mergeProjectPackage(ProjectPackage& package, Project& open,
                                                                     const std::optional<GUID>& targetFolder);

}  // namespace pemlark
