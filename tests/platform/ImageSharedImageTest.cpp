/*
 * Checks that pictures keep every pixel in its right place when they are wrapped as shared images,
 * read from padded rows, sent through PNG or drawn with an orientation transform. The tests start
 * from numbered pictures whose pixel values give their own coordinates, so a swapped, shifted or
 * mirrored pixel shows as a wrong value. The upright function supplies the expected result for
 * turned pictures, both for the shared image and for the drawing transform. Input with too few
 * bytes or no size must give no image.
 */
#include "platform/graphics/Orientation.hpp"
#include "platform/image/SharedImage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace pemlark::image {
namespace {

// A width × height image whose every pixel is distinct: B = x, G = y, R = 7, A = 255.
Image sharedNumberedImage(int64_t width, int64_t height, Orientation orientation = Orientation::up,
                    PixelOrder order = PixelOrder::bgra) {
    Image image;
    image.width = width;
    image.height = height;
    image.orientation = orientation;
    image.pixelOrder = order;
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            // Both orders describe the same colour: pixel (2, 1) is 2, 1, 7, 255 in BGRA and 7, 1,
            // 2, 255 in RGBA. Coordinates are cut to a byte, so pixels stay distinct only up to
            // 256 a side.
            const uint8_t c0 = order == PixelOrder::bgra ? uint8_t(x) : 7, c2 = order == PixelOrder::bgra ? 7 : uint8_t(x);
            for (const uint8_t v : {c0, uint8_t(y), c2, uint8_t(255)}) image.pixels.push_back(std::byte{v});
        }
    return image;
}

// Returns the four bytes in stored order without a range check, so x and y must lie inside the
// image.
std::vector<uint8_t> sharedPixelAt(const Image& image, int64_t x, int64_t y) {
    const size_t at = size_t(y * image.width + x) * 4;
    return {uint8_t(image.pixels[at]), uint8_t(image.pixels[at + 1]), uint8_t(image.pixels[at + 2]),
            uint8_t(image.pixels[at + 3])};
}

TEST(ImageSharedImage, MadeUprightInBgraOrder) {
    // Stored 3 × 2 on its left side, in RGBA order: the shared image is 2 × 3, BGRA, upright.
    const auto shared = SharedImage::make(sharedNumberedImage(3, 2, Orientation::right, PixelOrder::rgba), 2, true);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->width(), 2);
    EXPECT_EQ(shared->height(), 3);
    EXPECT_EQ(shared->scale(), 2);
    EXPECT_TRUE(shared->isTemplate());
    EXPECT_EQ(shared->pixels().pixelOrder, PixelOrder::bgra);
    EXPECT_EQ(shared->pixels().orientation, Orientation::up);
    // The expected pixels come from the BGRA twin of the RGBA input, so one comparison covers both
    // the turn and the swap of red and blue.
    EXPECT_EQ(shared->pixels().pixels, upright(sharedNumberedImage(3, 2, Orientation::right)).pixels);
    EXPECT_FALSE(shared->withTemplateRendering(false)->isTemplate());
    EXPECT_EQ(shared->withTemplateRendering(false)->pixels().pixels, shared->pixels().pixels);

    // One byte short of the 24 that 3 x 2 pixels need.
    Image short3x2 = sharedNumberedImage(3, 2);
    short3x2.pixels.pop_back();
    EXPECT_FALSE(SharedImage::make(short3x2));
    EXPECT_FALSE(SharedImage::make(Image{}));
}

TEST(ImageSharedImage, RowsWithPaddingAndTooFewRows) {
    const Image image = sharedNumberedImage(3, 2);
    std::vector<std::byte> padded;
    for (int64_t y = 0; y < 2; ++y) {
        padded.insert(padded.end(), image.pixels.begin() + y * 12, image.pixels.begin() + (y + 1) * 12);
        if (y == 0) padded.insert(padded.end(), 4, std::byte{0xEE});  // the last row needs no padding
    }
    // A row is 12 bytes of pixels in a stride of 16, so the data is 16 + 12 = 28 bytes long. With
    // 27 the last row is incomplete and the call below must fail.
    const auto shared = SharedImage::fromBGRARows(3, 2, 16, padded);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->pixels().pixels, image.pixels);
    EXPECT_FALSE(SharedImage::fromBGRARows(3, 2, 16, std::span(padded).first(padded.size() - 1)));
    EXPECT_FALSE(SharedImage::fromBGRARows(3, 2, 8, padded));  // rows shorter than the width
    EXPECT_FALSE(SharedImage::fromBGRARows(0, 2, 16, padded));
}

TEST(ImageSharedImage, PngRoundTripAndDamagedData) {
    // All pixels are opaque, so going to PNG's straight alpha and back rounds nothing and the
    // bytes can be compared exactly.
    const auto shared = SharedImage::make(sharedNumberedImage(5, 4));
    const Result<std::vector<std::byte>> png = shared->encodePNG();
    ASSERT_TRUE(png);
    const Result<std::shared_ptr<const SharedImage>> back = SharedImage::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->pixels().pixels, shared->pixels().pixels);
    std::vector<std::byte> damaged = *png;
    damaged.resize(damaged.size() / 2);
    EXPECT_FALSE(SharedImage::decode(damaged));
}

// Every stored pixel lands, through the transform, on the pixel image::upright moves it to.
TEST(GraphicsOrientation, TransformAgreesWithTurningUpright) {
    for (const Orientation o : {Orientation::up, Orientation::down, Orientation::left, Orientation::right,
                                Orientation::upMirrored, Orientation::downMirrored, Orientation::leftMirrored,
                                Orientation::rightMirrored}) {
        SCOPED_TRACE(int(o));
        const Image stored = sharedNumberedImage(3, 2, o);
        const Image turned = upright(stored);
        // The transform is given the upright size, yet its rectangle has the stored size, 3 x 2 in
        // all eight cases.
        const graphics::OrientedDrawing drawing =
            graphics::orientationTransform(o, double(turned.width), double(turned.height));
        EXPECT_EQ(drawing.rect.size.width, 3);
        EXPECT_EQ(drawing.rect.size.height, 2);
        for (int64_t y = 0; y < 2; ++y)
            for (int64_t x = 0; x < 3; ++x) {
                // Uses pixel centres because corners are ambiguous: mirrored across a width of 3,
                // the centre 0.5 lands on 2.5, in pixel 2, but the corner 0 would land on 3,
                // outside the picture.
                const graphics::Point p = drawing.transform.apply({double(x) + 0.5, double(y) + 0.5});
                const auto u = int64_t(std::floor(p.x)), v = int64_t(std::floor(p.y));
                ASSERT_TRUE(u >= 0 && u < turned.width && v >= 0 && v < turned.height) << x << "," << y;
                EXPECT_EQ(sharedPixelAt(turned, u, v), sharedPixelAt(stored, x, y)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace pemlark::image
