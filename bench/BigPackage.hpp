#pragma once
// The large project the library benchmarks work on: a new 1920 × 1080 project whose package holds
// texture files of random bytes, registered with the project and not yet saved.
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace pemlark::bench {

// `textures` files of `bytes` each (a multiple of 8), the same bytes from one run to the next.
inline std::shared_ptr<Project> createBigPackageProject(ProjectLibrary& library, ProjectLibraryServices& services,
                                                        int textures, size_t bytes) {
    const std::shared_ptr<Project> project = library.createProject(
        ProjectConfig{"Big", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, services);
    const auto registry = project->resources();
    std::mt19937_64 random(7);
    std::vector<uint64_t> words(bytes / sizeof(uint64_t));
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    std::filesystem::create_directories(package / "Textures");
    for (int i = 0; i < textures; ++i) {
        const TextureHandle texture(GUID(), {1024, 1024}, TexturePixelFormat::bgra8);
        for (uint64_t& word : words) word = random();
        std::ofstream(ProjectPaths::pathForTexture(texture.id(), package), std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
        registry->textures.update([&](auto& set) { set.insert(texture); });
    }
    return project;
}

}  // namespace pemlark::bench
