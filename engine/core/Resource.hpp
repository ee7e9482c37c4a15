#pragma once
// The vocabulary every loaded object of the resource manager shares: resource types, the release
// policy, handles, the Resource interface, loaders, memory pools and persistent path resolvers.
// The manager itself is ResourceManager.hpp.
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Date.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace pemlark {

class ResourceManager;
class ResourceLoadingTask;

// Resource types. The raw values are fixed: stored forms and the manager's per-type tables use
// them; 2, 3, 11 and 16 are unassigned.
enum class ResourceType : uint8_t {
    any = 0,  // stands for every type
    texture = 1,
    audioClip = 4,
    colorPalette = 5,
    brushCollection = 6,
    brush = 7,
    brushThumbnail = 8,
    videoClip = 9,
    font = 10,
    audioChunk = 12,
    videoFrame = 13,
    audioLayerSegmentThumbnail = 14,
    clipThumbnail = 15,
    layerThumbnail = 17,
    brushTextureThumbnail = 18,
    drawingThumbnailImage = 19,
    vectorHeap = 20,
    bufferHeap = 21,
};

// Entries of every per-type table of the manager: types lie in 0 to 99.
inline constexpr int64_t RESOURCE_TYPE_TABLE_SIZE = 100;

// What the manager does when the last capture of a resource is released.
enum class ResourceReleasePolicy : uint8_t {
    unload = 0,            // unload now, writing it first when it changed
    cache = 1,             // keep it in the cache until memory is needed
    destroyImmediate = 2,  // drop it now: no write, no loader call, no task
};

inline std::optional<ResourceReleasePolicy> resourceReleasePolicyFromRaw(uint8_t raw) {
    if (raw > 2)
        return std::nullopt;
    return ResourceReleasePolicy(raw);
}

// Names a resource by its id.
class UntypedResourceHandle {
public:
    virtual ~UntypedResourceHandle() = default;
    [[nodiscard]] virtual const GUID& id() const = 0;
};

// Names a resource by its type and id; handles are values, compared by the manager through their
// id only. Copying one captures nothing.
class ResourceHandle : public UntypedResourceHandle {
public:
    [[nodiscard]] virtual ResourceType type() const = 0;
};

// A handle of resources of class R, every one of type T (R's TYPE). The manager's typed
// get-and-capture takes it and gives an R, so asking for the wrong kind does not compile. T is
// spelled out because the handle is used where R is only declared; the manager checks that the
// two agree where it hands out an R.
template <class R, ResourceType T>
class TypedResourceHandle : public ResourceHandle {
public:
    using ResourceClass = R;
    static constexpr ResourceType TYPE = T;
    [[nodiscard]] ResourceType type() const final { return T; }
};

// A handle class of one resource class: what the manager's typed overloads take.
template <class H>
concept TypedHandle = std::is_base_of_v<ResourceHandle, H> && requires {
    typename H::ResourceClass;
    { H::TYPE } -> std::convertible_to<ResourceType>;
};

// How the manager keeps a handle beyond a call (tasks, notifications), and the type-erased form
// where handles of several kinds meet (captured resources, notifications, loaders, pools).
using ResourceHandlePtr = std::shared_ptr<const ResourceHandle>;

// lastPersistedDate of a placeholder: one second before 1970-01-01 00:00:00 UTC.
inline constexpr Date RESOURCE_PLACEHOLDER_DATE{-1.0};

// An object in memory that the resource manager files, captures and releases. The manager
// serialises capture, release and unloading; lastPersistedDate is written on streaming threads.
class Resource {
public:
    virtual ~Resource() = default;
    [[nodiscard]] virtual const GUID& id() const = 0;
    [[nodiscard]] virtual ResourceType type() const = 0;
    [[nodiscard]] virtual ResourceReleasePolicy releasePolicy() const = 0;
    virtual void setReleasePolicy(ResourceReleasePolicy policy) = 0;
    [[nodiscard]] virtual Date lastModifiedDate() const = 0;
    // None when never written or when the last write failed.
    [[nodiscard]] virtual std::optional<Date> lastPersistedDate() const = 0;
    virtual void setLastPersistedDate(std::optional<Date> date) = 0;
    // Bytes counted against the memory budget.
    [[nodiscard]] virtual int64_t sizeInBytes() const = 0;
    // Other resources this one keeps captured while loaded; none by default.
    [[nodiscard]] virtual std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> getCapturedResources() const {
        return std::nullopt;
    }
    // Called once the manager has released getCapturedResources() while unloading.
    virtual void didReleaseCapturedResources() {}
    // The file the resource (or the placeholder standing in for it) was just made from.
    virtual void setLoadedFrom(const std::filesystem::path& persistentPath) { (void)persistentPath; }
    [[nodiscard]] virtual std::shared_ptr<const ResourceHandle> getHandle() const = 0;

    [[nodiscard]] bool isPlaceholder() const {
        const std::optional<Date> persisted = lastPersistedDate();
        return persisted && *persisted == RESOURCE_PLACEHOLDER_DATE;
    }
    // Never persisted, or modified strictly after the last write.
    [[nodiscard]] bool hasChangedSincePersisted() const {
        const std::optional<Date> persisted = lastPersistedDate();
        return !persisted || lastModifiedDate() > *persisted;
    }
};

// A per-type reservoir of reusable memory. Pool handles are opaque to the manager: it passes them
// unchanged to the loader's creation calls. Called under the manager's locks from any thread;
// the pool serialises itself.
class MemoryResourcePool {
public:
    virtual ~MemoryResourcePool() = default;
    // The type under whose usage pooled memory is counted.
    [[nodiscard]] virtual ResourceType resourceType() const = 0;
    // Pooled memory fit for the handle; reused memory needs no new reservation.
    virtual std::optional<int64_t> tryReuseMemory(const ResourceHandle& handle) = 0;
    // Newly made memory for the handle.
    virtual std::optional<int64_t> tryReserve(const ResourceHandle& handle) = 0;
    // Frees pooled memory, asked for bytes; returns the bytes actually freed.
    virtual int64_t deallocate(int64_t bytes) = 0;
    virtual int64_t deallocateAll() = 0;
    // For inspection only.
    [[nodiscard]] virtual int64_t debug_getPooledSize() const = 0;
};

// Where the stored file of a resource lies; none for handles the resolver does not know.
class PersistentResourcePathResolver {
public:
    virtual ~PersistentResourcePathResolver() = default;
    [[nodiscard]] virtual std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const = 0;
};

// A resource usable at once plus the task that fills it in the background.
struct PartialResource {
    std::shared_ptr<Resource> resource;
    std::shared_ptr<ResourceLoadingTask> task;
};

// The per-type object that sizes, creates, fills, writes and unloads resources of its type. A
// conformer overrides what it needs; the defaults report nothing needed, no pool, no partial
// creation and no serialisation. The manager calls create() and serialize() on its streaming
// threads without its locks, createPartial() and createReloadingTask() with both map locks held.
class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;

    // Set by ResourceManager::registerLoader before any handle of the type is used.
    [[nodiscard]] std::shared_ptr<ResourceManager> resourceManager() const { return mResourceManager.lock(); }
    void setResourceManager(std::weak_ptr<ResourceManager> manager) { mResourceManager = std::move(manager); }

    [[nodiscard]] virtual ResourceType type() const = 0;
    [[nodiscard]] virtual std::shared_ptr<MemoryResourcePool> memoryResourcePool() const { return nullptr; }
    // A cap on the type's memory; none means no cap.
    [[nodiscard]] virtual std::optional<int64_t> getSuggestedMemoryLimit(int64_t totalLimit) const {
        (void)totalLimit;
        return std::nullopt;
    }
    // Bytes the loaded resource will count, reserved before loading.
    [[nodiscard]] virtual int64_t getRequiredMemory(const ResourceHandle& handle) const {
        (void)handle;
        return 0;
    }
    // Extra bytes needed only while loading.
    [[nodiscard]] virtual int64_t getRequiredMemoryForLoading(const ResourceHandle& handle) const {
        (void)handle;
        return 0;
    }
    // A resource loaded and captured before this one, kept until this one's loading task ends.
    [[nodiscard]] virtual ResourceHandlePtr getDependentResource(const ResourceHandle& handle) const {
        (void)handle;
        return nullptr;
    }
    // The resource of a stored file's bytes; null when the bytes cannot be read. The default ends
    // the program: a loader without it never has its resources loaded from files.
    virtual std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                             std::shared_ptr<Resource> existing,
                                             std::optional<int64_t> reusedMemory);
    // A stand-in for a missing or unreadable file. The default ends the program.
    virtual std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                        std::optional<int64_t> reusedMemory);
    virtual std::optional<PartialResource> createPartial(const ResourceHandlePtr& handle,
                                                         std::optional<int64_t> reusedMemory) {
        (void)handle;
        (void)reusedMemory;
        return std::nullopt;
    }
    // A task that refreshes an already loaded resource.
    virtual std::shared_ptr<ResourceLoadingTask> createReloadingTask(const ResourceHandlePtr& handle,
                                                                     const std::shared_ptr<Resource>& resource) {
        (void)handle;
        (void)resource;
        return nullptr;
    }
    [[nodiscard]] virtual bool canSerialize() const { return false; }
    // The bytes to write; none means the serialisation failed.
    virtual std::optional<std::vector<std::byte>> serialize(const Resource& resource) {
        (void)resource;
        return std::nullopt;
    }
    // Not used by the manager.
    virtual std::shared_ptr<Resource> deserialize(std::span<const std::byte> data) {
        (void)data;
        return nullptr;
    }
    // Frees what the resource holds. True: the loader accounted for its memory (handed it to its
    // pool); false: the manager subtracts sizeInBytes from its usage.
    virtual bool unload(Resource& resource) {
        (void)resource;
        return false;
    }

private:
    std::weak_ptr<ResourceManager> mResourceManager;
};

}  // namespace pemlark
