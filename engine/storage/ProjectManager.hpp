#pragma once
// The projects library on disk as the Engine builds it and the screens reach it: the library
// itself (list, folders, open project, resolver: ProjectLibrary), its backups and restore
// (ProjectBackups) and its copies (ProjectDuplication), made together and sharing one library.
// Where things are is ProjectPaths; the saves are ProjectSaves; the repair passes that drive the
// editor are engine/editor/repair's.
#include "engine/storage/ProjectPaths.hpp"

#include <filesystem>
#include <memory>

namespace pemlark {

class ProjectBackups;
class ProjectDuplication;
class ProjectLibrary;
class ProjectLibraryServices;

class ProjectManager final {
public:
    // An empty library, no project open and no engine; history textures are filed in historyDir.
    explicit ProjectManager(std::filesystem::path historyDir = ProjectPaths::tempHistoryDir());
    ~ProjectManager();
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // Set once by the Engine that owns the manager.
    void setEngine(std::weak_ptr<ProjectLibraryServices> engine);
    // The engine, while it lives.
    [[nodiscard]] std::shared_ptr<ProjectLibraryServices> engine() const;

    [[nodiscard]] ProjectLibrary& library() const { return *mLibrary; }
    // The library as the resource manager's resolver holds it.
    [[nodiscard]] const std::shared_ptr<ProjectLibrary>& sharedLibrary() const { return mLibrary; }
    [[nodiscard]] ProjectBackups& backups() const { return *mBackups; }
    [[nodiscard]] ProjectDuplication& duplication() const { return *mDuplication; }

private:
    std::shared_ptr<ProjectLibrary> mLibrary;
    std::shared_ptr<ProjectBackups> mBackups;
    std::shared_ptr<ProjectDuplication> mDuplication;
};

}  // namespace pemlark
