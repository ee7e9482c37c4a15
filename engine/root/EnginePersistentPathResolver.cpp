/*
 * Answers path lookups by comparing ids alone; the path is put together without checking that the
 * image exists.
 */
#include "engine/root/EnginePersistentPathResolver.hpp"

#include "engine/root/Engine.hpp"
#include "platform/foundation/Bundle.hpp"

namespace pemlark {

std::optional<std::filesystem::path> EnginePersistentPathResolver::persistentReadPathForResource(
    const ResourceHandle& handle) const {
    // Only the id is compared, so a handle with this id matches whatever else it carries.
    if (handle.id() != Engine::UI_TEXTURE_ATLAS_HANDLE().id())
        return std::nullopt;
    return Bundle::main().resourcePath() / "Textures" / "ui_atlas.png";
}

std::optional<std::filesystem::path> EnginePersistentPathResolver::persistentWritePathForResource(
    const ResourceHandle& handle) const {
    (void)handle;
    return std::nullopt;
}

}  // namespace pemlark
