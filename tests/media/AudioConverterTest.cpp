#include "engine/media/AudioConverter.hpp"

#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/AudioFile.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace pemlark {
namespace {

using testmedia::AudioSpec;

media::AudioStreamDescription storedFormat(const std::filesystem::path& path, uint64_t* bytes = nullptr) {
    const Result<std::unique_ptr<media::AudioFile>> file = media::AudioFile::open(path);
    EXPECT_TRUE(file) << file.error().message;
    if (!file) return {};
    if (bytes) *bytes = (*file)->audioDataByteCount();
    return (*file)->dataFormat();
}

TEST(AudioConverter, WritesSixteenBitWavAt44kKeepingTheChannels) {
    struct Case {
        const char* label;
        AudioSpec spec;
        uint32_t channels;
    };
    AudioSpec mp3;
    mp3.container = "mp3";
    mp3.codec = "libmp3lame";
    mp3.rate = 48000;
    mp3.frames = 48000;
    mp3.sample = testmedia::sine(440);
    AudioSpec mono;
    mono.channels = 1;
    mono.frames = 22050;
    AudioSpec six;
    six.container = "flac";
    six.codec = "flac";
    six.channels = 6;
    six.rate = 22050;
    six.frames = 22050;
    const Case cases[] = {{"48 kHz stereo mp3", mp3, 2}, {"mono wav", mono, 1}, {"6-channel 22 kHz flac", six, 6}};
    testmedia::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto source = folder / (std::string(c.label) + "." + c.spec.container);
        ASSERT_TRUE(testmedia::writeAudio(source, c.spec));
        const auto destination = folder / "out" / "nested" / (std::string(c.label) + ".wav");
        ASSERT_TRUE(AudioConverter::convert(source, destination, nullptr, 1.0));
        uint64_t bytes = 0;
        const media::AudioStreamDescription f = storedFormat(destination, &bytes);
        EXPECT_EQ(f, media::AudioStreamDescription::pcm16(44100, c.channels));
        // One second of source (half for the mono file) at 44.1 kHz; the mp3 adds its padding.
        const double seconds = static_cast<double>(c.spec.frames) / c.spec.rate;
        EXPECT_NEAR(static_cast<double>(bytes / (2 * c.channels)), seconds * 44100, 3000) << bytes;
    }
}

TEST(AudioConverter, ConvertedSamplesMatchALosslessSource) {
    testmedia::TemporaryFolder folder;
    AudioSpec spec;
    spec.frames = 30000;
    ASSERT_TRUE(testmedia::writeAudio(folder / "in.wav", spec));
    ASSERT_TRUE(AudioConverter::convert(folder / "in.wav", folder / "out.wav", nullptr, 0));
    const Result<std::unique_ptr<media::AudioFile>> file = media::AudioFile::open(folder / "out.wav");
    ASSERT_TRUE(file) << file.error().message;
    std::vector<int16_t> samples(60000);
    ASSERT_EQ((*file)->readBytes(0, 120000, samples.data()).valueOr(0u), 120000u);
    for (int f = 0; f < 30000; f += 7) ASSERT_EQ(samples[2 * f + 1], testmedia::rampSample(f, 1)) << f;
}

TEST(AudioConverter, ReportsProgressOnTheMainQueue) {
    testmedia::TemporaryFolder folder;
    AudioSpec spec;
    spec.frames = 44100 * 2;
    ASSERT_TRUE(testmedia::writeAudio(folder / "in.wav", spec));
    const auto progress = std::make_shared<Progress>();
    std::vector<float> seen;
    const auto subscription = progress->subscribeGlobalValue([&](const float& v) { seen.push_back(v); });
    // Converted off the main thread, as the import does: the updates wait on the main queue.
    bool converted = false;
    std::thread worker([&] { converted = AudioConverter::convert(folder / "in.wav", folder / "out.wav", progress, 4.0).ok(); });
    worker.join();
    ASSERT_TRUE(converted);
    EXPECT_FLOAT_EQ(progress->globalValue(), 0.0f);
    testkit::drainAll();
    EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
    // Two of the expected four seconds: the updates climb to one half, then the end sets 1.
    float highestUpdate = 0;
    for (const float v : seen)
        if (v < 1.0f) highestUpdate = std::max(highestUpdate, v);
    EXPECT_NEAR(highestUpdate, 0.5f, 0.01f);
    EXPECT_TRUE(progress->localRangeStack().empty());
}

TEST(AudioConverter, CancellationEndsWithSuccessAndAPartialFile) {
    testmedia::TemporaryFolder folder;
    AudioSpec spec;
    spec.frames = 44100 * 3;
    ASSERT_TRUE(testmedia::writeAudio(folder / "in.wav", spec));
    const auto progress = std::make_shared<Progress>();
    progress->cancel();
    ASSERT_TRUE(AudioConverter::convert(folder / "in.wav", folder / "out.wav", progress, 3.0));
    testkit::drainAll();
    EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
    uint64_t bytes = 0;
    EXPECT_EQ(storedFormat(folder / "out.wav", &bytes).channelsPerFrame, 2u);
    // One read of 32 KiB was written before the cancellation was seen.
    EXPECT_EQ(bytes, 32768u);
}

TEST(AudioConverter, FailuresCarryTheirConversionErrors) {
    testmedia::TemporaryFolder folder;
    {
        std::ofstream(folder / "words.mp3") << "no sound in here";
    }
    AudioSpec spec;
    ASSERT_TRUE(testmedia::writeAudio(folder / "ok.wav", spec));
    testmedia::writeWavClaiming(folder / "hostile.wav", 1140858688, 1);
    // 200 KB declaring 1 Hz: 100,000 s, past a WAVE file once at 44.1 kHz.
    testmedia::writeWavClaiming(folder / "one hertz.wav", 1, 1, 200'000);
    const std::filesystem::path blocker = folder / "file";
    {
        std::ofstream(blocker) << "x";
    }
    struct Case {
        const char* label;
        std::filesystem::path from, to;
        ErrorCode code;
    };
    const Case cases[] = {
        {"missing source", folder / "missing.wav", folder / "a.wav", ErrorCode::general},
        {"not a sound file", folder / "words.mp3", folder / "b.wav", ErrorCode::general},
        {"destination under a file", folder / "ok.wav", blocker / "c.wav", ErrorCode::general},
        {"a sample rate of 1140858688 Hz", folder / "hostile.wav", folder / "d.wav", ErrorCode::unsupported},
        {"100,000 s at 1 Hz", folder / "one hertz.wav", folder / "f.wav", ErrorCode::unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto progress = std::make_shared<Progress>();
        const Status result = AudioConverter::convert(c.from, c.to, progress, 1.0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        testkit::drainAll();
        EXPECT_TRUE(progress->localRangeStack().empty());
    }
    // The hostile header is refused before a resampler is made, and says why.
    const Status hostile = AudioConverter::convert(folder / "hostile.wav", folder / "e.wav", nullptr, 1.0);
    ASSERT_FALSE(hostile);
    EXPECT_NE(hostile.error().message.find("Unsupported sample rate 1140858688 Hz"), std::string::npos)
        << hostile.error().message;
    EXPECT_FALSE(std::filesystem::exists(folder / "e.wav"));
    const Status tooLong = AudioConverter::convert(folder / "one hertz.wav", folder / "g.wav", nullptr, 1.0);
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().message.find("Unsupported length 100000 s at 1 Hz"), std::string::npos)
        << tooLong.error().message;
    EXPECT_FALSE(std::filesystem::exists(folder / "g.wav"));
}

TEST(AudioConverter, ASoundAtOneHertzThatAWaveFileHoldsIsConverted) {
    testmedia::TemporaryFolder folder;
    // 64 frames at 1 Hz: 64 s, 5.6 MB at 44.1 kHz.
    testmedia::writeWavClaiming(folder / "slow.wav", 1, 1, 128);
    ASSERT_TRUE(AudioConverter::convert(folder / "slow.wav", folder / "out.wav", nullptr, 64.0));
    uint64_t bytes = 0;
    EXPECT_EQ(storedFormat(folder / "out.wav", &bytes), media::AudioStreamDescription::pcm16(44100, 1));
    EXPECT_NEAR(double(bytes), 64.0 * 44100 * 2, 2.0 * 44100 * 2);
}

}  // namespace
}  // namespace pemlark
