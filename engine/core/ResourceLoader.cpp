/*
 * Holds the default creation calls, which end the program; TypedResourceLoader's own defaults
 * forward here, so a typed loader that overrides neither ends the same way.
 */
#include "engine/core/ResourceLoader.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

std::shared_ptr<Resource> ResourceLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                                 std::shared_ptr<Resource> existing,
                                                 std::optional<int64_t> reusedMemory) {
    (void)data;
    (void)handle;
    (void)existing;
    (void)reusedMemory;
    // No return statement follows, so the non-void function relies on fatalError not coming back.
    fatalError("Does not apply to this resource type");
}

std::shared_ptr<Resource> ResourceLoader::createPlaceholder(const ResourceHandle& handle,
                                                            std::optional<int64_t> reusedMemory) {
    (void)handle;
    (void)reusedMemory;
    fatalError("Placeholder creation not implemented for this resource type!");
}

}  // namespace pemlark
