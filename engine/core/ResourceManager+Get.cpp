// Get-and-capture: a resource by handle, loaded, being loaded, created partially, read from its
// stored file or stood in for by a placeholder.
#include "engine/core/ResourceManager.hpp"

#include "engine/core/ResourceManager+Private.hpp"

#include <string>

namespace pemlark {

using namespace resource_manager_detail;

// Turns a handle into a resource captured once for the caller, by way of getAndCaptureCore, which
// loops over the state of the id: loaded, loading, being written out, or absent. An absent id goes
// to loadNew, which captures the resource it depends on, reserves memory, and then starts a
// partial load, starts a stored-file load or files a placeholder. Tasks are filed in
// mLoadingResources before they start, and their completion needs the streaming lock, which the
// waits here give up. State read before a wait must therefore be looked up again after it.
std::shared_ptr<Resource> ResourceManager::getAndCapture(const ResourceHandlePtr& handle, bool async, Progress* progress) {
    std::shared_ptr<Resource> resource;
    {
        MapLock lock(*this);
        resource = getAndCaptureHeld(handle, async, progress);
    }
    return resource;
}

// Asks the core for no placeholder and passes null on. Null means that nothing could be loaded,
// or, with async, that a stored-file load is still under way.
std::shared_ptr<Resource> ResourceManager::tryGetAndCapture(const ResourceHandlePtr& handle, bool async,
                                                            Progress* progress) {
    (void)progress;
    MapLock lock(*this);
    return getAndCaptureCore(handle, async, false);
}

std::shared_ptr<Resource> ResourceManager::getAndCaptureHeld(const ResourceHandlePtr& handle,
                                                                                bool async, Progress* progress) {
    (void)progress;
    std::shared_ptr<Resource> resource = getAndCaptureCore(handle, async, true);
    if (!resource) fatalError("ResourceManager::getAndCapture: no resource for " + handle->id().text());
    return resource;
}

// Obtains the dependent resource synchronously, with a placeholder if need be, and leaves it
// captured. The caller owes that capture: it passes the id to its task, whose completion releases
// it, or releases it itself when no task starts.
ResourceHandlePtr ResourceManager::captureDependentResource(const ResourceLoader& loader, const ResourceHandle& handle) {
    ResourceHandlePtr dependent = loader.getDependentResource(handle);
    if (!dependent) return nullptr;
    if (!getAndCaptureCore(dependent, false, true))
        fatalError("ResourceManager: the dependent resource " + dependent->id().text() + " cannot be obtained");
    return dependent;
}

// Returns the resource with one capture added for the caller, or null with none. Needs the map
// lock, which may be given up during waits, so the maps can differ on return.
std::shared_ptr<Resource> ResourceManager::getAndCaptureCore(const ResourceHandlePtr& handle, bool async,
                                                             bool placeholderIfUnavailable) {
    precondition(handle != nullptr, "ResourceManager::getAndCaptureCore: no handle");
    const GUID id = handle->id();
    const ResourceType type = handle->type();
    const std::shared_ptr<ResourceLoader> loader = getLoader(type);
    if (!loader) fatalError("ResourceManager: no loader for type " + std::to_string(static_cast<int>(type)));

    bool sawTask = false;
    const auto finish = [&](std::shared_ptr<Resource> resource) {
        // A load may have pushed the type over its suggested cap. This runs after the caller's
        // capture, so the eviction, which takes cached entries, does not pick the resource being
        // returned.
        if (sawTask) enforceSuggestedMemoryLimit(type);
        return resource;
    };

    for (;;) {
        std::shared_ptr<Resource> existing = findLoaded(id);
        std::shared_ptr<ResourceLoadingTask> task;
        if (const auto it = mLoadingResources.find(id); it != mLoadingResources.end()) task = it->second;

        if (!existing && !task) {
            // A write of this id still running: the stored file is complete once it is done, and a
            // write that failed leaves the resource filed again, so look afresh.
            if (const auto pending = mUnloadingResources.find(id); pending != mUnloadingResources.end()) {
                waitReleasingStreamingLock(pending->second);
                continue;
            }
            bool placeholderFiled = false;
            // sawTask is passed as the startedTask reference, so that finish also enforces the cap
            // after a load started in loadNew.
            std::shared_ptr<Resource> resource =
                loadNew(handle, *loader, async, placeholderIfUnavailable, sawTask, placeholderFiled);
            if (!placeholderFiled) return finish(resource);
            continue;  // the placeholder is handed out as a loaded resource
        }

        if (existing && !task) {
            // The loader may ask for a loaded resource to be reloaded; null means it is good as it
            // stands and is simply captured.
            std::shared_ptr<ResourceLoadingTask> reloading = loader->createReloadingTask(handle, existing);
            if (!reloading) {
                captureHeld(id);
                return finish(existing);
            }
            const ResourceHandlePtr dependent = captureDependentResource(*loader, *handle);
            // One capture for the task and, further down, one for the caller: a cached resource
            // reaches a count of 2, and a completion that releases the task's share leaves 1.
            captureHeld(id);  // held for the reloading task
            if (dependent) reloading->setDependentResourceId(dependent->id());
            mLoadingResources[id] = reloading;
            startTask(reloading);
            task = reloading;
        }
        sawTask = true;

        if (existing) {
            // Captured before the wait: the task's completion may give back the last other
            // capture, which would unload the resource while this caller waits for it.
            captureHeld(id);
            if (!async) waitReleasingStreamingLock(task);
            return finish(existing);
        }
        // Being loaded from its stored file.
        if (async) return finish(nullptr);
        waitReleasingStreamingLock(task);
        // Looked up again because the task files its result in the cache only on completion. A
        // load that produced nothing leaves no entry, and null is returned uncaptured.
        std::shared_ptr<Resource> resource = findLoaded(id);
        if (resource) captureHeld(id);
        return finish(resource);
    }
}

// Loads an id that is neither loaded nor loading. When placeholderFiled is set, the placeholder
// sits uncaptured in the cache and the returned null tells the core to loop and pick it up.
std::shared_ptr<Resource> ResourceManager::loadNew(const ResourceHandlePtr& handle, ResourceLoader& loader, bool async,
                                                   bool placeholderIfUnavailable, bool& startedTask,
                                                   bool& placeholderFiled) {
    const GUID id = handle->id();
    const ResourceType type = handle->type();
    const ResourceHandlePtr dependent = captureDependentResource(loader, *handle);
    const std::optional<GUID> dependentId = dependent ? std::optional<GUID>(dependent->id()) : std::nullopt;

    // The first try respects the limit. If it fails, the cache is already being unloaded: wait for
    // those writes, drop loads nobody else holds, then book the bytes by force even if the limit
    // is exceeded, which the notification reports.
    MemoryReservationResult reservation = reserveMemory(*handle, false);
    if (!reservation.success) {
        waitForTasksHeld(reservation.unloadingTasks);
        cancelOutdatedLoadingTasksHeld();
        reservation = reserveMemory(*handle, true);
        if (memoryLimitInBytes() < memoryUsage()) postExceededMemoryLimitNotification();
    }
    // The reservation may have waited or evicted, so a write of this id can have begun since the
    // core looked. Reading now could find the file without its newest contents.
    if (const auto pending = mUnloadingResources.find(id); pending != mUnloadingResources.end())
        waitReleasingStreamingLock(pending->second);

    // A texture wanted synchronously skips the partial route and is read from its stored file.
    if (type != ResourceType::texture || async) {
        if (std::optional<PartialResource> partial = loader.createPartial(handle, reservation.reservedMemoryResource)) {
            precondition(partial->resource && partial->task, "ResourceLoader::createPartial: no resource or no task");
            const std::shared_ptr<ResourceLoadingTask> task = partial->task;
            mCachedResources[id] = CachedResource{partial->resource, Date::now()};
            insertAndCaptureHeld(partial->resource);  // held for the task until it completes
            // A waiting caller takes its capture before the task starts. The count is then 2, so
            // the completion's release leaves 1 and the resource survives the wait.
            if (!async) captureHeld(id);
            task->setDependentResourceId(dependentId);
            task->setReservedMemoryForLoading(reservation.reservedMemoryAmountForLoadingOnly);
            mLoadingResources[id] = task;
            startTask(task);
            startedTask = true;
            if (async) {
                // Still in time after the start: the completion needs the streaming lock, which is
                // held here until the caller returns.
                captureHeld(id);
                return partial->resource;
            }
            waitReleasingStreamingLock(task);
            // No further capture: the one taken before the start is the caller's.
            return findLoaded(id);
        }
    }

    const std::optional<std::filesystem::path> path = persistentReadPath(*handle);
    if (!path) {
        if (placeholderIfUnavailable) {
            std::shared_ptr<Resource> placeholder = loader.createPlaceholder(*handle, reservation.reservedMemoryResource);
            precondition(placeholder != nullptr, "ResourceLoader::createPlaceholder: no placeholder");
            mCachedResources[id] = CachedResource{std::move(placeholder), Date::now()};
            placeholderFiled = true;
            Logger::shared().warning("Unknown resource: " + id.text());
            // The placeholder keeps the memory of the resource, so only the loading share goes
            // back. With 80 bytes required and 20 for loading, 20 are returned here, while the
            // branch without placeholder or pooled memory returns all 100.
            decreaseMemoryUsage(reservation.reservedMemoryAmountForLoadingOnly, type);
        } else if (reservation.reservedMemoryResource) {
            giveBackReservedMemory(loader, *handle, *reservation.reservedMemoryResource);
        } else {
            decreaseMemoryUsage(reservation.reservedMemoryAmount, type);
        }
        // No task was started that would release the dependent resource on completion.
        if (dependentId) (void)releaseHeld(*dependentId);
        return nullptr;  // the caller goes on with the placeholder, if one was filed
    }

    const std::shared_ptr<ResourceLoadingTask> task =
        makeStoredFileLoadingTask(handle, *path, reservation, placeholderIfUnavailable);
    // Set before the task starts, so that its completion sees them.
    task->setReservedMemoryForLoading(reservation.reservedMemoryAmountForLoadingOnly);
    task->setDependentResourceId(dependentId);
    // Filed before the start because the completion treats a task missing from this map as fatal.
    mLoadingResources[id] = task;
    startTask(task);
    startedTask = true;
    if (async) return nullptr;
    waitReleasingStreamingLock(task);
    std::shared_ptr<Resource> resource = findLoaded(id);
    // The stored-file task leaves its result uncaptured in the cache, so the caller's capture is
    // taken here, unlike on the partial route.
    if (resource) captureHeld(id);
    return resource;
}

// Pooled memory is freed through a loader's unload, which takes a resource, so a placeholder is
// built around the reserved handle and unloaded. When unload returns false, the bytes are
// subtracted here.
void ResourceManager::giveBackReservedMemory(ResourceLoader& loader, const ResourceHandle& handle, int64_t reserved) {
    const std::shared_ptr<Resource> standIn = loader.createPlaceholder(handle, reserved);
    precondition(standIn != nullptr, "ResourceLoader::createPlaceholder: no placeholder");
    // The reservation's bytes now belong to the stand-in: released as an unload releases them.
    if (!loader.unload(*standIn)) decreaseMemoryUsage(standIn->sizeInBytes(), handle.type());
}

}  // namespace pemlark
