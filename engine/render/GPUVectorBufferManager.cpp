// Heaps, entries, both caches, captures and the resource manager's requests of the GPU vector
// buffer manager, and the build that stores a tessellated shape.
#include "engine/render/GPUVectorBufferManager.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/PooledMemoryReservation.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

namespace pemlark {

// Key

VectorShapeCacheKey::Ref VectorShapeCacheKey::refOf(const VectorShape& shape) {
    Ref ref{&shape.path, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (const auto& s = shape.stroke) {
        ref.strokeWidth = s->width;
        ref.lineCap = s->lineCap;
        ref.lineJoin = s->lineJoin;
        ref.strokeAlignment = s->alignment;
    }
    return ref;
}

VectorShapeCacheKey VectorShapeCacheKey::of(const VectorShape& shape) {
    const Ref r = refOf(shape);
    return {shape.path, r.strokeWidth, r.lineCap, r.lineJoin, r.strokeAlignment};
}

namespace {

uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f == 0 ? 0.0f : f); }
bool sameBits(float a, float b) { return floatBits(a) == floatBits(b); }
bool sameBits(Float2 a, Float2 b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }

bool sameBits(const VectorPathCommand& a, const VectorPathCommand& b) {
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using C = std::decay_t<decltype(x)>;
            const C& y = std::get<C>(b.value);
            if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo> || std::is_same_v<C, VectorPathCommand::LineTo>) {
                return sameBits(x.point, y.point);
            } else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>) {
                return sameBits(x.point, y.point) && sameBits(x.c1, y.c1) && sameBits(x.c2, y.c2);
            } else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>) {
                return sameBits(x.point, y.point) && sameBits(x.c, y.c);
            } else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>) {
                return sameBits(x.center, y.center) && sameBits(x.radius, y.radius) &&
                       sameBits(x.startAngle, y.startAngle) && sameBits(x.endAngle, y.endAngle) &&
                       x.negativeDirection == y.negativeDirection;
            } else if constexpr (std::is_same_v<C, VectorPathCommand::Oval>) {
                return sameBits(x.inRect.origin, y.inRect.origin) && sameBits(x.inRect.size, y.inRect.size);
            } else {
                return true;
            }
        },
        a.value);
}

}  // namespace

bool VectorShapeCacheKey::Ref::operator==(const Ref& other) const {
    if (strokeWidth.has_value() != other.strokeWidth.has_value() || lineCap != other.lineCap ||
        lineJoin != other.lineJoin || strokeAlignment != other.strokeAlignment)
        return false;
    if (strokeWidth && !sameBits(*strokeWidth, *other.strokeWidth)) return false;
    const auto& a = path->commands;
    const auto& b = other.path->commands;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}

size_t VectorShapeCacheKey::Ref::hash() const {
    uint64_t state = path->hash();
    const auto feed = [&](uint64_t v) {
        state ^= v + 0x9e3779b97f4a7c15ull + (state << 6) + (state >> 2);
        state *= 0x100000001b3ull;
    };
    const auto feedOptional = [&](bool present, uint64_t value) {
        feed(present ? 1 : 0);
        if (present) feed(value);
    };
    const float width = strokeWidth.value_or(0);
    feedOptional(strokeWidth.has_value(), floatBits(width));
    feedOptional(lineCap.has_value(), uint64_t(lineCap.value_or(LineCapStyle::butt)));
    feedOptional(lineJoin.has_value(), uint64_t(lineJoin.value_or(LineJoinStyle::miter)));
    feedOptional(strokeAlignment.has_value(), uint64_t(strokeAlignment.value_or(StrokeAlignment::center)));
    return size_t(state);
}

// Heaps

GPUVectorBufferHeap::GPUVectorBufferHeap(std::shared_ptr<gpu::Buffer> buffer)
    : mBuffer(std::move(buffer)),
      mAllocator(int64_t(mBuffer->length()), GPUVectorBufferManager::ALLOCATIONS_PER_HEAP) {}

template <class Body>
void GPUVectorBufferManager::forEachBuffer(Body&& body) {
    const auto& slots = mBuffers.values();
    for (size_t i = 0; i < slots.size(); ++i) {
        const Handle<BufferEntry> handle{uint32_t(i), slots[i].generation};
        if (BufferEntry* entry = mBuffers.find(handle)) body(handle, *entry);
    }
}

namespace {

template <class T, class Body>
void forEachLive(Storage<T>& storage, Body&& body) {
    const auto& slots = storage.values();
    for (size_t i = 0; i < slots.size(); ++i) {
        const Handle<T> handle{uint32_t(i), slots[i].generation};
        if (T* value = storage.find(handle)) {
            if (body(handle, *value)) return;
        }
    }
}

}  // namespace

int64_t GPUVectorBufferManager::heapCount() {
    std::lock_guard lock(mMutex);
    return mHeaps.count();
}

int64_t GPUVectorBufferManager::bufferCount() {
    std::lock_guard lock(mMutex);
    return mBuffers.count();
}

int64_t GPUVectorBufferManager::heapBytes() {
    std::lock_guard lock(mMutex);
    int64_t bytes = 0;
    forEachLive(mHeaps, [&](Handle<HeapEntry>, HeapEntry& e) {
        bytes += e.heap->byteLength();
        return false;
    });
    return bytes;
}

// Owner slots and the content cache

GPUVectorBufferManager::CacheHandle GPUVectorBufferManager::makeBufferHandle() {
    const Handle<BufferHandleCacheEntry> slot =
        mShapeHandleCache.update([](Storage<BufferHandleCacheEntry>& s) { return s.create(std::nullopt); });
    return std::make_shared<const ConstShared<Handle<BufferHandleCacheEntry>>>(
        slot, [weak = weak_from_this()](Handle<BufferHandleCacheEntry> h) {
            if (const auto manager = weak.lock())
                manager->mShapeHandleCache.update([&](Storage<BufferHandleCacheEntry>& s) { s.destroy(h); });
        });
}

std::optional<Handle<GPUVectorBufferManager::BufferEntry>> GPUVectorBufferManager::getCachedHandle(
    const VectorShape& shape) {
    const VectorShapeCacheKey::Ref key = VectorShapeCacheKey::refOf(shape);
    std::lock_guard lock(mMutex);
    const auto it = mCachedShapeHandles.find(key);
    if (it == mCachedShapeHandles.end()) return std::nullopt;
    return it->second;
}

void GPUVectorBufferManager::cacheHandleForShape(Handle<BufferEntry> handle, const VectorShape& shape) {
    std::lock_guard lock(mMutex);
    if (const auto it = mCachedShapeHandles.find(VectorShapeCacheKey::refOf(shape)); it != mCachedShapeHandles.end())
        it->second = handle;
    else
        mCachedShapeHandles.emplace(VectorShapeCacheKey::of(shape), handle);
}

// Captures

std::optional<GPUVectorBufferManager::CapturedData> GPUVectorBufferManager::getAndCaptureBufferEntry(
    Handle<BufferEntry> handle) {
    std::lock_guard lock(mMutex);
    BufferEntry* entry = mBuffers.find(handle);
    if (!entry) return std::nullopt;
    if (entry->capturedCount == 0 && entry->heapHandle) {
        if (HeapEntry* heap = mHeaps.find(*entry->heapHandle)) ++heap->capturedBuffers;
    }
    precondition(entry->capturedCount < INT64_MAX, "GPUVectorBufferManager: capture count overflows");
    ++entry->capturedCount;
    return CapturedData{entry->data, entry->heapHandle};
}

std::optional<GPUVectorBufferManager::BufferEntry> GPUVectorBufferManager::getCapturedBufferEntry(
    Handle<BufferEntry> handle) {
    std::lock_guard lock(mMutex);
    return mBuffers.get(handle);
}

std::optional<VectorShapeGPUData> GPUVectorBufferManager::getCapturedData(Handle<BufferEntry> handle) {
    std::lock_guard lock(mMutex);
    if (const BufferEntry* entry = mBuffers.find(handle)) return entry->data;
    return std::nullopt;
}

void GPUVectorBufferManager::release(std::span<const Handle<BufferEntry>> handles) {
    std::lock_guard lock(mMutex);
    for (const Handle<BufferEntry>& handle : handles) {
        BufferEntry* entry = mBuffers.find(handle);
        if (!entry) continue;
        precondition(entry->capturedCount > 0, "GPUVectorBufferManager::release: entry not captured");
        if (entry->heapHandle && entry->capturedCount == 1) {
            if (HeapEntry* heap = mHeaps.find(*entry->heapHandle)) --heap->capturedBuffers;
        }
        --entry->capturedCount;
    }
}

// Storing

Handle<GPUVectorBufferManager::BufferEntry> GPUVectorBufferManager::storeInHeap(Handle<HeapEntry> heapHandle,
                                                                               OffsetAllocator::Allocation allocation,
                                                                               const BufferToData& bufferToData) {
    HeapEntry* heap = mHeaps.find(heapHandle);
    if (!heap) fatalError("GPUVectorBufferManager: storing into a heap that is gone");
    VectorShapeGPUData data = bufferToData(&heap->heap->buffer(), allocation);
    ++heap->capturedBuffers;
    return mBuffers.create(BufferEntry{std::move(data), heapHandle, 1});
}

void GPUVectorBufferManager::destroyEntry(Handle<BufferEntry> handle, BufferEntry& entry) {
    if (entry.heapHandle && entry.data.allocation) {
        if (HeapEntry* heap = mHeaps.find(*entry.heapHandle)) heap->heap->allocator().free(*entry.data.allocation);
    }
    mBuffers.destroy(handle);
}

Result<GPUVectorBufferManager::BuiltShape> GPUVectorBufferManager::createAndCaptureData(
    int64_t size, const BufferToData& bufferToData, ResourceManager& resourceManager, GraphicsDevice& gpu) {
    std::lock_guard lock(mMutex);
    const Result<Handle<BufferEntry>> handle = placeData(size, bufferToData, resourceManager, gpu);
    if (!handle) return handle.error();
    const BufferEntry& entry = *mBuffers.find(*handle);
    return BuiltShape{*handle, entry.data, entry.heapHandle};
}

// With mMutex held.
Result<Handle<GPUVectorBufferManager::BufferEntry>> GPUVectorBufferManager::placeData(
    int64_t size, const BufferToData& bufferToData, ResourceManager& resourceManager, GraphicsDevice& gpu) {
    if (size < 1) return mBuffers.create(BufferEntry{bufferToData(nullptr, std::nullopt), std::nullopt, 1});
    if (size > MAX_SHAPE_BYTES)
        return Error::invalid("vector data of " + std::to_string(size) + " bytes, more than the " +
                              std::to_string(MAX_SHAPE_BYTES) + " a shape may hold");

    std::optional<Handle<BufferEntry>> stored;
    forEachLive(mHeaps, [&](Handle<HeapEntry> handle, HeapEntry& heap) {
        if (const auto allocation = heap.heap->allocator().allocate(size)) stored = storeInHeap(handle, *allocation, bufferToData);
        return stored.has_value();
    });
    if (stored) return *stored;
    if (mHeaps.count() >= HEAPS_BEFORE_EVICTION && size <= HEAP_BUFFER_LENGTH) {
        if ((stored = evictAndPlace(size, bufferToData))) return *stored;
    }
    return addHeapAndPlace(size, bufferToData, resourceManager, gpu);
}

std::optional<Handle<GPUVectorBufferManager::BufferEntry>> GPUVectorBufferManager::evictAndPlace(
    int64_t size, const BufferToData& bufferToData) {
    int64_t target = EVICTION_FACTOR * size;
    std::optional<Handle<BufferEntry>> stored;
    forEachBuffer([&](Handle<BufferEntry> handle, BufferEntry& entry) {
        if (stored || entry.capturedCount != 0) return;
        const std::optional<Handle<HeapEntry>> heapHandle = entry.heapHandle;
        target -= entry.data.byteCount;
        destroyEntry(handle, entry);
        if (!heapHandle || target > 0) return;
        HeapEntry* heap = mHeaps.find(*heapHandle);
        if (!heap) return;
        if (const auto allocation = heap->heap->allocator().allocate(size))
            stored = storeInHeap(*heapHandle, *allocation, bufferToData);
    });
    return stored;
}

Result<Handle<GPUVectorBufferManager::BufferEntry>> GPUVectorBufferManager::addHeapAndPlace(
    int64_t size, const BufferToData& bufferToData, ResourceManager& resourceManager, GraphicsDevice& gpu) {
    // A shape larger than a heap gets a buffer of its own, of the smallest allocator bin that
    // holds it, so that one allocation covers it.
    const int64_t length =
        size <= HEAP_BUFFER_LENGTH ? HEAP_BUFFER_LENGTH
                                   : int64_t(OffsetAllocator::binSize(OffsetAllocator::binRoundingUp(uint32_t(size))));
    {
        ResourceMapLock locks(resourceManager);
        mIsRequestingNewHeap.store(true);
        // The buffer is made below, outside the map locks: the reservation only counts its bytes.
        const std::optional<int64_t> reserved = reservePooledMemory(
            resourceManager, locks, length, ResourceType::vectorHeap, {}, [] { return std::optional<int64_t>(0); });
        mIsRequestingNewHeap.store(false);
        if (!reserved) fatalError("Failed to reserve enough memory in resource manager to create a new heap");
    }
    std::shared_ptr<gpu::Buffer> buffer = gpu.tryMakeBuffer(size_t(length), HEAP_BUFFER_RESOURCE_OPTIONS);
    if (!buffer) {
        ResourceMapLock locks(resourceManager);
        resourceManager.decreaseMemoryUsage(length, ResourceType::vectorHeap);
        return Error(ErrorCode::outOfMemory, "GPU failed to create a new heap");
    }
    const Handle<HeapEntry> handle = mHeaps.create(HeapEntry{std::make_shared<BufferHeap>(std::move(buffer)), 0});
    const auto allocation = mHeaps.find(handle)->heap->allocator().allocate(size);
    if (!allocation) return Error(ErrorCode::outOfMemory, "New empty heap failed to create new buffer");
    return storeInHeap(handle, *allocation, bufferToData);
}

// Freeing

void GPUVectorBufferManager::removeAll(ResourceManager& resourceManager) {
    std::lock_guard lock(mMutex);
    mCachedShapeHandles.clear();
    // Slot by slot, so the generations advance: a handle a render in flight still holds reads as
    // stale and can never release an entry made after this.
    forEachBuffer([&](Handle<BufferEntry> handle, BufferEntry&) { mBuffers.destroy(handle); });
    int64_t bytes = 0;
    ResourceMapLock locks(resourceManager);
    forEachLive(mHeaps, [&](Handle<HeapEntry> handle, HeapEntry& heap) {
        bytes += heap.heap->byteLength();
        mHeaps.destroy(handle);
        return false;
    });
    resourceManager.decreaseMemoryUsage(bytes, ResourceType::vectorHeap);
}

// The resource manager calls the pool with its map locks held. Inside a heap reservation this
// thread already holds mMutex; at any other time another thread may hold mMutex while it waits for
// those map locks, so the pool only tries to take it and frees nothing when it cannot.
struct GPUVectorBufferManager::PoolLock {
    explicit PoolLock(GPUVectorBufferManager& manager) : lock(manager.mMutex, std::defer_lock) {
        if (manager.mIsRequestingNewHeap.load()) {
            acquired = true;
            return;
        }
        for (int attempt = 0; attempt < 64 && !acquired; ++attempt) {
            acquired = lock.try_lock();
            if (!acquired) std::this_thread::yield();
        }
    }
    std::unique_lock<std::mutex> lock;
    bool acquired = false;
};

int64_t GPUVectorBufferManager::deallocateHeaps(int64_t bytes) {
    PoolLock lock(*this);
    if (!lock.acquired) return 0;
    int64_t freed = 0;
    forEachLive(mHeaps, [&](Handle<HeapEntry> heapHandle, HeapEntry& heap) {
        if (heap.capturedBuffers != 0) return false;
        forEachBuffer([&](Handle<BufferEntry> handle, BufferEntry& entry) {
            if (entry.heapHandle == heapHandle && entry.capturedCount == 0) mBuffers.destroy(handle);
        });
        heap.heap->allocator().reset();
        freed += heap.heap->byteLength();
        mHeaps.destroy(heapHandle);
        return freed >= bytes;
    });
    return freed;
}

int64_t GPUVectorBufferManager::deallocateAllHeaps() {
    PoolLock lock(*this);
    if (!lock.acquired) return 0;
    forEachBuffer([&](Handle<BufferEntry> handle, BufferEntry& entry) {
        if (entry.capturedCount == 0) destroyEntry(handle, entry);
    });
    int64_t freed = 0;
    forEachLive(mHeaps, [&](Handle<HeapEntry> heapHandle, HeapEntry& heap) {
        if (!heap.heap->isEmpty()) return false;
        freed += heap.heap->byteLength();
        mHeaps.destroy(heapHandle);
        return false;
    });
    return freed;
}

int64_t GPUVectorBufferManager::DummyResourcePool::deallocate(int64_t bytes) {
    const auto manager = mManager.lock();
    return manager ? manager->deallocateHeaps(bytes) : 0;
}

int64_t GPUVectorBufferManager::DummyResourcePool::deallocateAll() {
    const auto manager = mManager.lock();
    return manager ? manager->deallocateAllHeaps() : 0;
}

// Building

Result<GPUVectorBufferManager::BuiltShape> GPUVectorBufferManager::buildShapeGPUData(
    const VectorShape& shape, std::optional<Handle<BufferHandleCacheEntry>> cacheHandle, bool needsFill,
    bool needsStroke, Atomic<SPool<GPUVectorTempBuffers>>& tempBufferPool, ResourceManager& resourceManager,
    GraphicsDevice& gpu) {
    GPUVectorTempBuffers buffers = tempBufferPool.update([](SPool<GPUVectorTempBuffers>& pool) { return pool.get(); });
    const VectorShapeTessellation tessellation = tessellateVectorShape(shape, needsFill, needsStroke, buffers);
    const int64_t size = tessellation.byteCount(buffers);
    if (tessellation.tooLarge) Logger::shared().warning("Vector shape too large for the GPU: more than 2 GiB of vertices; not drawn");
    const auto toData = [&](const std::shared_ptr<gpu::Buffer>* buffer,
                            std::optional<OffsetAllocator::Allocation> allocation) {
        VectorShapeGPUData data;
        if (!buffer || !allocation) return data;
        const int64_t fills = int64_t(buffers.fillVertices.size()), strokes = int64_t(buffers.strokeVertices.size());
        const int64_t circles = int64_t(buffers.strokeCircleVertices.size());
        auto* base = static_cast<std::byte*>((*buffer)->contents()) + allocation->offset;
        // An empty vertex list may have no storage at all: copy only what there is.
        const auto copyVertices = [](std::byte* to, const auto& vertices, int64_t stride) {
            if (!vertices.empty()) std::memcpy(to, vertices.data(), size_t(stride) * vertices.size());
        };
        copyVertices(base, buffers.fillVertices, 16);
        copyVertices(base + 16 * fills, buffers.strokeVertices, 8);
        copyVertices(base + 16 * fills + 8 * strokes, buffers.strokeCircleVertices, 16);
        data.vertexBuffer = *buffer;
        data.allocation = allocation;
        data.bufferBaseOffset = allocation->offset;
        data.byteCount = size;
        data.fillVertexCount = fills;
        data.strokeVertexStartByteOffset = 16 * fills;
        data.strokeVertexCount = strokes;
        data.strokeCirclesVertexStartByteOffset = 16 * fills + 8 * strokes;
        data.strokeCircleVertexCount = circles;
        data.fillBoundsInModelSpace = tessellation.fillBounds.value_or(Rect{});
        data.totalBoundsInModelSpace = tessellation.totalBounds();
        data.strokeSubpaths = buffers.strokeSubpathIndices;
        data.fillCoverage = fillCoverageOf(buffers.fillVertices);
        return data;
    };
    static_assert(sizeof(Float2) == 8 && sizeof(gpu::shader::CompositeVertex) == 16);
    Result<BuiltShape> built = createAndCaptureData(size, toData, resourceManager, gpu);
    tempBufferPool.update([&](SPool<GPUVectorTempBuffers>& pool) { pool.reuse(std::move(buffers)); });
    if (!built) return built.error();

    // A removeAll from here on leaves the slot and the content cache a stale handle, which reads
    // as not cached; the build keeps the copy it was given.
    if (!cacheHandle) {
        cacheHandleForShape(built->handle, shape);
    } else {
        // A slot whose owner let go meanwhile is stale: set() ignores it.
        mShapeHandleCache.update(
            [&](Storage<BufferHandleCacheEntry>& s) { s.set(*cacheHandle, BufferHandleCacheEntry::handle(built->handle)); });
    }
    return built;
}

}  // namespace pemlark
