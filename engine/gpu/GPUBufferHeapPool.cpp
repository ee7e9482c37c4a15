/*
 * Keeps released buffer heaps in a list ordered by size and hands them out again, or makes new
 * shared-storage heaps. Reusing and reserving both file the heap under a number, which the base
 * class's get() exchanges for the heap itself; release() puts it back in the list. The public
 * operations here take the pool's mutex, while createHeap() and availableBytes() expect it to be
 * held already.
 */
#include "engine/gpu/BufferHeap.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/gpu/Heap.hpp"

#include <algorithm>

namespace pemlark {

GPUBufferHeapPool::GPUBufferHeapPool(GraphicsDevice& device)
    : GPUMemoryPool("GPUBufferHeapPool", ResourceType::bufferHeap), mDevice(device) {}

std::optional<int64_t> GPUBufferHeapPool::tryReuseMemory(const BufferHeapDescriptor& descriptor) {
    std::lock_guard lock(mLock);
    // The list is sorted by size, so the first fit is also the smallest: with 64, 256 and 1024
    // pooled, a request for 200 takes 256. The heap keeps its own descriptor, so it returns later
    // as 256.
    const auto it = std::find_if(mAvailable.begin(), mAvailable.end(),
                                 [&](const GPUBufferHeap& h) { return h.descriptor.size >= descriptor.size; });
    if (it == mAvailable.end())
        return std::nullopt;
    GPUBufferHeap heap = std::move(*it);
    mAvailable.erase(it);
    return fileReserved(std::move(heap));
}

std::optional<int64_t> GPUBufferHeapPool::reserve(const BufferHeapDescriptor& descriptor) {
    std::lock_guard lock(mLock);
    std::optional<GPUBufferHeap> heap = createHeap(descriptor);
    if (!heap)
        return std::nullopt;
    return fileReserved(std::move(*heap));
}

std::optional<GPUBufferHeap> GPUBufferHeapPool::createHeap(const BufferHeapDescriptor& descriptor) {
    if (descriptor.size < 1)
        return std::nullopt;
    gpu::HeapDescriptor d;
    d.size = size_t(descriptor.size);
    d.storageMode = gpu::StorageMode::shared;
    d.type = gpu::HeapType::automatic;
    std::shared_ptr<gpu::Heap> heap =
        makeRetryingAfterClearing([&] { return mDevice.makeHeap(d); }, "Failed to create heap after clearing pool!");
    if (!heap)
        return std::nullopt;
    return GPUBufferHeap{std::move(heap), descriptor};
}

bool GPUBufferHeapPool::release(GPUBufferHeap heap) {
    std::lock_guard lock(mLock);
    mAvailable.push_back(std::move(heap));
    std::stable_sort(mAvailable.begin(), mAvailable.end(), [](const GPUBufferHeap& a, const GPUBufferHeap& b) {
        return a.descriptor.size < b.descriptor.size;
    });
    return true;
}

std::optional<int64_t> GPUBufferHeapPool::tryReuseMemory(const BufferHeapHandle& handle) {
    return tryReuseMemory(handle.descriptor());
}

std::optional<int64_t> GPUBufferHeapPool::tryReserve(const BufferHeapHandle& handle) { return reserve(handle.descriptor()); }

// Must not lock: the base class calls it with the non-recursive mutex held.
int64_t GPUBufferHeapPool::availableBytes() const {
    int64_t size = 0;
    for (const GPUBufferHeap& heap : mAvailable)
        size += heap.descriptor.size;
    return size;
}

int64_t GPUBufferHeapPool::deallocate(int64_t bytes) {
    std::lock_guard lock(mLock);
    // Bytes already dropped by a failed creation count towards the request. Then the smallest
    // heaps go first: asking for 300 from 64, 256 and 1024 frees 320.
    int64_t freed = takeSilentlyFreedBytes();
    while (!mAvailable.empty() && freed < bytes) {
        freed += mAvailable.front().descriptor.size;
        mAvailable.erase(mAvailable.begin());
    }
    return freed;
}

}  // namespace pemlark
