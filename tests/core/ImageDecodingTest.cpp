// Pictures decoded to upright BGRA buffers: the target-size rules (a table and a seeded check
// against a reference written from the rules), the turn of each orientation, EXIF-turned JPEGs
// against ImageMagick's -auto-orient -resize, the premultiplied byte order, the progress, and the
// transform a drawing context takes to draw a stored bitmap upright.
#include "engine/core/ImageDecoding.hpp"

#include "engine/foundation/Progress.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace pemlark {
namespace {

// The picture's sides may be fractional, while the decoded size is in whole pixels.
struct SizeCase {
    const char* label;
    Float2 picture;
    BGRADecodeSizes sizes;
    Int2 expected;
};

TEST(ImageDecodingSize, TheRulesInTheirOrder) {
    // Fitting scales by the smaller ratio of box to picture: 3840 x 1000 into 1920 x 1080 has
    // ratios 0.5 and 1.08, so 0.5 gives 1920 x 500. The bound only shrinks, whereas fitting also
    // enlarges. Own sizes are truncated, so 100.7 becomes 100.
    const SizeCase cases[] = {
        {"own size", {100, 50}, {}, {100, 50}},
        {"beyond 4096 by default", {5000, 2500}, {}, {4096, 2048}},
        {"fitted into maxSize", {3840, 1000}, {.maxSize = Int2{1920, 1080}}, {1920, 500}},
        {"within maxSize: own size", {3840, 1000}, {.maxSize = Int2{4000, 1080}}, {3840, 1000}},
        {"fitting enlarges", {200, 100}, {.scaleToFitSize = Int2{1000, 1000}}, {1000, 500}},
        {"stretched", {50, 50}, {.scaleToSize = Int2{64, 32}}, {64, 32}},
        {"fit wins over stretch and bound",
         {200, 100},
         {.maxSize = Int2{10, 10}, .scaleToSize = Int2{64, 32}, .scaleToFitSize = Int2{1000, 1000}},
         {1000, 500}},
        {"stretch wins over the bound", {200, 100}, {.maxSize = Int2{10, 10}, .scaleToSize = Int2{64, 32}}, {64, 32}},
        {"own size truncated", {100.7f, 50.2f}, {}, {100, 50}},
        {"a half rounds away from zero", {2047, 1000}, {.scaleToFitSize = Int2{1024, 1024}}, {1024, 500}},
        {"a side of 0 gives the box", {0, 10}, {.scaleToFitSize = Int2{30, 20}}, {30, 20}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decodedTargetSize(c.picture, c.sizes), c.expected);
    }
}

// The rules written out once more in double precision from their statement.
Int2 referenceTargetSize(double w, double h, const BGRADecodeSizes& s) {
    // Comparing the aspect ratios tells which side meets the box first. For 5000 x 2500 in a
    // square of 4096 the picture is the wider one (2 against 1), so the width decides: the scale
    // is 0.8192 and the result 4096 x 2048. Heights must not be 0 here; the seeded sides start at
    // 1.
    const auto fit = [](double sw, double sh, double bw, double bh) {
        const double scale = sw / sh >= bw / bh ? bw / sw : bh / sh;
        return Int2{int64_t(std::llround(sw * scale)), int64_t(std::llround(sh * scale))};
    };
    // The order of the returns is the precedence: fit, then stretch, then the bound, which is 4096
    // on each side when none is given.
    if (s.scaleToFitSize) return fit(w, h, double(s.scaleToFitSize->x), double(s.scaleToFitSize->y));
    if (s.scaleToSize) return *s.scaleToSize;
    const double mw = s.maxSize ? double(s.maxSize->x) : 4096, mh = s.maxSize ? double(s.maxSize->y) : 4096;
    // Both sides have to be within the bound. A picture touching it exactly keeps its own size,
    // cut to whole pixels rather than rounded.
    if (w <= mw && h <= mh) return {int64_t(w), int64_t(h)};
    return fit(w, h, mw, mh);
}

TEST(ImageDecodingSize, SeededSizesMatchTheReference) {
    // The fixed seed repeats the same sequence of pictures and rules on each run, so a failure can
    // be reproduced.
    std::mt19937 random(43105);
    std::uniform_int_distribution<int> side(1, 9000);
    std::uniform_int_distribution<int> rule(0, 3);
    int differing = 0;
    for (int i = 0; i < 2000; ++i) {
        const int w = side(random), h = side(random);
        BGRADecodeSizes sizes;
        switch (rule(random)) {
            case 0: break;
            // Initialisers in braces are evaluated from left to right, so x is drawn before y. In
            // a call's argument list the order would be open and the sequence could change between
            // compilers.
            case 1: sizes.maxSize = Int2{side(random), side(random)}; break;
            case 2: sizes.scaleToFitSize = Int2{side(random), side(random)}; break;
            case 3: sizes.scaleToSize = Int2{side(random), side(random)}; break;
        }
        // Sides up to 9000 are exact in single precision; any difference from the reference arises
        // in the scaling, not in this conversion.
        const Int2 got = decodedTargetSize(Float2(float(w), float(h)), sizes);
        const Int2 want = referenceTargetSize(w, h, sizes);
        // Single precision may move a side that lands within a rounding of .5 by one.
        EXPECT_LE(std::abs(got.x - want.x), 1) << w << " x " << h;
        EXPECT_LE(std::abs(got.y - want.y), 1) << w << " x " << h;
        if (got != want) ++differing;
    }
    // One pixel of tolerance alone would let a wrong rounding rule pass, since it too is off by at
    // most one. Allowing fewer than 20 differing pictures in 2000 catches it.
    EXPECT_LT(differing, 20) << "only rounding ties may differ";
}

// Makes a picture whose pixels can be told apart: pixel i holds i * 7, i * 13 and i, each modulo
// 256, so pixel 5 is 35, 65, 5. The values repeat after 256 pixels, so it suits small pictures.
// Alpha is 255, which leaves the colours unchanged by premultiplying.
image::Image numbered(int64_t width, int64_t height, image::Orientation orientation) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.orientation = orientation;
    picture.pixels.resize(size_t(width * height * 4));
    for (int64_t i = 0; i < width * height; ++i) {
        picture.pixels[size_t(i * 4)] = std::byte(uint8_t(i * 7));
        picture.pixels[size_t(i * 4 + 1)] = std::byte(uint8_t(i * 13));
        picture.pixels[size_t(i * 4 + 2)] = std::byte(uint8_t(i));
        picture.pixels[size_t(i * 4 + 3)] = std::byte{255};
    }
    return picture;
}

TEST(ImageDecoding, EveryOrientationComesOutUpright) {
    using image::Orientation;
    for (Orientation o : {Orientation::up, Orientation::down, Orientation::left, Orientation::right,
                          Orientation::upMirrored, Orientation::downMirrored, Orientation::leftMirrored,
                          Orientation::rightMirrored}) {
        SCOPED_TRACE(int(o));
        // Unequal sides make a quarter turn visible in the size as well: 3 x 2 stored becomes 2 x
        // 3 upright.
        const image::Image stored = numbered(3, 2, o);
        std::optional<PixelPointer<BGRAPixel>> decoded = decodeBGRAPixelsFromImage(stored, {}, nullptr);
        ASSERT_TRUE(decoded);
        const image::Image upright = image::upright(stored);
        EXPECT_EQ(decoded->width, upright.width);
        EXPECT_EQ(decoded->height, upright.height);
        // Compares the whole buffer at once, which requires rows that follow each other without
        // padding and the same byte order on both sides.
        EXPECT_EQ(std::memcmp(decoded->ptr, upright.pixels.data(), upright.pixels.size()), 0);
        // The decoded buffer is handed back explicitly once its pixels are no longer read, as
        // after the other successful decodes in these tests.
        decoded->deallocate();
    }
}

TEST(ImageDecoding, PremultipliedBGRAAndTheProgress) {
    // Red at half alpha, straight in the file.
    const std::vector<std::byte> png = test::encodePNG(2, 2, {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128});
    Progress progress;
    std::optional<PixelPointer<BGRAPixel>> decoded = decodeBGRAPixelsFromImage(png, std::nullopt, std::nullopt, &progress);
    ASSERT_TRUE(decoded);
    const BGRAPixel p = (*decoded)(1, 1);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.g, 0);
    // Premultiplied red is 255 * 128 / 255 = 128, with one step allowed for rounding. Straight
    // colour would still read 255.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.a, 128);
    // The progress has reached its end by the time the call returns, without any later step.
    EXPECT_FLOAT_EQ(progress.globalValue(), 1.0f);
    decoded->deallocate();

    // Bytes that are no picture give an empty result, and a null progress is accepted.
    const std::byte notAnImage[] = {std::byte{'h'}, std::byte{'i'}};
    EXPECT_FALSE(decodeBGRAPixelsFromImage(notAnImage, std::nullopt, std::nullopt, nullptr));

    // A picture without pixels: a transparent buffer of the target size.
    image::Image empty;
    // The sides are set but the pixel storage stays empty; that is what makes this a picture
    // without pixels.
    empty.width = 8;
    empty.height = 4;
    // The variable can be reused because its earlier buffer was already given back above.
    decoded = decodeBGRAPixelsFromImage(empty, {.scaleToSize = Int2{5, 3}}, nullptr);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 5);
    EXPECT_EQ(decoded->height, 3);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 5; ++x) EXPECT_EQ((*decoded)(x, y), BGRAPixel{});
    decoded->deallocate();
    // No pixels to make: nothing.
    EXPECT_FALSE(decodeBGRAPixelsFromImage(empty, {.scaleToSize = Int2{0, 3}}, nullptr));
}

// A smooth picture whose quadrants differ, so that a turn or a mirror shows.
std::vector<uint8_t> quadrantPicture(int width, int height) {
    // Red tells left from right (230 or 30) and green top from bottom (200 or 40), so the four
    // quadrants have four different colours. The blue ramp stays within a byte: it ends at 188 for
    // a width of 96.
    std::vector<uint8_t> rgb(size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[size_t((y * width + x) * 3)];
            p[0] = uint8_t(x < width / 2 ? 230 : 30);
            p[1] = uint8_t(y < height / 2 ? 200 : 40);
            p[2] = uint8_t(40 + 150 * x / width);
        }
    return rgb;
}

TEST(ImageDecoding, TurnedJpegsMatchImageMagick) {
    // Without the tool there is no reference to compare with. Where the CI variable is set that
    // counts as a failure, so the check cannot drop out there unnoticed.
    if (test::runShell("command -v convert >/dev/null") != 0) {
        if (std::getenv("CI")) FAIL() << "ImageMagick's convert is missing";
        PEMLARK_MISSING() << "no ImageMagick";
    }
    pemlark::testing::TempDirectory temp;
    const int width = 96, height = 64;
    for (uint16_t exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE(exif);
        const std::vector<std::byte> jpeg = test::encodeJPEG(width, height, quadrantPicture(width, height), exif);
        const std::filesystem::path in = temp.path() / ("o" + std::to_string(exif) + ".jpg");
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before convert reads it.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        const std::filesystem::path out = temp.path() / ("o" + std::to_string(exif) + ".rgba");
        // Half the upright size in each direction.
        const bool sideways = exif >= 5;
        // EXIF values 5 to 8 exchange the sides. The stored 96 x 64 is then 64 x 96 upright, and
        // half of that is 32 x 48.
        const int64_t tw = (sideways ? height : width) / 2, th = (sideways ? width : height) / 2;
        // Orienting comes before resizing, so the size applies to the upright picture. The
        // exclamation mark forces exactly that size whatever the aspect ratio. The output is raw,
        // four bytes a pixel without a header.
        ASSERT_EQ(test::runShell("convert " + test::shellQuoted(in.string()) + " -auto-orient -resize " +
                                 std::to_string(tw) + "x" + std::to_string(th) + "! -depth 8 rgba:" +
                                 test::shellQuoted(out.string())),
                  0);
        std::ifstream reference(out, std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(reference), std::istreambuf_iterator<char>()};
        // Guards the indexing below: the file must hold every pixel that the loops read.
        ASSERT_EQ(expected.size(), size_t(tw * th * 4));

        std::optional<PixelPointer<BGRAPixel>> decoded =
            decodeBGRAPixelsFromImage(jpeg, std::nullopt, Int2{tw, th}, nullptr);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, tw);
        ASSERT_EQ(decoded->height, th);
        // Sums the differences of the three colours; the limit is a mean of 6 levels a channel. A
        // picture mirrored left to right would be 200 off in red almost everywhere, a mean above
        // 60, so a wrong turn cannot pass.
        double total = 0;
        for (int64_t y = 0; y < th; ++y)
            for (int64_t x = 0; x < tw; ++x) {
                const BGRAPixel p = (*decoded)(x, y);
                // The reference has its bytes in the order red, green, blue, alpha, so channels
                // are matched by name and not by position. Reading them as unsigned keeps values
                // above 127 from turning negative.
                const auto* q = reinterpret_cast<const uint8_t*>(&expected[size_t((y * tw + x) * 4)]);
                total += std::abs(int(p.r) - int(q[0])) + std::abs(int(p.g) - int(q[1])) + std::abs(int(p.b) - int(q[2]));
            }
        // Two resamplers differ at the quadrant edges only.
        EXPECT_LT(total / double(tw * th * 3), 6.0);
        decoded->deallocate();
    }
}

TEST(ImageDecoding, TheOrientationTransformMapsTheBitmapOntoTheContext) {
    using image::Orientation;
    const double W = 30, H = 20;
    for (Orientation o : {Orientation::up, Orientation::down, Orientation::left, Orientation::right,
                          Orientation::upMirrored, Orientation::downMirrored, Orientation::leftMirrored,
                          Orientation::rightMirrored}) {
        SCOPED_TRACE(int(o));
        image::Image picture;
        picture.orientation = o;
        const OrientationTransform t = orientationTransform(picture, W, H);
        const bool sideways = image::swapsSides(o);
        // For a sideways bitmap the rectangle is drawn with its sides exchanged, 20 x 30, so that
        // the quarter turn fills the context of 30 x 20.
        EXPECT_EQ(t.rect.size.width, sideways ? H : W);
        EXPECT_EQ(t.rect.size.height, sideways ? W : H);
        // The drawn rectangle's corners land on the context's corners.
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (const graphics::Point corner : {graphics::Point{0, 0}, graphics::Point{t.rect.size.width, 0},
                                             graphics::Point{0, t.rect.size.height},
                                             graphics::Point{t.rect.size.width, t.rect.size.height}}) {
            // Each corner goes through the transform and widens the bounds, which must end as
            // exactly 0 to 30 and 0 to 20.
            const graphics::Point p = t.transform.apply(corner);
            minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
        }
        EXPECT_NEAR(minX, 0, 1e-9);
        EXPECT_NEAR(minY, 0, 1e-9);
        EXPECT_NEAR(maxX, W, 1e-9);
        EXPECT_NEAR(maxY, H, 1e-9);
    }
    // Down: a half turn about the centre.
    image::Image down;
    down.orientation = Orientation::down;
    // The bounds above are the same for a half turn as for no turn at all. Following the origin to
    // the opposite corner, (30, 20), tells the two apart.
    const graphics::Point p = orientationTransform(down, W, H).transform.apply({0, 0});
    EXPECT_NEAR(p.x, W, 1e-9);
    EXPECT_NEAR(p.y, H, 1e-9);
}

}  // namespace
}  // namespace pemlark
