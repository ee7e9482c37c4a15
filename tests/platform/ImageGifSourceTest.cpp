// Animated GIF frames: a file written with every disposal, transparency, interlacing and a frame
// reaching past the screen comes out frame by frame as ImageMagick's coalesce composites it, with
// the frame count and delays gifsicle reports; damaged files are errors or keep the frames before
// the damage.
#include "platform/image/GifSource.hpp"

#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <gif_lib.h>

namespace pemlark::image {
namespace {

std::vector<std::byte> gifFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

struct GifFrame {
    int left, top, width, height;
    int disposal;
    int delay;        // hundredths
    int transparent;  // index or NO_TRANSPARENT_COLOR
    bool interlaced;
    bool control = true;  // written with a graphics control block
};

// A 9 x 7 screen with a four-colour global table; frame pixels cycle through the indices by
// position so that each frame's placement shows.
void writeGif(const std::filesystem::path& path, const std::vector<GifFrame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    ASSERT_EQ(EGifPutScreenDesc(gif, 9, 7, 2, 0, map), GIF_OK);
    int serial = 0;
    for (const GifFrame& f : frames) {
        if (f.control) {
            GraphicsControlBlock control{};
            control.DisposalMode = f.disposal;
            control.DelayTime = f.delay;
            control.TransparentColor = f.transparent;
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), GIF_OK);
        }
        ASSERT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr), GIF_OK);
        std::vector<GifPixelType> rows(size_t(f.width) * size_t(f.height));
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) rows[size_t(y * f.width + x)] = GifPixelType((x + 2 * y + serial) % 4);
        // Interlaced frames are written in pass order.
        std::vector<int> order;
        if (f.interlaced) {
            static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = START[pass]; y < f.height; y += STEP[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) ASSERT_EQ(EGifPutLine(gif, rows.data() + size_t(y * f.width), f.width), GIF_OK);
        ++serial;
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
}

bool gifToolsPresent() {
    if (test::runShell("command -v convert >/dev/null && command -v gifsicle >/dev/null") == 0) return true;
    if (std::getenv("CI")) ADD_FAILURE() << "ImageMagick's convert or gifsicle is missing";
    return false;
}

TEST(ImageGifSource, FramesCompositeAsImageMagickCoalescesThem) {
    if (!gifToolsPresent()) PEMLARK_MISSING() << "no convert or gifsicle";
    testing::TempDirectory temp;
    const std::filesystem::path file = temp.path() / "anim.gif";
    const std::vector<GifFrame> frames = {
        {0, 0, 9, 7, DISPOSE_DO_NOT, 0, NO_TRANSPARENT_COLOR, false},  // the whole screen, kept
        {2, 1, 4, 4, DISPOSE_BACKGROUND, 1, 1, false},                  // cleared after it shows
        {1, 2, 5, 4, DISPOSE_PREVIOUS, 29, 2, true},                    // interlaced, restored after
        {4, 3, 3, 3, DISPOSAL_UNSPECIFIED, 10, 0, false},
        {6, 4, 5, 5, DISPOSE_DO_NOT, 7, 3, false},                      // reaching past the screen
        {0, 0, 2, 2, DISPOSAL_UNSPECIFIED, 0, NO_TRANSPARENT_COLOR, false, /*control*/ false},
    };
    writeGif(file, frames);
    const std::vector<std::byte> bytes = gifFileBytes(file);
    Result<GifSource> source = GifSource::open(bytes);
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->width(), 9);
    EXPECT_EQ(source->height(), 7);

    // Count and delays as gifsicle reads them.
    std::string info;
    ASSERT_EQ(test::runShell("gifsicle --info " + test::shellQuoted(file.string()), &info), 0);
    const std::regex imagesRe(R"((\d+) images)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(info, match, imagesRe)) << info;
    EXPECT_EQ(source->frameCount(), std::stoll(match[1]));
    std::vector<double> reported;
    const std::regex delayRe(R"(delay ([0-9.]+)s)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), delayRe); it != std::sregex_iterator(); ++it)
        reported.push_back(std::stod((*it)[1]));
    // gifsicle names only the delays that are not zero.
    std::vector<double> ours;
    for (int64_t i = 0; i < source->frameCount(); ++i)
        if (const std::optional<double> d = source->delay(i); d && *d > 0) ours.push_back(*d);
    ASSERT_EQ(ours.size(), reported.size()) << info;
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], reported[i], 1e-9);
    EXPECT_EQ(source->delay(0), 0.0);
    EXPECT_EQ(source->delay(2), 0.29);
    EXPECT_EQ(source->delay(5), std::nullopt) << "no control block";
    EXPECT_EQ(source->delay(6), std::nullopt) << "out of range";

    // Every frame against ImageMagick's coalesced frame.
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(file.string()) + " -coalesce -depth 8 +adjoin " +
                             test::shellQuoted("rgba:" + (temp.path() / "frame-%d.rgba").string())),
              0);
    for (int64_t i = 0; i < source->frameCount(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        Result<Image> frame = source->frame(i);
        ASSERT_TRUE(frame) << frame.error().message;
        ASSERT_EQ(frame->width, 9);
        ASSERT_EQ(frame->height, 7);
        const std::vector<std::byte> reference = gifFileBytes(temp.path() / ("frame-" + std::to_string(i) + ".rgba"));
        ASSERT_EQ(reference.size(), frame->pixels.size());
        int differing = 0;
        for (size_t p = 0; p < reference.size(); p += 4) {
            const bool clear = reference[p + 3] == std::byte{0};
            const bool same = clear ? frame->pixels[p + 3] == std::byte{0}
                                    : frame->pixels[p + 0] == reference[p + 2] && frame->pixels[p + 1] == reference[p + 1] &&
                                          frame->pixels[p + 2] == reference[p + 0] && frame->pixels[p + 3] == reference[p + 3];
            if (!same) ++differing;
        }
        EXPECT_EQ(differing, 0);
    }
    // Going back decodes from the start again and gives the same pixels.
    Result<Image> third = source->frame(3);
    Result<Image> first = source->frame(1);
    ASSERT_TRUE(third && first);
    EXPECT_EQ(source->frame(3)->pixels, third->pixels);
    EXPECT_FALSE(source->frame(6));
    EXPECT_FALSE(source->frame(-1));
}

TEST(ImageGifSource, DamagedFilesKeepTheFramesBeforeTheDamage) {
    testing::TempDirectory temp;
    const std::filesystem::path file = temp.path() / "two.gif";
    writeGif(file, {{0, 0, 9, 7, DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR, false},
                    {0, 0, 9, 7, DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR, false}});
    const std::vector<std::byte> bytes = gifFileBytes(file);
    ASSERT_TRUE(GifSource::open(bytes));
    EXPECT_EQ(GifSource::open(bytes)->frameCount(), 2);

    // Cut inside the second frame's data: one frame is left, and it decodes.
    Result<GifSource> cut = GifSource::open(std::span(bytes).first(bytes.size() - 6));
    ASSERT_TRUE(cut) << cut.error().message;
    EXPECT_EQ(cut->frameCount(), 1);
    EXPECT_TRUE(cut->frame(0));

    struct Bad {
        const char* label;
        std::vector<std::byte> data;
    };
    std::vector<std::byte> noImage(bytes.begin(), bytes.begin() + 13 + 12);  // header, screen and table
    noImage.push_back(std::byte{0x3B});                                     // the trailer
    std::vector<std::byte> huge = bytes;
    huge[6] = huge[7] = huge[8] = huge[9] = std::byte{0xFF};  // a 65535 x 65535 screen
    // 20545 x 12869: one screen fits the decode limits, the three a source holds do not.
    std::vector<std::byte> threeScreens = bytes;
    threeScreens[6] = std::byte{0x41}, threeScreens[7] = std::byte{0x50};
    threeScreens[8] = std::byte{0x45}, threeScreens[9] = std::byte{0x32};
    // An image descriptor of 65535 x 65535 on the 9 x 7 screen: beyond the pixel limit.
    std::vector<std::byte> hugeImage = bytes;
    const size_t descriptor = size_t(std::find(hugeImage.begin() + 13 + 12, hugeImage.end(), std::byte{0x2C}) - hugeImage.begin());
    ASSERT_LT(descriptor, hugeImage.size());
    for (size_t i = 5; i < 9; ++i) hugeImage[descriptor + i] = std::byte{0xFF};
    const Bad cases[] = {
        {"not a GIF", {std::byte{'G'}, std::byte{'I'}, std::byte{'X'}}},
        {"the header only", std::vector<std::byte>(bytes.begin(), bytes.begin() + 20)},
        {"no image", noImage},
        {"a screen beyond the limits", huge},
        {"a screen of 20545 x 12869", threeScreens},
        {"a first image of 65535 x 65535", hugeImage},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(GifSource::open(c.data));
        EXPECT_FALSE(decode(c.data));
    }
}

}  // namespace
}  // namespace pemlark::image
