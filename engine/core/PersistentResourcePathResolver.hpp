#pragma once
// Where the stored file of a resource lies, asked by the resource manager.
#include <filesystem>
#include <optional>

namespace pemlark {

class ResourceHandle;

// None for handles the resolver does not know.
class PersistentResourcePathResolver {
public:
    virtual ~PersistentResourcePathResolver() = default;
    [[nodiscard]] virtual std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const = 0;
};

}  // namespace pemlark
