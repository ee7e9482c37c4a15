// Engine texture files written from and read into real textures.
#include "tests/gpu/TextureLoaderTestSupport.hpp"

#include "platform/gpu/Buffer.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using test::LoaderFixture;
using Bytes = std::vector<std::byte>;

// Takes ints because std::byte has no implicit conversion from numbers; character literals such as
// 'P' can be listed too.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(std::byte(v));
    return out;
}

// A texture of the pool over the given GPU format (engine formats through their descriptor;
// rgba16Unorm, which the engine reads as rgba16, over a texture of that format).
std::shared_ptr<Texture> textureOf(GPUTexturePool& pool, Int2 size, gpu::PixelFormat format, int64_t levels = 1) {
    // The format must have an engine counterpart, as the result is used directly.
    const std::optional<TexturePixelFormat> engineFormat = texturePixelFormatFromMTLPixelFormat(format);
    TextureDescriptor d = TextureDescriptor::create(size, *engineFormat);
    d.mipmapLevels = levels;
    // False for rgba16Unorm: the engine reads it as rgba16, whose own GPU format is rgba16Float.
    // Asking the pool would then give a float texture, so one is made on the device instead.
    if (format == mtlPixelFormat(*engineFormat))
        return test::makeTexture(pool, d);
    GPUTexture g;
    g.mtlTexture = GraphicsDevice::shared().makeTexture(
        gpu::TextureDescriptor::texture2D(format, uint32_t(size.x), uint32_t(size.y), levels > 1));
    // The descriptor is set by hand and bufferData stays empty. The round-trip test relies on that
    // when it expects rgba16Unorm textures not to be backed by a buffer.
    g.descriptor = d;
    return std::make_shared<Texture>(GUID(), std::move(g));
}

void fill(const Texture& t, int seed) {
    // Taken from the GPU texture, not from the engine descriptor, because the two may name
    // different formats. The bytes are packed without row padding and cover level 0.
    const size_t bpp = gpu::bytesPerPixel(t.mtlTexture()->pixelFormat());
    Texture::write(test::patternBytes(size_t(t.size().x * t.size().y) * bpp, seed), t, std::nullopt, 0);
}

// Goes through the loader, so the compression type set last decides the form of the file.
Bytes read(TextureLoader& loader, const Texture& texture) { return *loader.serialize(texture); }

TEST_F(LoaderFixture, OneBgraPixelByteForByte) {
    const auto t = textureOf(tm.pool(), {1, 1}, gpu::PixelFormat::bgra8Unorm);
    Texture::write(bytes({1, 2, 3, 4}), *t, std::nullopt, 0);
    tm.loader->setPmtxCompressionType(PMTXCompression::uncompressed);
    // The header takes 10 bytes: the tag, version 3, compression 0, then width and height in two
    // bytes each, low byte first. With 4 pixel bytes and 8 checksum bytes the file is 22 bytes
    // long.
    EXPECT_EQ(read(*tm.loader, *t), bytes({0x50, 0x4D, 0x54, 0x58, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 1, 2, 3, 4,
                                           0xD1, 0x2E, 0xA9, 0xA2, 0xE3, 0x20, 0x26, 0x54}));  // then XXH64 of the pixels
    tm.loader->setPmtxCompressionType(PMTXCompression::lz4);
    const Bytes lz4 = read(*tm.loader, *t);
    // For lz4 just the header is fixed byte for byte, where the compression byte is now 1. The
    // compressed part is checked by decoding it again.
    EXPECT_EQ(Bytes(lz4.begin(), lz4.begin() + 10), bytes({0x50, 0x4D, 0x54, 0x58, 0x03, 0x01, 0x01, 0x00, 0x01, 0x00}));
    const auto back = textureOf(tm.pool(), {1, 1}, gpu::PixelFormat::bgra8Unorm);
    // The file says version 3 but is decoded as version 2. Both have their pixels at offset 10,
    // and the checksum at the end does not get in the way.
    EXPECT_TRUE(TextureLoader::decodePMTX(lz4, 2, PMTXCompression::lz4, *back));
    EXPECT_EQ(test::levelBytes(*back), bytes({1, 2, 3, 4}));

    const auto wide = textureOf(tm.pool(), {300, 2}, gpu::PixelFormat::bgra8Unorm);
    const Bytes header = read(*tm.loader, *wide);
    // A width above 255 shows the byte order: 0x2C + 0x01 × 256 = 300, followed by the height 2.
    EXPECT_EQ(Bytes(header.begin() + 6, header.begin() + 10), bytes({0x2C, 0x01, 0x02, 0x00}));
}

TEST_F(LoaderFixture, EveryPixelFormatRoundTripsThroughRealTextures) {
    const gpu::PixelFormat formats[] = {gpu::PixelFormat::bgra8Unorm, gpu::PixelFormat::rgba16Float,
                                        gpu::PixelFormat::rgba16Unorm, gpu::PixelFormat::rg16Float,
                                        gpu::PixelFormat::r16Float};
    for (gpu::PixelFormat format : formats) {
        for (PMTXCompression compression : {PMTXCompression::uncompressed, PMTXCompression::lz4}) {
            for (int64_t levels : {int64_t(1), int64_t(2)}) {  // buffer-backed, and through a buffer
                SCOPED_TRACE(std::string(gpu::toString(format)) + (compression == PMTXCompression::lz4 ? " lz4" : "") +
                             " levels " + std::to_string(levels));
                // Odd sides give rows of awkward length, for example 37 × 4 = 148 bytes for bgra8,
                // so an error in row strides would shift the pixels.
                const Int2 size{37, 19};
                const auto source = textureOf(tm.pool(), size, format);
                // The seed differs by format, so the formats are not all tested with one pattern.
                fill(*source, int(format));
                tm.loader->setPmtxCompressionType(compression);
                const Bytes file = read(*tm.loader, *source);
                const size_t bpp = gpu::bytesPerPixel(format);
                // Only the uncompressed size can be predicted: for bgra8 it is 10 + 703 × 4 + 8 =
                // 2,830 bytes.
                if (compression == PMTXCompression::uncompressed) {
                    EXPECT_EQ(file.size(), 10 + 37 * 19 * bpp + 8);  // header, pixels, checksum
                }
                const auto target = textureOf(tm.pool(), size, format, levels);
                // Pins down which path the decoder meets: a pool texture with one level exposes
                // its memory, while a mipmapped or device-made one does not.
                EXPECT_EQ(target->gpuTexture().bufferData.has_value(), levels == 1 && format != gpu::PixelFormat::rgba16Unorm);
                EXPECT_TRUE(TextureLoader::decodePMTX(file, 2, compression, *target));
                EXPECT_EQ(test::levelBytes(*target), test::levelBytes(*source));
            }
        }
    }
}

TEST_F(LoaderFixture, SixteenBitTexturesSurviveASaveAndALoad) {
    // A project's rgba16 drawing: made, drawn into, written when unloaded, then loaded again
    // through its stored handle.
    const TextureDescriptor d = TextureDescriptor::create({24, 16}, TexturePixelFormat::rgba16);
    const auto texture = getAndCaptureTexture(*tm.manager, d, {}, GUID("DRAWING"));
    fill(*texture, 42);
    // Copied now, since releasing the texture below gives it back to the manager.
    const Bytes drawn = test::levelBytes(*texture);
    // A newer modification date is what makes the release write the texture to its file.
    texture->setLastModifiedDate(Date::now());
    const std::string stored = json::encode(texture->handle()).dump();
    tm.manager->release(*texture);
    // Saving runs on tasks; without this wait the file might not exist yet at the check below.
    tm.manager->waitForAllResourceSaveTasks();
    ASSERT_TRUE(std::filesystem::exists(fileOf(GUID("DRAWING"))));
    // Drops what the manager still holds in memory, so that the next capture has to read the file.
    tm.manager->clearCache(std::nullopt);

    const Result<TextureHandle> handle = TextureHandle::fromJson(*json::parse(stored));
    ASSERT_TRUE(handle) << handle.error().message;
    EXPECT_EQ(handle->pixelFormat(), TexturePixelFormat::rgba16);
    const auto loaded = std::dynamic_pointer_cast<Texture>(
        tm.manager->getAndCapture(std::make_shared<TextureHandle>(*handle), false));
    ASSERT_TRUE(loaded);
    // A different object shows that the pixels came from the file. The old texture is still held
    // here, so its address cannot have been reused.
    EXPECT_NE(loaded, texture);
    EXPECT_EQ(loaded->pixelFormat(), gpu::PixelFormat::rgba16Float);
    EXPECT_EQ(test::levelBytes(*loaded), drawn);
    tm.manager->release(*loaded);
}

TEST_F(LoaderFixture, StoredSizesAndVersionsThroughTextures) {
    // A version-1 file has its pixels at offset 6.
    const auto two = textureOf(tm.pool(), {2, 1}, gpu::PixelFormat::bgra8Unorm);
    // The version-1 header is the tag, the version and the compression byte, with no size in it.
    // The texture's own size, 2 × 1, says that 8 bytes are needed.
    EXPECT_TRUE(TextureLoader::decodePMTX(bytes({'P', 'M', 'T', 'X', 1, 0, 1, 2, 3, 4, 5, 6, 7, 8}), 1,
                                          PMTXCompression::uncompressed, *two));
    EXPECT_EQ(test::levelBytes(*two), bytes({1, 2, 3, 4, 5, 6, 7, 8}));

    // A 64 × 64 file read through a 32 × 32 handle fills the texture from its first 4,096 bytes.
    const auto big = textureOf(tm.pool(), {64, 64}, gpu::PixelFormat::bgra8Unorm);
    fill(*big, 5);
    Bytes file = read(*tm.loader, *big);
    const TextureHandle small(GUID("SMALL"), {32, 32}, TexturePixelFormat::bgra8);
    // The pixels are neither scaled nor cropped but taken in file order: one 256-byte row of the
    // large image fills two 128-byte rows of the small one.
    const auto smallTexture = std::dynamic_pointer_cast<Texture>(tm.loader->create(file, small, nullptr, std::nullopt));
    const Bytes all = test::levelBytes(*big);
    EXPECT_EQ(test::levelBytes(*smallTexture), Bytes(all.begin(), all.begin() + 4096));

    // Newer versions and unknown compressions leave the texture as it was.
    const auto kept = textureOf(tm.pool(), {1, 1}, gpu::PixelFormat::bgra8Unorm);
    Texture::write(bytes({9, 9, 9, 9}), *kept, std::nullopt, 0);
    const TextureHandle one(GUID("ONE"), {1, 1}, TexturePixelFormat::bgra8);
    // Version 4 is one above the newest, 3, and compression 2 is past the two known values, 0 and
    // 1. Both headers are otherwise complete.
    for (Bytes unsupported : {bytes({'P', 'M', 'T', 'X', 4, 0, 1, 0, 1, 0, 1, 2, 3, 4}),
                              bytes({'P', 'M', 'T', 'X', 2, 2, 1, 0, 1, 0, 1, 2, 3, 4})}) {
        EXPECT_EQ(tm.loader->create(unsupported, one, kept, std::nullopt), kept);
        EXPECT_EQ(test::levelBytes(*kept), bytes({9, 9, 9, 9}));
    }
    // A tagged file that ends inside its header is reported and changes nothing.
    for (Bytes cut : {bytes({'P', 'M', 'T', 'X', 2}), bytes({'P', 'M', 'T', 'X', 2, 0, 1})}) {
        // Made inside the loop, so each file must account for exactly one error message. The first
        // file ends before its compression byte, the second in the middle of its width.
        const test::LoggedLines log;
        EXPECT_EQ(tm.loader->create(cut, one, kept, std::nullopt), kept);
        const std::vector<std::string> logged = log.messages("ERROR");
        ASSERT_EQ(logged.size(), 1u);
        // Searching backwards from position 0 can match just at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(logged[0].rfind("Failed to decompress texture data: ", 0), 0u) << logged[0];
        EXPECT_EQ(test::levelBytes(*kept), bytes({9, 9, 9, 9}));
    }
}

TEST_F(LoaderFixture, PaddedRowsReceiveTheirBytesAndTheirPaddingStaysUntouched) {
    // 3 bgra8 pixels: 12 bytes of a 64-byte row.
    const auto source = textureOf(tm.pool(), {3, 4}, gpu::PixelFormat::bgra8Unorm);
    fill(*source, 17);
    // The stream holds more than the texture: a 3 × 5 block.
    const auto longer = textureOf(tm.pool(), {3, 5}, gpu::PixelFormat::bgra8Unorm);
    // With the same seed, the first 48 bytes equal those of the 3 × 4 source, and 12 more follow
    // for the fifth row.
    fill(*longer, 17);
    const Bytes extra = read(*tm.loader, *longer);

    const auto target = textureOf(tm.pool(), {3, 4}, gpu::PixelFormat::bgra8Unorm);
    const GPUTexture::BufferData& data = *target->gpuTexture().bufferData;
    // Without padding the loops below would have nothing to check in the rows.
    ASSERT_GT(data.paddingBytesPerRow, 0);
    // Marks all of the memory, padding included, so that a stray write shows up as a byte other
    // than 0xEE.
    std::memset(data.ptr, 0xEE, size_t(data.byteCount));
    EXPECT_TRUE(TextureLoader::decodePMTX(extra, 2, PMTXCompression::lz4, *target));
    EXPECT_EQ(test::levelBytes(*target), test::levelBytes(*source));
    // Each row has its pixels in bytes 0 to 11; the padding starts at byte 12.
    for (int64_t row = 0; row < 4; ++row)
        for (int64_t i = 12; i < data.bytesPerRow; ++i)
            ASSERT_EQ(data.ptr[row * data.bytesPerRow + i], std::byte{0xEE}) << row << " " << i;
    // The surplus fifth row of the stream would land here if decoding did not stop at the
    // texture's height.
    for (int64_t i = 4 * data.bytesPerRow; i < data.byteCount; ++i)
        ASSERT_EQ(data.ptr[i], std::byte{0xEE}) << i;
}

TEST_F(LoaderFixture, AStreamCutShortKeepsTheRestOfTheTexture) {
    const auto source = textureOf(tm.pool(), {200, 200}, gpu::PixelFormat::bgra8Unorm);
    fill(*source, 3);
    const Bytes file = read(*tm.loader, *source);
    // Cut inside the last block: its last 4 bytes, the end marker and the checksum are gone. (Blocks
    // refer to the ones before them, so the first block holds most of the bytes.)
    const Bytes cut(file.begin(), file.end() - 4 - 4 - 8);
    // One level decodes straight into the texture's memory and two levels go through a buffer;
    // both must keep what was decoded before the failure.
    for (int64_t levels : {int64_t(1), int64_t(2)}) {
        SCOPED_TRACE(levels);
        const auto target = textureOf(tm.pool(), {200, 200}, gpu::PixelFormat::bgra8Unorm, levels);
        // 0xFB: a byte the pattern never holds.
        Texture::write(Bytes(200 * 200 * 4, std::byte{0xFB}), *target, std::nullopt, 0);
        const Status status = TextureLoader::decodePMTX(cut, 2, PMTXCompression::lz4, *target);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message.rfind("Failed to decompress texture data: ", 0), 0u) << status.error().message;
        const Bytes after = test::levelBytes(*target), original = test::levelBytes(*source);
        // A prefix of the pixels, then the texture as it was.
        const size_t decoded = size_t(std::find(after.begin(), after.end(), std::byte{0xFB}) - after.begin());
        // The prefix must be neither empty nor complete: the failure comes after some pixels have
        // arrived and before the last ones.
        EXPECT_GT(decoded, 0u);
        EXPECT_LT(decoded, after.size());
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + std::ptrdiff_t(decoded), original.begin()));
        // Starts 4 bytes, one bgra8 pixel, after the end of the prefix; from there on, the earlier
        // contents must be intact.
        EXPECT_TRUE(std::all_of(after.begin() + std::ptrdiff_t(decoded + 4), after.end(),
                                [](std::byte b) { return b == std::byte{0xFB}; }));
    }
}

}  // namespace
}  // namespace pemlark
