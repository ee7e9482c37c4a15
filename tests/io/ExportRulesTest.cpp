// The rules of an export that need no render: the frames a video or GIF run visits, the clamped
// rates and time scales, delays, numbering, the encoder and anti-aliasing tables, file names and
// the text forms of the settings.
#include "engine/core/FileIO.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "platform/random/RandomSource.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pemlark {
namespace {

// The rules written out plainly: positions from first by clip ÷ export rate, each rounded half
// away from zero (the next position is the frame after); a video keeps going while the next
// position stays within last, a GIF visits positions while they are within last.
float clampedReference(float fps) {
    // NaN needs its own test: it compares false with everything, so it would pass both bounds and
    // be returned as it is. Zero and negative rates become 1.
    if (std::isnan(fps) || fps <= 1) return 1;
    return fps > 60 ? 60 : fps;
}
// Negative values are mirrored because floor(p + 0.5) alone rounds halves upwards: 2.5 gives 3
// either way, but -2.5 would give -2 instead of -3.
int64_t roundedHalfAway(double p) { return p < 0 ? -int64_t(std::floor(-p + 0.5)) : int64_t(std::floor(p + 0.5)); }

// Each entry holds the frame to show, the frame at the following position and a running index from
// 0. The second may lie past the last frame, as it does for the final entry of an equal-rate run.
std::vector<VideoFrameVisit> referenceVideoVisits(int64_t first, int64_t last, float exportFps, float clipFps) {
    const float e = clampedReference(exportFps), c = clampedReference(clipFps);
    std::vector<VideoFrameVisit> out;
    // Compared after clamping, so 90 and 120 count as equal rates, both being 60, and so do 0 and
    // NaN, both being 1.
    if (e == c) {
        // A reversed range is cut to its first frame here, whereas the resampled branch below
        // returns nothing for it.
        const int64_t end = last < first ? first : last;
        for (int64_t f = first, i = 0; f <= end; ++f, ++i) out.push_back({f, f + 1, i});
        return out;
    }
    if (first > last) return out;
    const double step = double(c) / double(e);
    double p = double(first);
    for (int64_t k = 0;; ++k) {
        // Recorded before the range is tested, which is why reversed ranges have to be turned away
        // above. From 1 to 12 at 12 from 24 the step is 2: positions 1, 3, 5, 7, 9 and 11 are
        // recorded, and 13 ends the loop.
        out.push_back({roundedHalfAway(p), roundedHalfAway(p + step), k});
        if (p + step > double(last)) break;
        // The position grows by repeated addition. Computing first + k * step could round
        // differently and move a position that lies close to a half onto another frame.
        p += step;
    }
    return out;
}

// Unlike the video rule, a reversed range gives nothing even at equal rates, since both loops test
// before they record.
std::vector<int64_t> referenceGifVisits(int64_t first, int64_t last, float gifFps, float clipFps) {
    const float g = clampedReference(gifFps), c = clampedReference(clipFps);
    std::vector<int64_t> out;
    if (g == c) {
        for (int64_t f = first; f <= last; ++f) out.push_back(f);
        return out;
    }
    const double step = double(c) / double(g);
    // A position within the whole number last can't round past it. At 10 from 24 the step is 2.4,
    // so 1, 3.4, 5.8, 8.2 and 10.6 give frames 1, 3, 6, 8 and 11, and 13 is out.
    for (double p = double(first); p <= double(last); p += step) out.push_back(roundedHalfAway(p));
    return out;
}

TEST(ExportFrameVisits, RandomRatesAndRangesVisitTheReferenceFrames) {
    // The fixed seed repeats the same trials on every run, so a failing range and pair of rates
    // can be reproduced.
    MersenneTwisterRandomSource source(20240613);
    const auto below = [&](uint64_t bound) { return uniformBelow(bound, [&] { return source.nextBits(); }); };
    const float rates[] = {0, -3, 1, 5, 10, 12, 12.5f, 23.976f, 24, 25, 29.97f, 30, 48, 59.94f, 60, 90, 120,
                           std::numeric_limits<float>::quiet_NaN()};
    for (int trial = 0; trial < 2000; ++trial) {
        const int64_t first = int64_t(below(40)) + 1;
        // From five frames before first to 74 after it, so reversed ranges and single frames occur
        // among the trials.
        const int64_t last = first + int64_t(below(80)) - 5;
        // One draw in three takes an arbitrary rate from 0 to 119.99 in hundredths; the others
        // pick from the table. The bound 18 is the table's length and has to follow it when a rate
        // is added.
        const float exportFps = below(3) == 0 ? float(below(12000)) / 100.0f : rates[below(18)];
        const float clipFps = rates[below(18)];
        SCOPED_TRACE(testing::Message() << first << "…" << last << " at " << exportFps << " from " << clipFps);
        // ASSERT ends the test at the first mismatch, with the trace naming the range and rates,
        // instead of repeating it over the remaining trials.
        ASSERT_EQ(videoFrameVisits(first, last, exportFps, clipFps), referenceVideoVisits(first, last, exportFps, clipFps));
        ASSERT_EQ(gifFrameVisits(first, last, exportFps, clipFps), referenceGifVisits(first, last, exportFps, clipFps));
    }
}

TEST(ExportFrameVisits, TheWorkedExamplesOfVideosAndGifs) {
    const auto frames = [](const std::vector<VideoFrameVisit>& visits) {
        std::vector<int64_t> out;
        for (const VideoFrameVisit& v : visits) out.push_back(v.frame);
        return out;
    };
    EXPECT_EQ(frames(videoFrameVisits(1, 12, 12, 24)), (std::vector<int64_t>{1, 3, 5, 7, 9, 11}));
    // A step of 0.5 gives 1, 1.5, 2, 2.5 and so on up to 4. Halves round up, so frame 1 is shown
    // once and each later frame twice.
    EXPECT_EQ(frames(videoFrameVisits(1, 4, 48, 24)), (std::vector<int64_t>{1, 2, 2, 3, 3, 4, 4}));
    // Past the last frame an equal-rate run still shows the first alone; a resampled one nothing.
    EXPECT_EQ(frames(videoFrameVisits(7, 3, 24, 24)), (std::vector<int64_t>{7}));
    EXPECT_TRUE(videoFrameVisits(7, 3, 12, 24).empty());
    // With a step of 0.8, position 3.4 repeats frame 3 after 2.6 has rounded up to it. The last
    // position within the range is 11.4, so frame 12 is not visited although it belongs to the
    // range.
    EXPECT_EQ(gifFrameVisits(1, 12, 30, 24), (std::vector<int64_t>{1, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 11}));
    EXPECT_EQ(gifFrameVisits(1, 12, 10, 24), (std::vector<int64_t>{1, 3, 6, 8, 11}));
    EXPECT_EQ(gifFrameVisits(1, 3, 24, 12), (std::vector<int64_t>{1, 2, 2, 3, 3}));
    // Both rates clamp to 60 and count as equal, so each frame is visited once.
    EXPECT_EQ(gifFrameVisits(1, 3, 90, 90), (std::vector<int64_t>{1, 2, 3}));
}

TEST(ExportRates, RatesClampAndTimeScalesTruncate) {
    EXPECT_EQ(clampedExportRate(0), 1);
    EXPECT_EQ(clampedExportRate(-5), 1);
    EXPECT_EQ(clampedExportRate(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(clampedExportRate(120), 60);
    // The nearest float to 59.94 lies slightly below it, so a hundred times its value is about
    // 5993.9999 and truncates to 5993. The product needs more than float precision: rounded to a
    // float it would be 5994. The same holds for 29.97 and 2996.
    EXPECT_EQ(VideoExporter::mediaTimeScale(59.94f), 5993);
    EXPECT_EQ(VideoExporter::mediaTimeScale(29.97f), 2996);
    EXPECT_EQ(VideoExporter::mediaTimeScale(24), 2400);
    // The rate is clamped before it is multiplied: 120 counts as 60 and gives 6000, and 0 counts
    // as 1 and gives 100.
    EXPECT_EQ(VideoExporter::mediaTimeScale(120), 6000);
    EXPECT_EQ(VideoExporter::mediaTimeScale(0), 100);
    // Progress of an empty or reversed range stays 0 rather than dividing by nothing.
    EXPECT_EQ(exportProgressFraction(3, 0), 0);
    EXPECT_EQ(exportProgressFraction(3, -4), 0);
    // More frames done than the total still reads as complete, not as 1.25.
    EXPECT_EQ(exportProgressFraction(5, 4), 1);
    EXPECT_FLOAT_EQ(exportProgressFraction(1, 4), 0.25f);
}

TEST(ExportRates, GifDelaysAreTruncatedSumsOfTheFrameDurations) {
    const double d = 1.0 / double(24.0f);
    double held = 0;
    std::vector<int32_t> delays;
    for (int i = 1; i <= 24; ++i) {
        // The sum is accumulated on purpose, since its rounding is part of the expectation. After
        // 6 and after 24 steps it falls just short of 0.25 and of 1 second, so truncation gives 24
        // and 99 rather than 25 and 100.
        held += d;
        if (i == 1 || i == 3 || i == 6 || i == 24) delays.push_back(GifExporter::delayInCentiseconds(held));
    }
    EXPECT_EQ(delays, (std::vector<int32_t>{4, 12, 24, 99}));
    EXPECT_EQ(GifExporter::delayInCentiseconds(1.0 / 60), 1);
    // Infinity has no integer value, and converting it directly would be undefined behaviour; the
    // expected delay is 0.
    EXPECT_EQ(GifExporter::delayInCentiseconds(std::numeric_limits<double>::infinity()), 0);
}

TEST(ExportRates, PixelsCompareBySizeThenByEveryByte) {
    const std::vector<std::byte> a(16, std::byte{7});
    std::vector<std::byte> b = a;
    EXPECT_TRUE(GifExporter::pixelsEqual(a, 2, 2, b, 2, 2));
    // The same 16 bytes read as 4 by 1 instead of 2 by 2: equal bytes don't suffice when the
    // dimensions differ.
    EXPECT_FALSE(GifExporter::pixelsEqual(a, 2, 2, b, 4, 1));
    EXPECT_TRUE(GifExporter::pixelsEqual({}, 3, 0, {}, 3, 0));
    // Byte 13 belongs to the last of the four pixels, so a comparison that stops early would miss
    // it.
    b[13] = std::byte{8};
    EXPECT_FALSE(GifExporter::pixelsEqual(a, 2, 2, b, 2, 2));
}

// The width comes from the digits of the count, not of the number: a count of 24 has two digits,
// so three are written, and 9 of 9 becomes 09. Equal widths make the order of the names the order
// of the frames.
TEST(ExportNames, SequenceNumbersHaveOneDigitMoreThanTheCount) {
    EXPECT_EQ(ImageSequenceExporter::paddedNumber(1, 24), "001");
    EXPECT_EQ(ImageSequenceExporter::paddedNumber(24, 24), "024");
    EXPECT_EQ(ImageSequenceExporter::paddedNumber(9, 9), "09");
    EXPECT_EQ(ImageSequenceExporter::paddedNumber(100, 100), "0100");
    EXPECT_EQ(ImageSequenceExporter::paddedNumber(5, 12), "005");
}

TEST(ExportNames, OutputFilesAreSanitisedAndReplaceTheOlderOne) {
    const std::filesystem::path url = makeExportFileURL("My/Film", "fmproj");
    EXPECT_EQ(url, exportsDirectory() / "My_Film.fmproj");
    // Puts a file at the path, so that the second call has something to replace. That call returns
    // the same path and has already deleted the file, before anything new is written.
    ASSERT_TRUE(FileIO::safeWrite(std::vector<std::byte>(3), url));
    EXPECT_EQ(makeExportFileURL("My/Film", "fmproj"), url);
    EXPECT_FALSE(FileIO::fileExists(url));
    // An empty name becomes an underscore, and an empty extension adds no dot.
    EXPECT_EQ(makeExportFileURL("", "").filename(), "_");
    EXPECT_EQ(makeExportFileURL("a:b", "zip").filename(), "a_b.zip");
}

TEST(ExportSettingsTables, FileTypesReadBackFromTheirTexts) {
    for (const ExportImageFileType type : {ExportImageFileType::png, ExportImageFileType::jpeg, ExportImageFileType::tiff,
                                           ExportImageFileType::bmp, ExportImageFileType::tga})
        EXPECT_EQ(StringConversion<ExportImageFileType>::fromString(toString(type)), type);
    // The texts are case-sensitive and distinct from the file extensions, which are lower case.
    EXPECT_EQ(StringConversion<ExportVideoFileType>::fromString("MOV"), ExportVideoFileType::mov);
    EXPECT_FALSE(StringConversion<ExportVideoFileType>::fromString("mov"));
    EXPECT_EQ(fileExtension(ExportImageFileType::jpeg), "jpeg");
    EXPECT_TRUE(ImageExportSettings{.fileType = ExportImageFileType::tga}.supportsAlpha());
    EXPECT_FALSE(ImageExportSettings{.fileType = ExportImageFileType::bmp}.supportsAlpha());
}

TEST(ExportSettingsTables, OnlyATransparentMovWritesProRes) {
    using media::VideoEncoder;
    // No encoder of this build writes HEVC with alpha; ProRes 4444 is there.
    ASSERT_FALSE(VideoExporter::isHEVCWithAlphaExportSupported());
    ASSERT_TRUE(VideoExporter::isProRes4444ExportSupported());
    struct Case {
        ExportVideoFileType type;
        bool alpha;
        ExportVideoCodec codec;
        VideoEncoder encoder;
    };
    // An mp4 falls back to H.264 whatever codec is set, and so does a mov without alpha that asks
    // for ProRes. A transparent mov asking for h265 gets ProRes 4444, while one asking for h264
    // keeps it.
    const Case cases[] = {
        {ExportVideoFileType::mp4, true, ExportVideoCodec::proRes4444, VideoEncoder::h264},
        {ExportVideoFileType::mp4, true, ExportVideoCodec::h265, VideoEncoder::h264},
        {ExportVideoFileType::mov, false, ExportVideoCodec::proRes4444, VideoEncoder::h264},
        {ExportVideoFileType::mov, true, ExportVideoCodec::proRes4444, VideoEncoder::proRes4444},
        {ExportVideoFileType::mov, true, ExportVideoCodec::h265, VideoEncoder::proRes4444},
        {ExportVideoFileType::mov, true, ExportVideoCodec::h264, VideoEncoder::h264},
    };
    for (const Case& c : cases) {
        VideoExportSettings s;
        s.fileType = c.type;
        s.includeAlpha = c.alpha;
        s.codec = c.codec;
        EXPECT_EQ(VideoExporter::encoderFor(s), c.encoder) << int(c.type) << c.alpha << int(c.codec);
        // Depends on the container and the alpha switch, not on the codec: the last row reports
        // alpha support although its encoder is H.264.
        EXPECT_EQ(s.supportsAlpha(), c.type == ExportVideoFileType::mov && c.alpha);
    }
}

TEST(ExportSettingsTables, AntialiasingLevelsFollowResamplingAndQuality) {
    using Level = TSSAContext::AAQuality;
    using Q = ExportAntialiasingQuality;
    using R = ExportResamplingBehaviour;
    // Names don't map one to one: medium quality uses the low level, and low quality uses none
    // with the second field set. That field alone tells low quality from no anti-aliasing.
    EXPECT_EQ(exportAntialiasing(R::standard, Q::best), (ExportAntialiasing{Level::ultra, false}));
    EXPECT_EQ(exportAntialiasing(R::standard, Q::high), (ExportAntialiasing{Level::high, false}));
    EXPECT_EQ(exportAntialiasing(R::standard, Q::medium), (ExportAntialiasing{Level::low, false}));
    EXPECT_EQ(exportAntialiasing(R::standard, Q::low), (ExportAntialiasing{Level::none, true}));
    EXPECT_EQ(exportAntialiasing(R::standard, Q::none), (ExportAntialiasing{Level::none, false}));
    // Nearest resampling switches the level off even at best quality.
    EXPECT_EQ(exportAntialiasing(R::nearest, Q::best), (ExportAntialiasing{Level::none, false}));
    EXPECT_EQ(exportAntialiasing(R::nearestWithSharpVectors, Q::low), (ExportAntialiasing{Level::none, true}));
}

}  // namespace
}  // namespace pemlark
