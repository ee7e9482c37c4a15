#pragma once
// GPU heaps the renderer places its buffers in while it renders, as resources of type 21: the
// resource manager counts their bytes, hands them out captured and unloads them at their last
// release, which returns the heap to the pool instead of destroying it; the next request of a
// fitting size takes it again (best fit, oldest release first among equal sizes).
// getAndCaptureHeap() is the one way to get a heap.
//
// Threads: any. The pool's mutex serialises every pool operation, including the heap creation
// (which takes the device mutex inside it). Lock order: resourceMapLock,
// resourceMapLockForStreamingTask, the manager's memoryUsageLock, the pool's mutex, the device
// mutex.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/gpu/GPUMemoryPool.hpp"
#include "platform/gpu/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class GraphicsDevice;
class ResourceManager;


struct BufferHeapDescriptor {
    int64_t size = 0;  // bytes
    bool operator==(const BufferHeapDescriptor&) const = default;
};

struct GPUBufferHeap {
    std::shared_ptr<gpu::Heap> mtlHeap;
    BufferHeapDescriptor descriptor;  // the size the heap was made with
    [[nodiscard]] int64_t sizeInBytes() const { return descriptor.size; }
};

class BufferHeap;

class BufferHeapHandle final : public TypedResourceHandle<BufferHeap, ResourceType::bufferHeap> {
public:
    BufferHeapHandle(GUID id, BufferHeapDescriptor descriptor) : mId(std::move(id)), mDescriptor(descriptor) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] const BufferHeapDescriptor& descriptor() const { return mDescriptor; }

private:
    GUID mId;
    BufferHeapDescriptor mDescriptor;
};

// One heap as a resource; it owns the heap while loaded. The release policy and the dates are
// atomic: the manager's streaming threads write them without its locks.
class BufferHeap final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::bufferHeap;

    BufferHeap(GUID id, GPUBufferHeap heap);
    BufferHeap(const BufferHeap&) = delete;
    BufferHeap& operator=(const BufferHeap&) = delete;

    [[nodiscard]] const GPUBufferHeap& heap() const { return mHeap; }
    // A buffer of that length placed in the heap (shared storage); none when the heap is full.
    [[nodiscard]] std::shared_ptr<gpu::Buffer> createBuffer(int64_t sizeInBytes) const;

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return mHeap.sizeInBytes(); }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mId;
    GPUBufferHeap mHeap;
};

// Released heaps, kept in ascending order of size, and heaps handed out and not yet wrapped in a
// resource. The memory pool of type 21, owned by the BufferHeapLoader.
class GPUBufferHeapPool final : public GPUMemoryPool<GPUBufferHeap, BufferHeapHandle> {
public:
    explicit GPUBufferHeapPool(GraphicsDevice& device);

    // The smallest pooled heap of at least the size (it keeps its own size).
    std::optional<int64_t> tryReuseMemory(const BufferHeapDescriptor& descriptor);
    // A new heap; none when it cannot be made even after dropping the pooled heaps.
    std::optional<int64_t> reserve(const BufferHeapDescriptor& descriptor);
    bool release(GPUBufferHeap heap);

    // MemoryResourcePool: handles other than BufferHeapHandles get nothing.
    using TypedMemoryResourcePool::tryReserve;
    using TypedMemoryResourcePool::tryReuseMemory;
    std::optional<int64_t> tryReuseMemory(const BufferHeapHandle& handle) override;
    std::optional<int64_t> tryReserve(const BufferHeapHandle& handle) override;
    // Frees the smallest pooled heaps until bytes are freed; the bytes dropped on the pool's own
    // count.
    int64_t deallocate(int64_t bytes) override;

private:
    // With mLock held.
    std::optional<GPUBufferHeap> createHeap(const BufferHeapDescriptor& descriptor);
    [[nodiscard]] int64_t availableBytes() const override;
    void dropAvailable() override { mAvailable.clear(); }

    std::vector<GPUBufferHeap> mAvailable;  // ascending size; equal sizes in release order
    GraphicsDevice& mDevice;                // the process-wide device; outlives the pool
};

// The resource loader of type 21: heaps are made from the pool, never read from or written to
// files. The Engine registers one made with the shared device.
class BufferHeapLoader final : public TypedResourceLoader<BufferHeapHandle> {
public:
    explicit BufferHeapLoader(GraphicsDevice& device);

    [[nodiscard]] const std::shared_ptr<GPUBufferHeapPool>& gpuBufferHeapPool() const { return mPool; }
    // A new resource (with a new id) around the heap reserved under the handle.
    std::shared_ptr<BufferHeap> create(int64_t reserved);

    // ResourceLoader
    [[nodiscard]] std::shared_ptr<MemoryResourcePool> memoryResourcePool() const override { return mPool; }
    // The descriptor's size.
    [[nodiscard]] int64_t getRequiredMemory(const BufferHeapHandle& handle) const override;
    // Hands the heap to the pool.
    bool unload(Resource& resource) override;

private:
    std::shared_ptr<GPUBufferHeapPool> mPool;
};

// A heap of at least the descriptor's size, captured once for the caller, who releases it through
// the manager. Takes both map locks; the caller holds neither. Ends the program with "Failed to
// allocate heap!" when no heap can be made even after the manager emptied its cache.
std::shared_ptr<BufferHeap> getAndCaptureHeap(ResourceManager& manager, const BufferHeapDescriptor& descriptor);

}  // namespace pemlark
