// Grey pictures: the grey of opaque and of partly clear images, area resampling, and grey PNG
// files that identify reads as 8-bit Gray and our decoder reads back equal.
#include "platform/image/GreyImage.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pemlark::image {
namespace {

// Pixels are given row by row, four bytes each in B, G, R, A order. Nothing checks the count, so a
// caller must pass width * height * 4 bytes. Orientation and pixel order keep the defaults of
// Image.
Image bgraImage(int64_t width, int64_t height, std::vector<uint8_t> bgra) {
    Image image;
    image.width = width;
    image.height = height;
    for (const uint8_t b : bgra)
        image.pixels.push_back(std::byte(b));
    return image;
}

TEST(ImageGrey, OpaqueImagesGiveLuminanceAndClearOnesTheirAlpha) {
    struct Case {
        const char* what;
        Image image;
        std::vector<uint8_t> grey;
    };
    // The first picture is fully opaque, so its luminance counts. The other two hold pixels with
    // alpha below 255, so the colours are ignored and alpha becomes the grey: 64, 64, 64, 128
    // gives 128.
    const std::vector<Case> cases = {
        // Linear luminance of pure red, green and blue (0.2126, 0.7152, 0.0722) at gamma 2.2.
        {"primaries, white and black",
         bgraImage(5, 1, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}),
         {127, 218, 77, 255, 0}},
        {"a clear background gives the silhouette", bgraImage(2, 1, {0, 0, 0, 0, 20, 20, 20, 255}), {0, 255}},
        {"half coverage", bgraImage(1, 1, {64, 64, 64, 128}), {128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GreyImage grey = greyImage(c.image);
        EXPECT_EQ(grey.width, c.image.width);
        for (size_t i = 0; i < c.grey.size(); ++i)
            EXPECT_NEAR(int(grey.pixels[i]), int(c.grey[i]), 1) << "pixel " << i;
    }
    // The orientation is applied: a turned image gives its upright grey.
    Image turned = bgraImage(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    // A quarter turn swaps the sides, so the 2 x 1 picture must come out as 1 x 2.
    turned.orientation = Orientation::right;
    const GreyImage upright = greyImage(turned);
    EXPECT_EQ(upright.width, 1);
    EXPECT_EQ(upright.height, 2);
}

TEST(ImageGrey, ResamplingAveragesAreas) {
    // Half of the samples under each target pixel are 0 and half are 255, so the mean is 127.5,
    // which rounds to 128.
    const GreyImage stripes{4, 2, {0, 255, 0, 255, 0, 255, 0, 255}};
    EXPECT_EQ(resized(stripes, 2, 1).pixels, (std::vector<uint8_t>{128, 128}));
    EXPECT_EQ(resized(stripes, 1, 1).pixels, (std::vector<uint8_t>{128}));
    const GreyImage ramp{3, 1, {0, 90, 180}};
    // Enlarging blends nothing here: each target pixel lies inside one source pixel and takes its
    // value.
    EXPECT_EQ(resized(ramp, 6, 2).pixels, (std::vector<uint8_t>{0, 0, 90, 90, 180, 180, 0, 0, 90, 90, 180, 180}));
    EXPECT_EQ(resized(ramp, 3, 1), ramp);
    // A 2000 x 500 picture fitted into 1024 keeps its mean.
    GreyImage wide{2000, 500, std::vector<uint8_t>(2000 * 500, 77)};
    // Each target pixel covers 1.953125 source pixels a side, so partly covered ones need weights
    // that sum to one, or the flat 77 would drift.
    const GreyImage fitted = resized(wide, 1024, 256);
    EXPECT_EQ(fitted.pixels, std::vector<uint8_t>(1024 * 256, 77));
}

TEST(ImageGrey, PNGFilesAreEightBitGreyAndReadBackEqual) {
    GreyImage image{3, 2, {0, 40, 80, 120, 200, 255}};
    auto png = encodeGreyPNG(image);
    ASSERT_TRUE(png.ok()) << png.error().message;
    auto decoded = decodePNG(*png);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(greyImage(*decoded).width, 3);
    // The decoder gives four bytes a pixel even for a grey file, so every fourth byte is compared.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        EXPECT_EQ(uint8_t(decoded->pixels[i * 4]), image.pixels[i]) << "pixel " << i;

    testing::TempDirectory directory;
    const auto path = directory.path() / "grey.png";
    // The stream is a temporary that closes at the end of this statement, so identify finds the
    // whole file on disk.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    std::string out;
    ASSERT_EQ(test::runShell("identify -format '%wx%h %[channels] %z' " + test::shellQuoted(path.string()), &out), 0)
        << out;
    EXPECT_EQ(out, "3x2 gray 8");

    // A picture without pixels and one with 2 bytes for 16 pixels are errors.
    EXPECT_FALSE(encodeGreyPNG(GreyImage{}).ok());
    EXPECT_FALSE(encodeGreyPNG(GreyImage{4, 4, {1, 2}}).ok());
}

}  // namespace
}  // namespace pemlark::image
