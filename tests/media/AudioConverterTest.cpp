/*
 * Runs files through AudioConverter::convert and reads the results back to check format, length
 * and samples; the limits on a copy are also tested without files, by giving refusedCopy the
 * figures a header would declare. Sources are written to a temporary folder, either as real sound
 * or as WAVE files claiming a chosen rate. Progress is updated through the main queue, so its
 * value is meaningful only once the queue has been drained. A cancelled conversion counts as a
 * success, while failures are told apart by error code and message.
 */
#include "engine/media/AudioConverter.hpp"

#include "engine/foundation/Localization.hpp"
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

// Opens a written file and returns its format, with the size of the sound data in bytes if asked
// for. On failure it returns an empty description and leaves bytes alone, so callers set it to 0
// first.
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
        // Nothing in the test makes out/nested, so convert has to create missing parent folders.
        const auto destination = folder / "out" / "nested" / (std::string(c.label) + ".wav");
        ASSERT_TRUE(AudioConverter::convert(source, destination, nullptr, 1.0));
        uint64_t bytes = 0;
        const media::AudioStreamDescription f = storedFormat(destination, &bytes);
        EXPECT_EQ(f, media::AudioStreamDescription::pcm16(44100, c.channels));
        // One second of source (half for the mono file) at 44.1 kHz; the mp3 adds its padding.
        const double seconds = static_cast<double>(c.spec.frames) / c.spec.rate;
        // Two bytes per sample times the channels is the size of a frame. The mono file lasts
        // 22050 / 44100 = 0.5 s, so about 22050 frames are expected; the six-channel file lasts
        // one second, so its 22050 frames become about 44100. The tolerance of 3000 frames is some
        // 68 ms.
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
    // Exact equality is expected of a source already at the output's rate and width. The odd
    // indexes pick the second channel, where swapped or shifted channels would show.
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
    // The join comes before converted is read, so a plain bool is enough; seen is filled later,
    // when this thread drains the queue.
    std::thread worker([&] { converted = AudioConverter::convert(folder / "in.wav", folder / "out.wav", progress, 4.0).ok(); });
    worker.join();
    ASSERT_TRUE(converted);
    // Still 0 although the conversion is over: the updates have been queued but not run.
    EXPECT_FLOAT_EQ(progress->globalValue(), 0.0f);
    testkit::drainAll();
    EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
    // Two of the expected four seconds: the updates climb to one half, then the end sets 1.
    float highestUpdate = 0;
    for (const float v : seen)
        if (v < 1.0f) highestUpdate = std::max(highestUpdate, v);
    EXPECT_NEAR(highestUpdate, 0.5f, 0.01f);
    // Whatever range convert puts on the progress is taken off again by the end; the failure test
    // checks the same after errors.
    EXPECT_TRUE(progress->localRangeStack().empty());
}

TEST(AudioConverter, CancellationEndsWithSuccessAndAPartialFile) {
    testmedia::TemporaryFolder folder;
    AudioSpec spec;
    spec.frames = 44100 * 3;
    ASSERT_TRUE(testmedia::writeAudio(folder / "in.wav", spec));
    const auto progress = std::make_shared<Progress>();
    progress->cancel();
    // The status alone can't tell a cancelled conversion from a finished one; a caller has to ask
    // the progress.
    ASSERT_TRUE(AudioConverter::convert(folder / "in.wav", folder / "out.wav", progress, 3.0));
    testkit::drainAll();
    EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
    uint64_t bytes = 0;
    // The partial file can still be opened as sound: its 32768 bytes are 8192 frames of the 132300
    // in the source.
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
    // 200 KB declaring 1 Hz: 100,000 s, past a WAVE file once at 44.1 kHz; at 3 Hz, 2.9 GB.
    testmedia::writeWavClaiming(folder / "one hertz.wav", 1, 1, 200'000);
    testmedia::writeWavClaiming(folder / "three hertz.wav", 3, 1, 200'000);
    // A plain file stands where the destination needs a folder, so the folder can't be created.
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
        {"destination under a file", folder / "ok.wav", blocker / "c.wav", ErrorCode::writeFailed},
        {"a sample rate of 1140858688 Hz", folder / "hostile.wav", folder / "d.wav", ErrorCode::pastLimit},
        {"100,000 s at 1 Hz", folder / "one hertz.wav", folder / "f.wav", ErrorCode::pastLimit},
        {"100,000 samples at 3 Hz", folder / "three hertz.wav", folder / "h.wav", ErrorCode::pastLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto progress = std::make_shared<Progress>();
        const Status result = AudioConverter::convert(c.from, c.to, progress, 1.0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        if (c.code == ErrorCode::pastLimit) {
            EXPECT_FALSE(std::filesystem::exists(c.to)) << "refused before the copy is begun";
        }
        testkit::drainAll();
        EXPECT_TRUE(progress->localRangeStack().empty());
    }
    // The hostile header is refused before a resampler is made, and says why.
    const Status hostile = AudioConverter::convert(folder / "hostile.wav", folder / "e.wav", nullptr, 1.0);
    ASSERT_FALSE(hostile);
    EXPECT_NE(hostile.error().message.find("Unsupported sample rate 1140858688 Hz"), std::string::npos)
        << hostile.error().message;
    EXPECT_EQ(hostile.error().userMessage.rfind("The sound's sample rate or channel count is past what the program takes", 0),
              0u)
        << hostile.error().userMessage;
    EXPECT_FALSE(std::filesystem::exists(folder / "e.wav"));
    // 1 Hz is low as well, but the length is what gets reported: 100000 s of mono at 44.1 kHz is
    // 8.8 GB, more than the 32-bit sizes of a WAVE file can state.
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
    // The allowance is two seconds because one source frame lasts a whole second at 1 Hz: a
    // resampler off by one frame at an edge shifts the result by 88200 bytes.
    EXPECT_NEAR(double(bytes), 64.0 * 44100 * 2, 2.0 * 44100 * 2);
}

// The bound of a copy, from what headers of real sound declare and what hostile ones do: every
// recording the program takes stays within it, and a small file past it is refused with the
// reason. Sizes are those of the files such sound is stored in.
TEST(AudioConverter, TheCopyOfEveryRealSoundIsWithinTheBound) {
    using Declared = AudioConverter::DeclaredSound;
    struct Case {
        const char* label;
        // In order: seconds, sample rate, channels and file size in bytes, where 0 means the size
        // is unknown.
        Declared sound;
        const char* refusal;  // the log's words; none: the copy is made
        const char* userKey = nullptr;
    };
    constexpr double HOUR = 3600;
    // Sizes are those of the copy, at 44.1 kHz and two bytes per sample. Two hours of 5.1 sound
    // make 7200 * 44100 * 12 = 3.81 GB and fit a WAVE file; 14 hours of stereo make 8.9 GB and
    // don't. A small copy may have a low rate or grow a lot: 5,000 samples at 3 Hz grow over
    // 14,000 times, but only to 147 MB. An hour at 999 Hz would reach 318 MB and is refused for
    // its rate; 1,600 s of silence would turn 26 KB into 282 MB and is refused for its growth.
    const Case cases[] = {
        {"10 h of 8 kHz telephone sound, 8 bits", {10 * HOUR, 8000, 1, uint64_t(10 * HOUR * 8000)}, nullptr},
        {"1 h at 11,025 Hz, 8 bits", {HOUR, 11025, 1, uint64_t(HOUR * 11025)}, nullptr},
        {"3 h at 22,050 Hz stereo", {3 * HOUR, 22050, 2, uint64_t(3 * HOUR * 22050 * 4)}, nullptr},
        {"1 h at 192 kHz stereo, 24 bits", {HOUR, 192000, 2, uint64_t(HOUR * 192000 * 6)}, nullptr},
        {"2 h of 5.1 sound at 384 kbps", {2 * HOUR, 48000, 6, uint64_t(2 * HOUR * 48000)}, nullptr},
        {"12 h of 16 kbps mono speech", {12 * HOUR, 22050, 1, uint64_t(12 * HOUR * 2000)}, nullptr},
        {"2 h of 6 kbps stereo speech", {2 * HOUR, 48000, 2, uint64_t(2 * HOUR * 750)}, nullptr},
        {"1 h of AAC silence, stereo", {HOUR, 44100, 2, 1'560'000}, nullptr},
        {"1 h of FLAC silence, stereo", {HOUR, 44100, 2, 588'000}, nullptr},
        {"1 h of FLAC silence in eight channels", {HOUR, 44100, 8, 1'300'000}, nullptr},
        {"64 samples at 1 Hz", {64, 1, 1, 172}, nullptr},
        {"5,000 samples at 3 Hz", {5000.0 / 3, 3, 1, 10'044}, nullptr},
        {"no file size known", {HOUR, 44100, 2, 0}, nullptr},
        {"14 h at 44.1 kHz stereo", {14 * HOUR, 44100, 2, uint64_t(14 * HOUR * 176400)}, "Unsupported length 50400 s at 44100 Hz",
         "alert.error.failed_import.sound_too_long"},
        {"100,000 samples at 3 Hz", {100000.0 / 3, 3, 1, 200'044}, "Unsupported sample rate 3 Hz",
         "alert.error.failed_import.sound_rate_too_low"},
        {"an hour at 999 Hz", {HOUR, 999, 1, uint64_t(HOUR * 999 * 2)}, "Unsupported sample rate 999 Hz",
         "alert.error.failed_import.sound_rate_too_low"},
        {"1,600 s of FLAC silence in frames of 65,535", {1600, 44100, 2, 26'469}, "Unsupported growth",
         "alert.error.failed_import.sound_grows_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<Error> refused = AudioConverter::refusedCopy(c.sound, "/sounds/s.wav");
        // Comparing the two flags catches both a wrong refusal and a missing one, and the
        // assertion keeps a null userKey from reaching localized.
        ASSERT_EQ(refused.has_value(), c.refusal != nullptr) << (refused ? refused->message : "made");
        if (!refused) continue;
        EXPECT_EQ(refused->code, ErrorCode::pastLimit);
        EXPECT_NE(refused->message.find(c.refusal), std::string::npos) << refused->message;
        EXPECT_NE(refused->message.find("/sounds/s.wav"), std::string::npos) << refused->message;
        // The user's sentence is its key's, cause first, every figure filled in.
        const std::string key = localized(c.userKey);
        // The text before the first placeholder or colon is fixed. If neither occurs, npos makes
        // both substr calls take the whole string, and the sentences must match in full.
        const size_t cause = key.find_first_of("%:");
        EXPECT_EQ(refused->userMessage.substr(0, cause), key.substr(0, cause)) << refused->userMessage;
        EXPECT_EQ(refused->userMessage.find("%@"), std::string::npos) << refused->userMessage;
    }
}

}  // namespace
}  // namespace pemlark
