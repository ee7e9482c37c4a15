// Loading, unloading and saving tasks on the streaming threads.
#include "engine/core/ResourceManager.hpp"

#include "engine/core/ResourceManager+Private.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/ThreadPool.hpp"
#include "platform/foundation/FileCoordination.hpp"

#include <algorithm>
#include <string>

namespace pemlark {

using namespace resource_manager_detail;

// One unloading or saving write. The task that runs it waits for the write it replaced, so two
// writes of one id land in the order they were scheduled.
struct ResourceManager::WriteJob {
    // Weak, so that a queued write does not keep the manager alive. The write and the loader's
    // unload still run without it; only the bookkeeping is skipped.
    std::weak_ptr<ResourceManager> manager;
    // Weak because the task's closure owns the job; a strong reference would form a cycle.
    std::weak_ptr<ResourceStreamingTask> task;
    std::shared_ptr<ResourceStreamingTask> previous;
    // Owns the resource once the maps have let go of it, until the write and the unload are done.
    std::shared_ptr<Resource> resource;
    std::shared_ptr<ResourceLoader> loader;
    // Empty when there is nothing to write; the task then goes straight to unloading.
    std::optional<std::filesystem::path> path;
    bool unloading = false;  // an unload: the loader unloads the resource after the write
    // Copied when the write is scheduled, so that a failure can be reported even after the manager
    // is gone.
    std::function<void(const Error&)> errorHandler;
};

// The closure owns the task, so it outlives its map entry while it is queued or running.
void ResourceManager::startTask(const std::shared_ptr<ResourceStreamingTask>& task) {
    mStreamingTaskQueue.basicStreamingThreadPool().async([task] { task->perform(); });
}

// Ends a loading task: files the result through body, removes the task, then gives back the
// captures held for it. All of this happens under one hold of the streaming lock, so no other
// thread finds the id neither loaded nor loading in between.
void ResourceManager::completeLoadingTask(const ResourceLoadingTask::Context& context, bool success,
                                          bool releaseResource, const std::function<void()>& body) {
    const std::shared_ptr<ResourceManager> manager = context.resourceManager.lock();
    if (!manager) return;
    // Completion and cancellation both set this flag, and whichever finds it false does the
    // bookkeeping. The other backs out, so captures and reserved bytes are given back once.
    if (context.isCancelled->setAndGetOldValue(true)) return;
    std::lock_guard lock(manager->mResourceMapLockForStreamingTask);
    if (body) body();
    manager->removeLoadingTask(context.resourceId, success, context.reservedMemoryForLoading);
    if (releaseResource) (void)manager->releaseHeld(context.resourceId);
    if (context.dependentResourceId) (void)manager->releaseHeld(*context.dependentResourceId);
}

void ResourceManager::removeLoadingTask(const GUID& id, bool success, int64_t reservedMemoryForLoading) {
    const auto it = mLoadingResources.find(id);
    if (it == mLoadingResources.end()) fatalError("ResourceManager: completed a loading task that is not filed");
    // Copied before the erase, which may destroy the task that owns it.
    const ResourceHandlePtr handle = it->second->handle();
    mLoadingResources.erase(it);
    decreaseMemoryUsage(reservedMemoryForLoading, handle->type());
    if (success) postOnMainQueue(RESOURCE_FINISHED_LOADING_NOTIFICATION, handle);
}

// Cancels loads whose resource has a count of exactly 1, the capture taken for the task itself. At
// 2 someone else wants it; a stored-file load takes no capture and is passed over when no count
// exists.
void ResourceManager::cancelOutdatedLoadingTasksHeld() {
    // A copy, because the loop erases from the map and releases can change it further.
    const std::vector<std::pair<GUID, std::shared_ptr<ResourceLoadingTask>>> tasks(mLoadingResources.begin(),
                                                                                   mLoadingResources.end());
    for (const auto& [id, task] : tasks) {
        const auto count = mCapturedRefCounts.find(id);
        if (count == mCapturedRefCounts.end() || count->second != 1) continue;
        const ResourceLoadingTask::Context context = task->context();
        if (!context.cancellable) continue;
        if (context.isCancelled->setAndGetOldValue(true)) continue;
        mLoadingResources.erase(id);
        decreaseMemoryUsage(context.reservedMemoryForLoading, task->handle()->type());
        // Under this policy the release below unloads the half-loaded resource; under the cache
        // policy it would be kept and later found as if it were complete.
        if (const auto captured = mCapturedResources.find(id); captured != mCapturedResources.end())
            captured->second->setReleasePolicy(ResourceReleasePolicy::unload);
        (void)releaseHeld(id);
        // The completion, which would release the dependent resource, now does nothing.
        if (context.dependentResourceId) (void)releaseHeld(*context.dependentResourceId);
    }
}

void ResourceManager::cancelOutdatedResourceLoadingTasks() {
    MapLock lock(*this);
    cancelOutdatedLoadingTasksHeld();
}

// Takes a resource out of the maps and schedules its write and the loader's unload. Whatever it
// had captured is released first, which may unload those resources in turn, so the returned list
// holds their tasks as well as its own. Needs the map lock.
ResourceManager::Tasks ResourceManager::unload(const std::shared_ptr<Resource>& resource) {
    std::shared_ptr<ResourceLoader> loader = getLoader(resource->type());
    if (!loader) fatalError("ResourceManager::unload: no loader for type " + std::to_string(static_cast<int>(resource->type())));
    std::optional<std::filesystem::path> path;
    // An unchanged resource gets no path, so its task unloads without writing.
    if (resource->hasChangedSincePersisted()) path = persistentWritePath(*resource->getHandle());

    Tasks tasks;
    if (const auto captured = resource->getCapturedResources()) {
        for (const auto& handle : *captured) {
            Tasks more = releaseHeld(handle->id());
            tasks.insert(tasks.end(), more.begin(), more.end());
        }
        resource->didReleaseCapturedResources();
    }
    removeLoadedResource(*resource);
    // Removed from the maps beforehand, so a request arriving now finds no loaded resource and
    // waits for this task through mUnloadingResources.
    scheduleWrite(resource, std::move(loader), std::move(path), true);
    tasks.push_back(mUnloadingResources.at(resource->id()));
    return tasks;
}

// Files one task per id in mUnloadingResources and chains it to the one it replaces. If A is
// running when B is scheduled, the slot holds B and B waits for A; when A ends, it sees a slot
// that is not its own and leaves it for B to erase.
void ResourceManager::scheduleWrite(const std::shared_ptr<Resource>& resource, std::shared_ptr<ResourceLoader> loader,
                                    std::optional<std::filesystem::path> path, bool unloading) {
    auto job = std::make_shared<WriteJob>();
    job->manager = weak_from_this();
    job->resource = resource;
    job->loader = std::move(loader);
    job->path = std::move(path);
    job->unloading = unloading;
    job->errorHandler = mErrorHandler;
    auto task = std::make_shared<ResourceStreamingTask>([job] { runWrite(job); });
    // Lets saveIfNeeded tell whether this pending write already covers the current contents.
    task->setWritesModification(resource->modificationCount());
    // Set before the start, because runWrite compares this task with the one in the slot.
    job->task = task;
    // Creates an empty slot for an id without a pending write, which leaves previous null.
    std::shared_ptr<ResourceStreamingTask>& slot = mUnloadingResources[resource->id()];
    job->previous = std::move(slot);
    slot = task;
    startTask(task);
}

// Runs on a streaming thread without the map lock and takes it only for bookkeeping. It waits for
// the earlier write, writes the file if there is a path, then either ends a save by releasing its
// capture or ends an unload by letting the loader free the resource.
void ResourceManager::runWrite(const std::shared_ptr<WriteJob>& job) {
    if (job->previous) {
        job->previous->wait();
        // Dropped after the wait, so that a chain of writes does not keep every earlier task and
        // its resource alive.
        job->previous.reset();
    }
    Resource& resource = *job->resource;
    bool written = true;
    const bool serializable = job->loader && job->loader->canSerialize() && job->loader->hasContentToWrite(resource);
    if (job->path && serializable) {
        // Dated before the contents are read, so a change made while the write runs is not older
        // than this date.
        resource.setLastPersistedDate(Date::now());
        const Result<std::vector<std::byte>> data = job->loader->serialize(resource);
        // A failed serialization and a failed file write end in the same status and are handled
        // alike.
        Status status = data ? writeFileAtomically(*job->path, *data) : Status(data.error());
        if (!status) {
            // The file keeps its previous contents; the resource stays unsaved for a later save.
            resource.setLastPersistedDate(std::nullopt);
            written = false;
            const Error error{status.error().code, "Failed to write resource " + resource.id().text() + " to " +
                                                       job->path->string() + ": " + status.error().message};
            Logger::shared().error(error.message);
            if (job->errorHandler) job->errorHandler(error);
            if (const std::shared_ptr<ResourceManager> manager = job->manager.lock())
                manager->mFailedWrites.update([&](auto& failed) { failed.insert_or_assign(resource.id(), error); });
        } else if (const std::shared_ptr<ResourceManager> manager = job->manager.lock()) {
            // A later success clears the earlier failure, so unsavedResourcesAssumingLock does not
            // report it again.
            manager->mFailedWrites.update([&](auto& failed) { failed.erase(resource.id()); });
        }
    }

    const std::shared_ptr<ResourceManager> manager = job->manager.lock();
    const std::shared_ptr<ResourceStreamingTask> self = job->task.lock();
    // A save ends by giving back the capture from saveIfNeeded. If that was the last one, the
    // release may schedule an unload that takes over the slot, so the slot is compared with this
    // task afterwards and a newer task is left in place.
    if (!job->unloading) {
        if (!manager) return;
        std::lock_guard lock(manager->mResourceMapLockForStreamingTask);
        (void)manager->releaseHeld(resource.id());
        if (const auto it = manager->mUnloadingResources.find(resource.id());
            it != manager->mUnloadingResources.end() && it->second == self)
            manager->mUnloadingResources.erase(it);
        return;
    }

    if (!written && manager) {
        // An unload whose write failed keeps the resource loaded, in the cache, so that its
        // changes are not lost and the next save or eviction writes them again.
        std::lock_guard lock(manager->mResourceMapLockForStreamingTask);
        const GUID& id = resource.id();
        // Refiled only if no one has loaded or captured the id meanwhile, so a newer resource is
        // not replaced. The return skips the loader's unload, and the bytes rightly stay counted.
        // Otherwise this copy is unloaded below.
        if (!manager->mCachedResources.contains(id) && !manager->mCapturedResources.contains(id) &&
            !manager->mCapturedRefCounts.contains(id)) {
            manager->mCachedResources[id] = CachedResource{job->resource, Date::now()};
            if (const auto it = manager->mUnloadingResources.find(id);
                it != manager->mUnloadingResources.end() && it->second == self)
                manager->mUnloadingResources.erase(it);
            return;
        }
    }
    // False from unload means the manager has to subtract the bytes itself. The call comes first
    // in the condition, so the resource is unloaded even when the manager is gone.
    if (!job->loader->unload(resource) && manager) {
        std::lock_guard lock(manager->mMemoryUsageLock);
        manager->addUsage(-resource.sizeInBytes(), resource.type());
    }
    if (!manager) return;
    std::lock_guard lock(manager->mResourceMapLockForStreamingTask);
    if (const auto it = manager->mUnloadingResources.find(resource.id());
        it != manager->mUnloadingResources.end() && it->second == self)
        manager->mUnloadingResources.erase(it);
}

void ResourceManager::saveLoadedResources() {
    MapLock lock(*this);
    // Collected first because saveIfNeeded captures, which moves entries from the cache to the
    // captured map.
    std::vector<std::shared_ptr<Resource>> resources;
    resources.reserve(mCachedResources.size() + mCapturedResources.size());
    for (const auto& [id, entry] : mCachedResources) resources.push_back(entry.resource);
    for (const auto& [id, resource] : mCapturedResources) resources.push_back(resource);
    for (const auto& resource : resources) saveIfNeeded(resource);
}

// Schedules a write for a changed resource that can be serialized and has a path; otherwise it
// does nothing. A pending write for modification 7 is enough while the resource is at 7, but at 8
// another one is chained behind it.
void ResourceManager::saveIfNeeded(const std::shared_ptr<Resource>& resource) {
    if (!resource->hasChangedSincePersisted()) return;
    std::shared_ptr<ResourceLoader> loader = getLoader(resource->type());
    if (!loader || !loader->canSerialize()) return;
    if (const auto it = mUnloadingResources.find(resource->id());
        it != mUnloadingResources.end() && it->second->writesModification() == resource->modificationCount())
        return;  // that task writes the newest contents
    std::optional<std::filesystem::path> path = persistentWritePath(*resource->getHandle());
    if (!path) return;
    captureHeld(resource->id());  // loaded until written
    scheduleWrite(resource, std::move(loader), std::move(path), false);
}

void ResourceManager::waitForAllUnloadingTasks() {
    // A finished write may have started another (a save whose release unloads): wait until none
    // is left.
    while (!mUnloadingResources.empty()) {
        Tasks tasks;
        // The copied pointers keep the tasks alive while finished writes erase their slots.
        tasks.reserve(mUnloadingResources.size());
        for (const auto& [id, task] : mUnloadingResources) tasks.push_back(task);
        waitForTasksHeld(tasks);
    }
}

// Checks the loaded resources of the given types for changes that belong under folder but are not
// written there. It starts no write itself, and the MapLock argument shows that the caller holds
// the lock.
Status ResourceManager::unsavedResourcesAssumingLock(const MapLock& held, std::span<const ResourceType> types,
                                                     const std::filesystem::path& folder) {
    checkHeld(held);
    const std::filesystem::path within = folder.lexically_normal();
    const auto below = [&](const std::filesystem::path& path) {
        // Compares the paths as text, without touching the disk. For the folder /a/b, /a/b/c gives
        // "c" and is inside, /a/x gives "../x" and is outside, and an empty result means that the
        // two cannot be related.
        const std::filesystem::path relative = path.lexically_normal().lexically_relative(within);
        return !relative.empty() && *relative.begin() != "..";
    };
    const auto check = [&](const std::shared_ptr<Resource>& resource) -> Status {
        if (std::find(types.begin(), types.end(), resource->type()) == types.end()) return {};
        if (!resource->hasChangedSincePersisted()) return {};
        const std::shared_ptr<ResourceLoader> loader = getLoader(resource->type());
        if (!loader || !loader->canSerialize()) return {};
        const std::optional<std::filesystem::path> path = persistentWritePath(*resource->getHandle());
        if (!path || !below(*path)) return {};
        // A recorded failure names the actual cause, so it goes before the general message.
        if (std::optional<Error> failure = failedWrite(resource->id())) return *failure;
        return Error::io("resource " + resource->id().text() + " is not written to " + path->string());
    };
    for (const auto& [id, entry] : mCachedResources) PEMLARK_TRY(check(entry.resource));
    for (const auto& [id, resource] : mCapturedResources) PEMLARK_TRY(check(resource));
    return {};
}

// Returns a copy, since the entry may be replaced or erased by another write once the read ends.
std::optional<Error> ResourceManager::failedWrite(const GUID& id) const {
    return mFailedWrites.read([&](const auto& failed) -> std::optional<Error> {
        const auto it = failed.find(id);
        return it == failed.end() ? std::nullopt : std::optional<Error>(it->second);
    });
}

// Returns at once if no loading task is filed for the id. It says nothing about whether the load
// succeeded.
void ResourceManager::waitForLoadingTask(const GUID& id) {
    MapLock lock(*this);
    const auto task = mLoadingResources.find(id);
    if (task != mLoadingResources.end()) waitForTasksHeld({task->second});
}

void ResourceManager::waitForUnloadingTask(const GUID& id) {
    MapLock lock(*this);
    const auto task = mUnloadingResources.find(id);
    if (task != mUnloadingResources.end()) waitForTasksHeld({task->second});
}

// Covers unloads as well as saves, since both are filed in the same map.
void ResourceManager::waitForAllResourceSaveTasks() {
    MapLock lock(*this);
    waitForAllUnloadingTasks();
}

// Builds the task that reads the stored file on a streaming thread. Its result goes into the cache
// uncaptured, and loadNew captures it for a caller that waited.
std::shared_ptr<ResourceLoadingTask> ResourceManager::makeStoredFileLoadingTask(
    const ResourceHandlePtr& handle, std::filesystem::path path, const MemoryReservationResult& reservation,
    bool placeholderIfUnavailable) {
    const std::optional<int64_t> reusedMemory = reservation.reservedMemoryResource;
    // The share that belongs to the resource itself. Of 100 bytes booked with 20 for loading, 80
    // are kept: the completion returns the 20, and a load that ends with nothing returns the 80
    // here.
    const int64_t keptBytes = reservation.reservedMemoryAmount - reservation.reservedMemoryAmountForLoadingOnly;
    return std::make_shared<ResourceLoadingTask>(
        handle, shared_from_this(),
        [weak = weak_from_this(), handle, path = std::move(path), reusedMemory, keptBytes,
         placeholderIfUnavailable](const ResourceLoadingTask::Context& context) {
            const std::shared_ptr<ResourceManager> manager = weak.lock();
            if (!manager) return;
            const std::shared_ptr<ResourceLoader> loader = manager->getLoader(handle->type());
            if (!loader) fatalError("ResourceManager: no loader for type " + std::to_string(static_cast<int>(handle->type())));
            std::shared_ptr<Resource> resource;
            std::filesystem::path from = path;
            Result<std::vector<std::byte>> bytes = readFileCoordinated(from);
            if (!bytes && bytes.error().code == ErrorCode::notFound) {
                // A save may have moved the file into its place since the path was resolved.
                if (std::optional<std::filesystem::path> again = manager->persistentReadPath(*handle);
                    again && *again != from) {
                    from = std::move(*again);
                    bytes = readFileCoordinated(from);
                }
            }
            // The loader may also return null for bytes it was given, which leads to the same
            // branches as a failed read.
            if (bytes) resource = loader->create(*bytes, *handle, nullptr, reusedMemory);
            if (resource) {
                resource->setLastPersistedDate(Date::now());
                resource->setLoadedFrom(from);
            } else if (placeholderIfUnavailable) {
                resource = loader->createPlaceholder(*handle, reusedMemory);
                // The placeholder records the path but gets no persisted date, as its contents did
                // not come from the file.
                resource->setLoadedFrom(from);
            } else if (reusedMemory) {
                // Pooled memory needs the loader to free it, so it is not merely subtracted from
                // the usage.
                manager->giveBackReservedMemory(*loader, *handle, *reusedMemory);
            } else {
                manager->decreaseMemoryUsage(keptBytes, handle->type());
            }
            const GUID id = handle->id();
            // The first false posts no finished-loading notification; the second skips a release,
            // because loadNew takes no capture for this kind of task. The body runs under the
            // streaming lock, and not at all if the load was cancelled.
            completeLoadingTask(context, false, false, [&] {
                if (resource)
                    manager->mCachedResources[id] = CachedResource{resource, Date::now()};
                else
                    manager->mCachedResources.erase(id);
            });
        });
}

}  // namespace pemlark
