/*
 * Checks how pixels get into and out of textures, and how the bounds of content and of differences
 * are found in them. The fixture makes textures from one pool; tests write bytes to a texture and
 * read them back as bytes, BGRA pixels or images. The bounds tests first pin the CPU's results on
 * hand-made pixel buffers, then hold the GPU's results against the CPU's on listed and seeded
 * drawings. Pixel buffers are released by hand with deallocate, after the last read from them.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark {
namespace {

// GoogleTest builds the fixture anew for each test, so textures share a pool only within one test.
struct PixelsTest : ::testing::Test {
    GPUTexturePool pool{GraphicsDevice::shared()};

    std::shared_ptr<Texture> bgra(Int2 size, TextureStorageMode mode = TextureStorageMode::shared) {
        TextureDescriptor d = TextureDescriptor::create(size, TexturePixelFormat::bgra8);
        d.storageMode = mode;
        return test::makeTexture(pool, d);
    }
    // Writes a 1 × 1 region of level 0. The bytes are those of the parameter itself, so the span
    // over it is good only until this function returns.
    static void setPixel(const Texture& t, int64_t x, int64_t y, BGRAPixel p) {
        Texture::write(std::as_bytes(std::span(&p, 1)), t, IntRect{x, y, 1, 1}, 0);
    }
};

// With 13 pixels a row takes 52 bytes in bgra8, 104 in rgba16 and 26 in r16Float. A row length
// taken from another format's pixel size would shift the rows and fail the comparison.
TEST_F(PixelsTest, RegionsRoundTripInEveryFormatWithRowsOfItsOwnPixelSize) {
    for (TexturePixelFormat format : {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16,
                                      TexturePixelFormat::rg16Float, TexturePixelFormat::r16Float}) {
        SCOPED_TRACE(std::string(toString(format)));
        TextureDescriptor d = TextureDescriptor::create({13, 7}, format);
        const auto texture = test::makeTexture(pool, d);
        const size_t bpp = size_t(bytesPerPixel(format));
        const auto whole = test::patternBytes(13 * 7 * bpp, 1);
        Texture::write(whole, *texture, std::nullopt, 0);
        EXPECT_EQ(test::levelBytes(*texture), whole);
        // A region replaces only its pixels.
        const auto patch = test::patternBytes(4 * 2 * bpp, 9);
        // The patch covers x 3 to 6 and y 2 to 3. Row 0 lies outside it, which is why that row can
        // still be compared below with the first pattern.
        Texture::write(patch, *texture, IntRect{3, 2, 4, 2}, 0);
        EXPECT_EQ(Texture::getPixelData(*texture, IntRect{3, 2, 4, 2}, 0), patch);
        std::vector<std::byte> row0(13 * bpp);
        // This overload fills memory of the caller, sized here for exactly one row.
        Texture::getPixelData(*texture, IntRect{0, 0, 13, 1}, 0, row0);
        EXPECT_EQ(row0, std::vector<std::byte>(whole.begin(), whole.begin() + std::ptrdiff_t(13 * bpp)));
    }
}

TEST_F(PixelsTest, WithoutARegionALevelIsWholeAtItsOwnSize) {
    TextureDescriptor d = TextureDescriptor::create({20, 5}, TexturePixelFormat::bgra8);
    d.mipmapLevels = 3;
    const auto texture = test::makeTexture(pool, d);
    // Level 2 of 20 × 5 is 5 × 1.
    const auto level2 = test::patternBytes(5 * 1 * 4, 3);
    Texture::write(level2, *texture, std::nullopt, 2);
    EXPECT_EQ(test::levelBytes(*texture, 2), level2);
    // Nothing was written to level 1, so only its size is checked: 20 × 5 halves to 10 × 2,
    // rounded down, which is 80 bytes.
    EXPECT_EQ(test::levelBytes(*texture, 1).size(), 10u * 2 * 4);
}

TEST_F(PixelsTest, BGRAPixelsAndImages) {
    const auto texture = bgra({3, 2});
    // The members run blue, green, red, alpha, so this pixel has blue 10 and red 30.
    setPixel(*texture, 2, 1, {10, 20, 30, 255});
    PixelPointer<BGRAPixel> pixels = Texture::getBGRAPixelData(*texture, std::nullopt);
    EXPECT_EQ(pixels.width, 3);
    EXPECT_EQ(pixels.height, 2);
    EXPECT_EQ(pixels(2, 1), (BGRAPixel{10, 20, 30, 255}));
    // A region's pixels are counted from its own corner: texture pixel (2, 1) less the origin (1,
    // 1) is (1, 0).
    PixelPointer<BGRAPixel> region = Texture::getBGRAPixelData(*texture, IntRect{1, 1, 2, 1});
    EXPECT_EQ(region.width, 2);
    EXPECT_EQ(region(1, 0), (BGRAPixel{10, 20, 30, 255}));

    // Swizzled in place the caller's memory is left in RGBA order; otherwise it keeps BGRA.
    const auto copy = Texture::getImage(pixels, false);
    EXPECT_EQ(pixels(2, 1), (BGRAPixel{10, 20, 30, 255}));
    // This has to follow the copy above, because it swaps blue and red in the buffer itself and a
    // later conversion would start from swapped bytes.
    const auto inPlace = Texture::getImage(pixels, true);
    EXPECT_EQ(pixels(2, 1), (BGRAPixel{30, 20, 10, 255}));
    for (const auto& image : {copy, inPlace}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelOrder, image::PixelOrder::rgba);
        EXPECT_EQ(image->width, 3);
        // Row 1, column 2 of an image 3 pixels wide is pixel 5, so its bytes start at 20: red
        // there, blue two bytes on.
        const size_t at = (1 * 3 + 2) * 4;
        EXPECT_EQ(image->pixels[at], std::byte{30});
        EXPECT_EQ(image->pixels[at + 2], std::byte{10});
    }
    const auto whole = Texture::getImage(*texture);
    ASSERT_TRUE(whole);
    // Both images stem from the same texture, so the pixels that the test never wrote have to
    // match as well.
    EXPECT_EQ(whole->pixels, inPlace->pixels);
    EXPECT_FALSE(Texture::getImage(PixelPointer<BGRAPixel>(), false));
    pixels.deallocate();
    region.deallocate();
}

// Content means alpha above zero, whatever the colour. Bounds count both end pixels, and a buffer
// without content or without width gives the zero rectangle.
TEST(ContentBounds, OfPixels) {
    PixelPointer<BGRAPixel> pixels(12, 10, BGRAPixel{});
    EXPECT_EQ(Texture::calculateContentBounds(pixels, std::nullopt), IntRect::zero);
    pixels(3, 4) = {200, 200, 200, 0};  // colour without alpha is no content
    EXPECT_EQ(Texture::calculateContentBounds(pixels, std::nullopt), IntRect::zero);
    pixels(5, 7) = {0, 0, 0, 1};
    EXPECT_EQ(Texture::calculateContentBounds(pixels, std::nullopt), (IntRect{5, 7, 1, 1}));
    // The second argument is an offset added to the origin: (5, 7) moves to (9, 11) and the size
    // stays 1 × 1.
    EXPECT_EQ(Texture::calculateContentBounds(pixels, Int2{4, 4}), (IntRect{9, 11, 1, 1}));
    pixels(11, 0) = {0, 0, 0, 255};
    // Content now spans x 5 to 11 and y 0 to 7, hence 7 × 8.
    EXPECT_EQ(Texture::calculateContentBounds(pixels, std::nullopt), (IntRect{5, 0, 7, 8}));
    EXPECT_EQ(Texture::calculateContentBounds(PixelPointer<BGRAPixel>(0, 5), std::nullopt), IntRect::zero);
    pixels.deallocate();
}

TEST(ContentBounds, DifferenceOfPixels) {
    PixelPointer<BGRAPixel> a(4, 4, BGRAPixel{1, 2, 3, 4}), b(4, 5, BGRAPixel{1, 2, 3, 4}), c(4, 4, BGRAPixel{1, 2, 3, 4});
    // The pixels that a and b share are equal, but b has one row more. Unlike sizes count as a
    // difference everywhere, so the full 4 × 4 is reported.
    EXPECT_EQ(Texture::calculateDifferenceBounds(a, b), (IntRect{0, 0, 4, 4}));
    EXPECT_EQ(Texture::calculateDifferenceBounds(a, c), IntRect::zero);
    // One change is in colour alone and one in alpha alone; both count. They span x 1 to 3 and y 2
    // to 3, hence 3 × 2.
    c(1, 2).r = 9;
    c(3, 3).a = 0;
    EXPECT_EQ(Texture::calculateDifferenceBounds(a, c), (IntRect{1, 2, 3, 2}));
    a.deallocate();
    b.deallocate();
    c.deallocate();
}

TEST(ContentBounds, GridOfChunks) {
    struct Case {
        int64_t width, height;
        Texture::ContentBoundsGrid grid;
    };
    // Each grid lists columns, rows, chunk width and chunk height. A side of 100 gives 100 / 16 =
    // 6 chunks, rounded down, each 100 / 6 = 17 pixels, rounded up; a side of 5000 stops at 32
    // chunks of 157. Columns times width must reach the whole side, as 6 × 17 = 102 does, or the
    // last pixels would go unseen.
    const Case cases[] = {
        {100, 100, {6, 6, 17, 17}},
        {20, 20, {20, 20, 1, 1}},
        {5000, 40, {32, 2, 157, 20}},
        {1, 1, {1, 1, 1, 1}},
        {33, 33, {2, 2, 17, 17}},   // 1089 pixels: over the chunk count, sides of 16 or more
        {1000, 1, {32, 32, 32, 1}},  // few pixels: a square count, rows cut to the one row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(Texture::contentBoundsGrid(c.width, c.height), c.grid);
    }
}

TEST_F(PixelsTest, GpuAndCpuAgree) {
    // The expected bounds are in texture coordinates, even when a max area is given: the pixel at
    // (5, 7) stays (5, 7) within an area that starts at (4, 4).
    struct Case {
        const char* label;
        Int2 size;
        std::vector<Int2> points;
        std::optional<IntRect> maxArea;
        IntRect expected;
    };
    // The area that starts at (10, -5) is cut to the 40 × 30 texture, so its points span x 20 to
    // 39 and y 1 to 29. In the last case the area covers x 3 to 40: the pixels at 3 and 40 count,
    // their neighbours at 2 and 41 do not.
    const Case cases[] = {
        {"transparent", {64, 64}, {}, std::nullopt, IntRect::zero},
        {"one pixel", {64, 64}, {{5, 7}}, std::nullopt, {5, 7, 1, 1}},
        {"one pixel inside a max area", {64, 64}, {{5, 7}}, IntRect{4, 4, 10, 10}, {5, 7, 1, 1}},
        {"pixel outside the max area", {64, 64}, {{30, 30}}, IntRect{4, 4, 10, 10}, IntRect::zero},
        {"empty max area", {64, 64}, {{5, 7}}, IntRect{4, 4, 0, 10}, IntRect::zero},
        {"max area reaching past the texture", {40, 30}, {{39, 29}, {20, 1}}, IntRect{10, -5, 100, 100},
         {20, 1, 20, 29}},
        {"corners of a wide texture", {5000, 40}, {{0, 39}, {4999, 0}}, std::nullopt, {0, 0, 5000, 40}},
        {"small texture", {7, 3}, {{6, 2}, {1, 1}}, std::nullopt, {1, 1, 6, 2}},
        {"three pixels in one row of a chunk", {64, 64}, {{12, 5}, {1, 5}, {7, 5}}, std::nullopt, {1, 5, 12, 1}},
        {"pixels at the ends of a row cut by the max area", {64, 64}, {{2, 9}, {3, 9}, {40, 9}, {41, 9}},
         IntRect{3, 0, 38, 64}, {3, 9, 38, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto texture = bgra(c.size);
        // Only these points are drawn, so the cases rely on a new texture reading as transparent
        // elsewhere.
        for (Int2 p : c.points)
            setPixel(*texture, p.x, p.y, {0, 0, 0, 128});
        EXPECT_EQ(Texture::calculateContentBounds(*texture, c.maxArea), c.expected);
        EXPECT_EQ(Texture::calculateContentBoundsOnCPU(*texture, c.maxArea), c.expected);
    }
}

TEST_F(PixelsTest, GpuMatchesCpuOnRandomDrawings) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        const Int2 size{1 + int64_t(random() % 300), 1 + int64_t(random() % 300)};
        SCOPED_TRACE(size.description());
        const auto texture = bgra(size, round % 2 ? TextureStorageMode::gpu : TextureStorageMode::shared);
        // Zero to three points, so that some rounds can have no content at all.
        const int points = int(random() % 4);
        for (int i = 0; i < points; ++i)
            setPixel(*texture, int64_t(random() % uint32_t(size.x)), int64_t(random() % uint32_t(size.y)),
                     {1, 1, 1, 255});
        // An area starts inside the texture but may reach past its far edges, which both
        // calculations must cut off alike.
        std::optional<IntRect> area;
        if (random() % 2)
            area = IntRect{int64_t(random() % uint32_t(size.x)), int64_t(random() % uint32_t(size.y)),
                           1 + int64_t(random() % 200), 1 + int64_t(random() % 200)};
        ASSERT_EQ(Texture::calculateContentBounds(*texture, area), Texture::calculateContentBoundsOnCPU(*texture, area));
    }
}

// The difference of two textures on the GPU against the CPU's difference of their pixels, over
// seeded changes (a changed colour byte or alpha alone counts), within areas, and for textures
// of another size or format.
TEST_F(PixelsTest, GpuDifferenceBoundsMatchTheCpuOnes) {
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        const Int2 size{1 + int64_t(random() % 300), 1 + int64_t(random() % 300)};
        SCOPED_TRACE(size.description());
        const auto a = bgra(size), b = bgra(size);
        std::vector<BGRAPixel> ground(size_t(size.x * size.y));
        for (BGRAPixel& p : ground) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        Texture::write(std::as_bytes(std::span(ground)), *a, std::nullopt, 0);
        Texture::write(std::as_bytes(std::span(ground)), *b, std::nullopt, 0);
        const int changes = int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const int64_t x = int64_t(random() % uint32_t(size.x)), y = int64_t(random() % uint32_t(size.y));
            // The pixel is taken from the ground, not from b, so a second change at the same place
            // replaces the first instead of adding to it.
            BGRAPixel p = ground[size_t(y * size.x + x)];
            (i % 2 ? p.a : p.g) ^= uint8_t(1 + random() % 255);
            setPixel(*b, x, y, p);
        }
        std::optional<IntRect> area;
        if (random() % 2)
            area = IntRect{int64_t(random() % uint32_t(size.x)), int64_t(random() % uint32_t(size.y)),
                           1 + int64_t(random() % 200), 1 + int64_t(random() % 200)};
        const IntRect within = area ? area->intersect(IntRect{{0, 0}, size}) : IntRect{{0, 0}, size};
        PixelPointer<BGRAPixel> pa = Texture::getBGRAPixelData(*a, within), pb = Texture::getBGRAPixelData(*b, within);
        IntRect expected = Texture::calculateDifferenceBounds(pa, pb);
        // The CPU compared only the cut-out region, so its result counts from that region's corner
        // and is moved back: (3, 4) in a region at (50, 60) is (53, 64) in the texture. An empty
        // result has to stay the zero rectangle and is not moved.
        if (expected.width() > 0) expected.origin = expected.origin + within.origin;
        pa.deallocate();
        pb.deallocate();
        ASSERT_EQ(Texture::calculateDifferenceBounds(*a, *b, area), expected);
    }
    // Two changes in one row of one chunk: the first and the last both count.
    const auto a = bgra({64, 64}), b = bgra({64, 64});
    // Chunks of a 64 × 64 texture are 16 pixels wide, so x 1 and x 12 share one; the span from 1
    // to 12 is 12 wide.
    setPixel(*b, 1, 5, {0, 0, 0, 1});
    setPixel(*b, 12, 5, {0, 0, 0, 1});
    EXPECT_EQ(Texture::calculateDifferenceBounds(*a, *b, std::nullopt), (IntRect{1, 5, 12, 1}));
    EXPECT_EQ(Texture::calculateDifferenceBounds(*bgra({20, 10}), *bgra({20, 11}), std::nullopt), (IntRect{0, 0, 20, 10}));
    // The size is the same here and only the format differs, which is enough for the whole texture
    // to count as different.
    TextureDescriptor half = TextureDescriptor::create({20, 10}, TexturePixelFormat::rgba16);
    EXPECT_EQ(Texture::calculateDifferenceBounds(*bgra({20, 10}), *test::makeTexture(pool, half), std::nullopt),
              (IntRect{0, 0, 20, 10}));
}

}  // namespace
}  // namespace pemlark
