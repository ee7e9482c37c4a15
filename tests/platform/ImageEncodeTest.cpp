// The still-image writers checked from outside: ImageMagick's identify reads back the size, the
// alpha and the pixels of each file, tiffinfo the associated alpha; the TGA header byte for byte;
// the first frame of a GIF made by giflib.
#include "platform/image/Image.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pemlark::image {
namespace {

using test::runShell;
using test::shellQuoted;

// A 6 × 4 image, premultiplied BGRA: opaque red, green and blue columns, a half-transparent red
// column, then clear.
Image encodeSample() {
    Image image;
    image.width = 6;
    image.height = 4;
    image.pixelOrder = PixelOrder::bgra;
    for (int y = 0; y < 4; ++y) {
        // Bytes run blue, green, red, alpha, so {0, 0, 255, 255} is red. The fourth pixel is full
        // red already multiplied by its alpha: 255 * 128 / 255 = 128.
        const uint8_t row[6][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
                                   {0, 0, 128, 128}, {0, 0, 0, 0},     {0, 0, 0, 0}};
        for (const auto& p : row)
            for (uint8_t b : p) image.pixels.push_back(std::byte(b));
    }
    return image;
}

// The stream closes when the function returns, so the file is complete on disk before a caller
// hands the path to an outside tool.
std::filesystem::path writeBytes(const testing::TempDirectory& dir, const std::string& name,
                                 const std::vector<std::byte>& bytes) {
    const auto path = dir.path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A failing command is recorded without stopping the test, and whatever it printed is still
// returned. The format needs quoting because it holds spaces, percent signs and braces.
std::string identify(const std::filesystem::path& path, const std::string& format) {
    std::string out;
    EXPECT_EQ(runShell("identify -format " + shellQuoted(format) + " " + shellQuoted(path.string()), &out), 0) << out;
    return out;
}

struct EncodeCase {
    const char* label;
    const char* name;
    Result<std::vector<std::byte>> (*encode)(const Image&);
    const char* magick;    // identify's %m
    bool keepsAlpha;       // identify's %A
    // Null skips the comparison, as for JPEG, whose lossy coding need not return the exact colour.
    const char* redPixel;  // the first pixel as identify's %[pixel:p{0,0}] prints it
};

// Fixes the quality so that the two-argument encoder fits the one-argument pointer in EncodeCase.
Result<std::vector<std::byte>> jpegAtBest(const Image& image) { return encodeJPEG(image, 1.0); }

TEST(ImageEncode, FilesReadBackWithTheirSizeAlphaAndColour) {
    const EncodeCase cases[] = {
        {"png", "a.png", pemlark::image::encodePNG, "PNG", true, "srgba(255,0,0,1)"},
        {"tiff", "a.tiff", encodeTIFF, "TIFF", true, "srgba(255,0,0,1)"},
        {"bmp", "a.bmp", encodeBMP, "BMP3", false, "srgb(255,0,0)"},
        {"tga", "a.tga", encodeTGA, "TGA", true, "srgba(255,0,0,1)"},
        {"jpeg", "a.jpeg", jpegAtBest, "JPEG", false, nullptr},
    };
    testing::TempDirectory dir;
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        Result<std::vector<std::byte>> bytes = c.encode(encodeSample());
        ASSERT_TRUE(bytes) << bytes.error().message;
        const auto path = writeBytes(dir, c.name, *bytes);
        EXPECT_EQ(identify(path, "%m %w %h"), std::string(c.magick) + " 6 4");
        const std::string alpha = identify(path, "%A");
        // Either word counts as having alpha and any other answer as having none, so the check
        // does not hang on one spelling.
        EXPECT_EQ(alpha == "True" || alpha == "Blend", c.keepsAlpha) << alpha;
        if (c.redPixel) {
            EXPECT_EQ(identify(path, "%[pixel:p{0,0}]"), c.redPixel);
        }
    }
}

TEST(ImageEncode, TiffMarksItsAlphaAssociated) {
    testing::TempDirectory dir;
    Result<std::vector<std::byte>> bytes = encodeTIFF(encodeSample());
    ASSERT_TRUE(bytes);
    const auto path = writeBytes(dir, "a.tiff", *bytes);
    std::string info;
    ASSERT_EQ(runShell("tiffinfo " + shellQuoted(path.string()), &info), 0) << info;
    EXPECT_NE(info.find("assoc-alpha"), std::string::npos) << info;
    EXPECT_NE(info.find("LZW"), std::string::npos) << info;
    // The half-transparent red is stored premultiplied (128 at 128), so a reader shows full red.
    EXPECT_EQ(identify(path, "%[pixel:p{3,0}]"), "srgba(255,0,0,0.501961)");
}

TEST(ImageEncode, TgaHeaderAndStraightPixelsAsGiven) {
    Image image = encodeSample();
    image.width = 1920;
    image.height = 1080;
    image.pixels.assign(size_t(1920) * 1080 * 4, std::byte{0});
    // A blue of 1 at alpha 128 would become 2 if it were divided by its alpha. Finding 1 again at
    // byte 18, just past the header, shows that the stored bytes are written unchanged.
    image.pixels[0] = std::byte{1};
    image.pixels[3] = std::byte{128};
    Result<std::vector<std::byte>> bytes = encodeTGA(image);
    ASSERT_TRUE(bytes);
    // The size sits in bytes 12 to 15, low byte first: 0x07 * 256 + 0x80 = 1920 and 0x04 * 256 +
    // 0x38 = 1080.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x07, 0x38, 0x04, 0x20, 0x28};
    ASSERT_EQ(bytes->size(), 18 + image.pixels.size());
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(unsigned((*bytes)[i]), header[i]) << "byte " << i;
    EXPECT_EQ(unsigned((*bytes)[18]), 1u);
    EXPECT_EQ(unsigned((*bytes)[21]), 128u);
    // Two bytes hold at most 65535, so this width must give an error and not wrap to 0.
    image.width = 65536;
    EXPECT_FALSE(encodeTGA(image));
}

TEST(ImageEncode, JpegQualityTradesSizeAndDecodesBack) {
    Image image;
    image.width = 64;
    image.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The largest product is 63 * 4 = 252, so no channel wraps. The exclusive-or adds fine
            // detail, which gives the quality setting something to discard.
            const uint8_t p[4] = {uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4), 255};
            for (uint8_t b : p) image.pixels.push_back(std::byte(b));
        }
    Result<std::vector<std::byte>> low = encodeJPEG(image, 0.1);
    Result<std::vector<std::byte>> high = encodeJPEG(image, 1.0);
    // A quality that is not a number must still yield a file. Ordered comparisons with NaN are
    // false, so a plain range check would not catch it.
    Result<std::vector<std::byte>> nan = encodeJPEG(image, std::nan(""));
    ASSERT_TRUE(low && high && nan);
    EXPECT_LT(low->size(), high->size());
    Result<Image> back = decodeJPEG(*high);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 64);
    // Blue was written as x * 4, here 20 * 4 = 80; the margin of 4 allows for the coding loss.
    EXPECT_NEAR(int(back->pixels[4 * (10 * 64 + 20) + 0]), 80, 4);  // blue of (20, 10)
    Image empty;
    EXPECT_FALSE(encodeJPEG(empty, 1.0));
}

// A 3 × 2 GIF of one frame placed at (1, 0) of size 2 × 2 on a 3 × 2 screen, index 1 transparent.
std::vector<std::byte> smallGif(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_NE(gif, nullptr);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    // giflib accepts only a power of two as the number of colours.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, 3, 2, 2, 0, map), GIF_OK);
    GraphicsControlBlock control{};
    control.TransparentColor = 1;
    control.DelayTime = 4;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows it, so it has to be written
    // before the image descriptor.
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), GIF_OK);
    // Passing no local colour map makes the frame use the screen's table.
    EXPECT_EQ(EGifPutImageDesc(gif, 1, 0, 2, 2, false, nullptr), GIF_OK);
    GifPixelType rows[2][2] = {{0, 1}, {2, 0}};
    for (auto& row : rows) EXPECT_EQ(EGifPutLine(gif, row, 2), GIF_OK);
    // Closing writes the trailer, so it must come before the file is read back. giflib copied the
    // map for the screen, which leaves this one for the caller to free.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {reinterpret_cast<const std::byte*>(bytes.data()), reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()};
}

TEST(ImageDecodeGif, FirstFrameOnItsScreen) {
    testing::TempDirectory dir;
    const std::vector<std::byte> bytes = smallGif(dir.path() / "a.gif");
    Result<Image> image = decodeGIF(bytes);
    ASSERT_TRUE(image) << image.error().message;
    ASSERT_EQ(image->width, 3);
    ASSERT_EQ(image->height, 2);
    // Steps by a fixed 3 pixels a row, which is why the size is asserted first. The text lists
    // blue, green, red, alpha.
    const auto pixel = [&](int x, int y) {
        const std::byte* p = image->pixels.data() + (size_t(y) * 3 + size_t(x)) * 4;
        return std::to_string(int(p[0])) + "," + std::to_string(int(p[1])) + "," + std::to_string(int(p[2])) + "," +
               std::to_string(int(p[3]));
    };
    EXPECT_EQ(pixel(0, 0), "0,0,0,0");  // outside the frame
    EXPECT_EQ(pixel(1, 0), "0,0,255,255");
    EXPECT_EQ(pixel(2, 0), "0,0,0,0");  // the transparent index
    // Screen (1, 1) is the frame's (0, 1), since the frame starts one column in; index 2 there is
    // blue.
    EXPECT_EQ(pixel(1, 1), "255,0,0,255");
    // Damaged and foreign data are errors.
    EXPECT_FALSE(decodeGIF(std::span(bytes).first(20)));
    const std::byte png[] = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'}, std::byte{'G'}};
    EXPECT_FALSE(decodeGIF(png));
}

}  // namespace
}  // namespace pemlark::image
