#pragma once
// The stored vertex data of vector shapes drawn on the GPU. Every shape's data is placed in a
// range of a large shared buffer ("heap", 32 MiB; a shape larger than that gets a dedicated
// buffer of its own, handled like a heap), found again by the shape's geometry or by its owner's
// cache slot, counted while renders in flight read it, and given back in whole heaps when the
// resource manager needs memory (its pool of type 20). The Engine makes one and keeps it for its
// lifetime. Any thread: `mutex` guards heaps, entries and the content cache; the owner slots
// have their own mutex, never held while `mutex` is taken.
//
// Lock order when a heap is added: mutex, the resource manager's map locks, the device mutex.
#include "engine/core/MemoryResourcePool.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Handle.hpp"
#include "engine/foundation/Pool.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/foundation/Storage.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/gpu/OffsetAllocator.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "platform/foundation/Result.hpp"
#include "engine/render/VectorShapeGPUData.hpp"
#include "platform/gpu/Forward.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

namespace pemlark {

class GraphicsDevice;
class ResourceManager;
struct VectorShape;

// The geometry of a shape: the path and the stroke's width, cap, join and alignment (all absent
// without a stroke). Colours, gradients and dashes are given at draw time.
struct VectorShapeCacheKey {
    VectorPath path;
    std::optional<float> strokeWidth;
    std::optional<LineCapStyle> lineCap;
    std::optional<LineJoinStyle> lineJoin;
    std::optional<StrokeAlignment> strokeAlignment;

    // The same fields with the path borrowed: a lookup needs no copy of the path.
    struct Ref {
        const VectorPath* path = nullptr;
        std::optional<float> strokeWidth;
        std::optional<LineCapStyle> lineCap;
        std::optional<LineJoinStyle> lineJoin;
        std::optional<StrokeAlignment> strokeAlignment;
        bool operator==(const Ref& other) const;
        [[nodiscard]] size_t hash() const;
    };
    // Transparent hash and equality of the content cache, over keys and refs alike.
    struct Hash {
        using is_transparent = void;
        size_t operator()(const VectorShapeCacheKey& k) const { return k.hash(); }
        size_t operator()(const Ref& r) const { return r.hash(); }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return refOf(a) == refOf(b);
        }
        static Ref refOf(const VectorShapeCacheKey& k) { return k.ref(); }
        static Ref refOf(const Ref& r) { return r; }
    };

    static VectorShapeCacheKey of(const VectorShape& shape);
    static Ref refOf(const VectorShape& shape);
    [[nodiscard]] Ref ref() const { return {&path, strokeWidth, lineCap, lineJoin, strokeAlignment}; }
    // Member-wise, with floats compared as the hash feeds them (bit patterns, −0 as +0), so that a
    // key with a NaN finds itself instead of adding an entry each time it is drawn.
    bool operator==(const VectorShapeCacheKey& other) const { return ref() == other.ref(); }
    // The path's hash, then a presence byte per optional field (1 followed by the value).
    [[nodiscard]] size_t hash() const { return ref().hash(); }
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::VectorShapeCacheKey> {
    size_t operator()(const pemlark::VectorShapeCacheKey& k) const noexcept { return k.hash(); }
};

namespace pemlark {

struct GPUVectorBufferEntry;

// A slot of an owner's cache handle: the entry last built for the owner, or the gpu node index of
// the node that builds it during the current render. An empty slot holds no value.
struct GPUVectorBufferHandleCacheEntry {
    enum class Kind : uint8_t { handle, requested };
    Kind kind = Kind::handle;
    Handle<GPUVectorBufferEntry> bufferHandle;
    int64_t gpuNodeIndex = 0;

    static GPUVectorBufferHandleCacheEntry handle(Handle<GPUVectorBufferEntry> h) { return {Kind::handle, h, 0}; }
    static GPUVectorBufferHandleCacheEntry requested(int64_t i) { return {Kind::requested, {}, i}; }
    bool operator==(const GPUVectorBufferHandleCacheEntry&) const = default;
};

// One shared buffer with its sub-allocator. Ranges start at multiples of 8 bytes because
// every size asked for is one.
class GPUVectorBufferHeap {
public:
    explicit GPUVectorBufferHeap(std::shared_ptr<gpu::Buffer> buffer);
    [[nodiscard]] const std::shared_ptr<gpu::Buffer>& buffer() const { return mBuffer; }
    [[nodiscard]] OffsetAllocator& allocator() { return mAllocator; }
    [[nodiscard]] bool isEmpty() const { return mAllocator.isEmpty(); }
    // The bytes it counts against the budget: 32 MiB, or a dedicated buffer's length.
    [[nodiscard]] int64_t byteLength() const { return mAllocator.capacity(); }

private:
    std::shared_ptr<gpu::Buffer> mBuffer;
    OffsetAllocator mAllocator;
};

struct GPUVectorHeapEntry {
    std::shared_ptr<GPUVectorBufferHeap> heap;
    int64_t capturedBuffers = 0;  // entries of this heap with a capture count above 0
};

// The stored data of one shape.
struct GPUVectorBufferEntry {
    VectorShapeGPUData data;
    std::optional<Handle<GPUVectorHeapEntry>> heapHandle;  // none when the shape has no vertices
    int64_t capturedCount = 0;  // renders that read the data and have not released it
};

class GPUVectorBufferManager : public std::enable_shared_from_this<GPUVectorBufferManager> {
public:
    static constexpr int64_t HEAP_BUFFER_LENGTH = 33'554'432;  // 32 MiB
    static constexpr int64_t ALLOCATIONS_PER_HEAP = 131'072;
    // Cached data is evicted only once this many heaps exist.
    static constexpr int64_t HEAPS_BEFORE_EVICTION = 16;
    // Bytes evicted per failed allocation, as a multiple of the size asked for.
    static constexpr int64_t EVICTION_FACTOR = 4;
    // Shared storage, hazard tracking off: the capture counts keep data read in flight in place.
    static constexpr uint64_t HEAP_BUFFER_RESOURCE_OPTIONS = 256;
    // The largest dedicated buffer (an offset allocator addresses under 4 GiB); larger shapes are
    // built without vertices.
    static constexpr int64_t MAX_SHAPE_BYTES = VectorShapeTessellation::MAX_BYTES;

    using BufferHeap = GPUVectorBufferHeap;
    using HeapEntry = GPUVectorHeapEntry;
    using BufferEntry = GPUVectorBufferEntry;

    using BufferHandleCacheEntry = GPUVectorBufferHandleCacheEntry;

    // What an owner keeps: the slot, destroyed when the last holder lets go.
    using CacheHandle = GPUVectorCacheHandle;

    struct CapturedData {
        VectorShapeGPUData data;
        std::optional<Handle<HeapEntry>> heapHandle;
    };

    // A stored entry, copied under the lock that made it: a removeAll right after cannot take it
    // from the build that holds its capture.
    struct BuiltShape {
        Handle<BufferEntry> handle;
        VectorShapeGPUData data;
        std::optional<Handle<HeapEntry>> heapHandle;
    };

    // Given the buffer and the range chosen (none for a size below 1), makes the data to store.
    using BufferToData = std::function<VectorShapeGPUData(const std::shared_ptr<gpu::Buffer>* buffer,
                                                          std::optional<OffsetAllocator::Allocation> allocation)>;

    // The memory pool of type 20: it holds nothing itself and forwards the resource manager's
    // requests to free memory to the manager.
    class DummyResourcePool final : public MemoryResourcePool {
    public:
        explicit DummyResourcePool(std::weak_ptr<GPUVectorBufferManager> manager) : mManager(std::move(manager)) {}
        [[nodiscard]] ResourceType resourceType() const override { return ResourceType::vectorHeap; }
        std::optional<int64_t> tryReuseMemory(const ResourceHandle&) override { return std::nullopt; }
        std::optional<int64_t> tryReserve(const ResourceHandle&) override { return std::nullopt; }
        // Bytes freed in whole heaps; 0 once the manager is gone.
        int64_t deallocate(int64_t bytes) override;
        int64_t deallocateAll() override;
        [[nodiscard]] int64_t debug_getPooledSize() const override { return 0; }

    private:
        std::weak_ptr<GPUVectorBufferManager> mManager;
    };

    GPUVectorBufferManager() = default;
    GPUVectorBufferManager(const GPUVectorBufferManager&) = delete;
    GPUVectorBufferManager& operator=(const GPUVectorBufferManager&) = delete;

    // A new, empty owner slot.
    CacheHandle makeBufferHandle();
    [[nodiscard]] Atomic<Storage<BufferHandleCacheEntry>>& shapeHandleCache() { return mShapeHandleCache; }

    // The content cache.
    [[nodiscard]] std::optional<Handle<BufferEntry>> getCachedHandle(const VectorShape& shape);
    void cacheHandleForShape(Handle<BufferEntry> handle, const VectorShape& shape);

    // One more capture of a live entry; none (and nothing changes) for a stale handle.
    [[nodiscard]] std::optional<CapturedData> getAndCaptureBufferEntry(Handle<BufferEntry> handle);
    // Stores size bytes of new data captured once; the reason when no heap could hold it.
    [[nodiscard]] Result<BuiltShape> createAndCaptureData(int64_t size, const BufferToData& bufferToData,
                                                         ResourceManager& resourceManager, GraphicsDevice& gpu);
    // Copies of a live entry; no count changes.
    [[nodiscard]] std::optional<BufferEntry> getCapturedBufferEntry(Handle<BufferEntry> handle);
    [[nodiscard]] std::optional<VectorShapeGPUData> getCapturedData(Handle<BufferEntry> handle);
    // Ends one capture of each live handle.
    void release(std::span<const Handle<BufferEntry>> handles);
    // Retires every entry and heap slot by slot, so handles held by renders in flight turn stale,
    // and gives the heaps' bytes back to the resource manager.
    void removeAll(ResourceManager& resourceManager);

    // Tessellates the shape, stores its data and files it in the owner's slot (or the content
    // cache without one). The reason when no heap could hold the data.
    [[nodiscard]] Result<BuiltShape> buildShapeGPUData(const VectorShape& shape,
                                                       std::optional<Handle<BufferHandleCacheEntry>> cacheHandle,
                                                       bool needsFill, bool needsStroke,
                                                       Atomic<SPool<GPUVectorTempBuffers>>& tempBufferPool,
                                                       ResourceManager& resourceManager, GraphicsDevice& gpu);

    // Inspection.
    [[nodiscard]] int64_t heapCount();
    [[nodiscard]] int64_t bufferCount();
    // Bytes of every live heap.
    [[nodiscard]] int64_t heapBytes();

private:
    friend class DummyResourcePool;
    struct PoolLock;
    int64_t deallocateHeaps(int64_t bytes);
    int64_t deallocateAllHeaps();
    // mutex held.
    Handle<BufferEntry> storeInHeap(Handle<HeapEntry> heapHandle, OffsetAllocator::Allocation allocation,
                                    const BufferToData& bufferToData);
    std::optional<Handle<BufferEntry>> evictAndPlace(int64_t size, const BufferToData& bufferToData);
    Result<Handle<BufferEntry>> placeData(int64_t size, const BufferToData& bufferToData,
                                          ResourceManager& resourceManager, GraphicsDevice& gpu);
    Result<Handle<BufferEntry>> addHeapAndPlace(int64_t size, const BufferToData& bufferToData,
                                                ResourceManager& resourceManager, GraphicsDevice& gpu);
    void destroyEntry(Handle<BufferEntry> handle, BufferEntry& entry);
    // body(handle, entry) for every stored entry, in slot order.
    template <class Body>
    void forEachBuffer(Body&& body);

    std::mutex mMutex;
    Storage<HeapEntry> mHeaps;                  // guarded by mMutex
    Storage<BufferEntry> mBuffers;              // guarded by mMutex
    // guarded by mMutex
    std::unordered_map<VectorShapeCacheKey, Handle<BufferEntry>, VectorShapeCacheKey::Hash, VectorShapeCacheKey::Equal>
        mCachedShapeHandles;
    // Set while a heap is being reserved; the pool, called back from inside that reservation on
    // the same thread, then works without taking mMutex.
    std::atomic<bool> mIsRequestingNewHeap{false};
    Atomic<Storage<BufferHandleCacheEntry>> mShapeHandleCache;
};

}  // namespace pemlark
