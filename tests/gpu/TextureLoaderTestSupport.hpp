#pragma once
// The texture loader tests' fixture: a resource manager with the texture loader and a resolver
// that keeps texture files in a temporary folder (ids beginning with "unknown" are not its).
#include "tests/testkit/BlobResource.hpp"
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/TextureLoader.hpp"
#include "platform/foundation/FileCoordination.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pemlark::test {

class FolderResolver final : public PersistentResourcePathResolver {
public:
    explicit FolderResolver(std::filesystem::path dir) : mDir(std::move(dir)) {}
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override {
        return pathOf(handle);
    }
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override {
        return pathOf(handle);
    }

private:
    [[nodiscard]] std::optional<std::filesystem::path> pathOf(const ResourceHandle& handle) const {
        if (handle.type() != ResourceType::texture || handle.id().text().starts_with("unknown"))
            return std::nullopt;
        return mDir / handle.id().text();
    }
    std::filesystem::path mDir;
};

struct LoaderFixture : ::testing::Test {
    TempDir folder;
    TextureManager tm;
    LoaderFixture() { tm.manager->addResolver(std::make_shared<FolderResolver>(folder.path())); }

    [[nodiscard]] std::filesystem::path fileOf(const GUID& id) const { return folder.path() / id.text(); }
    void writeFile(const GUID& id, std::span<const std::byte> bytes) const {
        ASSERT_TRUE(writeFileAtomically(fileOf(id), bytes));
    }
    // A texture of the loader's memory for the handle, outside the manager.
    std::shared_ptr<Texture> textureFor(const TextureHandle& handle) const {
        return std::dynamic_pointer_cast<Texture>(tm.loader->createPlaceholder(handle, std::nullopt));
    }
};

}  // namespace pemlark::test
