#pragma once
// Finds the engine's own resources in the program's bundle: only the UI texture atlas, which is
// read from there and never written back. No state; any thread.
#include "engine/core/PersistentResourcePathResolver.hpp"

namespace pemlark {

class EnginePersistentPathResolver final : public PersistentResourcePathResolver {
public:
    // The bundle's "Textures/ui_atlas.png" for the id of Engine::UI_TEXTURE_ATLAS_HANDLE(); none
    // for every other handle.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override;
    // Always none.
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override;
};

}  // namespace pemlark
