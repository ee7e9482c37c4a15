#pragma once
// The one cache of loaded resources. Resources are filed by id in the captured map (in use,
// counted) or the cache (unused, kept until memory is needed), loaded, unloaded and saved on
// eight streaming threads, and counted against a memory budget. Any thread. Made by make() and
// owned by the Engine; tasks and wrappers hold it weakly.
//
// Locks, always taken in this order and given back in reverse:
//   resourceMapLock                  held by every operation called from outside
//   resourceMapLockForStreamingTask  held for every access to the maps, also by background tasks
//   memoryUsageLock                  around the memory figures only; never held while taking a
//                                    map lock
// Operations named ...AssumingResourceMapLock / ...AssumingLock take the proof of the locks they
// need (a ResourceMapLock for both, a ResourceStreamingLock for the second); the internal
// operations listed as such below expect the caller to hold both map locks. An operation that
// waits for a background task gives back only resourceMapLockForStreamingTask while it waits.
// The locks are not reentrant. Loaders, pools and resolvers are registered before resources are used and take
// no lock.
#include "engine/core/MemoryResourcePool.hpp"
#include "engine/core/PersistentResourcePathResolver.hpp"
#include "engine/core/Resource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/core/ResourceStreamingTask.hpp"
#include "engine/core/StartOfDrawingRequest.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/dispatch/FairMutex.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Result.hpp"

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {

class Progress;
class ThreadPool;

// The eight streaming threads (priority 1.0, user-interactive); stopped when destroyed.
class ResourceStreamingTaskQueue {
public:
    static constexpr int64_t THREAD_COUNT = 8;

    ResourceStreamingTaskQueue();
    ~ResourceStreamingTaskQueue();
    ResourceStreamingTaskQueue(const ResourceStreamingTaskQueue&) = delete;
    ResourceStreamingTaskQueue& operator=(const ResourceStreamingTaskQueue&) = delete;

    [[nodiscard]] ThreadPool& basicStreamingThreadPool() { return *mPool; }

private:
    std::shared_ptr<ThreadPool> mPool;
};

class ResourceManager;

// Holds the manager's resourceMapLockForStreamingTask while it lives: the proof, handed to the
// operations that touch the maps, that the caller holds it.
class ResourceStreamingLock {
public:
    explicit ResourceStreamingLock(ResourceManager& manager);
    ~ResourceStreamingLock();
    ResourceStreamingLock(const ResourceStreamingLock&) = delete;
    ResourceStreamingLock& operator=(const ResourceStreamingLock&) = delete;

    [[nodiscard]] const ResourceManager& manager() const { return mManager; }

private:
    ResourceManager& mManager;
};

// Holds resourceMapLock, then resourceMapLockForStreamingTask, while it lives; it proves both, and
// stands for a ResourceStreamingLock too.
class ResourceMapLock {
public:
    explicit ResourceMapLock(ResourceManager& manager);
    ~ResourceMapLock();
    ResourceMapLock(const ResourceMapLock&) = delete;
    ResourceMapLock& operator=(const ResourceMapLock&) = delete;

    [[nodiscard]] const ResourceManager& manager() const { return mStreaming.manager(); }
    operator const ResourceStreamingLock&() const { return mStreaming; }  // NOLINT: the lock it holds

private:
    struct Outer {
        explicit Outer(ResourceManager& manager);
        ~Outer();
        ResourceManager& manager;
    };
    static void lockMap(ResourceManager& manager);
    static void unlockMap(ResourceManager& manager);
    Outer mOuter;  // first in, last out
    ResourceStreamingLock mStreaming;
};

class ResourceManager : public std::enable_shared_from_this<ResourceManager> {
    struct Passkey {};

public:
    static constexpr std::string_view EXCEEDED_MEMORY_LIMIT_NOTIFICATION =
        "com.vantorel.pemlark.editor.exceededMemoryLimit";
    // Data: the loaded resource's ResourceHandlePtr.
    static constexpr std::string_view RESOURCE_FINISHED_LOADING_NOTIFICATION =
        "com.vantorel.pemlark.editor.resourceFinishedLoading";
    static constexpr int64_t DEFAULT_MEMORY_LIMIT = 1'000'000'000;
    // Kept free of the process's available memory when the limit follows the device.
    static constexpr int64_t MEMORY_SAFETY_MARGIN = 200'000'000;
    static constexpr int64_t MIN_LIMIT_CUT = 50'000'000;
    static constexpr int64_t MAX_LIMIT_CUT = 800'000'000;
    static constexpr int64_t MIN_MEMORY_LIMIT = 500'000'000;
    // Two warnings closer than this empty the cache.
    static constexpr double REPEATED_WARNING_SECONDS = 0.5;

    struct CachedResource {
        std::shared_ptr<Resource> resource;
        Date cachedDate;  // when it entered the cache
    };

    struct MemoryReservationResult {
        // Bytes added to the usage, loading-only bytes included.
        int64_t reservedMemoryAmount = 0;
        // The part of the above given back when loading ends.
        int64_t reservedMemoryAmountForLoadingOnly = 0;
        // False only when the bytes did not fit and the reservation was not forced.
        bool success = false;
        // A pool handle for the loader's creation call.
        std::optional<int64_t> reservedMemoryResource;
        // Unloading tasks started to make room.
        std::vector<std::shared_ptr<ResourceStreamingTask>> unloadingTasks;
    };

    // Handed to forEach bodies, which run without resourceMapLockForStreamingTask: a body that
    // captures or releases takes lockForStreamingTask around it.
    struct ResourceAccessContext {
        dispatch::FairMutex* lockForStreamingTask = nullptr;
        std::function<void(const Resource&)> captureLoadedResource;
        std::function<void(const Resource&)> release;
    };

    // Releases its resource through the manager when destroyed; the manager must outlive it.
    template <class T>
    class AutoreleasedResource {
    public:
        AutoreleasedResource(std::shared_ptr<T> value, std::weak_ptr<ResourceManager> manager)
            : mValue(std::move(value)), mResourceManager(std::move(manager)) {}
        AutoreleasedResource(AutoreleasedResource&& other) noexcept = default;
        AutoreleasedResource& operator=(AutoreleasedResource&&) = delete;
        AutoreleasedResource(const AutoreleasedResource&) = delete;
        AutoreleasedResource& operator=(const AutoreleasedResource&) = delete;
        ~AutoreleasedResource() {
            if (!mValue) return;  // moved from
            const std::shared_ptr<ResourceManager> manager = mResourceManager.lock();
            if (!manager) fatalError("AutoreleasedResource outlived its ResourceManager");
            manager->release(*mValue);
        }
        [[nodiscard]] const std::shared_ptr<T>& value() const { return mValue; }
        T* operator->() const { return mValue.get(); }

    private:
        std::shared_ptr<T> mValue;
        std::weak_ptr<ResourceManager> mResourceManager;
    };

    using MapLock = ResourceMapLock;
    using StreamingLock = ResourceStreamingLock;

    using Tasks = std::vector<std::shared_ptr<ResourceStreamingTask>>;

    static std::shared_ptr<ResourceManager> make();
    explicit ResourceManager(Passkey);
    // Waits for the writes already scheduled, then stops the streaming threads; saves nothing new.
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Setting up (no lock; before resources are used).
    // Files the loader at its type (replacing an earlier one) and adds its pool; a type outside
    // 0 to 99 ends the program.
    void registerLoader(std::shared_ptr<ResourceLoader> loader);
    void addPool(std::shared_ptr<MemoryResourcePool> pool);
    void addResolver(std::shared_ptr<PersistentResourcePathResolver> resolver);
    [[nodiscard]] std::shared_ptr<ResourceLoader> getLoader(ResourceType type) const;
    [[nodiscard]] const std::vector<std::shared_ptr<MemoryResourcePool>>& memoryPools() const { return mMemoryPools; }
    // The first resolver's answer, in the order they were added.
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPath(const ResourceHandle& handle) const;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePath(const ResourceHandle& handle) const;
    // Observers of the manager's notifications register here, on the main thread.
    [[nodiscard]] NotificationManager& notifications() { return mNotifications; }
    // Receives the errors worth keeping (failed writes of resources); they are logged too.
    void setErrorHandler(std::function<void(const Error&)> handler) { mErrorHandler = std::move(handler); }
    // The bytes the process can still allocate; the system's figure unless replaced.
    void setAvailableMemoryQuery(std::function<uint64_t()> query) { mAvailableMemory = std::move(query); }

    // Locks.
    [[nodiscard]] dispatch::FairMutex& resourceMapLock() { return mResourceMapLock; }
    [[nodiscard]] dispatch::FairMutex& resourceMapLockForStreamingTask() { return mResourceMapLockForStreamingTask; }
    // Gives back resourceMapLockForStreamingTask while waiting for each task.
    void waitForTasksAssumingLock(const MapLock& held, const Tasks& tasks) {
        checkHeld(held);
        waitForTasksHeld(tasks);
    }
    // Take both map locks and wait, giving back only resourceMapLockForStreamingTask, until the
    // task that loads (or unloads) the id, if there is one, has finished.
    void waitForLoadingTask(const GUID& id);
    void waitForUnloadingTask(const GUID& id);

    // Capture and release by id.
    void captureAssumingResourceMapLock(const StreamingLock& held, const GUID& id) {
        checkHeld(held);
        captureHeld(id);
    }
    // The unloading tasks this release started.
    Tasks releaseAssumingResourceMapLock(const StreamingLock& held, const GUID& id) {
        checkHeld(held);
        return releaseHeld(id);
    }
    // Files a resource the caller just made in the cache and captures it once; takes both map
    // locks.
    void insertAndCapture(const std::shared_ptr<Resource>& resource);
    void insertAndCaptureAssumingLock(const StreamingLock& held, const std::shared_ptr<Resource>& resource) {
        checkHeld(held);
        insertAndCaptureHeld(resource);
    }

    // Public capture and release (take both map locks).
    void capture(const Resource& resource);
    void capture(const ResourceHandle& handle);
    void release(const Resource& resource);
    void release(const ResourceHandle& handle);
    void release(const std::shared_ptr<Resource>& resource);  // nothing for null

    // Lookups that never load; a resource found is captured for the caller.
    [[nodiscard]] std::shared_ptr<Resource> getAndCaptureLoadedResource(const ResourceHandle& handle);
    [[nodiscard]] std::shared_ptr<Resource> tryGetAndCaptureLoadedResource(const ResourceHandle& handle);
    [[nodiscard]] std::shared_ptr<Resource> getAndCaptureLoadedResourceAssumingResourceMapLock(
        const StreamingLock& held, const ResourceHandle& handle) {
        checkHeld(held);
        return getAndCaptureLoadedHeld(handle);
    }
    // Null, capturing nothing, while a loading task fills the resource.
    [[nodiscard]] std::shared_ptr<Resource> getAndCaptureLoadedResourceWithoutLoadingTask(const ResourceHandle& handle);
    // A resource the caller has captured; an id that is not captured ends the program.
    [[nodiscard]] std::shared_ptr<Resource> getCapturedResource(const UntypedResourceHandle& handle);
    [[nodiscard]] std::shared_ptr<Resource> getCapturedResource(const GUID& id);
    // The captured resource of the id; null when it is not captured.
    [[nodiscard]] std::shared_ptr<Resource> findCapturedResource(const GUID& id);
    // Captured or cached (placeholders and resources being filled count).
    [[nodiscard]] bool isResourceLoaded(const ResourceHandle& handle);

    // Calls body for every loaded resource (of type, when given): cached ones first, each looked
    // up afresh. The body runs with resourceMapLock held and must not call public operations.
    void forEach(std::optional<ResourceType> type,
                 const std::function<void(const std::shared_ptr<Resource>&, const ResourceAccessContext&)>& body);
    // Unloads cached resources of the type now and captured ones at their last release.
    void unloadResources(std::optional<ResourceType> type);

    // Gets and captures like getAndCapture (with a placeholder when unavailable) and releases the
    // resource when the wrapper goes; no resource, or one that is not a T, ends the program.
    template <class T>
    AutoreleasedResource<T> getAutoreleased(const ResourceHandlePtr& handle, bool async) {
        std::shared_ptr<T> value = std::dynamic_pointer_cast<T>(getAndCaptureForAutorelease(handle, async));
        if (!value) fatalError("getAutoreleased: the resource is not of the requested class");
        return AutoreleasedResource<T>(std::move(value), weak_from_this());
    }

    // Memory budget.
    [[nodiscard]] int64_t memoryLimitInBytes() const { return mMemoryLimitInBytes.load(std::memory_order_acquire); }
    // Stores the limit, then refreshes the per-type caps.
    void setMemoryLimitInBytes(int64_t bytes);
    [[nodiscard]] int64_t memoryUsage() const;
    [[nodiscard]] int64_t memoryUsage(ResourceType type) const;
    [[nodiscard]] std::optional<int64_t> suggestedMemoryLimit(ResourceType type) const;
    [[nodiscard]] std::optional<Date> dateOfPreviousMemoryWarning() const { return mDateOfPreviousMemoryWarning.value(); }
    void refreshSuggestedMemoryLimits();
    // Nothing for bytes ≤ 0; the figures are not clamped at zero.
    void decreaseMemoryUsage(int64_t bytes, ResourceType type);
    using MemoryStep = std::function<std::optional<int64_t>()>;
    // Both map locks held. reuse may hand out pooled memory; reserve (optional) makes new memory.
    MemoryReservationResult reserveMemory(int64_t requiredBytes, int64_t loadingOnlyBytes, ResourceType type, bool force,
                                          const MemoryStep& reuse, const MemoryStep& reserve = {});
    // Both map locks held: the handle's loader sizes the reservation, its pool reuses or reserves.
    MemoryReservationResult reserveMemory(const ResourceHandle& handle, bool force);
    // Both map locks held: lowers the limit when the room left exceeds what the process can get.
    void lowerMemoryLimitIfNeeded(int64_t additionalMemory);
    // Both map locks held: evicts cached resources of a type over its cap down to half the cap.
    void enforceSuggestedMemoryLimit(ResourceType type);
    // Both map locks held. all: every cached resource of the type (none: every type), then the
    // pools; otherwise the oldest until bytes are counted. wait: for every unloading task.
    void unloadCachedResources(int64_t bytes, std::optional<ResourceType> type, bool all, bool wait);
    // Takes both map locks; evicts every cached resource of the type and clears every pool.
    void clearCache(std::optional<ResourceType> type);
    void clearPools();
    void clearPoolsAssumingLock(const MapLock& held) {
        checkHeld(held);
        clearPoolsHeld();
    }
    // Takes the map locks itself.
    void handleLowMemoryWarning(bool inForeground);
    // Posts the exceeded-memory notification on the main queue while the manager lives.
    void postExceededMemoryLimitNotification();

    // Loading, unloading and saving tasks.
    // Called by the work of a loading task when it is done; runs body under
    // resourceMapLockForStreamingTask. Does nothing once the manager is gone or the task was
    // cancelled or completed.
    static void completeLoadingTask(const ResourceLoadingTask::Context& context, bool success, bool releaseResource,
                                    const std::function<void()>& body = {});
    // resourceMapLockForStreamingTask held; the id must have a loading task.
    void removeLoadingTask(const GUID& id, bool success, int64_t reservedMemoryForLoading);
    // Cancels every cancellable loading task whose resource only the task still captures.
    void cancelOutdatedLoadingTasksAssumingLock(const StreamingLock& held) {
        checkHeld(held);
        cancelOutdatedLoadingTasksHeld();
    }
    void cancelOutdatedResourceLoadingTasks();
    // Both map locks held: takes the resource out of memory, writing it first when it changed.
    Tasks unload(const std::shared_ptr<Resource>& resource);
    // Takes both map locks; schedules a save of every changed resource.
    void saveLoadedResources();
    // Both map locks held.
    void saveIfNeeded(const std::shared_ptr<Resource>& resource);
    // Both map locks held: returns once no unloading or saving task is left.
    void waitForAllUnloadingTasks();
    // Both map locks held, once the writes are done (waitForAllUnloadingTasks): success when every
    // loaded resource of the types whose write path lies below the folder is saved, else the error
    // of the first one still unsaved (the reason its last write failed). What is written elsewhere
    // (the undo history's textures) is not the folder's to wait for.
    [[nodiscard]] Status unsavedResourcesAssumingLock(const MapLock& held, std::span<const ResourceType> types,
                                                      const std::filesystem::path& folder);
    // Why the last write of the resource failed; none when it succeeded or none was made. Any
    // thread.
    [[nodiscard]] std::optional<Error> failedWrite(const GUID& id) const;
    void waitForAllResourceSaveTasks();
    // Both map locks held: starts a task on a streaming thread.
    void startTask(const std::shared_ptr<ResourceStreamingTask>& task);

    // Get-and-capture: every resource returned is captured once for the caller.
    // Takes both map locks; a placeholder stands in for an unavailable resource; no resource ends
    // the program (so an async call for a resource read from its file must not be made).
    std::shared_ptr<Resource> getAndCapture(const ResourceHandlePtr& handle, bool async, Progress* progress = nullptr);
    // Without placeholders: null when not found or not yet available.
    std::shared_ptr<Resource> tryGetAndCapture(const ResourceHandlePtr& handle, bool async, Progress* progress = nullptr);
    std::shared_ptr<Resource> getAndCaptureAssumingResourceMapLock(const MapLock& held, const ResourceHandlePtr& handle,
                                                                   bool async, Progress* progress = nullptr) {
        checkHeld(held);
        return getAndCaptureHeld(handle, async, progress);
    }
    // Both map locks held.
    std::shared_ptr<Resource> getAndCaptureCore(const ResourceHandlePtr& handle, bool async,
                                                bool placeholderIfUnavailable);

    // Typed get-and-capture: a handle of one resource class gives that class. The forms above
    // serve type-erased handles (lists of captured handles, handles of run-time types).
    template <TypedHandle H>
    std::shared_ptr<typename H::ResourceClass> getAndCapture(const std::shared_ptr<H>& handle, bool async,
                                                             Progress* progress = nullptr) {
        return resourceOf<H>(getAndCapture(ResourceHandlePtr(handle), async, progress));
    }
    // Both map locks held.
    template <TypedHandle H>
    std::shared_ptr<typename H::ResourceClass> getAndCaptureCore(const std::shared_ptr<H>& handle, bool async,
                                                                 bool placeholderIfUnavailable) {
        return resourceOf<H>(getAndCaptureCore(ResourceHandlePtr(handle), async, placeholderIfUnavailable));
    }
    template <TypedHandle H>
    std::shared_ptr<typename H::ResourceClass> tryGetAndCapture(const std::shared_ptr<H>& handle, bool async,
                                                                Progress* progress = nullptr) {
        return resourceOf<H>(tryGetAndCapture(ResourceHandlePtr(handle), async, progress));
    }
    template <TypedHandle H>
    [[nodiscard]] std::shared_ptr<typename H::ResourceClass> getAndCaptureLoadedResource(const H& handle) {
        return resourceOf<H>(getAndCaptureLoadedResource(static_cast<const ResourceHandle&>(handle)));
    }
    template <TypedHandle H>
    [[nodiscard]] std::shared_ptr<typename H::ResourceClass> getAndCaptureLoadedResourceAssumingResourceMapLock(
        const StreamingLock& held, const H& handle) {
        checkHeld(held);
        return resourceOf<H>(getAndCaptureLoadedHeld(handle));
    }
    template <TypedHandle H>
    [[nodiscard]] std::shared_ptr<typename H::ResourceClass> getAndCaptureLoadedResourceWithoutLoadingTask(
        const H& handle) {
        return resourceOf<H>(getAndCaptureLoadedResourceWithoutLoadingTask(static_cast<const ResourceHandle&>(handle)));
    }
    template <TypedHandle H>
    [[nodiscard]] std::shared_ptr<typename H::ResourceClass> getCapturedResource(const H& handle) {
        return resourceOf<H>(getCapturedResource(handle.id()));
    }
    template <TypedHandle H>
    AutoreleasedResource<typename H::ResourceClass> getAutoreleased(const std::shared_ptr<H>& handle, bool async) {
        return AutoreleasedResource<typename H::ResourceClass>(
            resourceOf<H>(getAndCaptureForAutorelease(ResourceHandlePtr(handle), async)), weak_from_this());
    }

    // Inspection (takes resourceMapLockForStreamingTask; not for callers holding it).
    [[nodiscard]] std::optional<uint32_t> captureCount(const GUID& id);
    // Present when the id is cached.
    [[nodiscard]] std::optional<Date> cachedDate(const GUID& id);
    [[nodiscard]] bool hasLoadingTask(const GUID& id);
    [[nodiscard]] bool hasUnloadingTask(const GUID& id);

private:
    friend class ResourceMapLock;
    friend class ResourceStreamingLock;

    // A proof of another manager's lock is a fault of the caller.
    void checkHeld(const StreamingLock& held) const {
        precondition(&held.manager() == this, "ResourceManager: the lock held is another manager's");
    }
    // The forms of the ...Assuming... operations for the manager's own code, which holds the locks
    // its operations document.
    void captureHeld(const GUID& id);
    Tasks releaseHeld(const GUID& id);
    void insertAndCaptureHeld(const std::shared_ptr<Resource>& resource);
    // Removes the id from the cache or, when not cached, from the captured map.
    void removeLoadedResource(const Resource& resource);
    std::shared_ptr<Resource> getAndCaptureLoadedHeld(const ResourceHandle& handle);
    std::shared_ptr<Resource> getAndCaptureHeld(const ResourceHandlePtr& handle, bool async, Progress* progress);
    void cancelOutdatedLoadingTasksHeld();
    void waitForTasksHeld(const Tasks& tasks);
    void clearPoolsHeld();

    // The resource of a typed handle. Only the loader of H::TYPE makes resources of that type, so
    // a resource of another type under the handle's id is a fault of ours.
    template <class H>
    static std::shared_ptr<typename H::ResourceClass> resourceOf(std::shared_ptr<Resource> resource) {
        using R = typename H::ResourceClass;
        static_assert(std::is_base_of_v<Resource, R> && R::TYPE == H::TYPE,
                      "a typed handle names a resource class of its own type");
        if (resource && resource->type() != H::TYPE) wrongResourceType(*resource, H::TYPE);
        return std::static_pointer_cast<R>(std::move(resource));
    }
    [[noreturn]] static void wrongResourceType(const Resource& resource, ResourceType expected);
    struct WriteJob;

    std::shared_ptr<Resource> findLoaded(const GUID& id) const;
    std::shared_ptr<Resource> getAndCaptureForAutorelease(const ResourceHandlePtr& handle, bool async);
    std::shared_ptr<Resource> loadNew(const ResourceHandlePtr& handle, ResourceLoader& loader, bool async,
                                      bool placeholderIfUnavailable, bool& startedTask, bool& placeholderFiled);
    ResourceHandlePtr captureDependentResource(const ResourceLoader& loader, const ResourceHandle& handle);
    std::shared_ptr<ResourceLoadingTask> makeStoredFileLoadingTask(const ResourceHandlePtr& handle,
                                                                   std::filesystem::path path,
                                                                   const MemoryReservationResult& reservation,
                                                                   bool placeholderIfUnavailable);
    // Pool memory reserved for a resource that is not made: the loader takes it into a placeholder
    // and unloads that at once, which hands the memory to the pool (counted as pooled) or frees it.
    // A loader with a memory pool therefore makes placeholders.
    void giveBackReservedMemory(ResourceLoader& loader, const ResourceHandle& handle, int64_t reserved);
    // Files a write task under the resource's id; it starts after the write it replaces.
    void scheduleWrite(const std::shared_ptr<Resource>& resource, std::shared_ptr<ResourceLoader> loader,
                       std::optional<std::filesystem::path> path, bool unloading);
    static void runWrite(const std::shared_ptr<WriteJob>& job);
    // Takes the task by value: the map entry it comes from goes away while waiting.
    void waitReleasingStreamingLock(std::shared_ptr<ResourceStreamingTask> task);
    void postOnMainQueue(std::string_view name, std::any data);
    void addUsage(int64_t bytes, ResourceType type);  // memoryUsageLock held
    uint64_t availableMemory() const;

    std::vector<std::shared_ptr<PersistentResourcePathResolver>> mPersistentPathResolvers;
    // The maps and task maps: guarded by mResourceMapLockForStreamingTask.
    std::unordered_map<GUID, CachedResource> mCachedResources;
    std::unordered_map<GUID, std::shared_ptr<Resource>> mCapturedResources;
    std::unordered_map<GUID, uint32_t> mCapturedRefCounts;  // never 0
    std::array<std::shared_ptr<ResourceLoader>, RESOURCE_TYPE_TABLE_SIZE> mLoaders;
    std::vector<std::shared_ptr<MemoryResourcePool>> mMemoryPools;
    std::unordered_map<GUID, std::shared_ptr<ResourceLoadingTask>> mLoadingResources;
    std::unordered_map<GUID, std::shared_ptr<ResourceStreamingTask>> mUnloadingResources;
    // Read without a lock by every thread; lowered under mMemoryUsageLock.
    std::atomic<int64_t> mMemoryLimitInBytes{DEFAULT_MEMORY_LIMIT};
    int64_t mMemoryUsage = 0;                                                  // guarded by mMemoryUsageLock
    std::array<int64_t, RESOURCE_TYPE_TABLE_SIZE> mMemoryUsagePerResourceType{};  // guarded by mMemoryUsageLock
    // NO_SUGGESTED_LIMIT for none; written by refreshSuggestedMemoryLimits without a lock.
    static constexpr int64_t NO_SUGGESTED_LIMIT = INT64_MIN;
    std::array<std::atomic<int64_t>, RESOURCE_TYPE_TABLE_SIZE> mSuggestedMemoryLimitsPerResourceType;
    // Handed over in arrival order: the main thread takes both for every get-and-capture, and
    // the streaming threads finishing their tasks must not wait behind a tight loop of those.
    dispatch::FairMutex mResourceMapLock;
    dispatch::FairMutex mResourceMapLockForStreamingTask;
    mutable std::mutex mMemoryUsageLock;
    NotificationManager mNotifications;
    Atomic<std::optional<Date>> mDateOfPreviousMemoryWarning;
    std::function<void(const Error&)> mErrorHandler;
    // The error of each resource's last write, while that write is the last one and failed.
    Atomic<std::unordered_map<GUID, Error>> mFailedWrites;
    std::function<uint64_t()> mAvailableMemory;
    // Last: stopped first when the manager goes.
    ResourceStreamingTaskQueue mStreamingTaskQueue;
};

}  // namespace pemlark
