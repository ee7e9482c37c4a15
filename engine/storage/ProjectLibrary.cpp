// ProjectLibrary: the list of projects, the damaged set, the history textures and the queries.
#include "engine/storage/ProjectLibrary.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

// Keeps the library's state in memory: the project list, the damaged ids with their reasons, and
// the ids of the history textures. Queries run inside a read callback and hand back copies or
// shared pointers, so results stay valid after the read ends. The list is a vector for order and a
// map for lookup, which append, insert and remove change together. Neither append nor insert
// sorts, so the order holds only if the caller chooses the position or sorts afterwards.
void ProjectLibrary::ProjectsCollection::append(std::shared_ptr<Project> project) {
    // The map takes its copy first, because the move in the next step leaves the parameter empty.
    projectsById.insert_or_assign(project->id(), project);
    sortedProjects.push_back(std::move(project));
}

void ProjectLibrary::ProjectsCollection::insert(std::shared_ptr<Project> project, size_t index) {
    // Tested before either container changes. With three projects, 0 to 3 are accepted, and 3 puts
    // the project at the end.
    precondition(index <= sortedProjects.size(), "ProjectsCollection: insertion index beyond the end of the list");
    projectsById.insert_or_assign(project->id(), project);
    sortedProjects.insert(sortedProjects.begin() + static_cast<std::ptrdiff_t>(index), std::move(project));
}

void ProjectLibrary::ProjectsCollection::remove(const GUID& projectWithId) {
    std::erase_if(sortedProjects, [&](const std::shared_ptr<Project>& p) { return p->id() == projectWithId; });
    projectsById.erase(projectWithId);
}

void ProjectLibrary::ProjectsCollection::sort() {
    std::stable_sort(sortedProjects.begin(), sortedProjects.end(),
                     [](const std::shared_ptr<Project>& a, const std::shared_ptr<Project>& b) {
                         // The comparison must stay strict: with >= two equal dates would each
                         // sort before the other, which std::stable_sort does not allow.
                         return a->lastOpenedDate() > b->lastOpenedDate();
                     });
}

ProjectLibrary::ProjectLibrary(std::filesystem::path historyDir) : mHistoryDir(std::move(historyDir)) {}

std::shared_ptr<Project> ProjectLibrary::getProject(const GUID& id) const {
    return projects.read([&](const ProjectsCollection& list) {
        auto it = list.projectsById.find(id);
        // An unknown id gives null.
        return it == list.projectsById.end() ? nullptr : it->second;
    });
}

// Works from the id alone without consulting the list, so it can also measure a damaged package.
uint64_t ProjectLibrary::getSizeOfProjectFolder(const GUID& id) {
    return FileIO::getSizeOfDirectory(ProjectPaths::projectFolderPath(id));
}

bool ProjectLibrary::isCorruptedProject(const GUID& id) const {
    return corruptedProjects.read([&](const std::unordered_set<GUID>& ids) { return ids.contains(id); });
}

std::optional<ProjectLibrary::UnreadablePackage> ProjectLibrary::whyUnreadable(const GUID& id) const {
    return whyCorrupted.read([&](const std::unordered_map<GUID, UnreadablePackage>& reasons) {
        const auto found = reasons.find(id);
        return found == reasons.end() ? std::nullopt : std::optional(found->second);
    });
}

void ProjectLibrary::add(const TextureHandle& historyTexture) {
    // Only the id is kept, so adding the same texture twice changes nothing, and no file is
    // touched.
    historyTextures.update([&](std::unordered_set<GUID>& ids) { ids.insert(historyTexture.id()); });
}

void ProjectLibrary::remove(const TextureHandle& historyTexture) {
    historyTextures.update([&](std::unordered_set<GUID>& ids) { ids.erase(historyTexture.id()); });
}

// Does not ask whether the texture is registered in historyTextures, whereas the resolver does.
std::optional<std::filesystem::path> ProjectLibrary::pathFor(const TextureHandle& historyTexture) const {
    auto name = FileIO::fileNameForId(historyTexture.id().text());
    if (!name) return std::nullopt;
    return mHistoryDir / *name;
}

std::shared_ptr<ProjectLibraryServices> ProjectLibrary::requireEngine() const {
    // Locking yields an owning pointer, so the services stay alive for as long as the caller keeps
    // the result.
    std::shared_ptr<ProjectLibraryServices> services = mEngine.lock();
    if (!services) fatalError("ProjectLibrary: the operation needs the Engine, which is gone");
    return services;
}

void ProjectLibrary::sortProjects() {
    projects.update([](ProjectsCollection& list) { list.sort(); });
}

}  // namespace pemlark
