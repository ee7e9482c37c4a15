// Movies through the media layer: assets and their tracks, exact seeks of the video decoder
// identified by each frame's colour, and the audio track reader.
#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioTrackReader.hpp"
#include "platform/media/VideoPlayerItem.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace pemlark::media {
namespace {

using testmedia::VideoSpec;

// The frame number shown in the middle of a BGRA picture.
int64_t frameShown(const gpu::ImageBuffer& image) {
    // Rows are stepped by bytesPerRow, which may be larger than width times four. For a 64 x 48
    // picture this lands on row 24, column 32, so the byte offset is 24 * bytesPerRow + 128.
    const auto* p = reinterpret_cast<const uint8_t*>(image.data()) + (image.height() / 2) * image.bytesPerRow() +
                    (image.width() / 2) * 4;
    // The bytes lie as blue, green, red, so they are handed over in reverse to give red, green,
    // blue.
    return testmedia::identifyFrame({p[2], p[1], p[0]});
}

// Frames count from 1, so frame 1 starts at zero and frame 5 at 30 fps starts at 4/30 s. The time
// stays a ratio of integers, so no rounding can push it into the frame before.
MediaTime frameTime(int64_t frame, int fpsNum, int fpsDen) { return MediaTime::make((frame - 1) * fpsDen, fpsNum); }

class MediaVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder serves the whole suite, and forty.mov is written once for several tests.
        // Tests that need another movie write it under a name of their own; changing forty.mov
        // would break the others.
        sFolder = new testmedia::TemporaryFolder();
        VideoSpec spec;
        spec.frames = 40;
        spec.gop = 10;
        ASSERT_TRUE(testmedia::writeVideo(*sFolder / "forty.mov", spec));
    }
    static void TearDownTestSuite() {
        delete sFolder;
        sFolder = nullptr;
    }
    static testmedia::TemporaryFolder* sFolder;
};
testmedia::TemporaryFolder* MediaVideo::sFolder = nullptr;

TEST_F(MediaVideo, AssetDescribesItsTracks) {
    const auto asset = Asset::make(*sFolder / "forty.mov");
    const auto video = asset->tracks(MediaType::video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_FLOAT_EQ(video[0].nominalFrameRate, 30.0f);
    EXPECT_EQ(video[0].naturalSize, (graphics::Size{64, 48}));
    EXPECT_EQ(video[0].preferredTransform, graphics::AffineTransform::identity);
    EXPECT_NEAR(video[0].timeRange.duration.seconds(), 40.0 / 30.0, 1e-9);
    EXPECT_NEAR(asset->duration().seconds(), 40.0 / 30.0, 1e-9);
    // The track's range leaves out its end: frame 40 starts at 39/30 s and is inside, while a
    // frame 41 would start at 40/30 s, exactly where the range stops.
    EXPECT_TRUE(video[0].timeRange.contains(frameTime(40, 30, 1)));
    EXPECT_FALSE(video[0].timeRange.contains(frameTime(41, 30, 1)));
    EXPECT_TRUE(asset->tracks(MediaType::audio).empty());
}

TEST_F(MediaVideo, UnreadableFilesAreAssetsWithoutTracks) {
    {
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before an asset is made from it.
        std::ofstream(*sFolder / "junk.mov") << "not a movie";
    }
    for (const char* name : {"junk.mov", "missing.mov"}) {
        SCOPED_TRACE(name);
        // Making the asset reports no failure for either file. It comes back with no tracks and
        // zero duration, and the error appears only on the player item made from it.
        const auto asset = Asset::make(*sFolder / name);
        EXPECT_TRUE(asset->tracks(MediaType::video).empty());
        EXPECT_EQ(asset->duration().seconds(), 0.0);
        const auto item = VideoPlayerItem::make(asset);
        EXPECT_EQ(item->status(), VideoPlayerItem::Status::failed);
        // The failure says which file and why.
        ASSERT_TRUE(item->error());
        EXPECT_NE(item->error()->message.find((*sFolder / name).string()), std::string::npos) << item->error()->message;
    }
}

TEST_F(MediaVideo, ExactSeeksShowTheFrameOfTheirTime) {
    const auto item = VideoPlayerItem::make(Asset::make(*sFolder / "forty.mov"));
    ASSERT_EQ(item->status(), VideoPlayerItem::Status::readyToPlay);
    const auto output = item->addVideoOutput();
    // Forwards, backwards across keyframes, repeated and random.
    std::vector<int64_t> order;
    for (int64_t f = 1; f <= 40; ++f) order.push_back(f);
    // Steps back by three from 40 to 1 (40, 37, ... 4, 1), which crosses the ten-frame groups at
    // changing offsets.
    for (int64_t f = 40; f >= 1; f -= 3) order.push_back(f);
    order.insert(order.end(), {7, 7, 21, 11, 40, 1});
    // The seed is fixed and the standard defines this generator's output, so each run seeks the
    // same frames. The remainder plus one keeps them within 1 to 40.
    std::mt19937 random(5);
    for (int i = 0; i < 30; ++i) order.push_back(1 + static_cast<int64_t>(random() % 40));
    for (const int64_t frame : order) {
        SCOPED_TRACE(frame);
        const MediaTime t = frameTime(frame, 30, 1);
        // The seek comes first because the output has a picture only for the time last sought. The
        // seek and the picture are asserted, as the lines below dereference the image.
        ASSERT_TRUE(item->seek(t));
        const auto image = output->copyPixelBuffer(t);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 64u);
        EXPECT_EQ(image->height(), 48u);
        EXPECT_EQ(frameShown(*image), frame);
    }
}

TEST_F(MediaVideo, PicturesAnswerOnlyForTheirOwnTime) {
    const auto item = VideoPlayerItem::make(Asset::make(*sFolder / "forty.mov"));
    const auto output = item->addVideoOutput();
    EXPECT_FALSE(output->copyPixelBuffer(frameTime(1, 30, 1)));  // no seek yet
    ASSERT_TRUE(item->seek(frameTime(5, 30, 1)));
    // The output holds frame 5 now. Asking for frame 9 must give nothing, not the picture at hand.
    EXPECT_FALSE(output->copyPixelBuffer(frameTime(9, 30, 1)));
    // A time inside frame 5's interval is frame 5.
    const auto inside = output->copyPixelBuffer(MediaTime::make(4 * 1000 + 500, 30000));
    // 4500/30000 is 0.15 s, between the start of frame 5 at 4/30 (0.1333) and that of frame 6 at
    // 5/30 (0.1667).
    ASSERT_TRUE(inside);
    EXPECT_EQ(frameShown(*inside), 5);
    // A default-constructed time names no position, so the seek refuses it.
    EXPECT_FALSE(item->seek(MediaTime{}));
}

TEST_F(MediaVideo, NonIntegerFrameRatesSeekExactly) {
    VideoSpec spec;
    spec.fpsNum = 30000;
    spec.fpsDen = 1001;
    spec.frames = 25;
    const auto path = *sFolder / "ntsc.mov";
    ASSERT_TRUE(testmedia::writeVideo(path, spec));
    const auto asset = Asset::make(path);
    ASSERT_EQ(asset->tracks(MediaType::video).size(), 1u);
    EXPECT_NEAR(asset->tracks(MediaType::video)[0].nominalFrameRate, 29.97f, 0.001f);
    const auto item = VideoPlayerItem::make(asset);
    const auto output = item->addVideoOutput();
    for (const int64_t frame : {2, 25, 13, 1, 24}) {
        SCOPED_TRACE(frame);
        // As the frame loader times it: (n − 1) × 1000 at a timescale of 29970.
        const MediaTime t = MediaTime::make((frame - 1) * 1000, 29970);
        // The movie's frames last 1001/30000 s, the requested ones 1000/29970 s, which is very
        // slightly longer. Frame 25 is asked for at 0.8008008 s and starts at 0.8008 s, so the
        // request falls just inside the right frame, not at the end of frame 24.
        ASSERT_TRUE(item->seek(t));
        const auto image = output->copyPixelBuffer(t);
        ASSERT_TRUE(image);
        EXPECT_EQ(frameShown(*image), frame);
    }
}

TEST_F(MediaVideo, RotatedMoviesCarryTheirTransform) {
    VideoSpec spec;
    spec.frames = 3;
    spec.rotationDegrees = 90;
    const auto path = *sFolder / "rotated.mov";
    ASSERT_TRUE(testmedia::writeVideo(path, spec));
    const auto tracks = Asset::make(path)->tracks(MediaType::video);
    ASSERT_EQ(tracks.size(), 1u);
    // The reference points into the local vector above, which must therefore outlive it.
    const graphics::AffineTransform& t = tracks[0].preferredTransform;
    // A quarter turn: the linear part swaps the axes.
    EXPECT_NEAR(std::abs(t.b), 1.0, 1e-4);
    // Only the magnitudes are compared, since the signs of b and c depend on which way the picture
    // turns.
    EXPECT_NEAR(std::abs(t.c), 1.0, 1e-4);
    EXPECT_NEAR(t.a, 0.0, 1e-4);
    EXPECT_NEAR(t.d, 0.0, 1e-4);
}

TEST_F(MediaVideo, AudioTrackReaderKeepsToItsRange) {
    VideoSpec spec;
    spec.frames = 30;
    spec.withAudio = true;
    spec.audio.container = "mov";
    spec.audio.codec = "pcm_s16le";
    spec.audio.frames = 44100;
    const auto path = *sFolder / "withsound.mov";
    ASSERT_TRUE(testmedia::writeVideo(path, spec));
    const auto asset = Asset::make(path);
    const auto audio = asset->tracks(MediaType::audio);
    ASSERT_EQ(audio.size(), 1u);
    ASSERT_TRUE(audio[0].streamDescription);
    EXPECT_EQ(audio[0].streamDescription->sampleRate, 44100);
    EXPECT_EQ(audio[0].streamDescription->channelsPerFrame, 2u);

    Result<std::unique_ptr<AudioTrackReader>> made = AudioTrackReader::make(*asset, audio[0]);
    ASSERT_TRUE(made) << made.error().message;
    AudioTrackReader& reader = **made;
    // The arguments are a start and an end, not a start and a length: 10000 to 30000 leaves 20000
    // frames to read.
    reader.setTimeRange(MediaTime::make(10000, 44100), MediaTime::make(30000, 44100));
    // The output rate equals the track's own, so no resampling alters the samples and they can be
    // compared exactly below.
    ASSERT_TRUE(reader.setOutputSampleRate(44100));
    ASSERT_TRUE(reader.startReading());
    EXPECT_FALSE(reader.startReading());  // once only
    std::vector<int16_t> all;
    while (true) {
        // There are three outcomes: an error, a buffer, or an empty optional inside a good result,
        // which marks the end of the range and leaves the loop.
        Result<std::optional<AudioSampleBuffer>> buffer = reader.copyNextSampleBuffer();
        ASSERT_TRUE(buffer) << buffer.error().message;
        if (!*buffer) break;
        ASSERT_EQ((*buffer)->channelCount, 2u);
        all.insert(all.end(), (*buffer)->samples.begin(), (*buffer)->samples.end());
    }
    // The vector counts samples, not frames; two interleaved channels make 40000 of them.
    ASSERT_EQ(all.size(), 20000u * 2);
    for (int64_t f = 0; f < 20000; ++f) {
        // Output frame f is source frame 10000 + f, with channel 0 at index 2f and channel 1 after
        // it. A range that began one frame early or late would already fail at f = 0.
        ASSERT_EQ(all[2 * f], testmedia::rampSample(10000 + f, 0)) << f;
        ASSERT_EQ(all[2 * f + 1], testmedia::rampSample(10000 + f, 1)) << f;
    }
    const Result<std::unique_ptr<AudioTrackReader>> ofVideo =
        AudioTrackReader::make(*asset, asset->tracks(MediaType::video)[0]);
    ASSERT_FALSE(ofVideo);
    EXPECT_EQ(ofVideo.error().code, ErrorCode::invalid);
}

TEST_F(MediaVideo, CutMoviesNeverShowAnotherFrameForMissingOnes) {
    VideoSpec spec;
    spec.frames = 60;
    spec.gop = 10;
    spec.textured = true;  // frames of some size, so the cut falls among them
    // With the index ahead of the pictures, the cut takes picture data and leaves the index whole.
    // The item can then still become ready and list frames whose data is gone.
    spec.indexFirst = true;
    const auto path = *sFolder / "cut.mov";
    ASSERT_TRUE(testmedia::writeVideo(path, spec));
    // Keeps the first two fifths of the bytes: enough for frames 2 and 3, too little for those
    // near 58.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 5);
    const auto item = VideoPlayerItem::make(Asset::make(path));
    ASSERT_EQ(item->status(), VideoPlayerItem::Status::readyToPlay);
    const auto output = item->addVideoOutput();
    ASSERT_TRUE(item->seek(frameTime(3, 30, 1)));
    ASSERT_TRUE(output->copyPixelBuffer(frameTime(3, 30, 1)));
    // Decoding on from frame 3, and seeking afresh, both run out of data before frame 58.
    for (const int64_t frame : {58, 59, 57}) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(item->seek(frameTime(frame, 30, 1)));
        // After a failed seek the output must be empty for this time, not offer the last picture
        // it decoded.
        EXPECT_FALSE(output->copyPixelBuffer(frameTime(frame, 30, 1)));
    }
    // Running out of data does not spoil the item: a seek back to a frame that survived the cut
    // works again.
    ASSERT_TRUE(item->seek(frameTime(2, 30, 1)));
    const auto image = output->copyPixelBuffer(frameTime(2, 30, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(frameShown(*image), 2);
}

}  // namespace
}  // namespace pemlark::media
