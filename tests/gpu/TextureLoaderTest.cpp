/*
 * Tests the texture loader directly and through the resource manager, from memory estimates and
 * placeholders to engine texture files, PNG and JPEG images and pooled memory. Many tests call
 * create with file bytes, a handle and perhaps an existing texture: it fills a new texture when
 * none is given, and hands the given one back unchanged when the bytes are unusable. Tests that go
 * through the manager write a file under the handle's identifier, capture the handle and release
 * it again. Loads and saves can run on tasks, so those tests wait before they look at pixels or
 * files.
 */
#include "tests/gpu/TextureLoaderTestSupport.hpp"

#include "tests/testkit/ImageTestFiles.hpp"

#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/ShapeTextureContent.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using test::LoaderFixture;

// Handles with the same identifier count as equal whatever their size, so a test that needs
// separate resources must give them separate identifiers.
TextureHandle handle(std::string id, Int2 size, TexturePixelFormat format = TexturePixelFormat::bgra8,
                     bool mipmapped = false) {
    return TextureHandle(GUID(std::move(id)), size, format, mipmapped);
}

// The BGRA bytes of pixel (x, y) of a bgra8 level.
std::array<int, 4> pixelAt(const Texture& t, int64_t x, int64_t y, int64_t level = 0) {
    // Reads a single pixel and returns ints, which compare with plain literals and print as
    // numbers when a check fails. Red comes third: opaque red is {0, 0, 255, 255}.
    const auto bytes = Texture::getPixelData(t, IntRect{x, y, 1, 1}, level);
    return {int(bytes[0]), int(bytes[1]), int(bytes[2]), int(bytes[3])};
}

TEST_F(LoaderFixture, MemoryEstimatesFollowTheHandle) {
    const TextureHandle h = handle("A", {100, 50}, TexturePixelFormat::rgba16);
    // 100 × 50 pixels of 8 bytes are 40,000 bytes. The estimate for loading is four times as high,
    // 160,000, so it must not be mistaken for the size of the finished texture.
    EXPECT_EQ(tm.loader->getRequiredMemory(h), 40000);
    EXPECT_EQ(tm.loader->getRequiredMemoryForLoading(h), 160000);
    const SizedFutureTextureHandle future({10, 10}, TexturePixelFormat::r16Float);
    // A future handle need not be resolved for an estimate; its declared size is enough: 10 × 10 ×
    // 2 bytes.
    EXPECT_EQ(tm.loader->getRequiredMemory(future), 200);
    EXPECT_EQ(tm.loader->type(), ResourceType::texture);
    EXPECT_EQ(tm.loader->memoryResourcePool(), tm.loader->gpuTexturePool());
    EXPECT_TRUE(tm.loader->canSerialize());
    // These defaults matter to other tests, which serialize without choosing a compression first.
    EXPECT_EQ(tm.loader->pmtxCompressionType(), PMTXCompression::lz4);
    EXPECT_EQ(tm.loader->pmtxVersion(), 3);
    EXPECT_EQ(tm.loader->getSuggestedMemoryLimit(1 << 30), std::nullopt);
}

TEST_F(LoaderFixture, PlaceholdersAreOpaqueMagentaInTheirOwnFormat) {
    const auto bgra = textureFor(handle("P", {2, 2}));
    ASSERT_TRUE(bgra);
    EXPECT_EQ(bgra->id(), GUID("P"));
    // Unloaded on release instead of cached, unlike textures filled from a file.
    EXPECT_EQ(bgra->releasePolicy(), ResourceReleasePolicy::unload);
    EXPECT_TRUE(bgra->isPlaceholder());
    // A placeholder does not count as changed, which keeps it from being saved over the user's
    // file.
    EXPECT_FALSE(bgra->hasChangedSincePersisted());
    const std::vector<std::byte> magenta = {std::byte{0xFF}, std::byte{0}, std::byte{0xFF}, std::byte{0xFF}};
    std::vector<std::byte> four;
    for (int i = 0; i < 4; ++i)
        four.insert(four.end(), magenta.begin(), magenta.end());
    EXPECT_EQ(test::levelBytes(*bgra), four);
    for (TexturePixelFormat format : {TexturePixelFormat::rgba16, TexturePixelFormat::rg16Float, TexturePixelFormat::r16Float}) {
        SCOPED_TRACE(std::string(toString(format)));
        const auto t = textureFor(handle("Q", {3, 1}, format));
        const auto bytes = test::levelBytes(*t);
        ASSERT_EQ(bytes.size(), size_t(3 * bytesPerPixel(format)));
        // The expected colour goes through the same format before it is compared, so channels the
        // format lacks drop out on both sides: r16Float keeps just the red. The lambda's vector
        // lives until the whole expression ends, so the pointer into it stays valid for readTexel.
        const gpu::Rgba expected = gpu::readTexel(mtlPixelFormat(format), [&] {
            std::vector<std::byte> p(size_t(bytesPerPixel(format)));
            gpu::writeTexel(mtlPixelFormat(format), {1, 0, 1, 1}, p.data());
            return p;
        }().data());
        // Reads the last of the three pixels, to show that the fill reaches the end of the row.
        EXPECT_EQ(gpu::readTexel(mtlPixelFormat(format), bytes.data() + 2 * bytesPerPixel(format)), expected);
        // Guards against an expected value that lost everything on the way: red must survive in
        // all three formats.
        EXPECT_EQ(expected.r, 1.0f);
    }
}

TEST_F(LoaderFixture, TexturesFromDescriptorsAndVideoFrames) {
    const TextureDescriptor d = TextureDescriptor::create({8, 8}, TexturePixelFormat::bgra8);
    // Memory is reserved in the pool first, and the amount reserved is then handed to create along
    // with the same descriptor.
    const std::optional<int64_t> reserved = tm.pool().reserve(d);
    ASSERT_TRUE(reserved);
    const auto named = tm.loader->create(d, *reserved, GUID("NAMED"));
    EXPECT_EQ(named->id(), GUID("NAMED"));
    EXPECT_EQ(named->descriptor(), d);
    EXPECT_EQ(named->releasePolicy(), ResourceReleasePolicy::unload);
    // Nothing has been stored yet for a texture made from a descriptor, so it has no persisted
    // date.
    EXPECT_EQ(named->lastPersistedDate(), std::nullopt);
    const auto unnamed = tm.loader->create(d, *tm.pool().reserve(d));
    EXPECT_NE(unnamed->id(), named->id());

    const auto frame = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, 16, 8);
    TextureDescriptor video = TextureDescriptor::create({16, 8}, TexturePixelFormat::bgra8);
    video.storageMode = TextureStorageMode::video;
    video.cvImageBuffer = frame;
    const auto videoTexture = tm.loader->createVideoTexture(video);
    ASSERT_TRUE(videoTexture);
    // A video texture lies over the memory of its frame: it is destroyed on release instead of
    // being kept, and reports no bytes of its own.
    EXPECT_EQ(videoTexture->releasePolicy(), ResourceReleasePolicy::destroyImmediate);
    EXPECT_EQ(videoTexture->sizeInBytes(), 0);
    // A frame the pool cannot map gives no texture and the program goes on.
    video.size = {64, 64};
    const test::LoggedLines log;
    EXPECT_FALSE(tm.loader->createVideoTexture(video));
    EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{"Failed to allocate video texture after clearing pool!"});
}

TEST_F(LoaderFixture, PartialTexturesOfUnknownHandlesAreNone) {
    const auto h = std::make_shared<TextureHandle>(handle("unknown-1", {4, 4}));
    EXPECT_EQ(tm.loader->createPartial(h, std::nullopt), std::nullopt);
    // A refused load must leave nothing behind, neither memory in the pool nor bytes counted by
    // the manager.
    EXPECT_EQ(tm.pool().debug_getPooledSize(), 0);
    EXPECT_EQ(tm.manager->memoryUsage(), 0);
}

TEST_F(LoaderFixture, PartialTexturesFillFromTheirFileOnALoadingTask) {
    const TextureHandle h = handle("PARTIAL", {4, 2});
    const auto pixels = test::patternBytes(4 * 2 * 4, 3);
    const auto file = encodePMTX(pixels, 4, 2, gpu::PixelFormat::bgra8Unorm);
    ASSERT_TRUE(file);
    writeFile(h.id(), *file);

    // Returns a texture at once together with a task that fills it. The task is not run here; the
    // pixels are checked below through the manager.
    const auto partial = tm.loader->createPartial(std::make_shared<TextureHandle>(h), std::nullopt);
    ASSERT_TRUE(partial);
    const auto texture = std::dynamic_pointer_cast<Texture>(partial->resource);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->releasePolicy(), ResourceReleasePolicy::cache);
    // The persisted date is set before the pixels arrive, so a texture that is still loading does
    // not look like unsaved work.
    ASSERT_TRUE(texture->lastPersistedDate());
    EXPECT_FALSE(texture->hasChangedSincePersisted());
    ASSERT_TRUE(partial->task);

    // Through the manager, asynchronously: a texture at once, its pixels when the task has run.
    const auto async = tm.manager->getAndCapture(std::make_shared<TextureHandle>(h), true);
    ASSERT_TRUE(async);
    // The pixels are complete once the loading task is gone; reading them earlier could catch a
    // half-filled texture.
    ASSERT_TRUE(test::eventually([&] { return !tm.manager->hasLoadingTask(h.id()); }));
    EXPECT_EQ(test::levelBytes(*std::dynamic_pointer_cast<Texture>(async)), pixels);
    tm.manager->release(*async);

    // A file that cannot be read gives the placeholder colour; the load still succeeds.
    const TextureHandle missing = handle("MISSING", {1, 1});
    const auto stood = tm.manager->getAndCapture(std::make_shared<TextureHandle>(missing), true);
    ASSERT_TRUE(test::eventually([&] { return !tm.manager->hasLoadingTask(missing.id()); }));
    // Magenta reads the same in BGRA and RGBA order, with blue and red both at 255.
    EXPECT_EQ(pixelAt(*std::dynamic_pointer_cast<Texture>(stood), 0, 0), (std::array<int, 4>{255, 0, 255, 255}));
    tm.manager->release(*stood);
}

TEST_F(LoaderFixture, APlaceholderIsNotWrittenOverAnUnreadableFileUntilTheTextureChanges) {
    // A link to a file that is not there: the read fails, and a write would replace the link.
    const TextureHandle h = handle("UNREADABLE", {2, 2});
    // The link itself exists while its target does not, which tells a file that cannot be read
    // from one that was never there.
    std::filesystem::create_symlink(folder.path() / "elsewhere" / "missing", fileOf(h.id()));
    const auto placeholder = tm.manager->getAndCapture(std::make_shared<TextureHandle>(h), false);
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_EQ(pixelAt(*placeholder, 1, 1), (std::array<int, 4>{255, 0, 255, 255}));
    tm.manager->release(*placeholder);
    // Waiting comes before the check of the link, so that a wrongly started save would have
    // finished and be noticed.
    tm.manager->waitForAllResourceSaveTasks();
    // The released placeholder is not kept in memory either, so the next capture tries the file
    // anew.
    EXPECT_FALSE(tm.manager->getAndCaptureLoadedResource(h));
    EXPECT_TRUE(std::filesystem::is_symlink(fileOf(h.id())));

    // Once the user paints into it, the texture is the user's work and is stored.
    const auto again = tm.manager->getAndCapture(std::make_shared<TextureHandle>(h), false);
    ASSERT_TRUE(again);
    // A modification date later than the persisted one turns the placeholder into a changed
    // texture, and its release then writes the file.
    again->setLastModifiedDate(Date::now());
    EXPECT_TRUE(again->hasChangedSincePersisted());
    tm.manager->release(*again);
    tm.manager->waitForAllResourceSaveTasks();
    EXPECT_FALSE(std::filesystem::is_symlink(fileOf(h.id())));
    // is_regular_file follows links, so it needs the is_symlink check before it to show that the
    // link was replaced by a real file.
    EXPECT_TRUE(std::filesystem::is_regular_file(fileOf(h.id())));
}

TEST_F(LoaderFixture, SynchronousLoadsReadTheFile) {
    const TextureHandle h = handle("SYNC", {3, 3}, TexturePixelFormat::r16Float);
    const auto pixels = test::patternBytes(3 * 3 * 2, 8);
    writeFile(h.id(), *encodePMTX(pixels, 3, 3, gpu::PixelFormat::r16Float));
    // With false the load happens within the call, so the pixels can be compared without waiting.
    const auto resource = tm.manager->getAndCapture(std::make_shared<TextureHandle>(h), false);
    const auto texture = std::dynamic_pointer_cast<Texture>(resource);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), gpu::PixelFormat::r16Float);
    EXPECT_EQ(test::levelBytes(*texture), pixels);
    EXPECT_EQ(texture->releasePolicy(), ResourceReleasePolicy::cache);
    // The manager counts 3 × 3 × 2 = 18 bytes, the bare pixels without any row padding.
    EXPECT_EQ(tm.manager->memoryUsage(ResourceType::texture), 3 * 3 * 2);
    tm.manager->release(*texture);
}

// 32 × 32: left half red, right half blue, opaque.
std::vector<uint8_t> halves(int width, int height) {
    // Written in RGBA order for the encoder, whereas pixelAt returns BGRA.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < width / 2 ? 255 : 0), 0, uint8_t(x < width / 2 ? 0 : 255), 255});
    return rgba;
}

TEST_F(LoaderFixture, MipmappedImagesFillEveryLevelFromTheImage) {
    // The mipmap flag on the handle is what gives the texture its further levels.
    const TextureHandle h = handle("MIPS", {256, 256}, TexturePixelFormat::bgra8, true);
    std::vector<std::byte> png = test::encodePNG(256, 256, halves(256, 256));
    const auto texture = std::dynamic_pointer_cast<Texture>(tm.loader->create(png, h, nullptr, std::nullopt));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_TRUE(texture->lastPersistedDate());
    // The chain of getMipmapCountFor: 8 levels, 256 down to 2.
    ASSERT_EQ(texture->mtlTexture()->mipmapLevelCount(), 8u);
    for (int64_t level = 0; level < 8; ++level) {
        SCOPED_TRACE(level);
        const Int2 size = texture->getSize(level);
        EXPECT_EQ(size.x, 256 >> level);
        // The colours meet exactly at the middle, so averaging pairs of pixels does not mix them.
        // Even at level 7, which is 2 × 2, the left pixel is pure red and the right one pure blue.
        EXPECT_EQ(pixelAt(*texture, 0, 0, level), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(pixelAt(*texture, size.x - 1, size.y - 1, level), (std::array<int, 4>{255, 0, 0, 255}));
    }
    // An engine texture file for the same handle fills level 0 only.
    const auto pixels = test::patternBytes(256 * 256 * 4, 1);
    std::vector<std::byte> file = *encodePMTX(pixels, 256, 256, gpu::PixelFormat::bgra8Unorm);
    const auto fromFile = std::dynamic_pointer_cast<Texture>(tm.loader->create(file, h, nullptr, std::nullopt));
    EXPECT_EQ(test::levelBytes(*fromFile), pixels);
    // Level 1 is 128 × 128 and still all zero, because the file holds the pixels of a single
    // level.
    EXPECT_EQ(test::levelBytes(*fromFile, 1), std::vector<std::byte>(128 * 128 * 4));
}

TEST_F(LoaderFixture, SmallImagesClampTheirLevelsAtOnePixel) {
    const TextureHandle h = handle("TINY", {5, 3}, TexturePixelFormat::bgra8, true);
    std::vector<std::byte> png = test::encodePNG(5, 3, std::vector<uint8_t>(5 * 3 * 4, 200));
    const auto texture = std::dynamic_pointer_cast<Texture>(tm.loader->create(png, h, nullptr, std::nullopt));
    // The levels are 5 × 3, 2 × 1 and 1 × 1.
    ASSERT_EQ(texture->mtlTexture()->mipmapLevelCount(), 3u);
    // Halving the height 3 twice would give 0; each side is held at 1 instead.
    EXPECT_EQ(texture->getSize(2), (Int2{1, 1}));
    const auto p = pixelAt(*texture, 0, 0, 2);
    // Alpha stays at 200 while the colour is multiplied by it: (200 × 200 + 127) / 255 = 157,
    // where the 127 rounds to the nearest whole number.
    EXPECT_EQ(p[3], 200);
    EXPECT_EQ(p[0], (200 * 200 + 127) / 255);
}

TEST_F(LoaderFixture, ImagesTurnedByTheirOrientationAreStoredUpright) {
    // Stored 32 × 16 quadrants red, green / blue, white, to be turned left: seen 16 × 32.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool right = x >= 16, bottom = y >= 8;
            // White needs all three channels, which is why each of them also covers the lower
            // right quadrant.
            const uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const uint8_t b = (!right && bottom) || (right && bottom) ? 255 : 0;
            rgb.insert(rgb.end(), {r, g, b});
        }
    std::vector<std::byte> jpeg = test::encodeJPEG(32, 16, rgb, uint16_t(8));
    // The handle has the sides swapped, 16 × 32, as the size of the image after turning.
    const TextureHandle h = handle("LEFT", {16, 32}, TexturePixelFormat::bgra8, true);
    const auto texture = std::dynamic_pointer_cast<Texture>(tm.loader->create(jpeg, h, nullptr, std::nullopt));
    const auto colour = [&](int64_t x, int64_t y, int64_t level) {
        const auto p = pixelAt(*texture, x, y, level);
        // JPEG changes colours slightly, so a channel counts as present above 128 instead of being
        // compared exactly.
        const bool b = p[0] > 128, g = p[1] > 128, r = p[2] > 128;
        return r && g && b ? 'W' : r ? 'R' : g ? 'G' : b ? 'B' : '?';
    };
    for (int64_t level : {0, 1}) {
        SCOPED_TRACE(level);
        const Int2 s = texture->getSize(level);
        // Samples the middle of each quadrant, away from the edges where compression mixes
        // colours. Level 0 is read at x 4 and 12, y 8 and 24.
        const std::string seen = {colour(s.x / 4, s.y / 4, level), colour(3 * s.x / 4, s.y / 4, level),
                                  colour(s.x / 4, 3 * s.y / 4, level), colour(3 * s.x / 4, 3 * s.y / 4, level)};
        // Turning left brings the stored upper right to the upper left and the lower right to the
        // upper right, which gives green, white above red, blue.
        EXPECT_EQ(seen, "GWRB");
    }
}

TEST_F(LoaderFixture, AnImageOfAnotherSizeIsDrawnToTheTexturesSize) {
    // A plain white, opaque image has no detail to lose in scaling. A pixel other than white would
    // mean that part of the texture was left undrawn or mixed with something outside the image.
    std::vector<std::byte> png = test::encodePNG(10, 10, std::vector<uint8_t>(10 * 10 * 4, 255));
    const auto texture =
        std::dynamic_pointer_cast<Texture>(tm.loader->create(png, handle("SIZE", {4, 3}), nullptr, std::nullopt));
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(*texture, x, y), (std::array<int, 4>{255, 255, 255, 255}));
    // Into a 16-bit texture the image is converted, not copied byte for byte.
    const auto deep = std::dynamic_pointer_cast<Texture>(
        tm.loader->create(png, handle("DEEP", {2, 2}, TexturePixelFormat::rgba16), nullptr, std::nullopt));
    const auto bytes = test::levelBytes(*deep);
    // A pixel takes 8 bytes here against 4 in the image. Full 8-bit channels must become 1.0,
    // which copied bytes would not give.
    EXPECT_EQ(gpu::readTexel(gpu::PixelFormat::rgba16Float, bytes.data()), (gpu::Rgba{1, 1, 1, 1}));
}

TEST_F(LoaderFixture, BytesOfNeitherKindLeaveTheTextureAsItWas) {
    const TextureHandle h = handle("KEEP", {4, 4});
    const auto texture = textureFor(h);
    const auto before = test::levelBytes(*texture);
    for (const std::vector<std::byte>& junk : {std::vector<std::byte>(50, std::byte{3}), std::vector<std::byte>{},
                                               test::encodePNG(4, 4, std::vector<uint8_t>(64, 1))}) {
        std::vector<std::byte> bytes = junk;
        // 0x89 is the first byte of a PNG signature, so the cut applies to the PNG alone. The
        // empty case is tested first because it has no first byte to read.
        if (!bytes.empty() && bytes[0] == std::byte{0x89})
            bytes.resize(bytes.size() / 2);  // a damaged PNG
        testing::internal::CaptureStdout();
        const auto same = tm.loader->create(bytes, h, texture, std::nullopt);
        // Unusable bytes are passed over without a word on standard output.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(same, texture);
        EXPECT_EQ(test::levelBytes(*texture), before);
    }
}

// Hand-made files declaring more than a texture side are refused from their headers, before a
// pixel is decoded: the texture keeps its pixels and the refusal names the file. An image of the
// largest side still loads.
TEST_F(LoaderFixture, ImagesDeclaringMoreThanTheLargestTextureSideAreRefusedFromTheirHeaders) {
    struct Case {
        const char* label;
        std::vector<std::byte> bytes;
        const char* says;
    };
    // The limit applies to each side and not to the number of pixels: the last case has just
    // 16,385 pixels but is one too tall.
    const Case cases[] = {
        {"413-byte JPEG of 31744 x 3078", test::jpegClaiming(31744, 3078, 413), "JPEG image of 31744 x 3078 pixels"},
        {"500-byte JPEG of 65280 x 235", test::jpegClaiming(65280, 235, 500), "JPEG image of 65280 x 235 pixels"},
        {"PNG of 31744 x 3078", test::pngClaiming(31744, 3078), "PNG image of 31744 x 3078 pixels"},
        {"PNG one pixel too tall", test::pngClaiming(1, 16385), "PNG image of 1 x 16385 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TextureHandle h = handle(std::string("HOSTILE ") + c.label, {4, 4});
        // The bytes passed to create are the ones under test; the file is written so that the path
        // in the message belongs to a real file.
        writeFile(h.id(), c.bytes);
        const auto texture = textureFor(h);
        const auto before = test::levelBytes(*texture);
        std::vector<std::byte> bytes = c.bytes;
        // Started after the texture is made, so that the text read below comes from the create
        // call.
        const test::LoggedLines log;
        EXPECT_EQ(tm.loader->create(bytes, h, texture, std::nullopt), texture);
        const std::string printed = log.text();
        EXPECT_EQ(test::levelBytes(*texture), before);
        EXPECT_NE(printed.find("Failed to load texture " + fileOf(h.id()).string() + ": "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.says), std::string::npos) << printed;
        EXPECT_NE(printed.find("the largest texture side, 16384 pixels"), std::string::npos) << printed;
    }

    // Exactly 16,384 pixels are still allowed. Checking the last one, at x 16383, shows that the
    // row was filled to its end.
    const TextureHandle widest = handle("WIDEST", {16384, 1});
    std::vector<std::byte> png = test::encodePNG(16384, 1, std::vector<uint8_t>(16384 * 4, 255));
    const auto texture = std::dynamic_pointer_cast<Texture>(tm.loader->create(png, widest, nullptr, std::nullopt));
    ASSERT_TRUE(texture);
    EXPECT_EQ(pixelAt(*texture, 16383, 0), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(LoaderFixture, GetAndCaptureTexturePrefersPooledMemoryOfAnEqualKey) {
    TextureDescriptor d = TextureDescriptor::create({32, 32}, TexturePixelFormat::bgra8);
    d.storageMode = TextureStorageMode::shape;
    // Compares by value, so a new node with the same number matches a key stored earlier. A node
    // of another type makes the cast null and counts as different.
    struct Node final : ShapeTextureContent {
        int v;
        explicit Node(int value) : v(value) {}
        bool isEqual(const ShapeTextureContent& o) const override {
            const auto* n = dynamic_cast<const Node*>(&o);
            return n && n->v == v;
        }
    };
    // Plain pointers, kept for comparing addresses and never dereferenced.
    std::vector<const gpu::Texture*> made;
    for (int v : {1, 2}) {
        const auto t = getAndCaptureTexture(*tm.manager, d);
        // The key stays with the memory after release, which is how the later request can find it.
        t->setCGContextCacheKey(VectorNodeKey(std::make_shared<Node>(v)));
        made.push_back(t->mtlTexture().get());
        tm.manager->release(*t);
    }
    // Both textures must be fully released before the pool can offer their memory again.
    tm.manager->waitForAllResourceSaveTasks();
    const auto again = getAndCaptureTexture(*tm.manager, d, std::any(VectorNodeKey(std::make_shared<Node>(2))));
    // Both textures fit the descriptor, so size and format cannot decide; the key with value 2
    // picks the second one.
    EXPECT_EQ(again->mtlTexture().get(), made[1]);
    EXPECT_TRUE(again->gpuTexture().cgContextCacheKey.has_value());
    // Reused memory starts with a count of its own: the captures made under the earlier texture do
    // not carry over.
    EXPECT_EQ(tm.manager->captureCount(again->id()), 1u);
    tm.manager->release(*again);
}

TEST(TextureLoaderDeathTest, NoMemoryEvenAfterEmptyingTheCacheEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A width of 20,000 is beyond the largest texture side, 16,384, so emptying the cache cannot
    // help and the second attempt fails too. The manager is made inside the statement and so
    // belongs to the child process.
    EXPECT_DEATH(
        {
            test::TextureManager tm;
            TextureDescriptor d = TextureDescriptor::create({20000, 1}, TexturePixelFormat::bgra8);
            d.storageMode = TextureStorageMode::gpu;
            (void)getAndCaptureTexture(*tm.manager, d);
        },
        "Failed to allocate texture!");
    // A buffer handle has no size in pixels to estimate from, and the loader ends the program
    // instead of returning a number.
    EXPECT_DEATH(
        {
            test::TextureManager tm;
            const BufferHeapHandle notATexture(GUID(), {16});
            (void)tm.loader->getRequiredMemory(notATexture);
        },
        "not a sized texture handle");
}

}  // namespace
}  // namespace pemlark
