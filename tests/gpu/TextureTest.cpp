/*
 * Pins the values that describe a texture: its format's conversions and sizes, its descriptor's
 * memory count, equality and hash, and what the texture itself reports as a resource. The
 * descriptor tests need no device, while the Texture tests wrap a device texture and a descriptor
 * through one helper. The two levels can disagree on purpose: a video descriptor counts its bytes,
 * yet the texture made with it counts none.
 */
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/gpu/TextureCache.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pemlark {
namespace {

// Runs each format through the conversions in both directions. The bits are per channel, so the
// columns depend on each other: rgba16 has 4 channels of 16 bits, which makes 8 bytes per pixel.
TEST(TexturePixelFormat, CasesAndConversions) {
    struct Case {
        TexturePixelFormat format;
        gpu::PixelFormat gpuFormat;
        uint16_t gpuRaw;
        int64_t channels, bits, bytes;
    };
    const Case cases[] = {
        {TexturePixelFormat::bgra8, gpu::PixelFormat::bgra8Unorm, 80, 4, 8, 4},
        {TexturePixelFormat::rgba16, gpu::PixelFormat::rgba16Float, 115, 4, 16, 8},
        {TexturePixelFormat::rg16Float, gpu::PixelFormat::rg16Float, 65, 2, 16, 4},
        {TexturePixelFormat::r16Float, gpu::PixelFormat::r16Float, 25, 1, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.format)));
        EXPECT_EQ(texturePixelFormatFromRaw(int64_t(c.format)), c.format);
        EXPECT_EQ(mtlPixelFormat(c.format), c.gpuFormat);
        // Fixes the numeric value as well as the name, so renumbering the enum fails here.
        EXPECT_EQ(uint16_t(mtlPixelFormat(c.format)), c.gpuRaw);
        EXPECT_EQ(channelCount(c.format), c.channels);
        EXPECT_EQ(bitdepth(c.format), c.bits);
        EXPECT_EQ(bytesPerPixel(c.format), c.bytes);
        EXPECT_EQ(texturePixelFormatFromMTLPixelFormat(c.gpuFormat), c.format);
    }
    // Raw values outside the enum give nothing instead of an invalid format.
    EXPECT_EQ(texturePixelFormatFromRaw(4), std::nullopt);
    EXPECT_EQ(texturePixelFormatFromRaw(-1), std::nullopt);
    // The way back is not one to one: rgba16Unorm is also read as rgba16, although rgba16 itself
    // converts to rgba16Float.
    EXPECT_EQ(texturePixelFormatFromMTLPixelFormat(gpu::PixelFormat::rgba16Unorm), TexturePixelFormat::rgba16);
    EXPECT_EQ(texturePixelFormatFromMTLPixelFormat(gpu::PixelFormat::rgba8Unorm), std::nullopt);
    EXPECT_EQ(Texture::defaultPixelFormat, gpu::PixelFormat::bgra8Unorm);
}

TEST(TextureDescriptor, SizeInBytes) {
    struct Case {
        const char* label;
        Int2 size;
        TexturePixelFormat format;
        TextureStorageMode mode;
        int64_t bytes;
    };
    // Aliased textures count as a full square whose side is the first of 1024, 2048 and 4096 that
    // holds the longer side. So 1025 × 1 in bgra8 counts 2048 × 2048 × 4 = 16777216 bytes, and a
    // side of exactly 4096 still fits the last bucket. Beyond that the plain product holds: 5000 ×
    // 100 × 4 = 2000000.
    const Case cases[] = {
        {"shared", {100, 30}, TexturePixelFormat::rgba16, TextureStorageMode::shared, 24000},
        {"aliased small bucket", {1000, 10}, TexturePixelFormat::bgra8, TextureStorageMode::aliased, 4194304},
        {"aliased middle bucket", {1025, 1}, TexturePixelFormat::bgra8, TextureStorageMode::aliased, 16777216},
        {"aliased large bucket", {10, 4096}, TexturePixelFormat::r16Float, TextureStorageMode::aliased, 33554432},
        {"aliased beyond the buckets", {5000, 100}, TexturePixelFormat::bgra8, TextureStorageMode::aliased, 2000000},
        {"memoryless", {4096, 4096}, TexturePixelFormat::rgba16, TextureStorageMode::memoryless, 0},
        {"video counts its descriptor", {64, 64}, TexturePixelFormat::bgra8, TextureStorageMode::video, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextureDescriptor d = TextureDescriptor::create(c.size, c.format);
        d.storageMode = c.mode;
        d.mipmapLevels = 5;  // levels and samples do not count
        d.samples = 4;
        EXPECT_EQ(d.sizeInBytes(), c.bytes);
    }
}

TEST(TextureDescriptorDeathTest, OverflowingSizeEndsTheProgram) {
    // The sides multiply to 2 to the power of 70, past what a signed 64-bit count can hold even
    // before the 8 bytes per pixel. The program has to stop with a message that contains the word
    // expected below.
    const TextureDescriptor d = TextureDescriptor::create({int64_t(1) << 40, int64_t(1) << 30}, TexturePixelFormat::rgba16);
    EXPECT_DEATH((void)d.sizeInBytes(), "overflows");
}

TEST(TextureDescriptor, EqualityAndHashCoverEveryField) {
    const TextureDescriptor base = TextureDescriptor::create({64, 32}, TexturePixelFormat::bgra8);
    EXPECT_EQ(base.storageMode, TextureStorageMode::shared);
    EXPECT_EQ(base.mipmapLevels, 1);
    EXPECT_EQ(base.samples, 1);
    EXPECT_FALSE(base.isDrawable);
    // Two buffers of the same format and size, so that only their identity tells them apart.
    // Descriptors hold them weakly, so both must live until the comparisons are over; otherwise
    // their variants would equal the base.
    auto image = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, 64, 32);
    auto other = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, 64, 32);
    std::vector<std::pair<const char*, TextureDescriptor>> variants;
    // Each variant starts from a fresh copy of the base and changes one field, so a field left out
    // of the comparison shows up under its own label.
    auto vary = [&](const char* label, auto change) {
        TextureDescriptor d = base;
        change(d);
        variants.emplace_back(label, d);
    };
    vary("size", [](TextureDescriptor& d) { d.size = {64, 33}; });
    vary("format", [](TextureDescriptor& d) { d.pixelFormat = TexturePixelFormat::rgba16; });
    vary("storage", [](TextureDescriptor& d) { d.storageMode = TextureStorageMode::aliased; });
    vary("image buffer", [&](TextureDescriptor& d) { d.cvImageBuffer = image; });
    vary("another image buffer", [&](TextureDescriptor& d) { d.cvImageBuffer = other; });
    vary("drawable", [](TextureDescriptor& d) { d.isDrawable = true; });
    vary("levels", [](TextureDescriptor& d) { d.mipmapLevels = 2; });
    vary("samples", [](TextureDescriptor& d) { d.samples = 4; });
    std::unordered_set<TextureDescriptor> keys{base};
    for (const auto& [label, d] : variants) {
        SCOPED_TRACE(label);
        EXPECT_NE(d, base);
        keys.insert(d);
        TextureDescriptor copy = d;
        EXPECT_EQ(copy, d);
        EXPECT_EQ(copy.hash(), d.hash());
    }
    // The set keeps one entry per distinct descriptor. Eight variants and the base make 9; fewer
    // would mean that two variants equal each other, such as the two with different image buffers.
    EXPECT_EQ(keys.size(), variants.size() + 1);
    // A weak image buffer that is gone reads as none.
    TextureDescriptor withImage = base;
    {
        auto shortLived = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, 8, 8);
        withImage.cvImageBuffer = shortLived;
        // The buffer is still alive here and so counts. It goes at the closing brace, after which
        // the descriptor equals the base again though nobody wrote to it.
        EXPECT_NE(withImage, base);
    }
    EXPECT_EQ(withImage, base);
    EXPECT_EQ(withImage.hash(), base.hash());
}

// Only the format and size reach the device's texture. Storage mode and the drawable flag stay in
// the descriptor, so tests can set them without the device having to support them. The sides must
// fit in 32 bits.
GPUTexture gpuTextureFor(const TextureDescriptor& d) {
    GPUTexture g;
    g.mtlTexture = GraphicsDevice::shared().makeTexture(gpu::TextureDescriptor::texture2D(
        mtlPixelFormat(d.pixelFormat), uint32_t(d.size.x), uint32_t(d.size.y), false));
    g.descriptor = d;
    return g;
}

TEST(Texture, ResourceBehaviour) {
    const TextureDescriptor d = TextureDescriptor::create({20, 5}, TexturePixelFormat::rgba16);
    // Taken before the texture is made, so that its modification date must fall between this
    // moment and the check below.
    const Date before = Date::now();
    Texture texture(GUID("T-1"), gpuTextureFor(d));
    EXPECT_EQ(texture.type(), ResourceType::texture);
    EXPECT_EQ(texture.releasePolicy(), ResourceReleasePolicy::unload);
    EXPECT_GE(texture.lastModifiedDate(), before);
    EXPECT_LE(texture.lastModifiedDate(), Date::now());
    EXPECT_EQ(texture.lastPersistedDate(), std::nullopt);
    EXPECT_EQ(texture.getCapturedResources(), std::nullopt);
    // The count comes from the descriptor: 8 bytes for each rgba16 pixel, 800 in all.
    EXPECT_EQ(texture.sizeInBytes(), 20 * 5 * 8);
    EXPECT_EQ(texture.pixelFormat(), gpu::PixelFormat::rgba16Float);
    EXPECT_EQ(texture.size(), (Int2{20, 5}));
    const TextureHandle h = texture.handle();
    EXPECT_EQ(static_cast<int>(h.type()), 1);  // the raw value as stored
    EXPECT_EQ(h.id(), GUID("T-1"));
    EXPECT_EQ(h.size(), (Int2{20, 5}));
    EXPECT_EQ(h.pixelFormat(), TexturePixelFormat::rgba16);
    EXPECT_FALSE(h.mimapped());
    const auto resourceHandle = texture.getHandle();
    EXPECT_EQ(resourceHandle->id(), GUID("T-1"));
    EXPECT_EQ(resourceHandle->type(), ResourceType::texture);
    texture.setCGContextCacheKey(std::string("node"));
    // The key is kept as std::any, so the cast must name the exact type stored. A bare string
    // literal would be stored as a const char pointer, and this cast would throw.
    EXPECT_EQ(std::any_cast<std::string>(texture.gpuTexture().cgContextCacheKey), "node");
}

// The first two textures share an identifier but differ in size and format, and they still compare
// and hash as equal. The third matches the first in everything but its identifier and is unequal.
TEST(Texture, EqualByIdentifier) {
    Texture a(GUID("same"), gpuTextureFor(TextureDescriptor::create({8, 8}, TexturePixelFormat::bgra8)));
    Texture b(GUID("same"), gpuTextureFor(TextureDescriptor::create({16, 4}, TexturePixelFormat::r16Float)));
    Texture c(GUID("other"), gpuTextureFor(TextureDescriptor::create({8, 8}, TexturePixelFormat::bgra8)));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c);
}

TEST(Texture, VideoAndDrawableTexturesCountNoMemory) {
    // The plus sign turns each lambda into a plain function pointer. Two lambdas have two
    // different types, and the loop's list needs a single one.
    for (auto change : {+[](TextureDescriptor& d) { d.storageMode = TextureStorageMode::video; },
                        +[](TextureDescriptor& d) { d.isDrawable = true; }}) {
        TextureDescriptor d = TextureDescriptor::create({64, 64}, TexturePixelFormat::bgra8);
        change(d);
        EXPECT_EQ(Texture(GUID(), gpuTextureFor(d)).sizeInBytes(), 0);
    }
}

TEST(Texture, MipLevelSizesAndCounts) {
    Texture t(GUID(), gpuTextureFor(TextureDescriptor::create({20, 5}, TexturePixelFormat::bgra8)));
    EXPECT_EQ(t.getSize(0), (Int2{20, 5}));
    // Level 3 divides by 8, rounding down: 20 becomes 2, and 5 would become 0 but is held at 1.
    EXPECT_EQ(t.getSize(3), (Int2{2, 1}));
    EXPECT_EQ(t.getSize(10), (Int2{1, 1}));
    // A plain shift of a 64-bit side by 100 is undefined in C++, so large levels must be handled
    // apart and still give 1 × 1.
    EXPECT_EQ(t.getSize(100), (Int2{1, 1}));
    struct Case {
        Int2 size;
        int64_t count;
    };
    // The longer side decides: the count is its base-2 logarithm rounded up, and at least 1. So
    // 1024 gives 10, 1025 gives 11 and 700 gives 10. A chain from 1024 therefore ends at level 9,
    // which is 2 × 2 and not 1 × 1. An empty size still counts one level.
    for (const auto& c : {Case{{1024, 1024}, 10}, Case{{1025, 1}, 11}, Case{{2, 2}, 1}, Case{{1, 1}, 1},
                          Case{{3, 700}, 10}, Case{{0, 0}, 1}}) {
        SCOPED_TRACE(c.size.description());
        EXPECT_EQ(Texture::getMipmapCountFor(c.size), c.count);
    }
}

}  // namespace
}  // namespace pemlark
