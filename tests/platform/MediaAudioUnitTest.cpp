// The sound devices on the silent stand-in driver (SDL_AUDIODRIVER=dummy), and the session's
// settings and notices.
#include "platform/media/AudioSession.hpp"
#include "platform/media/AudioRecorder.hpp"
#include "platform/media/AudioUnit.hpp"

#include "tests/testkit/WaitableCount.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pemlark::media {
namespace {

// Set before the first unit starts the sound system.
const bool FORCE_DUMMY_DRIVER = [] {
    // This runs while the constant is initialised, before main starts a test. The last argument
    // replaces a driver already named in the environment, so the tests do not open real devices.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

using namespace std::chrono_literals;

// Frames a device pulled or delivered, counted on its thread.
using FrameCounter = pemlark::waiting::WaitableCount;

// Walks the unit through its states in order: format and callback, initialize, start, stop,
// uninitialize. A call made too early or too late is refused with an error.
TEST(MediaAudioOutputUnit, PullsFramesFromTheRenderCallbackWhileStarted) {
    ASSERT_TRUE(FORCE_DUMMY_DRIVER);
    Result<std::unique_ptr<AudioOutputUnit>> made = AudioOutputUnit::make();
    ASSERT_TRUE(made) << made.error().message;
    const std::unique_ptr<AudioOutputUnit>& unit = *made;
    EXPECT_EQ(audioDriverName(), "dummy");
    EXPECT_FALSE(unit->initialize());  // no format yet
    ASSERT_TRUE(unit->setStreamFormat(AudioStreamDescription::pcm16(44100, 2)));
    FrameCounter frames;
    // Atomic because the callback stores it on the device's thread while the test reads it on its
    // own.
    std::atomic<uint32_t> channels{0};
    ASSERT_TRUE(unit->setRenderCallback([&](int16_t* samples, uint32_t count, uint32_t c) {
        // count is in frames and the buffer is interleaved, so it holds count * c samples: 512
        // stereo frames are 1024 values.
        for (uint32_t i = 0; i < count * c; ++i) samples[i] = 0;
        // Stored before the count is raised, so that once the wait below has seen frames, channels
        // holds 2 and no longer its initial 0.
        channels = c;
        frames.add(count);
        return true;
    }));
    ASSERT_TRUE(unit->initialize());
    EXPECT_FALSE(frames.changesWithin(30ms));
    EXPECT_EQ(frames.value(), 0);  // initialised but stopped
    ASSERT_TRUE(unit->start());
    EXPECT_TRUE(unit->isRunning());
    // 4410 frames are a tenth of a second at 44100 Hz, enough to show that the callback is called
    // repeatedly and not just once at the start.
    EXPECT_TRUE(frames.waitForAtLeast(4410));
    EXPECT_EQ(channels.load(), 2u);
    ASSERT_TRUE(unit->stop());
    ASSERT_TRUE(unit->uninitialize());
    // The count is taken after the unit is shut down, so frames pulled while it was stopping do
    // not count as a failure.
    const int64_t after = frames.value();
    EXPECT_FALSE(frames.changesWithin(30ms));
    EXPECT_EQ(frames.value(), after);
    // Uninitializing takes the unit back to a state where start is refused.
    EXPECT_FALSE(unit->start());
}

TEST(MediaAudioOutputUnit, RefusesFormatsItCannotPlay) {
    Result<std::unique_ptr<AudioOutputUnit>> made = AudioOutputUnit::make();
    ASSERT_TRUE(made) << made.error().message;
    AudioStreamDescription floats = AudioStreamDescription::pcm16(44100, 2);
    floats.formatFlags |= AUDIO_FORMAT_FLAG_IS_FLOAT;
    // The formats differ from the playable 16-bit stereo one in a single respect apiece: the float
    // flag, six channels, or a rate of zero.
    for (const AudioStreamDescription& format :
         {floats, AudioStreamDescription::pcm16(44100, 6), AudioStreamDescription::pcm16(0, 2)}) {
        const Status set = (*made)->setStreamFormat(format);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().code, ErrorCode::unsupported);
    }
}

TEST(MediaAudioCaptureUnit, DeliversRecordedFrames) {
    // Declared before the unit and so destroyed after it: the capture callback holds a reference
    // to this counter for as long as the unit may deliver.
    FrameCounter frames;
    Result<std::unique_ptr<AudioCaptureUnit>> made = AudioCaptureUnit::make(
        AudioStreamDescription::pcm16(44100, 1), [&](const int16_t*, uint32_t count, uint32_t) { frames.add(count); });
    ASSERT_TRUE(made) << made.error().message;
    const std::unique_ptr<AudioCaptureUnit>& unit = *made;
    ASSERT_TRUE(unit->start());
    EXPECT_TRUE(frames.waitForAtLeast(1));
    ASSERT_TRUE(unit->stop());
    bool granted = false;
    // granted is read straight after the call with no wait, so the answer has to arrive before
    // requestRecordPermission returns.
    AudioSession::shared().requestRecordPermission([&](bool answer) { granted = answer; });
    EXPECT_TRUE(granted);
}

// Standing in for a sound system that has no devices, the silent driver is no input device: the
// record permission is refused. In a fresh process (the sound system starts there) whose
// environment names a driver this machine lacks.
TEST(MediaAudioCapture, TheSilentStandInForNoSoundSystemIsNoInputDevice) {
    ASSERT_TRUE(FORCE_DUMMY_DRIVER);
    EXPECT_TRUE(hasCaptureDevice()) << "named by the environment, the stand-in is the tests' microphone";
    // The threadsafe style runs the test binary anew for the child, instead of going on in a fork
    // of a process whose sound threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-sound-system", 1);
            bool granted = true;
            AudioSession::shared().requestRecordPermission([&](bool answer) { granted = answer; });
            const bool standIn = audioDriverName() == "dummy";
            ::_exit(!standIn ? 2 : granted || hasCaptureDevice() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The recorder's meters and file, fed frames as the device would.
TEST(MediaAudioRecorder, ThePowerOfTheFramesSinceTheLastUpdate) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "meters.wav";
    auto made = AudioRecorder::make(file, AudioStreamDescription::pcm16(44100, 2));
    ASSERT_TRUE(made) << made.error().message;
    AudioRecorder& r = **made;
    r.meteringEnabled = true;
    std::vector<int16_t> frames(2 * 100);
    // Alternating signs at one magnitude give an RMS equal to that magnitude: 16422 / 32768 is
    // 0.501, and 20 * log10(0.501) is about -6.0 dB.
    for (size_t i = 0; i < 100; ++i) frames[2 * i] = int16_t(i % 2 ? 16422 : -16422);  // ±0.501 left, silent right
    r.consume(frames.data(), 100);
    r.updateMeters();
    EXPECT_NEAR(r.averagePower(0), -6.0, 0.01);
    EXPECT_EQ(r.averagePower(1), AudioRecorder::SILENCE);
    // The previous update used up the frames it measured, so this one must report silence, not the
    // old -6 dB.
    r.updateMeters();
    EXPECT_EQ(r.averagePower(0), AudioRecorder::SILENCE) << "no frames since";
    // The recording is ended before the file is measured: a 44-byte header and 100 stereo frames
    // of 4 bytes make 444.
    r.stop();
    EXPECT_EQ(std::filesystem::file_size(file), 44u + 100 * 4) << "the frames are in the file";
    EXPECT_FALSE(AudioRecorder::make(file, AudioStreamDescription::pcm16(44100, 6))) << "two channels at most";
    std::filesystem::remove(file);
}

TEST(MediaAudioSession, KeepsSettingsAndDeliversNotices) {
    // A session of its own, not shared(), so the settings and observers do not carry over into
    // other tests.
    AudioSession session;
    EXPECT_TRUE(session.setPreferredIOBufferDuration(0.006));
    EXPECT_DOUBLE_EQ(session.preferredIOBufferDuration(), 0.006);
    // NaN needs its own case because every ordered comparison with it is false, so a check written
    // as "too small or too large" would let it through. A refused value leaves the earlier 0.006
    // in place.
    for (const double bad : {0.0, -1.0, 2.0, double(NAN), double(INFINITY)}) EXPECT_FALSE(session.setPreferredIOBufferDuration(bad));
    EXPECT_DOUBLE_EQ(session.preferredIOBufferDuration(), 0.006);
    EXPECT_TRUE(session.setCategory(AudioSession::Category::playAndRecord, true));
    EXPECT_EQ(session.category(), AudioSession::Category::playAndRecord);

    std::vector<AudioSession::InterruptionInfo> seen;
    int resets = 0;
    const auto a = session.addInterruptionObserver([&](const AudioSession::InterruptionInfo& i) { seen.push_back(i); });
    const auto b = session.addMediaServicesResetObserver([&] { ++resets; });
    session.postInterruption({AudioSession::INTERRUPTION_TYPE_BEGAN, std::nullopt});
    session.postMediaServicesReset();
    // Observers are removed by the token they were added under. The notices posted after this must
    // reach neither, which keeps the counts below at one.
    session.removeObserver(a);
    session.removeObserver(b);
    session.postInterruption({});
    session.postMediaServicesReset();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, AudioSession::INTERRUPTION_TYPE_BEGAN);
    EXPECT_FALSE(seen[0].options);
    EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace pemlark::media
