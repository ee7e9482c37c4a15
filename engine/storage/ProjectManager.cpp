#include "engine/storage/ProjectManager.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/gpu/TextureHandle.hpp"

namespace pemlark {

std::filesystem::path ProjectManager::tempHistoryDir() { return FileIO::tempDir() / "HistoryData/"; }

ProjectManager::ProjectManager(std::filesystem::path historyDir) : mHistoryDir(std::move(historyDir)) {}

std::optional<std::filesystem::path> ProjectManager::pathForId(const GUID& id) const {
    auto name = FileIO::fileNameForId(id.text());
    if (!name) return std::nullopt;
    return mHistoryDir / *name;
}

std::optional<std::filesystem::path> ProjectManager::pathFor(const TextureHandle& historyTexture) const {
    return pathForId(historyTexture.id());
}

void ProjectManager::add(const TextureHandle& historyTexture) {
    mHistoryTextures.update([&](auto& ids) { ids.insert(historyTexture.id()); });
}

void ProjectManager::remove(const TextureHandle& historyTexture) {
    mHistoryTextures.update([&](auto& ids) { ids.erase(historyTexture.id()); });
}

std::optional<std::filesystem::path> ProjectManager::persistentReadPathForResource(const ResourceHandle& handle) const {
    if (handle.type() != ResourceType::texture) return std::nullopt;
    const bool isHistoryTexture = mHistoryTextures.update([&](const auto& ids) { return ids.contains(handle.id()); });
    if (!isHistoryTexture) return std::nullopt;
    return pathForId(handle.id());
}

std::optional<std::filesystem::path> ProjectManager::persistentWritePathForResource(
    const ResourceHandle& handle) const {
    return persistentReadPathForResource(handle);
}

}  // namespace pemlark
