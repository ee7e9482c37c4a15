// The movie writer checked by ffprobe: containers, codecs, picture formats, colour tags, time
// bases, frame counts and the sound track; a writer that fails or is dropped leaves nothing under
// the file's name, and two writers of one name each write a file of their own; the same frames
// give the same file whatever the process's heap and threads do.
#include "platform/media/VideoWriter.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::media {
namespace {

using test::runShell;
using test::shellQuoted;

std::string probe(const std::filesystem::path& file, const std::string& stream, const std::string& entries) {
    std::string out;
    EXPECT_EQ(runShell("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" + entries +
                           " -of default=noprint_wrappers=1 " + shellQuoted(file.string()),
                       &out),
              0)
        << out;
    return out;
}

// Frame k: a gradient that moves, half of it transparent.
std::vector<std::byte> writerFrame(int w, int h, int k) {
    std::vector<std::byte> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::byte* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const unsigned a = x < w / 2 ? 255 : 128;
            p[0] = std::byte(((x + k * 3) % 256) * a / 255);
            p[1] = std::byte((y * 2 % 256) * a / 255);
            p[2] = std::byte((128 * a) / 255);
            p[3] = std::byte(a);
        }
    return px;
}

struct WriterCase {
    const char* label;
    VideoContainer container;
    VideoEncoder encoder;
    int32_t timeScale;
    bool sound;
    const char* expected;  // ffprobe's codec_name, pix_fmt, colour tags and time base
};

TEST(MediaVideoWriter, WritesTheTracksAsAsked) {
    const WriterCase cases[] = {
        {"mp4 h264 24 fps with sound", VideoContainer::mp4, VideoEncoder::h264, 2400, true,
         "codec_name=h264\nprofile=High\npix_fmt=yuv420p\ncolor_space=bt709\ncolor_transfer=iec61966-2-1\ncolor_primaries=bt709\n"
         "time_base=1/2400\nnb_read_frames=6\n"},
        {"mov prores 59.93 fps", VideoContainer::mov, VideoEncoder::proRes4444, 5993, false,
         "codec_name=prores\nprofile=4444\npix_fmt=yuva444p12le\ncolor_space=bt709\ncolor_transfer=iec61966-2-1\n"
         "color_primaries=bt709\ntime_base=1/5993\nnb_read_frames=6\n"},
    };
    testing::TempDirectory dir;
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir.path() / (std::string(c.label) + (c.container == VideoContainer::mp4 ? ".mp4" : ".mov"));
        VideoWriterSettings s;
        s.container = c.container;
        s.encoder = c.encoder;
        s.width = 64;
        s.height = 48;
        s.timeScale = c.timeScale;
        if (c.sound) s.audioSampleRate = 48000;
        Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
        ASSERT_TRUE(writer) << writer.error().message;
        EXPECT_FALSE(std::filesystem::exists(path));
        const std::filesystem::path temporary = (*writer)->temporaryPath();
        EXPECT_EQ(temporary.parent_path(), path.parent_path()) << "beside it";
        EXPECT_TRUE(temporary.filename().string().starts_with("." + path.filename().string() + ".")) << temporary;
        for (int k = 0; k < 6; ++k) {
            const auto px = writerFrame(64, 48, k);
            ASSERT_TRUE((*writer)->appendVideoFrame(px, 64 * 4, k * 100));
            if (c.sound) {
                // 1/24 s of a 440 Hz tone, 2000 frames per picture; the second picture's sound
                // starts 100 frames late (silence fills in) and the third overlaps (cut).
                std::vector<int16_t> tone(2000 * 2);
                for (int i = 0; i < 2000; ++i)
                    tone[size_t(i) * 2] = tone[size_t(i) * 2 + 1] =
                        int16_t(8000 * std::sin(2 * M_PI * 440 * (k * 2000 + i) / 48000.0));
                const int64_t start = k == 1 ? 2100 : k * 2000;
                ASSERT_TRUE((*writer)->appendAudio(tone, 2000, start));
            }
        }
        ASSERT_TRUE((*writer)->finish());
        EXPECT_FALSE(std::filesystem::exists(temporary));
        EXPECT_EQ(probe(path, "v:0",
                        "codec_name,profile,pix_fmt,color_space,color_transfer,color_primaries,time_base,nb_read_frames"),
                  c.expected);
        EXPECT_EQ(probe(path, "v:0", "width,height"), "width=64\nheight=48\n");
        if (c.sound)
            EXPECT_EQ(probe(path, "a:0", "codec_name,sample_rate,channels"),
                      "codec_name=aac\nsample_rate=48000\nchannels=2\n");
        else
            EXPECT_EQ(probe(path, "a", "codec_name"), "");
    }
}

TEST(MediaVideoWriter, LeavesNothingUnlessFinished) {
    testing::TempDirectory dir;
    VideoWriterSettings s;
    s.width = 32;
    s.height = 32;
    const auto path = dir.path() / "a.mp4";
    {
        Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
        ASSERT_TRUE(writer);
        const auto px = writerFrame(32, 32, 0);
        ASSERT_TRUE((*writer)->appendVideoFrame(px, 32 * 4, 0));
        EXPECT_TRUE(std::filesystem::exists((*writer)->temporaryPath()));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
        ASSERT_TRUE(writer);
        (*writer)->cancel();
        EXPECT_FALSE((*writer)->finish());
        const auto px = writerFrame(32, 32, 0);
        EXPECT_FALSE((*writer)->appendVideoFrame(px, 32 * 4, 0));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // No folder to write into, odd sides for 4:2:0, a short frame.
    EXPECT_FALSE(VideoWriter::create(dir.path() / "missing" / "a.mp4", s));
    s.width = 33;
    EXPECT_FALSE(VideoWriter::create(path, s));
    s.width = 32;
    Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
    ASSERT_TRUE(writer);
    const std::vector<std::byte> small(16);
    EXPECT_FALSE((*writer)->appendVideoFrame(small, 32 * 4, 0));
    EXPECT_TRUE((*writer)->error());
    EXPECT_FALSE((*writer)->finish());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Two movies of one name written at once (two exports of projects of the same name): each writes
// a file of its own, and the name holds each whole movie once it is finished, never a mix.
TEST(MediaVideoWriter, TwoWritersOfOneNameAtOnceEachWriteTheirOwnMovie) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "Demo.mp4";
    struct Movie {
        int32_t width, height;
        int frames;
        std::unique_ptr<VideoWriter> writer;
    };
    Movie movies[] = {{32, 32, 3, nullptr}, {64, 48, 5, nullptr}};
    for (Movie& m : movies) {
        VideoWriterSettings s;
        s.width = m.width;
        s.height = m.height;
        Result<std::unique_ptr<VideoWriter>> made = VideoWriter::create(path, s);
        ASSERT_TRUE(made) << made.error().message;
        m.writer = std::move(*made);
    }
    EXPECT_NE(movies[0].writer->temporaryPath(), movies[1].writer->temporaryPath());
    for (int k = 0; k < 5; ++k)
        for (Movie& m : movies)
            if (k < m.frames)
                ASSERT_TRUE(m.writer->appendVideoFrame(writerFrame(m.width, m.height, k), m.width * 4, k * 100));
    for (const Movie& m : movies) {
        SCOPED_TRACE(m.frames);
        ASSERT_TRUE(m.writer->finish()) << m.writer->error()->message;
        EXPECT_EQ(probe(path, "v:0", "width,height,nb_read_frames"),
                  "width=" + std::to_string(m.width) + "\nheight=" + std::to_string(m.height) +
                      "\nnb_read_frames=" + std::to_string(m.frames) + "\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left";
}

// The temporary file taken away before the end (as another program's clean-up did): the finish
// fails as a failure of the file, and nothing stands under the name.
TEST(MediaVideoWriter, AFileThatCannotBeSyncedIsAFailureOfTheFile) {
    testing::TempDirectory dir;
    const auto path = dir.path() / "a.mp4";
    VideoWriterSettings s;
    s.width = 32;
    s.height = 32;
    Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->appendVideoFrame(writerFrame(32, 32, 0), 32 * 4, 0));
    std::filesystem::remove((*writer)->temporaryPath());
    const Status finished = (*writer)->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().code, ErrorCode::writeFailed) << finished.error().message;
    EXPECT_NE(finished.error().message.find("to sync it"), std::string::npos) << finished.error().message;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MediaVideoWriter, TakesYuvPlanesOnlyOfItsOwnChroma) {
    testing::TempDirectory dir;
    VideoWriterSettings s;
    s.container = VideoContainer::mov;
    s.width = 64;
    s.height = 48;
    s.chroma = VideoChroma::yuv422;
    Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(dir.path() / "a.mov", s);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->pictureChroma(), VideoChroma::yuv422);
    const std::vector<uint8_t> luma(64 * 48, 120), chroma(32 * 48, 90);
    EXPECT_TRUE((*writer)->appendYuvPicture({luma, chroma, chroma}, {64, 32, 32}, 0));
    // Chroma planes of 4:2:0 are half as tall as 4:2:2 needs.
    EXPECT_FALSE((*writer)->appendYuvPicture({luma, std::span(chroma).first(32 * 24), chroma}, {64, 32, 32}, 100));
    EXPECT_FALSE((*writer)->finish());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // An odd width is refused in 4:2:2, or written in 4:4:4; ProRes takes no planes.
    s.width = 63;
    EXPECT_FALSE(VideoWriter::create(dir.path() / "b.mov", s));
    s.fullChromaForOddSides = true;
    writer = VideoWriter::create(dir.path() / "b.mov", s);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->pictureChroma(), VideoChroma::yuv444);
    s.encoder = VideoEncoder::proRes4444;
    writer = VideoWriter::create(dir.path() / "c.mov", s);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->pictureChroma(), std::nullopt);
    EXPECT_FALSE((*writer)->appendYuvPicture({luma, chroma, chroma}, {64, 32, 32}, 0));
}

// Frame k of 6: a disc crossing a checkerboard from right to left, for the encoder's motion search
// and its macroblock tree.
std::vector<std::byte> discFrame(int w, int h, int k) {
    std::vector<std::byte> px(size_t(w) * size_t(h) * 4);
    const double cx = w - 10 - k * w / 9.0, cy = h / 2.0, r = h / 4.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::byte* p = px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const double disc = std::clamp(r - std::hypot(x - cx, y - cy), 0.0, 1.0);
            const bool dark = (x / 8 + y / 8) % 2 != 0;
            p[0] = std::byte(uint8_t(std::lround((dark ? 90 : 230) * (1 - disc) + 40 * disc)));
            p[1] = std::byte(uint8_t(std::lround((dark ? 110 : 240) * (1 - disc) + 90 * disc)));
            p[2] = std::byte(uint8_t(std::lround((dark ? 60 : 200) * (1 - disc) + 250 * disc)));
            p[3] = std::byte{255};
        }
    return px;
}

// Leaves this thread's heap holding freed blocks of many sizes filled with the byte, as a busy
// process leaves it, for the writer's allocations to reuse.
void leaveTheHeapHolding(std::byte fill) {
    std::vector<std::vector<std::byte>> blocks;
    for (size_t size = 256; size <= (size_t(1) << 21); size += size / 4) blocks.emplace_back(size, fill);
}

// The worker pool kept busy allocating, filling and freeing, as renders keep it, until destroyed.
class BusyWorkers {
public:
    BusyWorkers()
        : mDriver([this] {
              for (unsigned round = 0; !mStop.load(); ++round)
                  dispatch::concurrentPerform(64, [&](size_t i) {
                      std::vector<std::byte> block(1024 * (1 + (i * 7 + round) % 96), std::byte(i + round));
                      mSink.fetch_add(unsigned(block[block.size() / 2]), std::memory_order_relaxed);
                  });
          }) {}
    ~BusyWorkers() {
        mStop = true;
        mDriver.join();
    }
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::atomic<unsigned> mSink{0};
    std::thread mDriver;
};

struct SameBitsCase {
    const char* label;
    VideoContainer container;
    VideoEncoder encoder;
    int32_t width, height;
    bool sound;
};

// Pictures that are not a whole number of eight macroblocks wide (one encoder thread at 64 x 48,
// frame threads at 176 x 144), 4:4:4 for odd sides, ProRes whose frame threads still hold the
// picture when the next one comes, and sound.
const SameBitsCase SAME_BITS_CASES[] = {
    {"h264 64x48", VideoContainer::mp4, VideoEncoder::h264, 64, 48, false},
    {"h264 176x144 with sound", VideoContainer::mp4, VideoEncoder::h264, 176, 144, true},
    {"h264 4:4:4 65x49", VideoContainer::mov, VideoEncoder::h264, 65, 49, false},
    {"prores 64x48", VideoContainer::mov, VideoEncoder::proRes4444, 64, 48, false},
};

TEST(MediaVideoWriter, SameFramesWriteTheSameFileWhateverTheProcessDoes) {
    testing::TempDirectory dir;
    const BusyWorkers busy;
    for (const SameBitsCase& c : SAME_BITS_CASES) {
        SCOPED_TRACE(c.label);
        std::vector<std::vector<std::byte>> frames;
        for (int k = 0; k < 6; ++k) frames.push_back(discFrame(c.width, c.height, k));
        std::vector<int16_t> tone(2000 * 2);
        for (int i = 0; i < 2000; ++i)
            tone[size_t(i) * 2] = tone[size_t(i) * 2 + 1] = int16_t(6000 * std::sin(i * 0.07));
        std::string first;
        for (int attempt = 0; attempt < 4; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            leaveTheHeapHolding(std::byte(attempt * 0x55));
            VideoWriterSettings s;
            s.container = c.container;
            s.encoder = c.encoder;
            s.width = c.width;
            s.height = c.height;
            s.fullChromaForOddSides = true;
            if (c.sound) s.audioSampleRate = 48000;
            const auto path = dir.path() / ("movie" + std::to_string(attempt) + ".mov");
            Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(path, s);
            ASSERT_TRUE(writer) << writer.error().message;
            for (int k = 0; k < 6; ++k) {
                ASSERT_TRUE((*writer)->appendVideoFrame(frames[size_t(k)], int64_t(c.width) * 4, k * 100));
                if (c.sound) {
                    ASSERT_TRUE((*writer)->appendAudio(tone, 2000, k * 2000));
                }
            }
            ASSERT_TRUE((*writer)->finish());
            const std::string bytes = testkit::fileBytes(path);
            ASSERT_FALSE(bytes.empty());
            if (attempt == 0) {
                first = bytes;
                continue;
            }
            EXPECT_TRUE(bytes == first) << "the movie differs from the first one written of the same frames";
        }
    }
}

TEST(MediaVideoWriter, ProbesOpenEncodersInMemory) {
    EXPECT_TRUE(VideoWriter::canEncode(VideoEncoder::h264));
    EXPECT_TRUE(VideoWriter::canEncode(VideoEncoder::proRes4444));
    // Debian's HEVC encoder takes no picture format with alpha.
    EXPECT_FALSE(VideoWriter::canEncode(VideoEncoder::hevcWithAlpha));
}

}  // namespace
}  // namespace pemlark::media
