/*
 * Sets the resource cache up and tears it down, and holds its lock guards, path lookups and small
 * queries. The guards take the manager's two map mutexes in one fixed order, and the waiting
 * helpers give back only the streaming one, so background tasks can finish while outside callers
 * stay blocked. Loaders, pools and resolvers go into plain containers without a lock, which is why
 * registration must precede use. Notifications reach their observers through the main queue.
 */
#include "engine/core/ResourceManager.hpp"

#include "engine/core/ResourceManager+Private.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/ThreadPool.hpp"
#include "engine/support/AvailableMemory.hpp"

namespace pemlark {

using namespace resource_manager_detail;

ResourceStreamingTaskQueue::ResourceStreamingTaskQueue()
    : mPool(ThreadPool::make(THREAD_COUNT, 1.0, dispatch::QoS::userInteractive)) {}

ResourceStreamingTaskQueue::~ResourceStreamingTaskQueue() { mPool->cancel(); }

ResourceStreamingLock::ResourceStreamingLock(ResourceManager& manager) : mManager(manager) {
    mManager.mResourceMapLockForStreamingTask.lock();
}

ResourceStreamingLock::~ResourceStreamingLock() { mManager.mResourceMapLockForStreamingTask.unlock(); }

void ResourceMapLock::lockMap(ResourceManager& manager) { manager.mResourceMapLock.lock(); }

void ResourceMapLock::unlockMap(ResourceManager& manager) { manager.mResourceMapLock.unlock(); }

ResourceMapLock::Outer::Outer(ResourceManager& m) : manager(m) { lockMap(manager); }

ResourceMapLock::Outer::~Outer() { unlockMap(manager); }

// Member order does the work: mOuter is built first, so the outer mutex is taken before the
// streaming one and released after it. Swapping the two members would invert the lock order and
// allow a deadlock.
ResourceMapLock::ResourceMapLock(ResourceManager& manager) : mOuter(manager), mStreaming(manager) {}

ResourceMapLock::~ResourceMapLock() = default;

// Shared ownership has to exist from the start, because weak_from_this() supplies the references
// given to loaders and queued notifications.
std::shared_ptr<ResourceManager> ResourceManager::make() { return std::make_shared<ResourceManager>(Passkey{}); }

ResourceManager::ResourceManager(Passkey) {
    // A zero entry would read as a cap of 0 bytes, so each one gets the "none" marker. Relaxed
    // order is enough since no other thread can see the object yet.
    for (auto& limit : mSuggestedMemoryLimitsPerResourceType) limit.store(NO_SUGGESTED_LIMIT, std::memory_order_relaxed);
}

ResourceManager::~ResourceManager() {
    // Writes already scheduled still land: their tasks no longer find the manager, so they only
    // write and hand the resource to its loader.
    Tasks pending;
    {
        std::lock_guard lock(mResourceMapLockForStreamingTask);
        for (const auto& [id, task] : mUnloadingResources) pending.push_back(task);
    }
    // Waiting belongs in the body: the members go next, starting with the task queue, whose
    // destructor cancels the pool.
    for (const auto& task : pending) task->wait();
}

void ResourceManager::registerLoader(std::shared_ptr<ResourceLoader> loader) {
    precondition(loader != nullptr, "ResourceManager::registerLoader: no loader");
    const ResourceType type = loader->type();
    checkType(type);
    loader->setResourceManager(weak_from_this());
    if (auto pool = loader->memoryResourcePool()) mMemoryPools.push_back(std::move(pool));
    mLoaders[size_t(type)] = std::move(loader);
}

void ResourceManager::addPool(std::shared_ptr<MemoryResourcePool> pool) {
    precondition(pool != nullptr, "ResourceManager::addPool: no pool");
    mMemoryPools.push_back(std::move(pool));
}

void ResourceManager::addResolver(std::shared_ptr<PersistentResourcePathResolver> resolver) {
    precondition(resolver != nullptr, "ResourceManager::addResolver: no resolver");
    mPersistentPathResolvers.push_back(std::move(resolver));
}

// Null when no loader is registered for a valid type.
std::shared_ptr<ResourceLoader> ResourceManager::getLoader(ResourceType type) const {
    checkType(type);
    return mLoaders[size_t(type)];
}

std::optional<std::filesystem::path> ResourceManager::persistentReadPath(const ResourceHandle& handle) const {
    // Registration order is priority: if the first of three resolvers has no path and the second
    // has one, the third is never asked.
    for (const auto& resolver : mPersistentPathResolvers)
        if (auto path = resolver->persistentReadPathForResource(handle)) return path;
    return std::nullopt;
}

std::optional<std::filesystem::path> ResourceManager::persistentWritePath(const ResourceHandle& handle) const {
    for (const auto& resolver : mPersistentPathResolvers)
        if (auto path = resolver->persistentWritePathForResource(handle)) return path;
    return std::nullopt;
}

// The caller must hold the streaming lock, and holds it again on return. The maps may have changed
// in between, so iterators and lookups made before the call must be redone.
void ResourceManager::waitForTasksHeld(const Tasks& tasks) {
    if (tasks.empty()) return;
    mResourceMapLockForStreamingTask.unlock();
    for (const auto& task : tasks)
        if (task) task->wait();
    mResourceMapLockForStreamingTask.lock();
}

// Unlike waitForTasksHeld, this needs a non-null task.
void ResourceManager::waitReleasingStreamingLock(std::shared_ptr<ResourceStreamingTask> task) {
    mResourceMapLockForStreamingTask.unlock();
    task->wait();
    mResourceMapLockForStreamingTask.lock();
}

void ResourceManager::postOnMainQueue(std::string_view name, std::any data) {
    // The name is copied because the view may not outlive the call. The weak reference keeps a
    // queued notification from prolonging the manager's life; if the manager is gone, the
    // notification is dropped.
    Threads::async(Threads::main(), [weak = weak_from_this(), name = std::string(name), data = std::move(data)] {
        if (const auto manager = weak.lock()) manager->mNotifications.post(name, data);
    });
}

void ResourceManager::postExceededMemoryLimitNotification() {
    postOnMainQueue(EXCEEDED_MEMORY_LIMIT_NOTIFICATION, {});
}

uint64_t ResourceManager::availableMemory() const {
    return mAvailableMemory ? mAvailableMemory() : get_available_memory();
}

// A resource that is only cached gives nullopt, not 0.
std::optional<uint32_t> ResourceManager::captureCount(const GUID& id) {
    std::lock_guard lock(mResourceMapLockForStreamingTask);
    const auto it = mCapturedRefCounts.find(id);
    if (it == mCapturedRefCounts.end()) return std::nullopt;
    return it->second;
}

std::optional<Date> ResourceManager::cachedDate(const GUID& id) {
    std::lock_guard lock(mResourceMapLockForStreamingTask);
    const auto it = mCachedResources.find(id);
    if (it == mCachedResources.end()) return std::nullopt;
    return it->second.cachedDate;
}

// The answer can be outdated once the lock is released, so it cannot guard a later step.
bool ResourceManager::hasLoadingTask(const GUID& id) {
    std::lock_guard lock(mResourceMapLockForStreamingTask);
    return mLoadingResources.contains(id);
}

bool ResourceManager::hasUnloadingTask(const GUID& id) {
    std::lock_guard lock(mResourceMapLockForStreamingTask);
    return mUnloadingResources.contains(id);
}

}  // namespace pemlark
