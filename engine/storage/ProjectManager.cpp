// ProjectManager: the library and its parts, made together.
#include "engine/storage/ProjectManager.hpp"

#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibrary.hpp"

namespace pemlark {

// Makes one library and hands the same shared pointer to the backup and duplication parts; the
// engine is set on and read from that library. mLibrary must stay declared first, since the other
// two are initialised from it.
ProjectManager::ProjectManager(std::filesystem::path historyDir)
    : mLibrary(std::make_shared<ProjectLibrary>(std::move(historyDir))),
      mBackups(std::make_shared<ProjectBackups>(mLibrary)),
      mDuplication(std::make_shared<ProjectDuplication>(mLibrary)) {}

ProjectManager::~ProjectManager() = default;

void ProjectManager::setEngine(std::weak_ptr<ProjectLibraryServices> engine) { mLibrary->setEngine(std::move(engine)); }

std::shared_ptr<ProjectLibraryServices> ProjectManager::engine() const { return mLibrary->engine(); }

}  // namespace pemlark
