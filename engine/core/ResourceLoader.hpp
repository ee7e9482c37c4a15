#pragma once
// The per-type loaders of the resource manager. A kind's loader derives TypedResourceLoader<H>
// and receives its own handle class H; ResourceLoader is the type-erased face the manager calls.
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/ResourceType.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pemlark {

class MemoryResourcePool;
class Resource;
class ResourceLoadingTask;
class ResourceManager;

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
    // False for a resource that holds nothing to write yet (a thumbnail not drawn): the manager
    // writes no file for it and reports no failure.
    [[nodiscard]] virtual bool hasContentToWrite(const Resource& resource) const {
        (void)resource;
        return true;
    }
    // The bytes to write, or why the resource cannot be written.
    virtual Result<std::vector<std::byte>> serialize(const Resource& resource) {
        (void)resource;
        return Error::unsupported("the loader writes no files");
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

// The loader of the resources named by handles of class H. The manager files it at H::TYPE and
// routes handles by type, so every handle it passes on is an H: the type-erased calls are final
// here and hand the loader's overrides an H. A handle of another class reaching them (a caller's
// fault) ends the program with the message the loader gives.
template <TypedHandle H>
class TypedResourceLoader : public ResourceLoader {
public:
    using Handle = H;

    [[nodiscard]] ResourceType type() const final { return H::TYPE; }

    [[nodiscard]] virtual int64_t getRequiredMemory(const H& handle) const {
        (void)handle;
        return 0;
    }
    [[nodiscard]] virtual int64_t getRequiredMemoryForLoading(const H& handle) const {
        (void)handle;
        return 0;
    }
    [[nodiscard]] virtual ResourceHandlePtr getDependentResource(const H& handle) const {
        (void)handle;
        return nullptr;
    }
    virtual std::shared_ptr<Resource> create(std::vector<std::byte>& data, const H& handle,
                                             std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) {
        return ResourceLoader::create(data, handle, std::move(existing), reusedMemory);
    }
    virtual std::shared_ptr<Resource> createPlaceholder(const H& handle, std::optional<int64_t> reusedMemory) {
        return ResourceLoader::createPlaceholder(handle, reusedMemory);
    }
    virtual std::optional<PartialResource> createPartial(const std::shared_ptr<const H>& handle,
                                                         std::optional<int64_t> reusedMemory) {
        (void)handle;
        (void)reusedMemory;
        return std::nullopt;
    }
    virtual std::shared_ptr<ResourceLoadingTask> createReloadingTask(const std::shared_ptr<const H>& handle,
                                                                     const std::shared_ptr<Resource>& resource) {
        (void)handle;
        (void)resource;
        return nullptr;
    }

    // ResourceLoader
    [[nodiscard]] int64_t getRequiredMemory(const ResourceHandle& handle) const final {
        return getRequiredMemory(handleOf(handle));
    }
    [[nodiscard]] int64_t getRequiredMemoryForLoading(const ResourceHandle& handle) const final {
        return getRequiredMemoryForLoading(handleOf(handle));
    }
    [[nodiscard]] ResourceHandlePtr getDependentResource(const ResourceHandle& handle) const final {
        return getDependentResource(handleOf(handle));
    }
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) final {
        return create(data, handleOf(handle), std::move(existing), reusedMemory);
    }
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) final {
        return createPlaceholder(handleOf(handle), reusedMemory);
    }
    std::optional<PartialResource> createPartial(const ResourceHandlePtr& handle,
                                                 std::optional<int64_t> reusedMemory) final {
        return createPartial(handlePtrOf(handle), reusedMemory);
    }
    std::shared_ptr<ResourceLoadingTask> createReloadingTask(const ResourceHandlePtr& handle,
                                                             const std::shared_ptr<Resource>& resource) final {
        return createReloadingTask(handlePtrOf(handle), resource);
    }

protected:
    // wrongHandleMessage (a literal) ends the program when a handle of another class is given.
    explicit TypedResourceLoader(std::string_view wrongHandleMessage) : mWrongHandleMessage(wrongHandleMessage) {}

private:
    const H& handleOf(const ResourceHandle& handle) const {
        const H* typed = handleAs<H>(handle);
        if (!typed) fatalError(mWrongHandleMessage);
        return *typed;
    }
    std::shared_ptr<const H> handlePtrOf(const ResourceHandlePtr& handle) const {
        if (!handle) fatalError(mWrongHandleMessage);
        (void)handleOf(*handle);
        return std::static_pointer_cast<const H>(handle);
    }

    std::string_view mWrongHandleMessage;
};

}  // namespace pemlark
