/*
 * Checks how heaps that back GPU buffers are pooled, first on a bare pool and then through the
 * resource manager. A reservation yields an index that get() exchanges for a heap, release() moves
 * the heap into the pool, and tryReuseMemory() may find it there again. The manager cases follow a
 * heap from request to release, and check that its bytes stay counted until the pools are cleared.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/BufferHeap.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Heap.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

constexpr int64_t MiB = 1 << 20;

// GoogleTest builds a new fixture for each test, so every test starts with an empty pool even
// though the device is shared.
struct HeapPoolTest : ::testing::Test {
    GPUBufferHeapPool pool{GraphicsDevice::shared()};

    GPUBufferHeap make(int64_t size) {
        const std::optional<int64_t> reserved = pool.reserve({size});
        EXPECT_TRUE(reserved);
        return pool.get(*reserved);
    }
    // Looks only among pooled heaps: nullopt means that none fits, where make() would have a new
    // heap created.
    std::optional<GPUBufferHeap> reuse(int64_t size) {
        const std::optional<int64_t> reserved = pool.tryReuseMemory(BufferHeapDescriptor{size});
        if (!reserved)
            return std::nullopt;
        return pool.get(*reserved);
    }
};

TEST_F(HeapPoolTest, ReuseTakesTheSmallestHeapThatFitsOldestFirst) {
    GPUBufferHeap two = make(2 * MiB), eight = make(8 * MiB);
    EXPECT_EQ(two.mtlHeap->size(), size_t(2 * MiB));
    EXPECT_EQ(two.mtlHeap->storageMode(), gpu::StorageMode::shared);
    // release() consumes the handle, so the address is noted first; comparing it later proves that
    // the very same heap came back.
    const gpu::Heap* eightHeap = eight.mtlHeap.get();
    pool.release(std::move(eight));
    pool.release(std::move(two));
    EXPECT_EQ(pool.debug_getPooledSize(), 10 * MiB);
    // The 2 MiB heap is too small for 4 MiB, so the 8 MiB one is taken. That leaves 2 MiB pooled,
    // too little for the 3 MiB request below.
    const std::optional<GPUBufferHeap> got = reuse(4 * MiB);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->mtlHeap.get(), eightHeap);
    EXPECT_EQ(got->sizeInBytes(), 8 * MiB);  // it keeps its own size
    EXPECT_FALSE(reuse(3 * MiB));

    // Equal sizes come back in release order.
    GPUBufferHeap first = make(MiB), second = make(MiB);
    const gpu::Heap* firstHeap = first.mtlHeap.get();
    const gpu::Heap* secondHeap = second.mtlHeap.get();
    pool.release(std::move(first));
    pool.release(std::move(second));
    // The 2 MiB heap is still pooled here, but a 1 MiB heap is the tighter fit.
    EXPECT_EQ(reuse(MiB)->mtlHeap.get(), firstHeap);
    EXPECT_EQ(reuse(MiB)->mtlHeap.get(), secondHeap);
}

TEST_F(HeapPoolTest, DeallocationFreesTheSmallestFirstAndReportsSilentDrops) {
    for (int64_t size : {3 * MiB, MiB, 2 * MiB})
        pool.release(make(size));
    // Whole heaps are freed until the target is met, so asking for one byte frees the 1 MiB heap
    // and returns its full size; 3 + 2 MiB remain.
    EXPECT_EQ(pool.deallocate(1), MiB);
    EXPECT_EQ(pool.debug_getPooledSize(), 5 * MiB);
    EXPECT_EQ(pool.deallocateAll(), 5 * MiB);
    EXPECT_EQ(pool.deallocateAll(), 0);

    // A heap that cannot be made drops the pooled ones; their bytes are reported later.
    pool.release(make(MiB));
    pool.release(make(2 * MiB));
    {
        const test::LoggedLines log;
        EXPECT_FALSE(pool.reserve({int64_t(1) << 62}));
        EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{"Failed to create heap after clearing pool!"});
    }
    EXPECT_EQ(pool.debug_getPooledSize(), 0);
    // These are the 1 + 2 MiB dropped by the failed reserve. They are reported once, so the next
    // call returns 0.
    EXPECT_EQ(pool.deallocate(1), 3 * MiB);  // even with an empty pool
    EXPECT_EQ(pool.deallocate(1), 0);

    // Silently freed bytes at or above the target: nothing more is dropped.
    pool.release(make(MiB));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pool.reserve({int64_t(1) << 62}));
    (void)testing::internal::GetCapturedStdout();
    // This heap must be released after the failed reserve, which would otherwise drop it along
    // with the first one.
    pool.release(make(4 * MiB));
    EXPECT_EQ(pool.deallocate(MiB), MiB);
    EXPECT_EQ(pool.debug_getPooledSize(), 4 * MiB);
}

TEST_F(HeapPoolTest, OnlyBufferHeapHandlesQualify) {
    const TextureHandle texture(GUID(), {4, 4}, TexturePixelFormat::bgra8);
    EXPECT_FALSE(pool.tryReserve(texture));
    EXPECT_FALSE(pool.tryReuseMemory(texture));
    const std::optional<int64_t> reserved = pool.tryReserve(BufferHeapHandle(GUID(), {MiB}));
    ASSERT_TRUE(reserved);
    pool.release(pool.get(*reserved));
    // The GUID differs from the one reserved above: a heap is matched by size, not by the
    // resource's id.
    EXPECT_TRUE(pool.tryReuseMemory(BufferHeapHandle(GUID(), {MiB})));
}

// Keeps the loader next to the manager so that a test can look into the loader's pool.
struct HeapManager {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<BufferHeapLoader> loader = std::make_shared<BufferHeapLoader>(GraphicsDevice::shared());
    HeapManager() { manager->registerLoader(loader); }
};

TEST(BufferHeap, UnloadingReturnsTheHeapForTheNextRequest) {
    HeapManager hm;
    ResourceManager& manager = *hm.manager;
    const std::shared_ptr<BufferHeap> heap = getAndCaptureHeap(manager, {8 * MiB});
    EXPECT_EQ(heap->type(), ResourceType::bufferHeap);
    EXPECT_EQ(heap->sizeInBytes(), 8 * MiB);
    EXPECT_EQ(heap->releasePolicy(), ResourceReleasePolicy::unload);
    EXPECT_EQ(heap->lastPersistedDate(), std::nullopt);
    EXPECT_EQ(manager.captureCount(heap->id()), 1u);
    EXPECT_EQ(manager.memoryUsage(ResourceType::bufferHeap), 8 * MiB);
    const auto handle = std::dynamic_pointer_cast<const BufferHeapHandle>(heap->getHandle());
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->id(), heap->id());
    EXPECT_EQ(handle->type(), ResourceType::bufferHeap);
    EXPECT_EQ(handle->descriptor().size, 8 * MiB);
    EXPECT_EQ(hm.loader->getRequiredMemory(*handle), 8 * MiB);

    // Buffers are placed in the heap until it is full.
    const std::shared_ptr<gpu::Buffer> buffer = heap->createBuffer(6 * MiB);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->heap(), heap->heap().mtlHeap);
    // 6 of the 8 MiB are taken, so 4 MiB more cannot be placed and the result is null.
    EXPECT_FALSE(heap->createBuffer(4 * MiB));

    const gpu::Heap* memory = heap->heap().mtlHeap.get();
    const GUID firstId = heap->id();
    manager.release(*heap);
    manager.waitForAllResourceSaveTasks();
    EXPECT_FALSE(manager.isResourceLoaded(*handle));
    EXPECT_EQ(hm.loader->gpuBufferHeapPool()->debug_getPooledSize(), 8 * MiB);
    EXPECT_EQ(manager.memoryUsage(ResourceType::bufferHeap), 8 * MiB);  // pooled bytes stay counted

    const std::shared_ptr<BufferHeap> again = getAndCaptureHeap(manager, {4 * MiB});
    EXPECT_EQ(again->heap().mtlHeap.get(), memory);
    EXPECT_EQ(again->sizeInBytes(), 8 * MiB);
    // Only the memory is reused; the resource around it is new and has its own id.
    EXPECT_NE(again->id(), firstId);
    EXPECT_EQ(manager.memoryUsage(ResourceType::bufferHeap), 8 * MiB);
    // A larger request makes a new heap.
    const std::shared_ptr<BufferHeap> larger = getAndCaptureHeap(manager, {16 * MiB});
    EXPECT_NE(larger->heap().mtlHeap.get(), memory);
    EXPECT_EQ(manager.memoryUsage(ResourceType::bufferHeap), 24 * MiB);

    for (const auto& h : {again, larger})
        manager.release(*h);
    manager.waitForAllResourceSaveTasks();
    // Releasing only moves the heaps into the pool, so the count reaches 0 only once the pools are
    // cleared.
    manager.clearPools();
    EXPECT_EQ(manager.memoryUsage(ResourceType::bufferHeap), 0);
}

TEST(BufferHeapDeathTest, NoHeapEvenAfterEmptyingTheCacheEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HeapManager hm;
            hm.manager->setMemoryLimitInBytes(INT64_MAX / 2);
            (void)getAndCaptureHeap(*hm.manager, {int64_t(1) << 61});
        },
        "Failed to allocate heap!");
}

}  // namespace
}  // namespace pemlark
