/*
 * Drives an AudioManager by hand, as the device would: buffers are taken from the pool, filled,
 * given a start time and committed, then fill is called and the samples are compared. Queue, pool
 * and play cursor are shared with the running output, so the tests touch them inside atomic. A
 * buffer that the cursor has passed, or that a later one has replaced, goes back to the pool. The
 * last tests run the output on SDL's dummy driver and use the shared audio session, which outlives
 * a single manager, so they switch the output off at the end.
 */
#include "engine/media/AudioManager.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/AudioSession.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

namespace pemlark {
namespace {

// Runs during static initialisation, before main, so the driver is chosen before a test can open a
// device. The 1 replaces a value already in the environment.
const bool FORCE_DUMMY_DRIVER = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

// A committed buffer whose frame f holds the value base + f in both channels.
std::shared_ptr<AudioBuffer> sound(AudioManager& m, int64_t startTime, int64_t frames, int16_t base) {
    // The surplus is 0.00004 of a frame: enough that a division rounded down cannot leave the
    // buffer one frame short.
    auto b = m.getBuffer(static_cast<double>(frames) / 44100.0 + 1e-9);
    for (int64_t f = 0; f < frames; ++f) b->samples()[2 * f] = b->samples()[2 * f + 1] = static_cast<int16_t>(base + f);
    // A buffer from the pool counts 0 valid frames, and commit sends such a buffer straight back,
    // so this has to be set.
    b->setValidFrameCount(frames);
    b->setStartTime(startTime);
    return b;
}

std::vector<int16_t> play(AudioManager& m, int64_t frames) {
    // Starting from -1 shows up samples that fill leaves unwritten: they would not pass for
    // silence.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, int16_t{-1});
    m.atomic([&] { m.fill(out.data(), frames, 2); });
    return out;
}

void drainMain() {
    testkit::drainAll();
}

TEST(AudioManager, FramesPerAnimationDrawing) {
    // 44100 / 24 is 1837.5 and is cut to 1837; the flag adds 3000 frames. The overlap test uses
    // both results, as step and as length.
    EXPECT_EQ(AudioManager::numberOfAudioFramesToRequestPerAnimationDrawing(44100, 24, false), 1837);
    EXPECT_EQ(AudioManager::numberOfAudioFramesToRequestPerAnimationDrawing(44100, 24, true), 4837);
    EXPECT_EQ(AudioManager::numberOfAudioFramesToRequestPerAnimationDrawing(44100, 30, false), 1470);
}

TEST(AudioManager, StreamDescriptionIsStereo16Bit) {
    const auto m = AudioManager::make();
    const media::AudioStreamDescription d = m->streamDescription();
    EXPECT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.formatID, media::AUDIO_FORMAT_LINEAR_PCM);
    EXPECT_EQ(d.formatFlags, 12u);
    EXPECT_EQ(d.bytesPerPacket, 4u);
    EXPECT_EQ(d.bytesPerFrame, 4u);
    EXPECT_EQ(d.framesPerPacket, 1u);
    EXPECT_EQ(d.channelsPerFrame, 2u);
    EXPECT_EQ(d.bitsPerChannel, 16u);
    EXPECT_EQ(m->channelCount(), 2);
    EXPECT_EQ(audioChannelConfigFromRaw(3), std::nullopt);
    EXPECT_EQ(audioChannelConfigFromRaw(1), AudioChannelConfig::mono);
}

TEST(AudioManager, FillPlaysSilenceWhereNothingIsCommitted) {
    const auto m = AudioManager::make();
    m->atomic([&] { m->setPlayCursor(500); });
    const auto out = play(*m, 256);
    for (const int16_t s : out) ASSERT_EQ(s, 0);
    // Silence moves the cursor too: 500 + 256 = 756, which puts a buffer at 856 the 100 frames
    // ahead.
    EXPECT_EQ(m->atomic([&] { return m->playCursor(); }), 756);

    // A buffer that starts 100 frames after the cursor: 100 silent frames, then its samples.
    m->atomic([&] { m->commit(sound(*m, 856, 1000, 10)); });
    const auto later = play(*m, 300);
    for (int f = 0; f < 100; ++f) ASSERT_EQ(later[2 * f], 0) << f;
    for (int f = 100; f < 300; ++f) ASSERT_EQ(later[2 * f + 1], 10 + (f - 100)) << f;
}

TEST(AudioManager, OverlappingBuffersHandOverAtTheNextStart) {
    const auto m = AudioManager::make();
    m->atomic([&] {
        // The buffers cover frames 0 to 4836 and 1837 to 6673. From 1837 on the later one wins
        // outright; the two aren't mixed.
        m->commit(sound(*m, 0, 4837, 0));
        m->commit(sound(*m, 1837, 4837, 5000));
    });
    const auto out = play(*m, 4000);
    for (int f = 0; f < 1837; ++f) ASSERT_EQ(out[2 * f], f) << f;
    for (int f = 1837; f < 4000; ++f) ASSERT_EQ(out[2 * f], 5000 + (f - 1837)) << f;
    // The first buffer will not be read again: it is back in the pool.
    m->atomic([&] {
        // The cursor is at 4000, inside the first buffer's range, yet that buffer is done with
        // because the second has taken over.
        EXPECT_EQ(m->committedBuffers().size(), 1u);
        EXPECT_EQ(m->committedBuffers()[0]->startTime(), 1837);
        EXPECT_EQ(m->bufferPool().size(), 1u);
    });
    // The rest of the second buffer, then silence; it is recycled once behind the cursor.
    const auto rest = play(*m, 3000);
    // This run starts at frame 4000. The second buffer's last frame is 1837 + 4836 = 6673, which
    // is index 2673 here; the cursor stops at 7000, past its end.
    EXPECT_EQ(rest[2 * 0], 5000 + (4000 - 1837));
    EXPECT_EQ(rest[2 * 2673], 5000 + 4836);
    EXPECT_EQ(rest[2 * 2674], 0);
    m->atomic([&] {
        EXPECT_TRUE(m->committedBuffers().empty());
        EXPECT_EQ(m->bufferPool().size(), 2u);
    });
}

TEST(AudioManager, CommitKeepsTheQueueOrdered) {
    const auto m = AudioManager::make();
    m->atomic([&] {
        auto empty = m->getBuffer(0.01);
        m->commit(empty);
        EXPECT_EQ(m->bufferPool().size(), 1u);  // no frames: straight to the pool
        EXPECT_TRUE(m->committedBuffers().empty());

        m->commit(sound(*m, 1000, 10, 0));
        m->commit(sound(*m, 3000, 10, 0));
        m->commit(sound(*m, 2000, 10, 0));  // between the two
        ASSERT_EQ(m->committedBuffers().size(), 3u);
        EXPECT_EQ(m->committedBuffers()[1]->startTime(), 2000);
        EXPECT_EQ(m->committedBuffers()[2]->startTime(), 3000);
        m->commit(sound(*m, 500, 10, 0));  // before the first: the queue is emptied first
        ASSERT_EQ(m->committedBuffers().size(), 1u);
        EXPECT_EQ(m->committedBuffers()[0]->startTime(), 500);
        // The fourth sound found the pool empty and got a new buffer, so emptying the queue
        // returns three, and the last removal makes four.
        EXPECT_EQ(m->bufferPool().size(), 3u);
        m->removeAllCommittedBuffers();
        EXPECT_TRUE(m->committedBuffers().empty());
        EXPECT_EQ(m->bufferPool().size(), 4u);
    });
}

TEST(AudioManager, GetBufferReusesLargeEnoughPooledBuffers) {
    const auto m = AudioManager::make();
    m->atomic([&] {
        auto small = m->getBuffer(0.05);
        small->setValidFrameCount(10);
        small->setStartTime(77);
        small->samples()[0] = 123;
        m->removeAllCommittedBuffers();
        m->commit(small);
        m->removeAllCommittedBuffers();
        ASSERT_EQ(m->bufferPool().size(), 1u);
        // 0.04 s needs 1764 frames and the pooled buffer holds 2205, so it is handed out again,
        // with its count, start time and samples reset.
        auto again = m->getBuffer(0.04);
        EXPECT_EQ(again.get(), small.get());
        EXPECT_EQ(again->validFrameCount(), 0);
        EXPECT_EQ(again->startTime(), 0);
        EXPECT_EQ(again->samples()[0], 0);
        EXPECT_TRUE(m->bufferPool().empty());
        m->commit(again);  // no frames: back to the pool
        // 4410 frames don't fit in 2205, so a new buffer is made and the small one stays pooled.
        auto bigger = m->getBuffer(0.1);
        EXPECT_NE(bigger.get(), small.get());
        EXPECT_EQ(bigger->frameCapacity(), 4410);
        EXPECT_EQ(bigger->channelCount(), 2);
        EXPECT_EQ(m->bufferPool().size(), 1u);
    });
}

TEST(AudioManager, RunsTheOutputOnTheDevice) {
    ASSERT_TRUE(FORCE_DUMMY_DRIVER);
    const auto m = AudioManager::make();
    EXPECT_FALSE(m->render(nullptr, 0, 2));  // inactive: nothing is touched
    m->activate();
    ASSERT_TRUE(m->isActive());
    EXPECT_DOUBLE_EQ(media::AudioSession::shared().preferredIOBufferDuration(), 0.006);
    m->atomic([&] { m->commit(sound(*m, 0, 1000, 1)); });
    // The device pulls in real time: the cursor passes the buffer and recycles it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only a stalled device
    // atomic is entered anew for each look at the cursor, leaving gaps in which the device can
    // fill.
    while (m->atomic([&] { return m->playCursor(); }) < 4410 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    m->atomic([&] {
        EXPECT_GE(m->playCursor(), 4410);
        EXPECT_TRUE(m->committedBuffers().empty());
    });
    // Far ahead: still queued (in the recycled buffer) when the output stops.
    m->atomic([&] { m->commit(sound(*m, 1 << 30, 10, 1)); });
    m->deactivate();
    EXPECT_FALSE(m->isActive());
    m->atomic([&] {
        EXPECT_TRUE(m->committedBuffers().empty());
        EXPECT_EQ(m->bufferPool().size(), 1u);
    });
    m->deactivate();  // inactive: nothing happens
}

TEST(AudioManager, InterruptionsStopAndResumeTheOutput) {
    const auto m = AudioManager::make();
    media::AudioSession& session = media::AudioSession::shared();
    // Began while inactive: nothing to resume later.
    session.postInterruption({media::AudioSession::INTERRUPTION_TYPE_BEGAN, std::nullopt});
    // Interruptions are handled on the main queue, so the result is checked only after draining
    // it.
    drainMain();
    EXPECT_FALSE(m->wasDeactivatedByInterruption());
    session.postInterruption({media::AudioSession::INTERRUPTION_TYPE_ENDED,
                              media::AudioSession::INTERRUPTION_OPTION_SHOULD_RESUME});
    drainMain();
    EXPECT_FALSE(m->isActive());

    m->activate();
    session.postInterruption({media::AudioSession::INTERRUPTION_TYPE_BEGAN, std::nullopt});
    drainMain();
    EXPECT_FALSE(m->isActive());
    EXPECT_TRUE(m->wasDeactivatedByInterruption());
    // The output stays off, but the manager must still remember that an interruption stopped it,
    // or the later message with the resume option would not restart it.
    session.postInterruption({media::AudioSession::INTERRUPTION_TYPE_ENDED, 0});  // no should-resume
    drainMain();
    EXPECT_FALSE(m->isActive());
    session.postInterruption({std::nullopt, std::nullopt});  // no type: ignored
    session.postInterruption({media::AudioSession::INTERRUPTION_TYPE_ENDED,
                              media::AudioSession::INTERRUPTION_OPTION_SHOULD_RESUME});
    drainMain();
    EXPECT_TRUE(m->isActive());
    EXPECT_FALSE(m->wasDeactivatedByInterruption());

    // A reset rebuilds the output, running afterwards even when it was stopped.
    m->deactivate();
    // No drain follows: a reset takes effect before the call returns.
    session.postMediaServicesReset();
    EXPECT_TRUE(m->isActive());
    m->deactivate();
}

TEST(AudioManager, RecordingSwitchesTheSessionCategory) {
    const auto m = AudioManager::make();
    std::optional<bool> answer;
    m->enableAudioRecording([&](bool granted) { answer = granted; });
    drainMain();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);  // the silent driver has a capture device
    // enableAudioRecording starts the output by itself; activate was not called.
    EXPECT_TRUE(m->isActive());
    EXPECT_TRUE(m->needsAudioRecording());
    EXPECT_EQ(media::AudioSession::shared().category(), media::AudioSession::Category::playAndRecord);
    m->disableAudioRecording();
    EXPECT_FALSE(m->needsAudioRecording());
    EXPECT_EQ(media::AudioSession::shared().category(), media::AudioSession::Category::playback);
    m->deactivate();
}

}  // namespace
}  // namespace pemlark
