#pragma once
// How a pooled GPU resource made on request (a texture, a buffer heap) gets its memory within the
// resource manager's budget.
#include <cstdint>
#include <functional>
#include <optional>

namespace pemlark {

class ResourceManager;
class ResourceMapLock;
enum class ResourceType : uint8_t;

// Both map locks held (held proves it). Counts bytes of the type against the budget, reuse handing out pooled
// memory. Over the budget: waits for the unloading tasks started to make room, cancels outdated
// loading tasks and forces the reservation, posting the exceeded-limit notification while usage is
// over the limit. Without reused memory, reserve makes new memory, once more after unloading every
// cached resource. None when even that fails.
std::optional<int64_t> reservePooledMemory(ResourceManager& manager, const ResourceMapLock& held, int64_t bytes,
                                           ResourceType type,
                                           const std::function<std::optional<int64_t>()>& reuse,
                                           const std::function<std::optional<int64_t>()>& reserve);

}  // namespace pemlark
