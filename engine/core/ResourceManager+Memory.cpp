// The memory budget: reservation, eviction, per-type caps, the limit that follows the device and
// memory warnings.
#include "engine/core/ResourceManager.hpp"

#include "engine/core/ResourceManager+Private.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark {

using namespace resource_manager_detail;

// Tracks how many bytes resources use, in total and per type, and keeps the total under a limit by
// freeing pools, unloading cached resources and lowering the limit when the device runs short.
// mMemoryUsageLock guards the figures and is taken inside the map lock; addUsage expects it to be
// held. Unloading must start outside the usage lock, because releases and pool clearing take it
// themselves. Evicted bytes mostly leave the usage later, when the unloading task has run, so a
// reservation may fail first and succeed after a wait.
void ResourceManager::addUsage(int64_t bytes, ResourceType type) {
    checkType(type);
    mMemoryUsage = checkedAdd(mMemoryUsage, bytes);
    mMemoryUsagePerResourceType[size_t(type)] = checkedAdd(mMemoryUsagePerResourceType[size_t(type)], bytes);
}

void ResourceManager::setMemoryLimitInBytes(int64_t bytes) {
    mMemoryLimitInBytes.store(bytes, std::memory_order_release);
    // After the store, since the loaders derive their suggestions from the new limit.
    refreshSuggestedMemoryLimits();
}

int64_t ResourceManager::memoryUsage() const {
    std::lock_guard lock(mMemoryUsageLock);
    return mMemoryUsage;
}

int64_t ResourceManager::memoryUsage(ResourceType type) const {
    checkType(type);
    std::lock_guard lock(mMemoryUsageLock);
    return mMemoryUsagePerResourceType[size_t(type)];
}

std::optional<int64_t> ResourceManager::suggestedMemoryLimit(ResourceType type) const {
    checkType(type);
    const int64_t limit = mSuggestedMemoryLimitsPerResourceType[size_t(type)].load(std::memory_order_acquire);
    // The atomic slot cannot hold an empty optional, so a reserved value stands for a type without
    // a cap.
    if (limit == NO_SUGGESTED_LIMIT) return std::nullopt;
    return limit;
}

void ResourceManager::refreshSuggestedMemoryLimits() {
    const int64_t total = memoryLimitInBytes();
    for (size_t type = 0; type < mLoaders.size(); ++type) {
        if (!mLoaders[type]) continue;
        const std::optional<int64_t> limit = mLoaders[type]->getSuggestedMemoryLimit(total);
        mSuggestedMemoryLimitsPerResourceType[type].store(limit.value_or(NO_SUGGESTED_LIMIT), std::memory_order_release);
    }
}

void ResourceManager::decreaseMemoryUsage(int64_t bytes, ResourceType type) {
    // Zero is common here: a reservation without a loading share passes it when its task
    // completes.
    if (bytes <= 0) return;
    std::lock_guard lock(mMemoryUsageLock);
    addUsage(-bytes, type);
}

// Books the bytes for a resource, and a pool handle where a pool is in use. An unforced call that
// finds no room returns the unloading tasks it started, for the caller to wait on before trying
// again; a forced call books the bytes even above the limit.
ResourceManager::MemoryReservationResult ResourceManager::reserveMemory(int64_t requiredBytes, int64_t loadingOnlyBytes,
                                                                        ResourceType type, bool force,
                                                                        const MemoryStep& reuse,
                                                                        const MemoryStep& reserve) {
    MemoryReservationResult result;
    // Both steps may be empty functions, which skips them.
    if (reuse) {
        if (const std::optional<int64_t> handle = reuse()) {
            // Pooled memory stays counted until its pool frees it.
            result.success = true;
            result.reservedMemoryResource = handle;
            return result;
        }
    }
    const int64_t total = checkedAdd(requiredBytes, loadingOnlyBytes);
    // Called before the usage lock is taken below, because it takes the same lock.
    lowerMemoryLimitIfNeeded(0);

    bool committed = false;
    {
        std::lock_guard lock(mMemoryUsageLock);
        // How far the reservation would exceed the limit. With 900 used, 200 wanted and a limit of
        // 1000, over is 100; a pool freeing 150 brings it to -50 and the bytes are booked.
        int64_t over = checkedSub(checkedAdd(mMemoryUsage, total), memoryLimitInBytes());
        if (over > 0) {
            for (const auto& pool : mMemoryPools) {
                if (over < 1) break;
                // Asks for four times the shortfall, 400 bytes for an excess of 100, with the
                // product capped before it could overflow. Freed bytes are subtracted under the
                // pool's own type, which may differ from the type being loaded.
                const int64_t freed = pool->deallocate(over > INT64_MAX / 4 ? INT64_MAX : 4 * over);
                over = checkedSub(over, freed);
                addUsage(-freed, pool->resourceType());
            }
        }
        if (over <= 0) {
            addUsage(total, type);
            committed = true;
        }
    }
    if (!committed) {
        // The whole cache goes in one pass, largest first, whatever the shortfall.
        std::vector<std::shared_ptr<Resource>> cached;
        cached.reserve(mCachedResources.size());
        // Copied first, since unload erases from the map. The copies also keep the resources alive
        // while the list is sorted and worked through.
        for (const auto& [id, entry] : mCachedResources) cached.push_back(entry.resource);
        std::stable_sort(cached.begin(), cached.end(),
                         [](const auto& a, const auto& b) { return a->sizeInBytes() > b->sizeInBytes(); });
        for (const auto& resource : cached) {
            if (!mCachedResources.contains(resource->id())) continue;
            Tasks tasks = unload(resource);
            result.unloadingTasks.insert(result.unloadingTasks.end(), tasks.begin(), tasks.end());
        }
        // The unloads have only been scheduled, so there may still be no room, and nothing has
        // been booked.
        if (!force) return result;
        std::lock_guard lock(mMemoryUsageLock);
        addUsage(total, type);
    }
    result.success = true;
    result.reservedMemoryAmount = total;
    result.reservedMemoryAmountForLoadingOnly = loadingOnlyBytes;
    if (!reserve) return result;

    std::optional<int64_t> handle = reserve();
    if (!handle) {
        // Clears the cache and the pools and waits for the unloading tasks, since a pool can take
        // memory back only after the loader has unloaded its resource.
        unloadCachedResources(0, std::nullopt, true, true);
        handle = reserve();
    }
    if (!handle) {
        Logger::shared().warning("Failed to reserve a resource handle even after clearing the cache");
        // Still a success: the bytes stay booked, and the caller sees an empty
        // reservedMemoryResource.
        return result;
    }
    // With a pool handle the loading share is given back at once. A total of 120 with 20 for
    // loading leaves 100 booked, and the share is reported as 0 so that the task's completion does
    // not subtract it again.
    if (loadingOnlyBytes >= 1) {
        std::lock_guard lock(mMemoryUsageLock);
        addUsage(-loadingOnlyBytes, type);
        result.reservedMemoryAmount = total - loadingOnlyBytes;
        result.reservedMemoryAmountForLoadingOnly = 0;
    }
    result.reservedMemoryResource = handle;
    return result;
}

// Takes the sizes and the pool from the type's loader. Without a pool, reuse yields nothing and
// reserve stays empty, so plain byte accounting remains. The steps refer to locals, which is
// enough because they run within this call.
ResourceManager::MemoryReservationResult ResourceManager::reserveMemory(const ResourceHandle& handle, bool force) {
    const std::shared_ptr<ResourceLoader> loader = getLoader(handle.type());
    if (!loader) fatalError("ResourceManager::reserveMemory: no loader for type " + std::to_string(static_cast<int>(handle.type())));
    const std::shared_ptr<MemoryResourcePool> pool = loader->memoryResourcePool();
    MemoryStep reuse = [&]() -> std::optional<int64_t> { return pool ? pool->tryReuseMemory(handle) : std::nullopt; };
    MemoryStep reserve;
    if (pool) reserve = [&] { return pool->tryReserve(handle); };
    return reserveMemory(loader->getRequiredMemory(handle), loader->getRequiredMemoryForLoading(handle), handle.type(),
                         force, reuse, reserve);
}

// Cuts the limit when filling it up would need more memory than the device has left. With a limit
// of 1000 MB, 600 used and 300 of headroom, room is 400 and the shortfall 100, so the cut is 300
// before the clamp and the floor apply. The cache and pools are then cleared.
void ResourceManager::lowerMemoryLimitIfNeeded(int64_t additionalMemory) {
    {
        std::lock_guard lock(mMemoryUsageLock);
        const uint64_t available = availableMemory();
        const int64_t availableBytes = available > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(available);
        // available − margin − additional, or 0 when negative.
        int64_t headroom = availableBytes - MEMORY_SAFETY_MARGIN;
        headroom = additionalMemory >= headroom ? 0 : headroom - std::max<int64_t>(0, additionalMemory);
        const int64_t oldLimit = memoryLimitInBytes();
        const int64_t room = checkedSub(oldLimit, mMemoryUsage);
        // Usage at or above the limit gives a room of 0 or less, which ends here too, without a
        // cut.
        if (headroom >= room) return;
        const int64_t shortfall = room - headroom;
        const int64_t cut = std::clamp(shortfall > INT64_MAX / 3 ? INT64_MAX : 3 * shortfall, MIN_LIMIT_CUT, MAX_LIMIT_CUT);
        // Never below the floor, and never raised: a limit already under the floor stays.
        const int64_t newLimit = std::min(oldLimit, std::max(oldLimit - cut, MIN_MEMORY_LIMIT));
        mMemoryLimitInBytes.store(newLimit, std::memory_order_release);
        refreshSuggestedMemoryLimits();
        Logger::shared().warning(
            "Exhausting the resource manager's memory usage limit would exceed the total available memory by " +
            std::to_string(shortfall / 1'000'000) + " MB");
        Logger::shared().warning("Lowered resource memory limit to " + std::to_string(newLimit / 1'000'000) + " MB");
    }
    // Outside the block above, because clearing the pools takes the usage lock.
    unloadCachedResources(0, std::nullopt, true, false);
}

void ResourceManager::enforceSuggestedMemoryLimit(ResourceType type) {
    const std::optional<int64_t> cap = suggestedMemoryLimit(type);
    // A cheap first test on the counted usage; the sum over both maps is made only when it exceeds
    // the cap.
    if (!cap || *cap >= memoryUsage(type)) return;
    // The usage still counts resources whose unloading is under way until their writes end:
    // measure what the type holds loaded, or a load soon after an eviction evicts again.
    int64_t loaded = 0;
    for (const auto& [id, cached] : mCachedResources)
        if (cached.resource->type() == type) loaded += cached.resource->sizeInBytes();
    for (const auto& [id, resource] : mCapturedResources)
        if (resource->type() == type) loaded += resource->sizeInBytes();
    // Frees half the cap rather than the bare excess, which leaves space for further loads. With a
    // cap of 400 and 450 loaded, cached entries go until 200 bytes are reached; captured ones
    // count but are not evicted.
    if (*cap < loaded) unloadCachedResources(*cap / 2, type, false, false);
}

// With all set, bytes is ignored, every cached entry of the type goes, and all pools are emptied
// whatever the type. Otherwise the oldest entries go until bytes are covered. Needs the map lock.
void ResourceManager::unloadCachedResources(int64_t bytes, std::optional<ResourceType> type, bool all, bool wait) {
    struct Entry {
        std::shared_ptr<Resource> resource;
        Date cachedDate;
        bool lastToGo = false;  // video frames wanted for the start of drawing
    };
    std::vector<Entry> entries;
    entries.reserve(mCachedResources.size());
    for (const auto& [id, cached] : mCachedResources)
        if (!type || cached.resource->type() == *type) entries.push_back({cached.resource, cached.cachedDate});

    if (all) {
        // An unload also releases what the resource had captured, which can change the cache, so
        // each entry is checked again before its turn.
        for (const Entry& e : entries)
            if (mCachedResources.contains(e.resource->id())) (void)unload(e.resource);
        clearPoolsHeld();
    } else {
        if (type == ResourceType::videoFrame) {
            for (Entry& e : entries) {
                const auto* request = dynamic_cast<const StartOfDrawingRequest*>(e.resource.get());
                e.lastToGo = request && request->isRequestedForStartOfDrawing();
            }
        }
        // Entries marked lastToGo sort behind all others; within each group the earliest cached
        // date comes first.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.lastToGo != b.lastToGo) return !a.lastToGo;
            return a.cachedDate < b.cachedDate;
        });
        int64_t remaining = bytes;
        for (const Entry& e : entries) {
            // Stops once the sizes cover the request. For 200 bytes and sizes of 150, 100 and 80,
            // the first two go and remaining ends at -50.
            if (remaining <= 0) break;
            if (!mCachedResources.contains(e.resource->id())) continue;
            remaining -= e.resource->sizeInBytes();
            (void)unload(e.resource);
        }
    }
    if (wait) waitForAllUnloadingTasks();
}

void ResourceManager::clearCache(std::optional<ResourceType> type) {
    MapLock lock(*this);
    unloadCachedResources(0, type, true, false);
}

void ResourceManager::clearPools() {
    MapLock lock(*this);
    clearPoolsHeld();
}

void ResourceManager::clearPoolsHeld() {
    std::lock_guard lock(mMemoryUsageLock);
    // Each pool reports the bytes it freed, which are subtracted under its type.
    for (const auto& pool : mMemoryPools) addUsage(-pool->deallocateAll(), pool->resourceType());
}

void ResourceManager::handleLowMemoryWarning(bool inForeground) {
    const uint64_t available = availableMemory();
    Logger::shared().warning("LOW MEMORY WARNING: " + std::to_string(available / 1'000'000) +
                             "MB available. in foreground: " + (inForeground ? "true" : "false"));
    const Date now = Date::now();
    const std::optional<Date> previous = mDateOfPreviousMemoryWarning.value();
    // In the background, or on a second warning soon after the first, everything cached goes. A
    // first warning in the foreground goes through the limit instead. The absolute difference lets
    // a clock that was set back count as recent as well.
    const bool clearAll =
        !inForeground ||
        (previous && std::fabs(now.timeIntervalSince1970 - previous->timeIntervalSince1970) < REPEATED_WARNING_SECONDS);
    {
        MapLock lock(*this);
        if (clearAll)
            unloadCachedResources(0, std::nullopt, true, false);
        else
            lowerMemoryLimitIfNeeded(available > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(available));
    }
    // Stored last, so that the comparison above sees the previous warning and not this one.
    mDateOfPreviousMemoryWarning.set(now);
}

}  // namespace pemlark
