/*
 * Checks the sample buffer's arithmetic: sizing, mixing, copying from floats and clearing. Samples
 * are interleaved, so channel c of frame f sits at f * channels + c, and the expectations index
 * the raw array that way. A buffer has a capacity in frames and a separate count of valid frames,
 * and mixing takes from the source only what its valid count covers. Several tests fill a source
 * with a ramp that tells frames and channels apart, mix it into an empty buffer, then look at both
 * the samples and the count.
 */
#include "engine/media/AudioBuffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pemlark {
namespace {

// A buffer whose first frames hold value(frame, channel).
std::shared_ptr<AudioBuffer> filled(int64_t frames, int64_t channels, int64_t validFrames,
                                    int16_t (*value)(int64_t, int64_t)) {
    auto b = AudioBuffer::withFrameCapacity(frames, channels, 44100);
    for (int64_t f = 0; f < validFrames; ++f)
        for (int64_t c = 0; c < channels; ++c) b->samples()[f * channels + c] = value(f, c);
    // Writing through samples() does not move the valid count, so it is set by hand; with a count
    // of zero, add would find nothing to mix.
    b->setValidFrameCount(validFrames);
    return b;
}

// Adding 1 keeps the first sample non-zero, so a copied sample never looks like untouched silence.
// Frame 99 of channel 1 gives 9902, well inside 16 bits.
int16_t ramp(int64_t f, int64_t c) { return static_cast<int16_t>(100 * f + c + 1); }

TEST(AudioBuffer, ClampedAddSaturates) {
    struct Case {
        int16_t a, b, expected;
    };
    const Case cases[] = {
        {30000, 10000, 32767}, {-30000, -10000, -32768}, {32767, -1, 32766}, {-32768, 0, -32768},
        {1000, 2000, 3000},    {-5, 5, 0},               {0, -32768, -32768}, {32767, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        EXPECT_EQ(clamped_add(c.a, c.b), c.expected);
    }
}

TEST(AudioBuffer, InitialisersSizeTheBuffer) {
    const auto byDuration = AudioBuffer::withDuration(2, 0.05, 44100);
    // 0.05 s * 44100 frames per second = 2205 frames; the channel count plays no part.
    EXPECT_EQ(byDuration->frameCapacity(), 2205);
    EXPECT_EQ(byDuration->channelCount(), 2);
    EXPECT_DOUBLE_EQ(byDuration->duration(), 0.05);
    const auto truncated = AudioBuffer::withDuration(2, 0.00001, 44100);  // 0.441 frames
    EXPECT_EQ(truncated->frameCapacity(), 0);
    const auto byFrames = AudioBuffer::withFrameCapacity(441000, 1, 44100);
    EXPECT_DOUBLE_EQ(byFrames->duration(), 10.0);
    EXPECT_EQ(byFrames->startTime(), 0);
    EXPECT_EQ(byFrames->validFrameCount(), 0);
    for (int64_t i = 0; i < 441000; i += 9999) EXPECT_EQ(byFrames->samples()[i], 0);
    // Converting NaN to an integer is undefined in C++, so a NaN duration is pinned to an empty
    // buffer.
    EXPECT_EQ(AudioBuffer::withDuration(2, NAN, 44100)->frameCapacity(), 0);
}

TEST(AudioBuffer, MonoSourceFeedsEveryChannel) {
    const auto mono = filled(10, 1, 10, ramp);
    auto stereo = AudioBuffer::withFrameCapacity(20, 2, 44100);
    // The arguments are the source, its first frame, the number of frames, and the frame in the
    // target where the run begins.
    stereo->add(*mono, 0, 10, 0);
    EXPECT_EQ(stereo->validFrameCount(), 10);
    for (int f = 0; f < 10; ++f) {
        EXPECT_EQ(stereo->samples()[2 * f], ramp(f, 0));
        EXPECT_EQ(stereo->samples()[2 * f + 1], ramp(f, 0));
    }
    // A wider source into a mono buffer keeps its first channel.
    const auto wide = filled(4, 6, 4, ramp);
    auto single = AudioBuffer::withFrameCapacity(4, 1, 44100);
    single->add(*wide, 0, 4, 0);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(single->samples()[f], ramp(f, 0));
}

TEST(AudioBuffer, VolumeFactorsScaleTheMixedRun) {
    const auto source = filled(10, 2, 10, [](int64_t, int64_t) -> int16_t { return 20000; });
    auto out = AudioBuffer::withFrameCapacity(10, 2, 44100);
    const std::vector<float> half = {0.5f};
    // One factor for three frames: only the first mixed frame is scaled, in both of its channels.
    out->add(*source, 0, 3, 0, std::span<const float>(half));
    EXPECT_EQ(out->samples()[0], 10000);  // frame 0 halved
    EXPECT_EQ(out->samples()[1], 10000);
    EXPECT_EQ(out->samples()[2], 20000);  // later frames have no factor
    EXPECT_EQ(out->samples()[4], 20000);

    auto loud = AudioBuffer::withFrameCapacity(10, 2, 44100);
    const std::vector<float> factors = {3.0f, NAN, INFINITY, 1.0f};
    loud->add(*source, 0, 4, 0, std::span<const float>(factors));
    EXPECT_EQ(loud->samples()[0], 32767);  // 60,000 limited before the addition
    EXPECT_EQ(loud->samples()[2], 20000);  // non-finite factors leave the sample
    EXPECT_EQ(loud->samples()[4], 20000);
    // The factors index the mixed run, not the source's frames.
    auto offset = AudioBuffer::withFrameCapacity(10, 2, 44100);
    // Source frames 5 and 6 land on target frames 3 and 4. The only factor belongs to the first of
    // them, so sample 6 (frame 3) is halved and sample 8 (frame 4) is not.
    offset->add(*source, 5, 2, 3, std::span<const float>(half));
    EXPECT_EQ(offset->samples()[6], 10000);
    EXPECT_EQ(offset->samples()[8], 20000);
}

TEST(AudioBuffer, MixingStopsAtTheCapacityAndTheValidFrames) {
    const auto source = filled(100, 2, 100, ramp);
    auto out = AudioBuffer::withFrameCapacity(1000, 2, 44100);
    // Only 50 of the 100 frames fit between 950 and the capacity of 1000, so target frame 999
    // receives source frame 49.
    out->add(*source, 0, 100, 950);
    EXPECT_EQ(out->validFrameCount(), 1000);
    EXPECT_EQ(out->samples()[950 * 2], ramp(0, 0));
    EXPECT_EQ(out->samples()[999 * 2 + 1], ramp(49, 1));

    const auto silent = AudioBuffer::withFrameCapacity(100, 2, 44100);
    auto target = AudioBuffer::withFrameCapacity(100, 2, 44100);
    // A non-zero count with no mixing behind it shows whether the two empty adds below leave it
    // alone. The silent source has room for 100 frames but none of them are valid.
    target->setValidFrameCount(7);
    target->add(*silent, 0, 50, 0);
    EXPECT_EQ(target->validFrameCount(), 7);
    target->add(*source, 0, 0, 0);
    EXPECT_EQ(target->validFrameCount(), 7);

    // Mixing adds onto what is there, saturating.
    auto twice = AudioBuffer::withFrameCapacity(10, 2, 44100);
    const auto big = filled(10, 2, 10, [](int64_t, int64_t) -> int16_t { return 20000; });
    twice->add(*big, 0, 10, 0);
    twice->add(*big, 0, 10, 0);
    EXPECT_EQ(twice->samples()[0], 32767);
}

TEST(AudioBuffer, MixingNeverReadsPastTheSource) {
    // A caller asking for frames beyond the source (first frame 80 of 100, 50 frames) mixes only
    // the 20 that exist.
    const auto source = filled(100, 2, 100, ramp);
    auto out = AudioBuffer::withFrameCapacity(100, 2, 44100);
    out->add(*source, 80, 50, 0);
    EXPECT_EQ(out->validFrameCount(), 20);
    EXPECT_EQ(out->samples()[19 * 2], ramp(99, 0));
    EXPECT_EQ(out->samples()[20 * 2], 0);
}

TEST(AudioBuffer, CopyScalesFloatsAndResetClearsTheValidPart) {
    auto b = AudioBuffer::withFrameCapacity(4, 2, 44100);
    const float values[] = {1.0f, -1.0f, 0.5f, -0.5f};
    // The length is in frames, not floats: four values make two stereo frames.
    b->copy(values, 2);
    EXPECT_EQ(b->samples()[0], 32767);
    EXPECT_EQ(b->samples()[1], -32767);
    // 0.5 * 32767 = 16383.5, cut toward zero; the negative value is cut the same way, to -16383.
    EXPECT_EQ(b->samples()[2], 16383);
    EXPECT_EQ(b->samples()[3], -16383);
    EXPECT_EQ(b->validFrameCount(), 2);
    b->copy(values, 1);
    EXPECT_EQ(b->validFrameCount(), 2);  // never lowered

    const auto source = filled(4, 2, 4, ramp);
    // This raises the valid count to all four frames, so the reset below has to clear all eight
    // samples.
    b->add(*source, 0, 4, 0);
    b->setStartTime(1234);
    b->reset();
    EXPECT_EQ(b->startTime(), 0);
    EXPECT_EQ(b->validFrameCount(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b->samples()[i], 0) << i;
}

}  // namespace
}  // namespace pemlark
