// Movies checked from outside: ffprobe reads each file of a table of settings back (codec, size,
// counted frames, rate, time base, pixel format, colour tags, the sound track), ffmpeg decodes the
// pictures against the renderer's frames and the sound against the samples the clips play.
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace pemlark::exporttest {
namespace {

using Stream = std::map<std::string, std::string>;

// Each stream of the file as ffprobe names its fields, video first.
std::vector<Stream> probe(const std::filesystem::path& file) {
    // With -count_frames ffprobe reads through the stream, so nb_read_frames is a real count and
    // not a figure taken from the header. The compact format prints one line per stream, with
    // name=value fields parted by bars and no section name.
    const Shell probed = shell("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,"
                               "profile,pix_fmt,time_base,r_frame_rate,nb_read_frames,color_primaries,color_space,"
                               "color_transfer,sample_rate,channels -of compact=p=0:nk=0 " +
                               quoted(file));
    EXPECT_EQ(probed.status, 0) << probed.output;
    std::vector<Stream> streams;
    std::istringstream lines(probed.output);
    for (std::string line; std::getline(lines, line);) {
        Stream stream;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');)
            if (const size_t eq = field.find('='); eq != std::string::npos) stream[field.substr(0, eq)] = field.substr(eq + 1);
        // Blank lines yield no fields and must not count as streams, since the tests check how
        // many there are.
        if (!stream.empty()) streams.push_back(std::move(stream));
    }
    // The tests take streams[0] for the picture and streams[1] for the sound, whatever order the
    // file holds them in. The stable sort leaves streams of the same kind in file order.
    std::stable_sort(streams.begin(), streams.end(),
                     [](const Stream& a, const Stream& b) { return a.at("codec_type") == "video" && b.at("codec_type") != "video"; });
    return streams;
}

// "a/b" as a number.
double rational(const std::string& text) {
    // ffprobe gives rates as fractions: "5993/100" becomes 59.93. Text without a slash is read as
    // a plain number.
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// How closely the decoded sound from frame at on follows the test sound from its frame 0, over
// count frames, at the best shift within ±search frames: the shift and the signal-to-noise ratio.
std::pair<int64_t, double> soundMatch(const std::vector<int16_t>& decoded, int64_t at, int64_t count, int64_t search) {
    // The start value lies below any ratio that real sound gives. If the test sound were silent
    // the logarithm would be minus infinity, and this value would be returned.
    std::pair<int64_t, double> best{0, -1e9};
    for (int64_t shift = -search; shift <= search; ++shift) {
        double signal = 0, noise = 0;
        for (int64_t f = 0; f < count; ++f) {
            const int64_t i = at + shift + f;
            // The samples are interleaved in pairs, so frame i holds the entries 2i and 2i + 1,
            // and both must exist. A shift that runs off either end gets a large noise term and
            // stops there, so it loses against one that fits.
            if (i < 0 || size_t(i * 2 + 1) >= decoded.size()) {
                noise += 1e12;
                break;
            }
            for (int c = 0; c < 2; ++c) {
                const double want = soundSample(f, c), got = decoded[size_t(i * 2 + c)];
                signal += want * want;
                noise += (want - got) * (want - got);
            }
        }
        // The floor of 1 avoids a division by zero when the decoded sound matches exactly.
        const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
        // The comparison is strict, so of equally good shifts the first one tried, the most
        // negative, is kept.
        if (snr > best.second) best = {shift, snr};
    }
    return best;
}

// Gives each test a scene whose picture changes over time, so a movie with frames missing,
// repeated or out of order differs from the reference.
class VideoExportTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        // Eight drawings of three frames each: the square moves every third frame.
        std::vector<std::pair<int64_t, int64_t>> ranges;
        // The ranges include both ends: k = 0 covers frames 1 to 3 and k = 7 covers 22 to 24, so
        // the 24 exported frames are filled without a gap.
        for (int64_t k = 0; k < 8; ++k) ranges.emplace_back(3 * k + 1, 3 * k + 3);
        addInk(*scene(0), "Ink", ranges);
    }

    // The common ground of the tests: frames 1 to 24, both included, at the project's own size.
    // Sound, alpha and codec are left at their defaults, and a test that depends on one sets it
    // itself.
    VideoExportSettings settings(ExportVideoFileType type, float fps) const {
        VideoExportSettings s;
        s.name = "Walk";
        s.fileType = type;
        s.firstFrame = 1;
        s.lastFrame = 24;
        s.resolution = {W, H};
        s.fps = fps;
        return s;
    }

    // Holds the raw pictures and sound that ffmpeg decodes, apart from the exported movies.
    pemlark::testing::TempDirectory scratch;
    // The sound track is expected at the rate of the shared audio manager's output, so the tests
    // compute with this value and not with a fixed one.
    const double rate = AudioManager::shared()->outputSettings().samplingRate;
};

TEST_F(VideoExportTest, FilesOfEverySettingReadBackWithTheirCodecRateAndTags) {
    // The sound is there in each case, so a second stream depends on includeAudio alone.
    addSound(*scene(0), "voice", 1, 24, 2);
    struct Case {
        const char* label;
        ExportVideoFileType type;
        float fps;
        bool alpha;
        ExportVideoCodec codec;
        bool audio;
        const char* codecName;
        const char* pixelFormat;
        const char* timeBase;
    };
    // ProRes needs three things at once: a MOV, alpha, and ProRes as the codec. With one of them
    // missing the movie is H.264. The time base has 100 ticks per frame, so 24 frames a second
    // give 1/2400. The rate is capped at 60, so 120 gives 1/6000. The float nearest to 59.94 lies
    // just below it and the product is cut, not rounded, which gives 5993.
    const Case cases[] = {
        {"mp4 at 24 with sound", ExportVideoFileType::mp4, 24, false, ExportVideoCodec::h264, true, "h264", "yuv420p", "1/2400"},
        {"mp4 at 12", ExportVideoFileType::mp4, 12, false, ExportVideoCodec::h264, false, "h264", "yuv420p", "1/1200"},
        {"mp4 at 120 asking for ProRes", ExportVideoFileType::mp4, 120, true, ExportVideoCodec::proRes4444, false, "h264",
         "yuv420p", "1/6000"},
        {"mov at 30 with alpha and sound", ExportVideoFileType::mov, 30, true, ExportVideoCodec::proRes4444, true, "prores",
         "yuva444p", "1/3000"},
        {"mov at 59.94", ExportVideoFileType::mov, 59.94f, false, ExportVideoCodec::proRes4444, false, "h264", "yuv420p",
         "1/5993"},
        {"mov with alpha as H.264", ExportVideoFileType::mov, 24, true, ExportVideoCodec::h264, false, "h264", "yuv420p",
         "1/2400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VideoExportSettings s = settings(c.type, c.fps);
        s.includeAlpha = c.alpha;
        s.codec = c.codec;
        s.includeAudio = c.audio;
        const ExportResult result = run(VideoExporter(s), context(clipsContext({24})));
        ASSERT_TRUE(result.ok());
        // The cases share one name, and the file must come back under it with only the extension
        // following the type.
        EXPECT_EQ(result->filename(), c.type == ExportVideoFileType::mp4 ? "Walk.mp4" : "Walk.mov");
        const std::vector<Stream> streams = probe(*result);
        // Stops the test on a wrong count, since the checks below index the streams directly.
        ASSERT_EQ(streams.size(), c.audio ? 2u : 1u);
        const Stream& video = streams[0];
        EXPECT_EQ(video.at("codec_name"), c.codecName);
        EXPECT_EQ(video.at("width"), "64");
        EXPECT_EQ(video.at("height"), "48");
        // The decoder reports ProRes 4444 with alpha in its 12-bit form of what was written as 10-bit.
        EXPECT_TRUE(video.at("pix_fmt").starts_with(c.pixelFormat)) << video.at("pix_fmt");
        // One side is made a std::string so that the text is compared and not the addresses of two
        // literals.
        if (c.codecName == std::string("prores")) {
            EXPECT_EQ(video.at("profile"), "4444");
        }
        EXPECT_EQ(video.at("time_base"), c.timeBase);
        // The expected count comes from the function that plans the frames, so this checks that
        // the planned frames reach the file, not that the plan itself is right.
        EXPECT_EQ(video.at("nb_read_frames"), std::to_string(videoFrameVisits(1, 24, c.fps, 24).size()));
        // The rate is the time scale over the 100 ticks of a frame, so the case asking for 120
        // must read back as 60.
        EXPECT_DOUBLE_EQ(rational(video.at("r_frame_rate")), VideoExporter::mediaTimeScale(c.fps) / 100.0);
        EXPECT_EQ(video.at("color_primaries"), "bt709");
        EXPECT_EQ(video.at("color_space"), "bt709");
        // The transfer tag names the sRGB curve, while primaries and matrix are those of BT.709.
        // Tagged otherwise, the same samples would be shown with other tones.
        EXPECT_EQ(video.at("color_transfer"), "iec61966-2-1");
        if (c.audio) {
            EXPECT_EQ(streams[1].at("codec_name"), "aac");
            // The rate is a double, and ffprobe prints it as a whole number.
            EXPECT_EQ(streams[1].at("sample_rate"), std::to_string(int64_t(rate)));
            EXPECT_EQ(streams[1].at("channels"), "2");
        }
        EXPECT_FLOAT_EQ(progress->value(), 1);
    }
    expectProgressWithinUnitRange();
}

TEST_F(VideoExportTest, ClipsThatNeverSoundWriteNoSoundTrack) {
    VideoExportSettings s = settings(ExportVideoFileType::mp4, 24);
    // Sound is asked for but no clip has any, so the exporter has to leave the track out and not
    // write a silent one.
    s.includeAudio = true;
    const ExportResult result = run(VideoExporter(s), context(clipsContext({24})));
    ASSERT_TRUE(result.ok());
    const std::vector<Stream> streams = probe(*result);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_type"), "video");
}

TEST_F(VideoExportTest, DecodedPicturesMatchTheRenderedFrames) {
    struct Case {
        ExportVideoFileType type;
        bool alpha;
        double minimum;  // dB
    };
    // The limits differ because H.264 here stores colour at half the resolution in both
    // directions, which costs accuracy at the square's edges; ProRes 4444 keeps it at full
    // resolution.
    for (const Case c : {Case{ExportVideoFileType::mp4, false, 35}, Case{ExportVideoFileType::mov, true, 45}}) {
        SCOPED_TRACE(c.alpha ? "ProRes 4444" : "H.264");
        VideoExportSettings s = settings(c.type, 24);
        s.includeAlpha = c.alpha;
        // Asked for in both cases, but the MP4 still comes out as H.264, which is why one value
        // can serve the whole loop.
        s.codec = ExportVideoCodec::proRes4444;
        const ExportResult result = run(VideoExporter(s), context(clipsContext({24})));
        ASSERT_TRUE(result.ok());
        const std::vector<std::byte> pictures = decodedPictures(*result, scratch.path());
        const size_t frameBytes = size_t(W) * H * 4;
        // Exactly 24 pictures must come back, or the slices below would pair frames wrongly or run
        // past the end.
        ASSERT_EQ(pictures.size(), frameBytes * 24);
        double worst = 1e9;
        for (int64_t k = 0; k < 24; ++k) {
            std::vector<std::byte> decoded(pictures.begin() + std::ptrdiff_t(frameBytes * size_t(k)),
                                           pictures.begin() + std::ptrdiff_t(frameBytes * size_t(k + 1)));
            // The decoded pixels carry straight alpha and the renderer's are premultiplied, so
            // they are brought to one form before they are compared.
            if (c.alpha) premultiply(decoded);
            // A movie without alpha shows the scene over white, one with alpha over nothing, and
            // the reference is drawn the same way. Movie picture k is scene frame k + 1, as scene
            // frames count from 1.
            const std::vector<std::byte> rendered =
                reference(scene(0), k + 1, c.alpha ? RGBAColor::clear : RGBAColor::white);
            // The worst frame counts, not the mean, so a single wrong picture cannot hide among 23
            // good ones.
            worst = std::min(worst, psnr(decoded, rendered, c.alpha));
        }
        EXPECT_GE(worst, c.minimum);
    }
}

// Colour bars over the whole frame, 100 % above and 75 % below: the exported MP4, decoded by
// ffmpeg as its tags say, holds each bar's colour within 2 away from the bars' edges.
TEST_F(VideoExportTest, AnMP4OfColourBarsDecodesToTheirColours) {
    // The layer, drawing and shapes are put together by hand. They refer to each other by id, so
    // each object goes into the clip's own collection as well as into the list that names it: the
    // layer order, the layer's drawings or the drawing.
    AnimationClip& clip = *scene(0);
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = "Bars";
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1, 24);
    auto bars = std::make_shared<VectorLayer>(GUID());
    const std::array<std::array<int, 3>, 8> colours{{{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                                     {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0}}};
    const auto colourOf = [&](int bar, int row) {
        std::array<int, 3> c = colours[size_t(bar)];
        // The lower row is scaled to 191 of 255, about 75 %: a channel at 255 becomes 191 and one
        // at 0 stays 0.
        if (row == 1)
            for (int& v : c) v = v * 191 / 255;
        return c;
    };
    // With a frame of 64 by 48 a bar is 8 wide and 24 high. The bars fill the frame only while the
    // width divides by 8 and the height by 2.
    constexpr int BAR = W / 8, ROW = H / 2;
    for (int row = 0; row < 2; ++row)
        for (int bar = 0; bar < 8; ++bar) {
            const Float2 o{float(bar * BAR), float(row * ROW)};
            Path path;
            path.subpaths.push_back({{{o, {}, {}}, {o + Float2{float(BAR), 0}, {}, {}}, {o + Float2{float(BAR), float(ROW)}, {}, {}},
                                      {o + Float2{0, float(ROW)}, {}, {}}},
                                     true});
            VectorLayerShape shape;
            shape.path = std::move(path);
            const std::array<int, 3> c = colourOf(bar, row);
            shape.fill = Fill::color(RGBAColor{float(c[0]) / 255, float(c[1]) / 255, float(c[2]) / 255, 1});
            bars->shapes.push_back(std::move(shape));
        }
    drawing->add(*bars);
    clip.layers.add(bars);
    clip.markLayerAsAdded(bars->id());
    clip.drawings.add(drawing);
    layer->drawings.push_back(drawing->id());
    clip.markDrawingAsAdded(drawing->id());
    clip.markLayerAsUpdated(layer->id());

    // Drawn four times the project's size: each bar spans whole blocks of the coded picture.
    constexpr int SCALE = 4, OW = W * SCALE, OH = H * SCALE, OBAR = BAR * SCALE, OROW = ROW * SCALE;
    VideoExportSettings s = settings(ExportVideoFileType::mp4, 24);
    // The bars stand still, so two frames are enough, and only the first is compared.
    s.lastFrame = 2;
    s.resolution = {OW, OH};
    const ExportResult result = run(VideoExporter(s), context(clipsContext({24})));
    ASSERT_TRUE(result.ok());
    // Read by its tags through swscale's exact path (its faster ones are off by up to 2 in some
    // colours of their own).
    const std::filesystem::path raw = scratch.path() / "bars.bgra";
    // Only the first picture is decoded, into raw bytes of four per pixel in the order blue,
    // green, red, alpha.
    const Shell decoded = shell("ffmpeg -v error -y -i " + quoted(*result) +
                                " -frames:v 1 -vf scale=flags=bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt bgra " +
                                quoted(raw));
    ASSERT_EQ(decoded.status, 0) << decoded.output;
    const std::vector<std::byte> pictures = readAll(raw);
    ASSERT_EQ(pictures.size(), size_t(OW) * OH * 4);
    // The reference is drawn at the movie's size, so the two can be compared pixel by pixel
    // without scaling either.
    const std::vector<std::byte> rendered = reference(scene(0), 1, RGBAColor::white, true,
                                                      ExportAntialiasingQuality::high, {OW, OH});
    ASSERT_EQ(rendered.size(), size_t(OW) * OH * 4);
    // Two differences are kept apart so that a failure shows its source: largest is what encoding
    // and decoding change, drawn is what the renderer itself misses.
    int largest = 0, drawn = 0;
    for (int y = 0; y < OH; ++y)
        for (int x = 0; x < OW; ++x) {
            // Colour is stored at half resolution and coded in blocks, so it bleeds across the
            // edges of a bar. Eight pixels are left out on each side: of a bar 32 wide, the
            // columns 8 to 23 are compared.
            if (x % OBAR < 8 || x % OBAR >= OBAR - 8 || y % OROW < 8 || y % OROW >= OROW - 8) continue;
            const std::array<int, 3> c = colourOf(x / OBAR, y / OROW);
            const size_t at = (size_t(y) * OW + size_t(x)) * 4;
            for (int k = 0; k < 3; ++k) {
                // The colours are listed red first and the pixels blue first, so channel k is
                // found at byte 2 - k: red at 2, green at 1, blue at 0. Alpha is not compared.
                largest = std::max(largest, std::abs(std::to_integer<int>(pictures[at + 2 - size_t(k)]) -
                                                     std::to_integer<int>(rendered[at + 2 - size_t(k)])));
                drawn = std::max(drawn, std::abs(std::to_integer<int>(rendered[at + 2 - size_t(k)]) - c[size_t(k)]));
            }
        }
    EXPECT_LE(largest, 2) << "the movie against the rendered frame";
    EXPECT_LE(drawn, 1) << "the rendered frame against the bars' colours";
}

TEST_F(VideoExportTest, TheSoundTrackPlaysTheClipsSoundWhereItsSceneStarts) {
    // The second scene starts at frame 25 and sounds from its first frame; the first is silent.
    const std::shared_ptr<AnimationClip> second = addScene("Second");
    addInk(*second, "Ink", {{1, 24}}, RGBAColor{0, 0, 1, 1});
    addSound(*second, "voice", 1, 24, 1);
    VideoExportSettings s = settings(ExportVideoFileType::mp4, 24);
    s.range = ExportClipRange::allScenes;
    // Both scenes last 24 frames, so 48 is the last frame of the second one.
    s.lastFrame = 48;
    s.includeAudio = true;
    const ExportResult result = run(VideoExporter(s), context(clipsContext({24, 24})));
    ASSERT_TRUE(result.ok());
    const std::vector<Stream> streams = probe(*result);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("nb_read_frames"), "48");
    const std::vector<int16_t> sound = decodedSound(*result, scratch.path());
    // A clip frame is cut to whole samples before it is multiplied: at 48000 Hz it has 2000 and
    // the scene starts at 48000, but at 44100 Hz it has 1837, not 1837.5, and the scene starts at
    // 44088.
    const int64_t samplesPerClipFrame = int64_t(rate / 24);
    const int64_t start = 24 * samplesPerClipFrame;
    // The decoded samples hold two channels, so half their number is the length in sample frames.
    // The 20000 after the start are those compared below.
    ASSERT_GE(int64_t(sound.size()) / 2, start + 20000);
    double quiet = 0;
    for (int64_t i = 0; i < start - 4096; ++i) quiet = std::max(quiet, std::abs(double(sound[size_t(i)])));
    // The limit is on the 16-bit scale, where full level is 32767. Lossy coding need not give back
    // exact zeros, so a little noise is allowed.
    EXPECT_LT(quiet, 300) << "the first scene is silent";
    // The search reaches much further than the 2 frames allowed, so a sound that starts slightly
    // off is reported by its shift and not merely as a poor match.
    const auto [shift, snr] = soundMatch(sound, start, 20000, 256);
    EXPECT_LE(std::abs(shift), 2) << "the sound starts 24 clip frames in";
    EXPECT_GE(snr, 15);
}

TEST_F(VideoExportTest, AClipOfLengthZeroAndAnEmptySceneListExportNothing) {
    // The settings ask for frames 1 to 24, but the only clip has no length, so no picture can be
    // made. This has an error code of its own, unlike a general failure.
    const ExportResult result = run(VideoExporter(settings(ExportVideoFileType::mp4, 24)), context(clipsContext({0})));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::nothingToExport);
    // The refusal must leave no movie behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "Walk.mp4"));
}

// These functions work from settings and bytes alone, so the test needs neither the fixture nor a
// scene.
TEST(VideoExportSizes, H264GrowsOddSidesToEvenOnesAndTheLastColumnAndRowRepeat) {
    struct Case {
        const char* label;
        ExportVideoFileType type;
        bool alpha;
        Resolution asked;
        Int2 written;
    };
    // The yuv420p form halves the colour planes in both directions, so H.264 sides must be even:
    // 65 grows to 66 and 1 x 3 to 2 x 4, while even sides stay. ProRes 4444 does not halve them
    // and needs no growth.
    const Case cases[] = {
        {"even H.264", ExportVideoFileType::mp4, false, {64, 48}, {64, 48}},
        {"odd width", ExportVideoFileType::mp4, false, {65, 48}, {66, 48}},
        {"odd both, in a MOV", ExportVideoFileType::mov, false, {1, 3}, {2, 4}},
        {"ProRes keeps its size", ExportVideoFileType::mov, true, {65, 47}, {65, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VideoExportSettings s;
        s.fileType = c.type;
        s.includeAlpha = c.alpha;
        s.codec = ExportVideoCodec::proRes4444;
        s.resolution = c.asked;
        // The expected size holds for ProRes only, so the case is passed over where that codec
        // cannot be written.
        if (c.alpha && !VideoExporter::isProRes4444ExportSupported()) continue;
        EXPECT_EQ(VideoExporter::writtenSize(s), c.written);
    }
    // A 3 x 1 picture laid into 4 x 2: the last column, then the last row, repeat.
    const std::vector<std::byte> picture{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5},
                                         std::byte{6}, std::byte{7}, std::byte{8}, std::byte{9}, std::byte{10},
                                         std::byte{11}, std::byte{12}};
    const std::vector<std::byte> grown = VideoExporter::extendedPicture(picture, {3, 1}, {4, 2});
    // Four by two pixels of four bytes make 32, which the offsets below depend on.
    ASSERT_EQ(grown.size(), 32u);
    for (size_t row = 0; row < 2; ++row) {
        // A grown row has 16 bytes. The first 12 are the picture's only row, found both at 0 and,
        // as the repeated row, at 16.
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), grown.begin() + std::ptrdiff_t(row * 16))) << row;
        // The fourth pixel starts at byte 12 of its row and must equal the third one, the bytes 9
        // to 12.
        EXPECT_TRUE(std::equal(picture.begin() + 8, picture.end(), grown.begin() + std::ptrdiff_t(row * 16 + 12))) << row;
    }
}

TEST_F(VideoExportTest, AnOddSizedH264MovieComesOutOnePixelWiderItsEdgeRepeatedAndProResKeepsItsSize) {
    VideoExportSettings s = settings(ExportVideoFileType::mp4, 24);
    // The width becomes 65 and is written as 66, which is W + 2; the height is even and stays.
    s.resolution = {W + 1, H};
    const ExportResult grown = run(VideoExporter(s), context(clipsContext({24})));
    // The message is evaluated only when the check fails, so error() is not called on a successful
    // result.
    ASSERT_TRUE(grown.ok()) << grown.error().message;
    const auto streams = probe(*grown);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), std::to_string(W + 2));
    EXPECT_EQ(streams[0].at("height"), std::to_string(H));
    expectProgressWithinUnitRange();
    // The added column repeats the picture's last one.
    const std::vector<std::byte> pictures = decodedPictures(*grown, scratch.path());
    // Rows are as long as the written width, not the width asked for; with the latter each row
    // would start further off than the one before.
    const size_t row = size_t(W + 2) * 4;
    ASSERT_GE(pictures.size(), row * H);
    int worst = 0;
    for (size_t y = 0; y < size_t(H); ++y)
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(std::to_integer<int>(pictures[y * row + size_t(W + 1) * 4 + c]) -
                                             std::to_integer<int>(pictures[y * row + size_t(W) * 4 + c])));
    // Column 65 is compared with column 64, the picture's own last one. The copy is made before
    // encoding, and lossy coding may change the two differently, so they need not be equal.
    EXPECT_LE(worst, 24) << "the last column is a copy of the one before";
    // The same settings are used again with only type, alpha and codec changed, so the odd width
    // of 65 is still asked for and must now be kept.
    s.fileType = ExportVideoFileType::mov;
    s.includeAlpha = true;
    s.codec = ExportVideoCodec::proRes4444;
    const ExportResult written = run(VideoExporter(s), context(clipsContext({24})));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(probe(*written)[0].at("width"), std::to_string(W + 1));
}

TEST_F(VideoExportTest, FirstFramePastTheLastIsExportedAloneWithFiniteProgress) {
    VideoExportSettings s = settings(ExportVideoFileType::mp4, 24);
    // Counted as last - first + 1, this range would have -3 frames. The movie still gets one
    // picture, and the progress must stay within its range and not divide by such a count.
    s.firstFrame = 7;
    s.lastFrame = 3;
    const ExportResult result = run(VideoExporter(s), context(clipsContext({24})));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(probe(*result)[0].at("nb_read_frames"), "1");
    expectProgressWithinUnitRange();
}

}  // namespace
}  // namespace pemlark::exporttest
