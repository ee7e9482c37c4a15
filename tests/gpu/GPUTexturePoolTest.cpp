/*
 * Checks how textures are created for each storage mode, pooled, reused and freed. A descriptor is
 * reserved, the index is exchanged for a texture through get(), and release() puts it back, where
 * a later request with an equal descriptor finds it. Two modes differ: shape textures may also be
 * matched by the content drawn in them, and aliased textures pool their heap rather than
 * themselves. The last case goes through the resource manager to check that pooled bytes remain in
 * its memory count.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/ShapeTextureContent.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pemlark {
namespace {

using Mode = TextureStorageMode;

// Sets the fields that matter to the pool on top of what TextureDescriptor::create fills in. Reuse
// compares whole descriptors, so a change in any of these arguments makes a different key.
TextureDescriptor descriptor(Int2 size, Mode mode, TexturePixelFormat format = TexturePixelFormat::bgra8,
                             int64_t levels = 1, int64_t samples = 1) {
    TextureDescriptor d = TextureDescriptor::create(size, format);
    d.storageMode = mode;
    d.mipmapLevels = levels;
    d.samples = samples;
    return d;
}

// Each test gets its own empty pool, which lets the tests compare pooled sizes exactly.
struct PoolTest : ::testing::Test {
    GPUTexturePool pool{GraphicsDevice::shared()};

    // Gets a texture through reserve(), which makes a new one even when an equal one is pooled.
    // Tests rely on this to fill the pool with several textures of one descriptor.
    GPUTexture take(const TextureDescriptor& d) {
        const std::optional<int64_t> reserved = pool.reserve(d);
        EXPECT_TRUE(reserved);
        return pool.get(*reserved);
    }
    // The default key is an empty std::any, meaning that the caller asks for no particular
    // content.
    std::optional<GPUTexture> reuse(const TextureDescriptor& d, const std::any& key = {}) {
        const std::optional<int64_t> reserved = pool.tryReuseMemory(d, key);
        if (!reserved)
            return std::nullopt;
        return pool.get(*reserved);
    }
};

TEST_F(PoolTest, EveryStorageModeGetsItsKindOfMemory) {
    // Asked at run time because the page size depends on the machine.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const auto frame = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, 32, 16);
    TextureDescriptor video = descriptor({32, 16}, Mode::video);
    // A video texture wraps an existing image buffer, so the descriptor has to carry the frame
    // before the texture is reserved.
    video.cvImageBuffer = frame;
    constexpr auto RW = gpu::TEXTURE_USAGE_SHADER_READ | gpu::TEXTURE_USAGE_SHADER_WRITE | gpu::TEXTURE_USAGE_RENDER_TARGET;
    struct Case {
        const char* label;
        TextureDescriptor d;
        gpu::StorageMode storage;
        gpu::TextureUsage usage;
        gpu::TextureType type;
        // Whether the texture lies in a buffer whose memory is reachable through bufferData.
        bool buffer;
        gpu::PixelFormat format;
    };
    // Modes and storage do not map by name: Mode::memoryless gives private storage usable only as
    // a render target, while Mode::gpu with 4 samples gives memoryless storage. A shared texture
    // has a buffer with one level but none with two, and an aliased one has a heap instead.
    const Case cases[] = {
        {"gpu", descriptor({30, 20}, Mode::gpu), gpu::StorageMode::privateStorage, RW, gpu::TextureType::type2D, false,
         gpu::PixelFormat::bgra8Unorm},
        {"gpu with 4 samples", descriptor({30, 20}, Mode::gpu, TexturePixelFormat::bgra8, 1, 4),
         gpu::StorageMode::memoryless, RW, gpu::TextureType::type2DMultisample, false, gpu::PixelFormat::bgra8Unorm},
        {"shared", descriptor({30, 20}, Mode::shared, TexturePixelFormat::rgba16), gpu::StorageMode::shared, RW,
         gpu::TextureType::type2D, true, gpu::PixelFormat::rgba16Float},
        {"shared with 2 levels", descriptor({30, 20}, Mode::shared, TexturePixelFormat::bgra8, 2),
         gpu::StorageMode::shared, RW, gpu::TextureType::type2D, false, gpu::PixelFormat::bgra8Unorm},
        {"memoryless", descriptor({30, 20}, Mode::memoryless), gpu::StorageMode::privateStorage,
         gpu::TEXTURE_USAGE_RENDER_TARGET, gpu::TextureType::type2D, false, gpu::PixelFormat::bgra8Unorm},
        {"shape in its descriptor's format", descriptor({30, 20}, Mode::shape, TexturePixelFormat::rgba16),
         gpu::StorageMode::shared, gpu::TEXTURE_USAGE_SHADER_READ, gpu::TextureType::type2D, true,
         gpu::PixelFormat::rgba16Float},
        {"shape", descriptor({30, 20}, Mode::shape), gpu::StorageMode::shared, gpu::TEXTURE_USAGE_SHADER_READ,
         gpu::TextureType::type2D, true, gpu::PixelFormat::bgra8Unorm},
        {"aliased", descriptor({30, 20}, Mode::aliased), gpu::StorageMode::shared, RW, gpu::TextureType::type2D, false,
         gpu::PixelFormat::bgra8Unorm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const GPUTexture t = take(c.d);
        ASSERT_TRUE(t.mtlTexture);
        EXPECT_EQ(t.descriptor, c.d);
        EXPECT_EQ(t.mtlTexture->storageMode(), c.storage);
        EXPECT_EQ(t.mtlTexture->usage(), c.usage);
        EXPECT_EQ(t.mtlTexture->textureType(), c.type);
        EXPECT_EQ(t.mtlTexture->pixelFormat(), c.format);
        EXPECT_EQ(t.mtlTexture->width(), 30u);
        EXPECT_EQ(t.mtlTexture->mipmapLevelCount(), uint32_t(c.d.mipmapLevels));
        EXPECT_EQ(t.buffer != nullptr, c.buffer);
        EXPECT_EQ(t.bufferData.has_value(), c.buffer);
        if (c.buffer) {
            // Rows padded to the device's alignment, the memory rounded to whole pages.
            const int64_t bpp = bytesPerPixel(c.d.pixelFormat);
            EXPECT_EQ(t.bufferData->bytesPerRow % int64_t(gpu::LINEAR_TEXTURE_ALIGNMENT), 0);
            // 30 pixels take 120 bytes in bgra8 and 240 in rgba16; the padding is whatever the
            // alignment adds to that.
            EXPECT_EQ(t.bufferData->paddingBytesPerRow, t.bufferData->bytesPerRow - 30 * bpp);
            EXPECT_EQ(t.bufferData->byteCount % int64_t(page), 0);
            EXPECT_GE(t.bufferData->byteCount, t.bufferData->bytesPerRow * 20);
            // The pointer is the buffer's own memory and the texture is a view of the same buffer,
            // so bytes written through the pointer are the texture's pixels, without a copy.
            EXPECT_EQ(t.bufferData->ptr, t.buffer->contents());
            EXPECT_EQ(t.mtlTexture->buffer(), t.buffer);
        }
        EXPECT_EQ(t.heap.has_value(), c.d.storageMode == Mode::aliased);
    }
    // Kept out of the table because its size is 32 × 16 and its texture belongs to the wrapper
    // made around the frame.
    const GPUTexture v = take(video);
    ASSERT_TRUE(v.cvMetalTexture);
    EXPECT_EQ(v.cvMetalTexture->imageBuffer(), frame);
    EXPECT_EQ(v.mtlTexture, v.cvMetalTexture->texture());
}

TEST_F(PoolTest, ReuseIsByWholeDescriptorInReleaseOrder) {
    const TextureDescriptor d = descriptor({64, 64}, Mode::gpu);
    GPUTexture first = take(d), second = take(d);
    // Addresses are noted before the textures are moved into the pool, to tell later which one
    // comes back.
    const auto* firstTexture = first.mtlTexture.get();
    const auto* secondTexture = second.mtlTexture.get();
    EXPECT_TRUE(pool.release(std::move(first)));
    EXPECT_TRUE(pool.release(std::move(second)));
    // Two textures of 64 × 64 × 4 = 16384 bytes, 32768 in all.
    EXPECT_EQ(pool.debug_getPooledSize(), 2 * 64 * 64 * 4);
    // Another sample count, format or storage mode is another key.
    EXPECT_FALSE(reuse(descriptor({64, 64}, Mode::gpu, TexturePixelFormat::bgra8, 1, 4)));
    EXPECT_FALSE(reuse(descriptor({64, 64}, Mode::gpu, TexturePixelFormat::rgba16)));
    EXPECT_FALSE(reuse(descriptor({64, 64}, Mode::shared)));
    EXPECT_EQ(reuse(d)->mtlTexture.get(), firstTexture);
    EXPECT_EQ(reuse(d)->mtlTexture.get(), secondTexture);
    // Both textures were handed out and neither was released again, so the pool has nothing left
    // for this descriptor.
    EXPECT_FALSE(reuse(d));
    EXPECT_EQ(pool.debug_getPooledSize(), 0);
}

// The smallest content a shape texture can be matched by: two nodes are equal when their values
// are.
struct Node final : ShapeTextureContent {
    explicit Node(int v) : value(v) {}
    int value;
    bool isEqual(const ShapeTextureContent& other) const override {
        // The cast gives null for content of another type, which then counts as unequal instead of
        // being read as a Node.
        const auto* o = dynamic_cast<const Node*>(&other);
        return o && o->value == value;
    }
};

TEST_F(PoolTest, AContextCacheKeyPrefersTheTextureOfAnEqualNode) {
    const TextureDescriptor d = descriptor({16, 16}, Mode::shape);
    // Makes a new node on every call, so key(2) in the lookup is a different object from the
    // stored one. A match can only come from isEqual(), not from comparing pointers.
    const auto key = [](int v) { return std::any(VectorNodeKey(std::make_shared<Node>(v))); };
    std::vector<const gpu::Texture*> order;
    // Leaves three textures pooled in the order 1, 2, 3, each with the key of its node.
    for (int v : {1, 2, 3}) {
        GPUTexture t = take(d);
        t.cgContextCacheKey = key(v);
        order.push_back(t.mtlTexture.get());
        pool.release(std::move(t));
    }
    // An equal node at position 2: that texture, with its key.
    const std::optional<GPUTexture> matched = reuse(d, key(2));
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->mtlTexture.get(), order[1]);
    ASSERT_TRUE(matched->cgContextCacheKey.has_value());
    EXPECT_EQ(static_cast<const Node&>(*std::any_cast<VectorNodeKey>(matched->cgContextCacheKey)).value, 2);
    // No equal node: the first texture, its key cleared.
    const std::optional<GPUTexture> other = reuse(d, key(7));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->mtlTexture.get(), order[0]);
    EXPECT_FALSE(other->cgContextCacheKey.has_value());
    // No key: the first one left, key cleared.
    const std::optional<GPUTexture> plain = reuse(d);
    // order[2] is the only texture left. It was pooled with the key of node 3, and that key is
    // dropped too when the request has none.
    EXPECT_EQ(plain->mtlTexture.get(), order[2]);
    EXPECT_FALSE(plain->cgContextCacheKey.has_value());
}

TEST_F(PoolTest, AKeyThatIsNoVectorNodeEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TextureDescriptor d = descriptor({16, 16}, Mode::shape);
    // The pool needs a texture of this descriptor, so that the lookup has a candidate to hold the
    // key against.
    pool.release(take(d));
    // A key of the wrong type ends the program; it is not treated as a key without a match.
    EXPECT_DEATH((void)pool.tryReuseMemory(d, std::any(std::string("node"))), "Failed precondition");
}

TEST_F(PoolTest, AliasedTexturesShareHeapsPerBucket) {
    GPUTexture wide = take(descriptor({1500, 300}, Mode::aliased));
    ASSERT_TRUE(wide.heap);
    // The longer side decides the bucket: 1500 lies above 1024, so the heap is made for 2048 ×
    // 2048.
    EXPECT_EQ(wide.heap->maxDescriptor.size, (Int2{2048, 2048}));
    EXPECT_EQ(wide.mtlTexture->heap(), wide.heap->heap);
    const gpu::Heap* heap = wide.heap->heap.get();
    EXPECT_TRUE(pool.release(std::move(wide)));
    // The heap is counted at its bucket size, 16777216 bytes, not at the 1500 × 300 × 4 = 1800000
    // bytes of the texture that was in it.
    EXPECT_EQ(pool.debug_getPooledSize(), 2048 * 2048 * 4);
    // The pooled 2048 heap would be large enough, but a request is served only from its own
    // bucket.
    EXPECT_FALSE(reuse(descriptor({900, 900}, Mode::aliased)));  // the 1024 bucket
    const std::optional<GPUTexture> square = reuse(descriptor({2000, 2000}, Mode::aliased));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->heap->heap.get(), heap);
    // The heap is reused but the texture in it is made anew, at the size requested.
    EXPECT_EQ(square->descriptor.size, (Int2{2000, 2000}));
    EXPECT_EQ(pool.debug_getPooledSize(), 0);

    // With a side of 5000 the size is not rounded up to a square bucket; the heap is made for
    // exactly 5000 × 100.
    const GPUTexture huge = take(descriptor({5000, 100}, Mode::aliased));
    EXPECT_EQ(huge.heap->maxDescriptor.size, (Int2{5000, 100}));
    // Without a heap an aliased texture cannot go back.
    GPUTexture orphan = take(descriptor({10, 10}, Mode::aliased));
    orphan.heap.reset();
    EXPECT_FALSE(pool.release(std::move(orphan)));
}

TEST_F(PoolTest, ATextureInAHeapIsNeverOverwrittenWhileInUse) {
    // The longer side of 1000 puts this texture in the 1024 bucket, whose heap has room for 1024 ×
    // 1024 × 4 = 4194304 bytes; the texture itself needs about 40000.
    GPUTexture a = take(descriptor({1000, 10}, Mode::aliased));
    const auto pattern = test::patternBytes(1000 * 10 * 4, 5);
    a.mtlTexture->replaceRegion(gpu::Region::make2D(0, 0, 1000, 10), 0, pattern.data(), 4000);
    // Another texture placed in a's heap lies beside it, not over it.
    std::optional<GPUTexture> b = GPUTexturePool::makeAliasedTexture(descriptor({500, 500}, Mode::aliased), *a.heap);
    ASSERT_TRUE(b);
    const auto other = test::patternBytes(500 * 500 * 4, 77);
    b->mtlTexture->replaceRegion(gpu::Region::make2D(0, 0, 500, 500), 0, other.data(), 2000);
    std::vector<std::byte> after(pattern.size());
    a.mtlTexture->getBytes(after.data(), 4000, gpu::Region::make2D(0, 0, 1000, 10), 0);
    EXPECT_EQ(after, pattern);
    // A bucket-sized texture does not fit while a and b live.
    EXPECT_FALSE(GPUTexturePool::makeAliasedTexture(descriptor({1024, 1024}, Mode::aliased), *a.heap));
    // Removes b so that the checks below depend on a's texture alone.
    b.reset();

    // Released while something still holds the texture (work in flight): the heap is not reused
    // over it.
    const std::shared_ptr<gpu::Texture> inFlight = a.mtlTexture;
    pool.release(std::move(a));
    // The heap is in the right bucket, but the texture still alive in it leaves too little room,
    // so the request fails and the pattern survives.
    EXPECT_FALSE(reuse(descriptor({1024, 1024}, Mode::aliased)));
    EXPECT_EQ(pool.debug_getPooledSize(), 1024 * 1024 * 4);  // the heap stays pooled
    inFlight->getBytes(after.data(), 4000, gpu::Region::make2D(0, 0, 1000, 10), 0);
    EXPECT_EQ(after, pattern);
}

TEST_F(PoolTest, ResourceHandlesDescribeSharedTextures) {
    // A handle holds a size, a format and perhaps a mipmap flag; the pool turns these into a
    // descriptor, which must equal the one TextureDescriptor::create gives.
    const TextureHandle plain(GUID(), {40, 20}, TexturePixelFormat::rgba16);
    const TextureHandle mipmapped(GUID(), {40, 20}, TexturePixelFormat::bgra8, true);
    const SizedFutureTextureHandle sized({8, 8}, TexturePixelFormat::r16Float);
    const UnsizedFutureTextureHandle unsized;
    const BufferHeapHandle heap(GUID(), {1 << 20});

    const std::optional<int64_t> a = pool.tryReserve(plain);
    ASSERT_TRUE(a);
    const GPUTexture t = pool.get(*a);
    EXPECT_EQ(t.descriptor, TextureDescriptor::create({40, 20}, TexturePixelFormat::rgba16));
    const std::optional<int64_t> b = pool.tryReserve(mipmapped);
    ASSERT_TRUE(b);
    EXPECT_EQ(pool.get(*b).descriptor.mipmapLevels, Texture::getMipmapCountFor({40, 20}));
    const std::optional<int64_t> c = pool.tryReserve(sized);
    ASSERT_TRUE(c);
    EXPECT_EQ(pool.get(*c).mtlTexture->pixelFormat(), gpu::PixelFormat::r16Float);
    // Without a size no texture can be described, and a buffer heap is another kind of resource;
    // both are turned down with nullopt.
    EXPECT_FALSE(pool.tryReserve(unsized));
    EXPECT_FALSE(pool.tryReserve(heap));

    // t is const, so the pool receives a copy and t stays usable for the comparison below. Unlike
    // an aliased texture, this one is reused although t still holds it.
    pool.release(t);
    EXPECT_FALSE(pool.tryReuseMemory(sized));  // only texture handles reuse
    EXPECT_FALSE(pool.tryReuseMemory(heap));
    const std::optional<int64_t> reused = pool.tryReuseMemory(plain);
    ASSERT_TRUE(reused);
    EXPECT_EQ(pool.get(*reused).mtlTexture, t.mtlTexture);
}

TEST_F(PoolTest, DeallocationFreesTheLargestFirstAndReportsSilentDrops) {
    pool.release(take(descriptor({4096, 4096}, Mode::gpu)));
    pool.release(take(descriptor({256, 256}, Mode::gpu)));
    // The 4096 × 4096 texture goes first, 4096 × 4096 × 4 = 67108864 bytes, although one byte was
    // asked for and the small texture would have covered it.
    EXPECT_EQ(pool.deallocate(1), 67108864);
    EXPECT_EQ(pool.debug_getPooledSize(), 256 * 256 * 4);

    // A texture the device cannot make drops the pool and reports its bytes later.
    {
        const test::LoggedLines log;
        // A width of 20000 is more than the device accepts. The pool is emptied before the
        // reservation is given up, which costs the 256 × 256 texture.
        EXPECT_FALSE(pool.reserve(descriptor({20000, 1}, Mode::gpu)));
        EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{"Failed to create texture after clearing pool!"});
    }
    EXPECT_EQ(pool.debug_getPooledSize(), 0);
    pool.release(take(descriptor({10, 10}, Mode::gpu)));
    // The sum of the bytes dropped silently and those still pooled: 262144 + 400 = 262544.
    // Reporting resets the silent part, so the next call gives 0.
    EXPECT_EQ(pool.deallocateAll(), 256 * 256 * 4 + 10 * 10 * 4);
    EXPECT_EQ(pool.deallocateAll(), 0);

    // Silently freed bytes at or above the target: nothing more is freed.
    pool.release(take(descriptor({8, 8}, Mode::gpu)));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pool.reserve(descriptor({20000, 1}, Mode::gpu)));
    (void)testing::internal::GetCapturedStdout();
    pool.release(take(descriptor({4, 4}, Mode::gpu)));
    // The 256 bytes dropped by the failed reserve already cover the target of 10, so the 64 bytes
    // of the 4 × 4 texture stay pooled.
    EXPECT_EQ(pool.deallocate(10), 8 * 8 * 4);
    EXPECT_EQ(pool.debug_getPooledSize(), 4 * 4 * 4);
}

// Emptying the pool (closing a project, a memory warning) also gives back the memory the device
// kept of the textures it dropped; freeing part of it for the budget leaves that memory kept.
TEST_F(PoolTest, EmptyingThePoolGivesTheDevicesKeptMemoryBack) {
    const std::shared_ptr<gpu::Device> device = GraphicsDevice::shared().device().value();
    // The device is shared with the other tests, so memory kept from them is given back first; the
    // exact comparisons below depend on that.
    device->releaseRecycledMemory();
    pool.release(take(descriptor({512, 512}, Mode::gpu)));
    pool.release(take(descriptor({1024, 512}, Mode::gpu)));
    EXPECT_EQ(pool.deallocate(1), 1024 * 512 * 4);
    // One texture of 2097152 bytes: the larger one, freed from the pool but kept by the device.
    EXPECT_EQ(device->recycledMemory(), (gpu::RecycledMemory{1, 1024 * 512 * 4}));
    // Returns only what was pooled, 1048576 bytes; the memory the device kept is given back as
    // well but was already reported by the call before.
    EXPECT_EQ(pool.deallocateAll(), 512 * 512 * 4);
    EXPECT_EQ(device->recycledMemory(), gpu::RecycledMemory{});
}

TEST(TexturePoolAccounting, PooledBytesStayCountedUntilThePoolFreesThem) {
    test::TextureManager tm;
    ResourceManager& manager = *tm.manager;
    const TextureDescriptor d = TextureDescriptor::create({128, 64}, TexturePixelFormat::rgba16);
    // rgba16 takes 8 bytes per pixel, which makes 65536 bytes.
    const int64_t bytes = 128 * 64 * 8;

    const std::shared_ptr<Texture> first = getAndCaptureTexture(manager, d);
    EXPECT_EQ(manager.memoryUsage(ResourceType::texture), bytes);
    EXPECT_EQ(manager.captureCount(first->id()), 1u);
    const gpu::Texture* memory = first->mtlTexture().get();
    manager.release(*first);  // policy unload: the memory goes back to the pool
    // The unload has to finish before the pool and the counts are looked at.
    manager.waitForAllResourceSaveTasks();
    EXPECT_FALSE(manager.isResourceLoaded(*first->getHandle()));
    EXPECT_EQ(tm.pool().debug_getPooledSize(), bytes);
    EXPECT_EQ(manager.memoryUsage(ResourceType::texture), bytes);

    // The next texture of that descriptor gets the same memory and counts nothing new.
    const std::shared_ptr<Texture> second = getAndCaptureTexture(manager, d, {}, GUID("SECOND"));
    EXPECT_EQ(second->id(), GUID("SECOND"));
    EXPECT_EQ(second->mtlTexture().get(), memory);
    // The bytes moved from the pool to the new texture, so the total is the same and the pool is
    // empty.
    EXPECT_EQ(manager.memoryUsage(ResourceType::texture), bytes);
    EXPECT_EQ(tm.pool().debug_getPooledSize(), 0);

    manager.release(*second);
    manager.waitForAllResourceSaveTasks();
    manager.clearPools();
    EXPECT_EQ(manager.memoryUsage(ResourceType::texture), 0);
    EXPECT_EQ(manager.memoryUsage(), 0);
}

}  // namespace
}  // namespace pemlark
