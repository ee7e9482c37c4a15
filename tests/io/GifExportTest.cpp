// GIFs checked from outside: gifsicle reads frames, delays and the loop block back, giflib
// decodes each frame against the rendered one within the palette's steps and the threshold.
#include "engine/io/export/GifExporter.hpp"

#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "platform/image/Image.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace pemlark::exporttest {
namespace {

// The defaults stand for a listing that was not understood: -1 images means that gifsicle printed
// no image count, unlike a count of 0.
struct GifInfo {
    int images = -1;
    bool loops = false;
    std::vector<std::string> delays;  // as gifsicle prints them, "0.12s"
};

// Searches the text gifsicle prints. Delays are kept as text in file order, so tests compare them
// exactly; a frame for which no delay is printed adds no entry.
GifInfo gifInfo(const std::filesystem::path& file) {
    const Shell info = shell("gifsicle --info " + quoted(file));
    EXPECT_EQ(info.status, 0) << info.output;
    GifInfo out;
    std::smatch m;
    if (std::regex_search(info.output, m, std::regex(R"((\d+) images?)"))) out.images = std::stoi(m[1]);
    out.loops = info.output.find("loop forever") != std::string::npos;
    const std::regex delay(R"(delay (\d+\.\d+s))");
    for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), delay); it != std::sregex_iterator(); ++it)
        out.delays.push_back((*it)[1]);
    return out;
}

class GifExportTest : public ExportFixture {
protected:
    // The range is inclusive; tests that need a start other than frame 1 change firstFrame
    // afterwards. The name becomes the file name, Loop.gif.
    GifExportSettings settings(int64_t last, float fps = 24) const {
        GifExportSettings s;
        s.name = "Loop";
        s.firstFrame = 1;
        s.lastFrame = last;
        s.resolution = {W, H};
        s.fps = fps;
        return s;
    }
    pemlark::testing::TempDirectory scratch;
};

// At 24 fps a position lasts 4 cs, so the first drawing, held over frames 1 to 3, is stored once
// with 0.12s and the second, held over six frames, with 0.24s.
TEST_F(GifExportTest, HeldDrawingsBecomeOneFrameOfTheirSummedDelay) {
    addInk(*scene(0), "Ink", {{1, 3}, {4, 9}, {10, 10}, {11, 34}});
    const ExportResult result = run(GifExporter(settings(34)), context(clipsContext({34})));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->filename(), "Loop.gif");
    const GifInfo info = gifInfo(*result);
    EXPECT_EQ(info.images, 4);
    EXPECT_TRUE(info.loops);
    EXPECT_EQ(info.delays, (std::vector<std::string>{"0.12s", "0.24s", "0.04s", "0.99s"}));
    EXPECT_FLOAT_EQ(progress->value(), 1);
    expectProgressWithinUnitRange();
}

TEST_F(GifExportTest, ResampledRatesSkipOrRepeatSourceFrames) {
    // A drawing for each frame keeps neighbouring pictures different. Held drawings would merge
    // into one image, and the counts below would no longer show which source frames were picked.
    std::vector<std::pair<int64_t, int64_t>> everyFrame;
    for (int64_t f = 1; f <= 24; ++f) everyFrame.emplace_back(f, f);
    addInk(*scene(0), "Ink", everyFrame);
    struct Case {
        float fps;
        int images;
        std::string first, second;
    };
    // 12 per second shows every second frame for 8 cs. At 48 positions advance by half a frame,
    // halves rounded up: frame 1 is shown once (2 cs), every later frame twice (4 cs), the repeat
    // lengthening the frame before it rather than rendering again.
    for (const Case& c : {Case{12, 12, "0.08s", "0.08s"}, Case{48, 24, "0.02s", "0.04s"}}) {
        SCOPED_TRACE(c.fps);
        const ExportResult result = run(GifExporter(settings(24, c.fps)), context(clipsContext({24})));
        ASSERT_TRUE(result.ok());
        const GifInfo info = gifInfo(*result);
        EXPECT_EQ(info.images, c.images);
        ASSERT_GE(info.delays.size(), 2u);
        EXPECT_EQ(info.delays[0], c.first);
        EXPECT_EQ(info.delays[1], c.second);
    }
}

// The rate shown for a GIF is the one its stored delay plays at, not the one asked for.
TEST_F(GifExportTest, ThePlaybackRateIsTheRateOfTheDelayTheFileStores) {
    struct Case {
        float fps, plays;
    };
    // The delay is stored in whole centiseconds with the fraction cut off: 100 / 24 = 4.17 becomes
    // 4, which plays at 25. The case of 60 tells cutting from rounding: 1.67 becomes 1 and plays
    // at 100, where 2 would play at 50.
    for (const Case& c : {Case{24, 25}, Case{30, 100.0f / 3}, Case{12, 12.5f}, Case{60, 100}, Case{25, 25}, Case{1, 1}})
        EXPECT_NEAR(GifExporter::playbackRate(c.fps), c.plays, 0.01) << c.fps;

    std::vector<std::pair<int64_t, int64_t>> everyFrame;
    for (int64_t f = 1; f <= 24; ++f) everyFrame.emplace_back(f, f);
    addInk(*scene(0), "Ink", everyFrame);
    for (const float fps : {12.0f, 24.0f, 30.0f}) {
        SCOPED_TRACE(fps);
        const ExportResult result = run(GifExporter(settings(24, fps)), context(clipsContext({24})));
        ASSERT_TRUE(result.ok());
        const GifInfo info = gifInfo(*result);
        ASSERT_FALSE(info.delays.empty());
        const double seconds = std::stod(info.delays[0]);  // the first frame holds one position
        EXPECT_NEAR(GifExporter::playbackRate(fps), 1 / seconds, 0.01);
    }
}

TEST_F(GifExportTest, DecodedFramesMatchTheRenderedOnesWithinPaletteAndThreshold) {
    addInk(*scene(0), "Ink", {{1, 2}, {3, 4}, {5, 6}});
    // The veil's alpha of 0.4 lies below the threshold of 0.5, so where it covers nothing it has
    // to vanish, and where it lies over the opaque ink the blended colour has to appear.
    addInk(*scene(0), "Veil", {{1, 6}}, RGBAColor{0, 0.5f, 1, 0.4f});
    GifExportSettings s = settings(6);
    s.dithering = false;
    s.bitDepth = 16;
    s.alphaThreshold = 0.5f;
    const ExportResult result = run(GifExporter(s), context(clipsContext({6})));
    ASSERT_TRUE(result.ok());
    // -U undoes frame optimisation, so each exploded file holds the whole picture and not just the
    // part that changed; the files are numbered from f.000.
    const Shell exploded = shell("gifsicle -U --explode " + quoted(*result) + " -o " + quoted(scratch.path() / "f"));
    ASSERT_EQ(exploded.status, 0) << exploded.output;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        char name[16];
        std::snprintf(name, sizeof name, "f.%03d", k);
        std::ifstream in(scratch.path() / name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Result<image::Image> decoded = image::decodeGIF(std::as_bytes(std::span(bytes)));
        ASSERT_TRUE(decoded) << decoded.error().message;
        ASSERT_EQ(decoded->width, W);
        // Frames 1, 3 and 5 are the first frames of the three drawings. Straight alpha is asked
        // for because the decoded colours are not multiplied by alpha either.
        const std::vector<std::byte> rendered = reference(scene(0), 2 * k + 1, RGBAColor::clear, false);
        int mismatches = 0;
        for (size_t i = 0; i < rendered.size(); i += 4) {
            // Half of 255 is 127.5, so 127 is taken as the lowest alpha that is shown. Hidden
            // pixels are checked for alpha alone; shown ones may differ by up to 8 in each colour
            // byte.
            const bool shown = uint8_t(rendered[i + 3]) >= 127;
            const uint8_t alpha = uint8_t(decoded->pixels[i + 3]);
            bool ok = shown ? alpha == 255 : alpha == 0;
            for (size_t c = 0; shown && c < 3; ++c)
                ok = ok && std::abs(int(uint8_t(decoded->pixels[i + c])) - int(uint8_t(rendered[i + c]))) <= 8;
            mismatches += ok ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(GifExportTest, ARangeOutsideEveryClipWritesAFramelessGif) {
    addInk(*scene(0), "Ink", {{1, 5}});
    GifExportSettings s = settings(12);
    // Frames 10 to 12 lie past the only clip, which covers 1 to 5, and the export still has to
    // succeed.
    s.firstFrame = 10;
    const ExportResult result = run(GifExporter(s), context(clipsContext({5})));
    ASSERT_TRUE(result.ok());
    // The header, the loop block and the trailer; gifsicle reads it and lists no image.
    const Shell info = shell("gifsicle --info " + quoted(*result));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("image #"), std::string::npos) << info.output;
    std::ifstream in(*result, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes.starts_with("GIF89a"));
    EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with(";"));
}

// Frames 7 and 3 both lie inside the clip, so the reversed order alone empties the range. An image
// count of -1 or 0 is accepted as no image, and the range check also rejects infinite or NaN
// progress.
TEST_F(GifExportTest, AFirstFramePastTheLastWritesAFramelessGifWithFiniteProgress) {
    addInk(*scene(0), "Ink", {{1, 24}});
    GifExportSettings s = settings(3);
    s.firstFrame = 7;
    const ExportResult result = run(GifExporter(s), context(clipsContext({24})));
    ASSERT_TRUE(result.ok());
    const GifInfo info = gifInfo(*result);
    EXPECT_LE(info.images, 0);
    EXPECT_TRUE(info.delays.empty());
    expectProgressWithinUnitRange();
}

// A length of 0 gives the scene the range 1 to 0. The older file carries the name this export
// would use, so its absence afterwards shows that no stale result survives the failure.
TEST_F(GifExportTest, AnEmptyClipListExportsNothingAndLeavesNoFile) {
    const std::filesystem::path older = exportsDirectory() / "Loop.gif";
    std::filesystem::create_directories(older.parent_path());
    std::ofstream(older) << "older";
    const ExportResult result = run(GifExporter(settings(3)), context(clipsContext({0})));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::nothingToExport);
    EXPECT_FALSE(std::filesystem::exists(older));
}

}  // namespace
}  // namespace pemlark::exporttest
