#pragma once
// Helpers of the media tests: a path resolver over one folder and waiting for loading tasks.
#include "engine/core/ResourceManager.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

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

// Waits (up to 20 s) until the id has no loading task; false when it still has one.
inline bool waitForLoading(ResourceManager& manager, const GUID& id) {
    for (int i = 0; i < 4000; ++i) {
        if (!manager.hasLoadingTask(id)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace pemlark::testmedia
