// Capture and release, lookups that never load, iteration, and the autorelease wrapper's get.
#include "engine/core/ResourceManager.hpp"

#include "engine/core/ResourceManager+Private.hpp"

#include <limits>

namespace pemlark {

using namespace resource_manager_detail;

// Keeps a capture count per id and moves the resource between two maps by it: the first capture
// takes it from mCachedResources to mCapturedResources, and the last release takes it out again
// and lets its release policy decide what follows. The Held functions and findLoaded expect the
// map lock to be held already, while the public functions take a MapLock and forward to them. A
// release can start an unload, whose tasks stay in mUnloadingResources after the call. Iteration
// works from a snapshot of ids and opens the streaming lock around the callback, so the maps may
// change between two callbacks.
void ResourceManager::captureHeld(const GUID& id) {
    if (const auto it = mCapturedRefCounts.find(id); it != mCapturedRefCounts.end()) {
        if (it->second == std::numeric_limits<uint32_t>::max()) fatalError("ResourceManager: capture count overflow");
        ++it->second;
        return;
    }
    mCapturedRefCounts.emplace(id, 1);
    // First capture: the resource moves from the cache to the captured map. Without one the id
    // stays captured with nothing filed until the caller files it.
    if (const auto cached = mCachedResources.find(id); cached != mCachedResources.end()) {
        mCapturedResources[id] = std::move(cached->second.resource);
        mCachedResources.erase(cached);
    } else {
        mCapturedResources.erase(id);
    }
}

// Drops one capture and acts on the resource when the count reaches 0. With a count of 2 the first
// call leaves 1 and returns no tasks; the second erases the count and follows the release policy.
// The returned tasks are the writes and unloads this started, for callers that wait on them.
ResourceManager::Tasks ResourceManager::releaseHeld(const GUID& id) {
    const auto count = mCapturedRefCounts.find(id);
    if (count == mCapturedRefCounts.end()) fatalError("ResourceManager::release: resource not captured");
    if (--count->second > 0) return {};
    mCapturedRefCounts.erase(count);
    const auto captured = mCapturedResources.find(id);
    if (captured == mCapturedResources.end()) fatalError("ResourceManager: last release of an id without a resource");
    // Moved into a local owner before the map entry goes, since the policy cases below still use
    // the resource.
    std::shared_ptr<Resource> resource = std::move(captured->second);
    mCapturedResources.erase(captured);
    switch (resource->releasePolicy()) {
        case ResourceReleasePolicy::unload:
            return unload(resource);
        case ResourceReleasePolicy::cache:
            // Filed with the current time, which unloadCachedResources sorts by, so a resource
            // released just now is among the last to be evicted.
            mCachedResources[id] = CachedResource{resource, Date::now()};
            return {};
        case ResourceReleasePolicy::destroyImmediate: {
            const int64_t size = resource->sizeInBytes();
            {
                std::lock_guard lock(mMemoryUsageLock);
                // The bytes leave the usage at once because no unloading task is scheduled here
                // that would subtract them later.
                addUsage(-size, resource->type());
            }
            removeLoadedResource(*resource);
            return {};
        }
    }
    fatalError("ResourceReleasePolicy without a case");
}

// Files the resource in the cache first so that captureHeld finds it there and moves it to the
// captured map. An id without captures ends with a count of 1.
void ResourceManager::insertAndCaptureHeld(const std::shared_ptr<Resource>& resource) {
    precondition(resource != nullptr, "ResourceManager::insertAndCapture: no resource");
    mCachedResources[resource->id()] = CachedResource{resource, Date::now()};
    captureHeld(resource->id());
}

void ResourceManager::insertAndCapture(const std::shared_ptr<Resource>& resource) {
    MapLock lock(*this);
    insertAndCaptureHeld(resource);
}

// Takes the resource out of whichever map holds it, looking at the captured map when the cache had
// no entry. The capture count and the memory usage are left to the caller.
void ResourceManager::removeLoadedResource(const Resource& resource) {
    if (mCachedResources.erase(resource.id()) == 0) mCapturedResources.erase(resource.id());
}

void ResourceManager::capture(const Resource& resource) {
    MapLock lock(*this);
    captureHeld(resource.id());
}

void ResourceManager::capture(const ResourceHandle& handle) {
    MapLock lock(*this);
    captureHeld(handle.id());
}

// The unloading tasks are dropped here but stay filed in mUnloadingResources, where
// waitForUnloadingTask can still find them.
void ResourceManager::release(const Resource& resource) {
    MapLock lock(*this);
    (void)releaseHeld(resource.id());
}

void ResourceManager::release(const ResourceHandle& handle) {
    MapLock lock(*this);
    (void)releaseHeld(handle.id());
}

void ResourceManager::release(const std::shared_ptr<Resource>& resource) {
    if (resource) release(*resource);
}

// Needs the map lock. It neither captures nor renews the cached date, so a lookup does not delay
// eviction, and the result stays loaded for certain only once it is captured under the same lock.
std::shared_ptr<Resource> ResourceManager::findLoaded(const GUID& id) const {
    if (const auto it = mCapturedResources.find(id); it != mCapturedResources.end()) return it->second;
    if (const auto it = mCachedResources.find(id); it != mCachedResources.end()) return it->second.resource;
    return nullptr;
}

std::shared_ptr<Resource> ResourceManager::getAndCaptureLoadedHeld(
    const ResourceHandle& handle) {
    std::shared_ptr<Resource> resource = findLoaded(handle.id());
    // Captured only when found; a count without a resource would make the last release fatal.
    if (resource) captureHeld(handle.id());
    return resource;
}

std::shared_ptr<Resource> ResourceManager::getAndCaptureLoadedResource(const ResourceHandle& handle) {
    MapLock lock(*this);
    return getAndCaptureLoadedHeld(handle);
}

std::shared_ptr<Resource> ResourceManager::tryGetAndCaptureLoadedResource(const ResourceHandle& handle) {
    return getAndCaptureLoadedResource(handle);
}

// Returns null while a loading task is filed for the id, even if a partial resource can already be
// found in the maps.
std::shared_ptr<Resource> ResourceManager::getAndCaptureLoadedResourceWithoutLoadingTask(const ResourceHandle& handle) {
    MapLock lock(*this);
    if (mLoadingResources.contains(handle.id())) return nullptr;
    return getAndCaptureLoadedHeld(handle);
}

std::shared_ptr<Resource> ResourceManager::getCapturedResource(const UntypedResourceHandle& handle) {
    return getCapturedResource(handle.id());
}

// Adds no capture: the caller must already hold one, and an id that is merely cached is fatal
// here. findCapturedResource returns null in the same case.
std::shared_ptr<Resource> ResourceManager::getCapturedResource(const GUID& id) {
    MapLock lock(*this);
    const auto it = mCapturedResources.find(id);
    if (it == mCapturedResources.end()) fatalError("ResourceManager::getCapturedResource: " + id.text() + " is not captured");
    return it->second;
}

std::shared_ptr<Resource> ResourceManager::findCapturedResource(const GUID& id) {
    MapLock lock(*this);
    const auto it = mCapturedResources.find(id);
    return it == mCapturedResources.end() ? nullptr : it->second;
}

// A resource filed by loadNew counts as loaded while its task is still running.
bool ResourceManager::isResourceLoaded(const ResourceHandle& handle) {
    MapLock lock(*this);
    return mCapturedResources.contains(handle.id()) || mCachedResources.contains(handle.id());
}

void ResourceManager::forEach(
    std::optional<ResourceType> type,
    const std::function<void(const std::shared_ptr<Resource>&, const ResourceAccessContext&)>& body) {
    MapLock lock(*this);
    // Ids are copied because the callback runs with the streaming lock open and may capture or
    // release, which adds and erases map entries under a running iterator.
    std::vector<GUID> ids;
    ids.reserve(mCachedResources.size() + mCapturedResources.size());
    for (const auto& [id, entry] : mCachedResources) ids.push_back(id);
    for (const auto& [id, resource] : mCapturedResources) ids.push_back(id);

    ResourceAccessContext context;
    context.lockForStreamingTask = &mResourceMapLockForStreamingTask;
    // These two callbacks call the Held functions without locking, so the body must hold
    // lockForStreamingTask around them, as unloadResources does. The weak reference keeps a stored
    // context from extending the manager's life.
    context.captureLoadedResource = [weak = weak_from_this()](const Resource& resource) {
        if (const auto manager = weak.lock()) manager->captureHeld(resource.id());
    };
    context.release = [weak = weak_from_this()](const Resource& resource) {
        if (const auto manager = weak.lock()) (void)manager->releaseHeld(resource.id());
    };

    for (const GUID& id : ids) {
        // Looked up afresh for each id, since an earlier callback or another thread may have
        // unloaded it. The local owner keeps the resource alive during the callback.
        std::shared_ptr<Resource> resource = findLoaded(id);
        if (!resource) continue;
        if (type && resource->type() != *type) continue;
        mResourceMapLockForStreamingTask.unlock();
        body(resource, context);
        mResourceMapLockForStreamingTask.lock();
    }
}

void ResourceManager::unloadResources(std::optional<ResourceType> type) {
    forEach(type, [](const std::shared_ptr<Resource>& resource, const ResourceAccessContext& context) {
        std::lock_guard lock(*context.lockForStreamingTask);
        // The capture and release pair makes the new policy take effect. A cached resource goes
        // from 0 to 1 and back to 0, which unloads it now; one captured twice goes to 3 and back
        // to 2 and unloads at its real last release.
        context.captureLoadedResource(*resource);
        resource->setReleasePolicy(ResourceReleasePolicy::unload);
        context.release(*resource);
    });
}

void ResourceManager::wrongResourceType(const Resource& resource, ResourceType expected) {
    fatalError("ResourceManager: " + resource.id().text() + " is of type " +
               std::to_string(static_cast<int>(resource.type())) + ", not of the handle's type " +
               std::to_string(static_cast<int>(expected)));
}

std::shared_ptr<Resource> ResourceManager::getAndCaptureForAutorelease(const ResourceHandlePtr& handle, bool async) {
    std::shared_ptr<Resource> resource;
    {
        MapLock lock(*this);
        resource = getAndCaptureCore(handle, async, true);
    }
    // The capture made by the core passes to the caller, so a null result, which carries no
    // capture, cannot be handed on.
    if (!resource) fatalError("getAutoreleased: no resource for " + handle->id().text());
    return resource;
}

}  // namespace pemlark
