#pragma once
// Helpers of the media tests: a path resolver over one folder and waiting for loading tasks.
#include "engine/core/ResourceManager.hpp"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::testmedia {

// Resolves every handle to a file named after its id in one folder.
class FolderResolver final : public PersistentResourcePathResolver {
public:
    explicit FolderResolver(std::filesystem::path folder) : mFolder(std::move(folder)) {}
    std::optional<std::filesystem::path> persistentReadPathForResource(const ResourceHandle& h) const override {
        return mFolder / h.id().text();
    }
    std::optional<std::filesystem::path> persistentWritePathForResource(const ResourceHandle& h) const override {
        return mFolder / h.id().text();
    }

private:
    std::filesystem::path mFolder;
};

// The bytes of a text, as a stored file would hold them.
inline std::vector<std::byte> bytesOf(const std::string& text) {
    std::vector<std::byte> out(text.size());
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// Waits until the id has no loading task; false when it still has one after a minute (a lost task).
inline bool waitForLoading(ResourceManager& manager, const GUID& id) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (manager.hasLoadingTask(id)) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace pemlark::testmedia
