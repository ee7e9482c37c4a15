// The heap resource, its loader and getAndCaptureHeap. The pool is in GPUBufferHeapPool.cpp.
#include "engine/gpu/BufferHeap.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/PooledMemoryReservation.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Heap.hpp"

namespace pemlark {

BufferHeap::BufferHeap(GUID id, GPUBufferHeap heap)
    : BasicResource(ResourceReleasePolicy::unload, Persistence::stored), mId(std::move(id)), mHeap(std::move(heap)) {
    // Tests the member, because the parameter has already been moved from. createBuffer relies on
    // this check.
    precondition(mHeap.mtlHeap != nullptr, "BufferHeap: a heap is required");
}

std::shared_ptr<gpu::Buffer> BufferHeap::createBuffer(int64_t sizeInBytes) const {
    // Must come before the cast, which would turn a negative length into a huge unsigned one.
    if (sizeInBytes < 1)
        return nullptr;
    return mHeap.mtlHeap->makeBuffer(size_t(sizeInBytes), 0);
}

std::shared_ptr<const ResourceHandle> BufferHeap::getHandle() const {
    return std::make_shared<BufferHeapHandle>(mId, mHeap.descriptor);
}

BufferHeapLoader::BufferHeapLoader(GraphicsDevice& device)
    : TypedResourceLoader("BufferHeapLoader: the handle is not a buffer heap handle"),
      mPool(std::make_shared<GPUBufferHeapPool>(device)) {}

std::shared_ptr<BufferHeap> BufferHeapLoader::create(int64_t reserved) {
    return std::make_shared<BufferHeap>(GUID(), mPool->get(reserved));
}

int64_t BufferHeapLoader::getRequiredMemory(const BufferHeapHandle& handle) const { return handle.descriptor().size; }

bool BufferHeapLoader::unload(Resource& resource) {
    auto* heap = dynamic_cast<BufferHeap*>(&resource);
    if (!heap)
        fatalError("BufferHeapLoader: the resource is not a buffer heap");
    // The pool gets its own copy of the shared pointer, so the heap survives the resource.
    return mPool->release(heap->heap());
}

std::shared_ptr<BufferHeap> getAndCaptureHeap(ResourceManager& manager, const BufferHeapDescriptor& descriptor) {
    // Held to the end of the function, since both the reservation and the insertion below rely on
    // it.
    ResourceManager::MapLock lock(manager);
    const auto loader = std::dynamic_pointer_cast<BufferHeapLoader>(manager.getLoader(ResourceType::bufferHeap));
    if (!loader)
        fatalError("getAndCaptureHeap: no buffer heap loader is registered");
    // The reference stays valid because the local loader pointer keeps the pool's owner alive.
    GPUBufferHeapPool& pool = *loader->gpuBufferHeapPool();
    // The result identifies a reservation in the pool and is not a size. A reused heap may be
    // larger than asked for, and the resource then reports the heap's full size.
    const std::optional<int64_t> memory = reservePooledMemory(
        manager, lock, descriptor.size, ResourceType::bufferHeap, [&] { return pool.tryReuseMemory(descriptor); },
        [&] { return pool.reserve(descriptor); });
    if (!memory)
        fatalError("Failed to allocate heap!");
    std::shared_ptr<BufferHeap> heap = loader->create(*memory);
    // Inserting and capturing under the same lock leaves no moment at which another lock holder
    // could find the heap uncaptured.
    manager.insertAndCaptureAssumingLock(lock, heap);
    return heap;
}

}  // namespace pemlark
