// Buffers, textures, heaps and samplers of the software GPU.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/Heap.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "platform/gpu/Half.hpp"

#include <cmath>
#include <numeric>

namespace pemlark::gpu::test {
namespace {

// Checks resources by writing bytes one way and reading them back another: through raw contents
// pointers, region copies, texel reads or sampling. Each test creates its own device, so no state
// passes from one test to the next. Requests that must be refused are expected to give a false
// result, and they sit beside valid requests of the same kind, so that a refusal can be put down
// to what was changed.
uint16_t halfOf(float v) { return halfFromFloat(v); }

TEST(GpuBuffer, ZeroFilledOrCopiedAndImpossibleLengthsFail) {
    auto device = Device::create();
    auto zeros = device->makeBuffer(1000, 0);
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->length(), 1000u);
    const auto* z = static_cast<const uint8_t*>(zeros->contents());
    EXPECT_TRUE(std::all_of(z, z + 1000, [](uint8_t v) { return v == 0; }));
    // Large blocks are mapped differently (on huge pages where the system has them).
    for (size_t length : {size_t(300) << 10, (size_t(9) << 20) + 13}) {
        // The lengths are 300 KiB and 9 MiB plus 13 bytes; the odd 13 makes the block end partway
        // through a page.
        SCOPED_TRACE(length);
        auto large = device->makeBuffer(length, 0);
        ASSERT_TRUE(large);
        auto* l = static_cast<uint8_t*>(large->contents());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(l) % 64, 0u);
        EXPECT_TRUE(std::all_of(l, l + length, [](uint8_t v) { return v == 0; }));
        // Writing the first and last byte shows that the whole length is mapped and writable, and
        // the sum of 3 shows that the two are distinct bytes.
        l[0] = 1, l[length - 1] = 2;
        EXPECT_EQ(l[0] + l[length - 1], 3);
    }
    const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto copy = device->makeBuffer(values, sizeof values, RESOURCE_HAZARD_TRACKING_MODE_UNTRACKED);
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::memcmp(copy->contents(), values, sizeof values), 0);
    EXPECT_EQ(copy->hazardTrackingMode(), HazardTrackingMode::untracked);
    EXPECT_EQ(copy->storageMode(), StorageMode::shared);
    EXPECT_FALSE(device->makeBuffer(0, 0));
    // A length of 2^62 must be refused outright rather than wrap to something small when it is
    // rounded up, while the next request is one byte past the device's own limit.
    EXPECT_FALSE(device->makeBuffer(size_t(1) << 62, 0));
    EXPECT_FALSE(device->makeBuffer(device->maxBufferLength() + 1, 0));
    EXPECT_FALSE(device->makeBuffer(64, RESOURCE_STORAGE_MODE_MEMORYLESS));
    EXPECT_TRUE(device->makeBuffer(64, 0));  // still usable after refusals
}

TEST(GpuTexture, DescriptorsThatCannotMakeATexture) {
    auto device = Device::create();
    auto base = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 64, 32, false);
    struct Case {
        const char* label;
        std::function<void(TextureDescriptor&)> change;
    };
    // Each case starts from the 64 x 32 base. Its full chain is 64, 32, 16, 8, 4, 2, 1, which is 7
    // levels, so 8 is one too many. The two-sample case also sets the multisample type, so that
    // the count itself is what gets refused.
    const Case cases[] = {
        {"invalid format", [](TextureDescriptor& d) { d.pixelFormat = PixelFormat::invalid; }},
        {"zero width", [](TextureDescriptor& d) { d.width = 0; }},
        {"too wide", [](TextureDescriptor& d) { d.width = MAX_TEXTURE_DIMENSION + 1; }},
        {"too many levels", [](TextureDescriptor& d) { d.mipmapLevelCount = 8; }},
        {"two samples", [](TextureDescriptor& d) { d.sampleCount = 2; d.textureType = TextureType::type2DMultisample; }},
        {"2-D with samples", [](TextureDescriptor& d) { d.sampleCount = 4; }},
        {"multisample with levels",
         [](TextureDescriptor& d) { d.sampleCount = 4; d.textureType = TextureType::type2DMultisample; d.mipmapLevelCount = 2; }},
    };
    // The unchanged base has to succeed first, or the refusals below would prove nothing about the
    // changes.
    EXPECT_TRUE(device->makeTexture(base));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextureDescriptor d = base;
        c.change(d);
        EXPECT_FALSE(device->makeTexture(d));
    }
}

TEST(GpuTexture, RegionsRoundTripAtEveryLevel) {
    auto device = Device::create();
    auto d = TextureDescriptor::texture2D(PixelFormat::rgba16Float, 20, 5, true);
    EXPECT_EQ(d.mipmapLevelCount, 5u);
    auto texture = device->makeTexture(d);
    ASSERT_TRUE(texture);
    // Each level halves the one before, rounding down and stopping at 1: height 5 gives 2, then 1,
    // and stays there while the width goes on from 5 to 2 to 1.
    const uint32_t sizes[5][2] = {{20, 5}, {10, 2}, {5, 1}, {2, 1}, {1, 1}};
    for (uint32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(texture->levelWidth(level), sizes[level][0]);
        EXPECT_EQ(texture->levelHeight(level), sizes[level][1]);
        std::vector<uint16_t> in(sizes[level][0] * sizes[level][1] * 4);
        // Level 0 holds 0 to 399 and level 1 starts at 1000, so no two levels share a value and
        // data read from the wrong level shows up. The values are compared as raw 16-bit patterns,
        // not as floats.
        std::iota(in.begin(), in.end(), uint16_t(level * 1000));
        texture->replaceRegion(Region::make2D(0, 0, sizes[level][0], sizes[level][1]), level, in.data(),
                               sizes[level][0] * 8);
        EXPECT_EQ(readPixels<uint16_t>(*texture, level), in);
    }
    // A sub-region with a padded row pitch.
    const uint16_t patch[2][8] = {{1, 2, 3, 4, 0, 0, 0, 0}, {5, 6, 7, 8, 0, 0, 0, 0}};
    // The source rows are 16 bytes apart but hold one 8-byte texel each. If the pitch were
    // ignored, the second row would come from the zeros that pad the first, and out[1][3] would be
    // 0 instead of 8.
    texture->replaceRegion(Region::make2D(3, 1, 1, 2), 0, patch, 16);
    uint16_t out[2][4];
    texture->getBytes(out, 8, Region::make2D(3, 1, 1, 2), 0);
    EXPECT_EQ(out[1][3], 8);
}

TEST(GpuTexture, BufferBackedTexturesShareTheBufferMemory) {
    auto device = Device::create();
    const size_t row = device->minimumLinearTextureAlignment(PixelFormat::bgra8Unorm) * 2;
    // Ten rows after a 64-byte offset fill this buffer exactly, so the same layout at offset 128
    // overruns it by 64 bytes.
    auto buffer = device->makeBuffer(row * 10 + 64, 0);
    auto d = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 20, 10, false);
    auto texture = buffer->makeTexture(d, 64, row);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->buffer(), buffer);
    EXPECT_EQ(texture->bufferBytesPerRow(), row);
    // The offset is 64 for the start of the texture, 3 rows down, 5 texels of 4 bytes across, and
    // byte 2 of the B, G, R, A order. The write comes after the texture is made, so a texture
    // holding a copy would miss it.
    static_cast<uint8_t*>(buffer->contents())[64 + 3 * row + 4 * 5 + 2] = 255;  // red of (5, 3)
    EXPECT_EQ(readTexture(*texture, 5, 3).r, 1.0f);
    EXPECT_FALSE(buffer->makeTexture(d, 64, 20 * 4));          // rows not aligned
    EXPECT_FALSE(buffer->makeTexture(d, 128, row));             // past the end
    // Offset 0 and this row pitch suit a single level, which leaves the mip chain as the reason
    // for the refusal.
    auto mipmapped = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 20, 10, true);
    EXPECT_FALSE(buffer->makeTexture(mipmapped, 0, row));
}

TEST(GpuHeap, AutomaticHeapsReuseAliasableMemory) {
    auto device = Device::create();
    const auto big = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 256, 256, false);
    const SizeAndAlign sa = device->heapTextureSizeAndAlign(big);
    EXPECT_EQ(sa.align, HEAP_TEXTURE_ALIGNMENT);
    EXPECT_EQ(sa.size, 256u * 256 * 4);
    HeapDescriptor hd;
    // The heap is exactly as large as the one big texture, so that any second allocation fails
    // until that memory is given up.
    hd.size = sa.size;
    auto heap = device->makeHeap(hd);
    ASSERT_TRUE(heap);
    auto first = heap->makeTexture(big);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->heap(), heap);
    EXPECT_EQ(heap->usedSize(), sa.size);
    const auto small = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 100, 60, false);
    EXPECT_FALSE(heap->makeTexture(small));  // full
    // This gives the memory back to the heap while the texture object stays alive, which is why
    // usedSize drops to 0 although first is still held.
    first->makeAliasable();
    EXPECT_TRUE(first->isAliasable());
    EXPECT_EQ(heap->usedSize(), 0u);
    auto second = heap->makeTexture(small);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->heapOffset(), 0u);  // aliases the first one's memory
    const uint8_t red[4] = {0, 0, 255, 255};
    second->replaceRegion(Region::make2D(0, 0, 1, 1), 0, red, 4);
    // Both textures start at heap offset 0, so texel (0, 0) is the same four bytes in each. Bytes
    // 0, 0, 255, 255 in B, G, R, A order read as opaque red.
    EXPECT_EQ(readTexture(*first, 0, 0), (Rgba{1, 0, 0, 1}));
    // The small texture has 100 * 60 * 4 = 24000 bytes of texels and takes six whole alignment
    // units; the rest of the heap is one free block behind it.
    EXPECT_EQ(heap->maxAvailableSize(HEAP_TEXTURE_ALIGNMENT), sa.size - HEAP_TEXTURE_ALIGNMENT * 6);
    // Releasing the last reference frees the range. The first texture is still alive, but being
    // aliasable it no longer counts as used.
    second.reset();
    EXPECT_EQ(heap->usedSize(), 0u);
    EXPECT_EQ(heap->maxAvailableSize(1), sa.size);
}

TEST(GpuHeap, PlacementHeapsPutResourcesWhereAsked) {
    auto device = Device::create();
    HeapDescriptor hd;
    hd.size = 1 << 20;
    hd.type = HeapType::placement;
    hd.storageMode = StorageMode::shared;
    auto heap = device->makeHeap(hd);
    auto d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 64, 64, false);
    auto a = heap->makeTexture(d, 0);
    // Two textures may be placed at the same offset, and the buffer at 4096 also falls inside
    // their 64 * 64 * 4 = 16384 bytes. A placement heap leaves overlap to the caller.
    auto b = heap->makeTexture(d, 0);
    auto buffer = heap->makeBuffer(256, 0, 4096);
    ASSERT_TRUE(a && b && buffer);
    EXPECT_EQ(a->storageMode(), StorageMode::shared);
    const uint8_t texel[4] = {1, 2, 3, 4};
    a->replaceRegion(Region::make2D(0, 0, 1, 1), 0, texel, 4);
    uint8_t back[4];
    // The texel was written through a, so reading it through b proves that they share storage.
    b->getBytes(back, 4, Region::make2D(0, 0, 1, 1), 0);
    EXPECT_EQ(back[3], 4);
    EXPECT_FALSE(heap->makeTexture(d, 100));          // misaligned
    EXPECT_FALSE(heap->makeTexture(d, hd.size));      // past the end
    EXPECT_FALSE(heap->makeTexture(d));               // automatic placement on a placement heap
    // The start lies inside the heap, but 512 bytes from there end 256 bytes past it.
    EXPECT_FALSE(heap->makeBuffer(512, 0, hd.size - 256));
}

TEST(GpuSampler, FiltersAndAddressModes) {
    auto device = Device::create();
    auto texture = makeTarget(*device, PixelFormat::r16Float, 4, 1);
    const uint16_t texels[4] = {halfOf(0.0f), halfOf(1.0f), halfOf(2.0f), halfOf(3.0f)};
    texture->replaceRegion(Region::make2D(0, 0, 4, 1), 0, texels, 8);
    SamplerDescriptor nearest, linear, linearZero;
    linear.minFilter = linear.magFilter = SamplerMinMagFilter::linear;
    linearZero = linear;
    linearZero.sAddressMode = linearZero.tAddressMode = SamplerAddressMode::clampToZero;
    auto n = device->makeSamplerState(nearest), l = device->makeSamplerState(linear), z = device->makeSamplerState(linearZero);
    struct Case {
        const char* label;
        // These are borrowed pointers; n, l and z own the samplers and must outlive the table.
        const SamplerState* sampler;
        float u, expected;
    };
    // Nearest takes the texel that u * 4 falls in: 0.6 gives 2.4, so texel 2. Linear blends around
    // u * 4 - 0.5: 0.5 gives 1.5, halfway between texels 1 and 2, and 0.375 gives exactly 1. At u
    // = 1 the position is 3.5, half texel 3 and half outside, which is 3 when the edge repeats and
    // 1.5 when outside counts as zero.
    const Case cases[] = {
        {"nearest inside", n.get(), 0.6f, 2.0f},
        {"nearest left of the texture", n.get(), -3.0f, 0.0f},
        {"nearest right of it", n.get(), 7.0f, 3.0f},
        {"linear between texels", l.get(), 0.5f, 1.5f},
        {"linear at a centre", l.get(), 0.375f, 1.0f},
        {"linear repeats the edge", l.get(), 1.0f, 3.0f},
        {"clamp to zero fades to black at the edge", z.get(), 1.0f, 1.5f},
        {"clamp to zero outside", z.get(), 1.5f, 0.0f},
        {"far outside", z.get(), 1e30f, 0.0f},
        {"not a number", z.get(), std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With a height of 1, v = 0.5 is the centre of the single row, so clamping to zero in t
        // takes nothing from the result.
        EXPECT_FLOAT_EQ(c.sampler->sample(*texture, c.u, 0.5f).r, c.expected);
    }
    // Formats without alpha read opaque black outside with clamp to zero.
    EXPECT_EQ(z->sample(*texture, 2.0f, 0.5f), (Rgba{0, 0, 0, 1}));
}

TEST(GpuSampler, LinesFollowingTheTexelGridMatchPointSampling) {
    auto device = Device::create();
    const uint32_t w = 90, h = 7;
    auto texture = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
    std::vector<uint8_t> texels(w * h * 4);
    // The factor 37 is odd, so the byte values run through all 256 before repeating, and a sample
    // taken from a neighbouring texel gives a different value.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 37 + 11);
    texture->replaceRegion(Region::make2D(0, 0, w, h), 0, texels.data(), w * 4);
    for (auto filter : {SamplerMinMagFilter::nearest, SamplerMinMagFilter::linear})
        for (auto mode : {SamplerAddressMode::clampToEdge, SamplerAddressMode::clampToZero}) {
            SamplerDescriptor sd;
            sd.minFilter = sd.magFilter = filter;
            sd.sAddressMode = sd.tAddressMode = mode;
            auto s = device->makeSamplerState(sd);
            // Starting left of the texture, at a texel centre, and a quarter texel off, and lines
            // wholly left and right of it; rows inside, between rows, and above the texture.
            for (float x0 : {-5.5f, 0.5f, 3.25f, 80.75f, -60.5f, 95.5f, 300.0f})
                for (float y : {2.5f, 3.1f, -0.75f}) {
                    SCOPED_TRACE(std::to_string(x0) + ", " + std::to_string(y));
                    float planes[4][40];
                    float* out[4] = {planes[0], planes[1], planes[2], planes[3]};
                    // The step of 1 / w in u and 0 in v moves one texel per sample along a row.
                    // Forty samples from -5.5 enter the texture at its left edge, and those from
                    // 80.75 leave it at column 90.
                    s->sampleLine(*texture, x0 / w, y / h, 1.0f / w, 0, 40, out);
                    for (int i = 0; i < 40; ++i) {
                        // Each position is computed afresh from x0 instead of by adding up steps.
                        // As 1 / 90 is not exact in binary, the two ways can differ slightly,
                        // hence the tolerance below.
                        const Rgba expected = s->sample(*texture, (x0 + float(i)) / w, y / h);
                        ASSERT_NEAR(planes[0][i], expected.r, 1e-5f) << i;
                        ASSERT_NEAR(planes[3][i], expected.a, 1e-5f) << i;
                    }
                }
        }
}

TEST(GpuSampler, MipFilterBlendsLevels) {
    auto device = Device::create();
    auto texture = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::r8Unorm, 4, 4, true));
    // Each level is filled with one value, so the result depends on the levels chosen and their
    // weights, not on the position within them.
    const uint8_t level0[16] = {0};
    const uint8_t level1[4] = {100, 100, 100, 100};
    const uint8_t level2[1] = {200};
    texture->replaceRegion(Region::make2D(0, 0, 4, 4), 0, level0, 4);
    texture->replaceRegion(Region::make2D(0, 0, 2, 2), 1, level1, 2);
    texture->replaceRegion(Region::make2D(0, 0, 1, 1), 2, level2, 1);
    SamplerDescriptor sd;
    sd.minFilter = sd.magFilter = SamplerMinMagFilter::linear;
    sd.mipFilter = SamplerMipFilter::linear;
    auto s = device->makeSamplerState(sd);
    EXPECT_FLOAT_EQ(s->sample(*texture, 0.5f, 0.5f, 0.0f).r, 0.0f);
    // Level 1.5 is an even mix of 100 and 200, which is 150. The next check asks for level 9 and
    // gets the last one, level 2.
    EXPECT_NEAR(s->sample(*texture, 0.5f, 0.5f, 1.5f).r, 150.0f / 255, 1e-6f);
    EXPECT_NEAR(s->sample(*texture, 0.5f, 0.5f, 9.0f).r, 200.0f / 255, 1e-6f);
    sd.mipFilter = SamplerMipFilter::notMipmapped;
    // Without a mip filter the requested level 2 is ignored and level 0 is read.
    EXPECT_FLOAT_EQ(device->makeSamplerState(sd)->sample(*texture, 0.5f, 0.5f, 2.0f).r, 0.0f);
    // A change of 0.5 in a coordinate over 4 texels is 2 texels per pixel, and log2(2) is level 1.
    EXPECT_NEAR(levelOfDetail(*texture, 0.5f, 0, 0, 0.5f), 1.0f, 1e-6f);
}

TEST(GpuTextureCache, TexturesReadTheImageBufferInPlace) {
    auto device = Device::create();
    auto cache = device->makeTextureCache();
    auto image = ImageBuffer::make(PixelFormat::bgra8Unorm, 33, 9);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerRow() % LINEAR_TEXTURE_ALIGNMENT, 0u);
    auto cached = cache->makeTexture(image, PixelFormat::bgra8Unorm, 33, 9);
    ASSERT_TRUE(cached);
    std::shared_ptr<Texture> texture = cached->texture();
    // This is the green byte of the last texel, (32, 8). It is found with the image's own row
    // pitch, which may exceed 33 * 4 because rows are padded to the alignment.
    image->data()[image->bytesPerRow() * 8 + 32 * 4 + 1] = std::byte(255);
    EXPECT_EQ(readTexture(*texture, 32, 8).g, 1.0f);
    EXPECT_FALSE(cache->makeTexture(image, PixelFormat::rgba16Float, 33, 9));
    EXPECT_FALSE(cache->makeTexture(image, PixelFormat::bgra8Unorm, 34, 9));
}

}  // namespace
}  // namespace pemlark::gpu::test
