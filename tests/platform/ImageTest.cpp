// PNG and JPEG decoding of small real files made in the test, orientation, and damaged files.
#include "tests/testkit/ImageTestFiles.hpp"

#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace pemlark::image {
namespace {

using test::encodeJPEG;
using test::encodePNG;
using test::PngLayout;
using test::jpegClaiming;
using test::pngClaiming;

// The BGRA bytes of pixel (x, y).
std::array<int, 4> pixelAt(const Image& image, int64_t x, int64_t y) {
    // Rows are stored without padding. The bytes are widened to int so that they compare and print
    // as numbers.
    const size_t i = size_t((y * image.width + x) * 4);
    return {int(image.pixels[i]), int(image.pixels[i + 1]), int(image.pixels[i + 2]), int(image.pixels[i + 3])};
}

TEST(ImageDecode, PngLayoutsComeOutAsPremultipliedBgra) {
    // Straight RGBA: opaque red, half-transparent orange, transparent white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 200, 100, 50, 128, 255, 255, 255, 0};
    struct Case {
        const char* label;
        PngLayout layout;
        std::array<std::array<int, 4>, 3> bgra;
    };
    // Each layout keeps what it can of the same three pixels. Premultiplied, the orange becomes
    // 200 * 128 / 255 = 100 in red, 50 in green and 25 in blue. Without alpha it stays at full
    // strength and the transparent white turns opaque. The grey layouts take the red channel,
    // hence 200, or 100 once multiplied by alpha.
    const Case cases[] = {
        {"rgba", PngLayout::rgba, {{{0, 0, 255, 255}, {25, 50, 100, 128}, {0, 0, 0, 0}}}},
        {"rgb", PngLayout::rgb, {{{0, 0, 255, 255}, {50, 100, 200, 255}, {255, 255, 255, 255}}}},
        {"gray", PngLayout::gray, {{{255, 255, 255, 255}, {200, 200, 200, 255}, {255, 255, 255, 255}}}},
        {"gray and alpha", PngLayout::grayAlpha, {{{255, 255, 255, 255}, {100, 100, 100, 128}, {0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Image> image = decode(encodePNG(3, 1, rgba, c.layout));
        ASSERT_TRUE(image) << image.error().message;
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 1);
        EXPECT_EQ(image->pixelOrder, PixelOrder::bgra);
        EXPECT_EQ(image->orientation, Orientation::up);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*image, x, 0), c.bgra[size_t(x)]) << "pixel " << x;
    }
    // 16-bit channels are reduced to 8 bits.
    const Result<Image> deep = decode(encodePNG(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, PngLayout::rgba16));
    ASSERT_TRUE(deep) << deep.error().message;
    // Channels at either end of the 16-bit range must come out as exactly 255 and 0.
    EXPECT_EQ(pixelAt(*deep, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*deep, 1, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(ImageDecode, JpegColourAndGrey) {
    // A single flat colour leaves no detail for JPEG to lose, so only the rounding of its colour
    // conversion remains. That is the tolerance of 3, and any pixel can stand for the whole
    // picture.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i)
        rgb.insert(rgb.end(), {30, 140, 220});
    const Result<Image> colour = decode(encodeJPEG(16, 16, rgb));
    ASSERT_TRUE(colour) << colour.error().message;
    EXPECT_EQ(colour->width, 16);
    const auto p = pixelAt(*colour, 7, 9);
    EXPECT_NEAR(p[0], 220, 3);
    EXPECT_NEAR(p[1], 140, 3);
    EXPECT_NEAR(p[2], 30, 3);
    EXPECT_EQ(p[3], 255);
    const Result<Image> grey = decode(encodeJPEG(16, 16, rgb, std::nullopt, true));
    ASSERT_TRUE(grey) << grey.error().message;
    const auto g = pixelAt(*grey, 3, 3);
    // The grey file holds the first channel of each RGB triple, 30, not a luminance, which would
    // be about 116.
    EXPECT_NEAR(g[0], 30, 3);
    // The three colour bytes come from one grey sample, so they must be equal, not just near.
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
    EXPECT_EQ(g[3], 255);
}

// A 32 × 16 picture of four 16 × 8 quadrants: red, green / blue, white.
std::vector<uint8_t> quadrants() {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            // The colour edges at x = 16 and y = 8 fall on JPEG's 8 x 8 block borders.
            const bool right = x >= 16, bottom = y >= 8;
            if (!right && !bottom)
                rgb.insert(rgb.end(), {255, 0, 0});
            else if (right && !bottom)
                rgb.insert(rgb.end(), {0, 255, 0});
            else if (!right)
                rgb.insert(rgb.end(), {0, 0, 255});
            else
                rgb.insert(rgb.end(), {255, 255, 255});
        }
    return rgb;
}

// Names a colour by which channels exceed 128, which leaves plenty of room for JPEG loss. It only
// suits the four colours of quadrants: yellow would count as R, and black gives a question mark.
char colourAt(const Image& image, int64_t x, int64_t y) {
    const auto p = pixelAt(image, x, y);
    const bool b = p[0] > 128, g = p[1] > 128, r = p[2] > 128;
    if (r && g && b)
        return 'W';
    if (r)
        return 'R';
    if (g)
        return 'G';
    return b ? 'B' : '?';
}

TEST(ImageDecode, ExifOrientationTurnsJpegsUpright) {
    struct Case {
        uint16_t exif;
        Orientation orientation;
        const char* quadrants;  // top left, top right, bottom left, bottom right, seen upright
    };
    // Value 6 traced: stored as R G over B W, the picture is turned a quarter clockwise, so its
    // left column, read from the bottom, becomes the top row, B R, and the right column becomes W
    // G. That reads BRWG.
    const Case cases[] = {
        {1, Orientation::up, "RGBW"},           {2, Orientation::upMirrored, "GRWB"},
        {3, Orientation::down, "WBGR"},         {4, Orientation::downMirrored, "BWRG"},
        {5, Orientation::leftMirrored, "RBGW"}, {6, Orientation::right, "BRWG"},
        {7, Orientation::rightMirrored, "WGBR"}, {8, Orientation::left, "GWRB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exif);
        const Result<Image> stored = decode(encodeJPEG(32, 16, quadrants(), c.exif));
        ASSERT_TRUE(stored) << stored.error().message;
        EXPECT_EQ(stored->orientation, c.orientation);
        EXPECT_EQ(stored->width, 32);  // decoding keeps the stored pixels
        const Image up = upright(*stored);
        EXPECT_EQ(up.orientation, Orientation::up);
        // The sizes an image announces for its upright form must match what turning it really
        // yields, since callers may ask before turning.
        EXPECT_EQ(up.width, stored->uprightWidth());
        EXPECT_EQ(up.height, stored->uprightHeight());
        // Values 5 to 8 include a quarter turn, so 32 x 16 becomes 16 x 32.
        EXPECT_EQ(up.width, swapsSides(c.orientation) ? 16 : 32);
        // Quarter points are the centres of the quadrants, far from the blurred edges. At 32 x 16
        // they are x = 8 and 24 and y = 4 and 12; after a quarter turn they are x = 4 and 12 and y
        // = 8 and 24.
        const int64_t qx = up.width / 4, qy = up.height / 4;
        const std::string seen = {colourAt(up, qx, qy), colourAt(up, 3 * qx, qy), colourAt(up, qx, 3 * qy),
                                  colourAt(up, 3 * qx, 3 * qy)};
        EXPECT_EQ(seen, c.quadrants);
    }
    // Values outside 1...8 mean up.
    const Result<Image> odd = decode(encodeJPEG(32, 16, quadrants(), 9));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->orientation, Orientation::up);
}

TEST(ImageDecode, ExifBlocks) {
    // The second argument picks the byte order, so both orders are read once with an intact block.
    const std::vector<uint8_t> bigEndian = test::exifBlock(6, false), littleEndian = test::exifBlock(8, true);
    EXPECT_EQ(exifOrientation(std::as_bytes(std::span(bigEndian))), Orientation::right);
    EXPECT_EQ(exifOrientation(std::as_bytes(std::span(littleEndian))), Orientation::left);
    const std::vector<uint8_t> good = test::exifBlock(3, true);
    struct Case {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Offsets in the little-endian block: the byte order mark is at 0, the number 42 at 2, the
    // directory offset at 4, the entry count at 8, and the first entry at 10, with its type at 12
    // and its value count at 14. Patching the low byte is enough, as 0xF0 at 4 sends the directory
    // to 240. Cutting to 16 bytes ends inside the 12-byte entry.
    const Case cases[] = {
        {"cut in the header", [](auto& b) { b.resize(6); }},
        {"cut in the entry", [](auto& b) { b.resize(16); }},
        {"no byte order", [](auto& b) { b[0] = 'X'; }},
        {"not 42", [](auto& b) { b[2] = 41; }},
        {"directory past the end", [](auto& b) { b[4] = 0xF0; }},
        {"entry count past the end", [](auto& b) { b[8] = 0xFF; b[9] = 0xFF; }},
        {"orientation of another type", [](auto& b) { b[12] = 4; }},
        {"orientation with two values", [](auto& b) { b[14] = 2; }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case damages a fresh copy, so no damage carries over into the next.
        std::vector<uint8_t> block = good;
        c.damage(block);
        // A block that cannot be read gives no value at all, which differs from reading the value
        // for up.
        EXPECT_EQ(exifOrientation(std::as_bytes(std::span(block))), std::nullopt);
    }
}

TEST(ImageDecode, DamagedAndOversizedFilesAreErrors) {
    std::vector<uint8_t> rgba(64 * 64 * 4);
    // The fixed seed makes the same files on each run. The JPEG's samples are drawn after the
    // PNG's from the same generator, so changing the number of draws above changes the JPEG too.
    // Noise hardly compresses, so a cut at half the file falls in the picture data.
    std::mt19937 random(5);
    for (auto& v : rgba)
        v = uint8_t(random());
    const std::vector<std::byte> png = encodePNG(64, 64, rgba);
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (auto& v : rgb)
        v = uint8_t(random());
    const std::vector<std::byte> jpeg = encodeJPEG(64, 64, rgb);
    // Copies the first size bytes; size must not exceed the file's length.
    const auto cut = [](const std::vector<std::byte>& file, size_t size) {
        return std::vector<std::byte>(file.begin(), file.begin() + std::ptrdiff_t(size));
    };
    std::vector<std::byte> badCrc = png;
    // An exclusive or with a nonzero value is sure to change the byte, so the checksum of the
    // chunk around it no longer matches.
    badCrc[png.size() / 2] ^= std::byte{0x55};
    std::vector<std::byte> badJpegHeader = jpeg;
    // The first four bytes stay, so the file is still recognised as JPEG and fails as invalid
    // rather than unsupported.
    for (size_t i = 4; i < 40; ++i)
        badJpegHeader[i] = std::byte{0xFF};

    struct Case {
        const char* label;
        std::vector<std::byte> bytes;
        ErrorCode code;
    };
    // The codes separate three kinds of failure: no known signature is unsupported, a known format
    // with broken content is invalid, and a size past the limits is pastLimit. The cut of 14 bytes
    // removes the 12-byte end chunk and two bytes of the checksum before it, so all the compressed
    // data is there and the file must still be refused.
    const Case cases[] = {
        {"empty", {}, ErrorCode::unsupported},
        {"neither format", std::vector<std::byte>(100, std::byte{7}), ErrorCode::unsupported},
        {"PNG signature only", cut(png, 8), ErrorCode::invalid},
        {"PNG cut in half", cut(png, png.size() / 2), ErrorCode::invalid},
        {"PNG cut in its last data chunk", cut(png, png.size() - 14), ErrorCode::invalid},
        {"PNG with a damaged chunk", badCrc, ErrorCode::invalid},
        {"PNG claiming 70000 pixels a side", pngClaiming(70000, 1), ErrorCode::pastLimit},
        {"PNG claiming 2^30 pixels", pngClaiming(32768, 32768), ErrorCode::pastLimit},
        {"JPEG markers only", cut(jpeg, 3), ErrorCode::invalid},
        {"JPEG cut in its headers", cut(jpeg, 200), ErrorCode::invalid},
        {"JPEG cut in its data", cut(jpeg, jpeg.size() / 2), ErrorCode::invalid},
        {"JPEG with damaged headers", badJpegHeader, ErrorCode::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Image> image = decode(c.bytes);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().code, c.code) << image.error().message;
    }
    EXPECT_NE(decode(pngClaiming(70000, 1)).error().message.find("beyond the sides taken"), std::string::npos);
    // The undamaged files decode, so the failures above come from the damage and not from the way
    // the files were made.
    ASSERT_TRUE(decode(png));
    ASSERT_TRUE(decode(jpeg));
}

// The size a file declares, read from its header alone: hand-made files claiming far more than
// their data holds give their claims.
TEST(ImageDecode, HeadersGiveTheDeclaredSize) {
    const std::vector<std::byte> png = encodePNG(6, 5, std::vector<uint8_t>(6 * 5 * 4, 9));
    const std::vector<std::byte> jpeg = encodeJPEG(7, 3, std::vector<uint8_t>(7 * 3 * 3, 9));
    struct Case {
        const char* label;
        std::vector<std::byte> bytes;
        FileFormat format;
        int64_t width, height;
    };
    // The claimed sizes have no matching pixel data behind them, and readInfo still has to report
    // them as they stand. Both sides differ in every case, so swapped width and height would be
    // noticed.
    const Case cases[] = {
        {"PNG", png, FileFormat::png, 6, 5},
        {"JPEG", jpeg, FileFormat::jpeg, 7, 3},
        {"PNG claiming 31744 x 3078", pngClaiming(31744, 3078), FileFormat::png, 31744, 3078},
        {"413-byte JPEG claiming 31744 x 3078", jpegClaiming(31744, 3078, 413), FileFormat::jpeg, 31744, 3078},
        {"500-byte JPEG claiming 65280 x 235", jpegClaiming(65280, 235, 500), FileFormat::jpeg, 65280, 235},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<ImageInfo> info = readInfo(c.bytes);
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->format, c.format);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
    }
    // The third argument is the length of the whole file, which the labels above rely on.
    EXPECT_EQ(jpegClaiming(31744, 3078, 413).size(), 413u);
    const auto cut = [](const std::vector<std::byte>& file, size_t size) {
        return std::vector<std::byte>(file.begin(), file.begin() + std::ptrdiff_t(size));
    };
    // A signature names the format but holds no size, so it is not enough for an answer.
    const std::pair<const char*, std::vector<std::byte>> damaged[] = {
        {"empty", {}}, {"PNG signature only", cut(png, 8)}, {"JPEG markers only", cut(jpeg, 3)}};
    for (const auto& [label, bytes] : damaged) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(readInfo(bytes));
    }
}

// The decoder needs the whole image in memory; a tiny file claiming a huge image is refused before
// that memory is taken, while a huge image that compresses well still decodes.
TEST(ImageDecode, PngsClaimingMorePixelsThanTheirDataHoldsAreRefusedAtOnce) {
    struct Case {
        const char* label;
        uint32_t width, height;
    };
    // All sides stay at 65535 or less and the pixel counts at 2^28 or less, so these are refused
    // as invalid, not as past a limit. The single row would need only 262140 bytes in memory: what
    // counts is the claim against the data, not the size alone.
    const Case cases[] = {
        {"16384 x 16384", 16384, 16384},
        {"one long row", 65535, 1},
        {"4096 x 4096", 4096, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::byte> file = pngClaiming(c.width, c.height);
        // Makes sure that the helper's file really is tiny, as the claim is only absurd next to so
        // little data.
        ASSERT_LT(file.size(), 200u);
        const Result<Image> image = decode(file);
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().code, ErrorCode::invalid);
        EXPECT_NE(image.error().message.find("compressed data cannot hold"), std::string::npos) << image.error().message;
    }
    const std::vector<uint8_t> transparent(1024 * 1024 * 4, 0);
    const std::vector<std::byte> sparse = encodePNG(1024, 1024, transparent);
    // The pixels take 4194304 bytes and the file must stay below 20971, a ratio of more than 200
    // to 1. This holds the refusal above to claims that are truly impossible: a stricter bound
    // would turn away such real pictures.
    EXPECT_LT(sparse.size(), 1024u * 1024 * 4 / 200);
    const Result<Image> image = decode(sparse);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(image->width, 1024);
}

// Every prefix and random byte changes of both formats: an image or an error, never a crash.
TEST(ImageDecode, MangledFilesNeverCrash) {
    std::vector<uint8_t> rgba(24 * 24 * 4, 90);
    const std::vector<std::byte> png = encodePNG(24, 24, rgba);
    std::vector<uint8_t> rgb(24 * 24 * 3, 40);
    // Carries an orientation of 6, so that cuts and changes can also hit the Exif block.
    const std::vector<std::byte> jpeg = encodeJPEG(24, 24, rgb, uint16_t(6));
    std::mt19937 random(9);
    for (const auto& file : {png, jpeg}) {
        // Tries the lengths 0, 3, 6 and so on, below the full size. The result is dropped, because
        // returning at all is what is tested.
        for (size_t size = 0; size < file.size(); size += 3)
            (void)decode(std::span(file).first(size));
        for (int round = 0; round < 300; ++round) {
            std::vector<std::byte> mangled = file;
            // The bound is drawn again at each check, so between one and four writes happen per
            // round. They may hit the same place or write the value already there.
            for (int k = 0; k < 1 + int(random() % 4); ++k)
                mangled[random() % mangled.size()] = std::byte(random());
            const Result<Image> image = decode(mangled);
            // Some changes leave a file that still decodes, which is allowed; the image must then
            // have a size above zero and exactly four bytes a pixel.
            if (image) {
                EXPECT_GT(image->width, 0);
                EXPECT_EQ(image->pixels.size(), size_t(image->width * image->height * 4));
            }
        }
    }
}

TEST(ImageOperations, ResamplingAveragesArea) {
    Image two;
    two.width = 2;
    two.height = 1;
    two.pixels = {std::byte{0}, std::byte{100}, std::byte{200}, std::byte{255},
                  std::byte{100}, std::byte{100}, std::byte{0}, std::byte{255}};
    const Image one = resized(two, 1, 1);
    // Each channel is averaged on its own: blue (0 + 100) / 2 = 50, green 100, red (200 + 0) / 2 =
    // 100, alpha 255.
    EXPECT_EQ(pixelAt(one, 0, 0), (std::array<int, 4>{50, 100, 100, 255}));
    const Image big = resized(one, 3, 2);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(big, x, y), pixelAt(one, 0, 0));
    // Sides below one are raised to one instead of failing or giving an empty image.
    EXPECT_EQ(resized(two, 0, -3).width, 1);

    // Upright pixels are scaled to fit 4096 × 4096, keeping the aspect ratio.
    Image wide;
    wide.width = 5000;
    wide.height = 100;
    wide.pixelOrder = PixelOrder::rgba;
    wide.pixels.assign(5000 * 100 * 4, std::byte{0});
    for (size_t i = 0; i < wide.pixels.size(); i += 4)
        wide.pixels[i] = std::byte{255};  // red in RGBA order
    const Image fitted = uprightBGRAPixels(wide);
    // The longer side sets the scale, 4096 / 5000 = 0.8192. The height would be 81.92 and is cut
    // to 81, not rounded.
    EXPECT_EQ(fitted.width, 4096);
    EXPECT_EQ(fitted.height, 81);
    EXPECT_EQ(fitted.pixelOrder, PixelOrder::bgra);
    // Red moves from the first byte to the third. Alpha was left at 0 and stays so, and the colour
    // is not multiplied by it again.
    EXPECT_EQ(pixelAt(fitted, 100, 40), (std::array<int, 4>{0, 0, 255, 0}));
    const Image small = uprightBGRAPixels(two);
    // A picture that already fits is not enlarged; its bytes come back unchanged.
    EXPECT_EQ(small.pixels, two.pixels);
}

// Down, up, across and odd scales of a seeded noisy picture keep the bytes they had.
TEST(ImageOperations, ResamplingKeepsItsBytes) {
    Image noise;
    noise.width = 97;
    noise.height = 61;
    // The C++ standard fixes the output of mt19937 for a given seed, so the same noise arises on
    // every platform and the stored hashes hold. A distribution class would not give that
    // guarantee.
    std::mt19937 random(7);
    noise.pixels.resize(size_t(noise.width * noise.height * 4));
    for (std::byte& b : noise.pixels) b = std::byte(random());
    struct Case {
        int64_t width, height;
        uint64_t hash;
    };
    // The cases mix the two directions: 97 x 200 and 300 x 61 change one side only, while 250 x 19
    // and 5 x 140 grow one side and shrink the other. The hashes record the present output, so any
    // change to weights or rounding fails here, and new values belong in the table only when the
    // new output is intended.
    const Case cases[] = {
        {48, 30, 10232825569306329146ull},  {13, 7, 11513166615829093697ull},   {1, 1, 5011225693357106395ull},
        {97, 200, 16586073749630624030ull}, {300, 61, 17159249577415394471ull}, {250, 19, 14925161568186793510ull},
        {5, 140, 15305888759603875202ull},  {96, 60, 17315808894001200136ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Image out = resized(noise, c.width, c.height);
        // This is 64-bit FNV-1a: combine each byte by exclusive or, then multiply, wrapping at
        // 2^64. It depends on the order of the bytes, so pixels that trade places change the hash
        // as well.
        uint64_t hash = 14695981039346656037ull;
        for (std::byte b : out.pixels) hash = (hash ^ uint64_t(b)) * 1099511628211ull;
        EXPECT_EQ(hash, c.hash) << std::hex << hash;
    }
}

}  // namespace
}  // namespace pemlark::image
