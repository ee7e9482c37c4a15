/*
 * Works in two stages: the bytes are first counted against the budget, perhaps yielding pooled
 * memory, and only without such memory is reserve asked for some.
 */
#include "engine/gpu/PooledMemoryReservation.hpp"

#include "engine/core/ResourceManager.hpp"

namespace pemlark {

std::optional<int64_t> reservePooledMemory(ResourceManager& manager, const ResourceMapLock& held, int64_t bytes,
                                           ResourceType type,
                                           const std::function<std::optional<int64_t>()>& reuse,
                                           const std::function<std::optional<int64_t>()>& reserve) {
    ResourceManager::MemoryReservationResult reservation = manager.reserveMemory(bytes, 0, type, false, reuse);
    if (!reservation.success) {
        manager.waitForTasksAssumingLock(held, reservation.unloadingTasks);
        manager.cancelOutdatedLoadingTasksAssumingLock(held);
        // Replaces the first result entirely, so a pooled resource found by this second attempt is
        // used too.
        reservation = manager.reserveMemory(bytes, 0, type, true, reuse);
        if (manager.memoryUsage() > manager.memoryLimitInBytes())
            manager.postExceededMemoryLimitNotification();
    }
    std::optional<int64_t> memory = reservation.reservedMemoryResource;
    if (!memory) {
        memory = reserve();
        if (!memory) {
            // Here the bytes are already counted and it is reserve that failed, so cached
            // resources are unloaded even when usage is within the budget.
            manager.unloadCachedResources(0, std::nullopt, true, true);
            memory = reserve();
        }
    }
    return memory;
}

}  // namespace pemlark
