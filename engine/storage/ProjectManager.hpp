#pragma once
// The manager of the projects on disk. So far it keeps the history textures: textures that only
// the undo history of the open project still refers to, filed in a temporary history folder, one
// file per texture named by its id, so the resource manager can store and reload them there. It
// answers the resource manager as a path resolver for them. Any thread; the set has its own lock.
#include "engine/core/Resource.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/GUID.hpp"

#include <filesystem>
#include <unordered_set>

namespace pemlark {

class TextureHandle;

class ProjectManager final : public PersistentResourcePathResolver {
public:
    // "HistoryData/" in the temporary folder.
    static std::filesystem::path tempHistoryDir();

    explicit ProjectManager(std::filesystem::path historyDir = tempHistoryDir());
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    [[nodiscard]] const std::filesystem::path& historyDir() const { return mHistoryDir; }
    // The history folder with the texture's id appended, no extension; none for an id that is not
    // one plain file name (ids read from a damaged file never reach outside the folder).
    [[nodiscard]] std::optional<std::filesystem::path> pathFor(const TextureHandle& historyTexture) const;

    void add(const TextureHandle& historyTexture);
    void remove(const TextureHandle& historyTexture);
    // A copy of the ids, in no order.
    [[nodiscard]] std::unordered_set<GUID> historyTextures() const { return mHistoryTextures.value(); }

    // A texture whose id is a history texture's resolves to pathFor, for reading and for writing;
    // every other handle to none.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;

private:
    [[nodiscard]] std::optional<std::filesystem::path> pathForId(const GUID& id) const;

    std::filesystem::path mHistoryDir;
    mutable Atomic<std::unordered_set<GUID>> mHistoryTextures;  // queried by the const resolver
};

}  // namespace pemlark
