/*
 * Keeps a fixed capacity of interleaved 16-bit samples that are filled by conversion from floats
 * or by saturating mixing. Each factory derives capacity or duration from the other and passes
 * both to the constructor, which allocates zeroed samples once. Writers store samples first and
 * raise the valid frame count afterwards with a release store, so a reader that acquires the new
 * count also sees the samples behind it. Both reset and add rely on frames past that count being
 * zero.
 */
#include "engine/media/AudioBuffer.hpp"

#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pemlark {

namespace {

int64_t checkedSampleCount(int64_t frames, int64_t channels) {
    precondition(frames >= 0 && channels >= 1, "AudioBuffer: negative capacity or no channels");
    // Dividing the limit keeps the test itself from overflowing, and the extra 2 leaves room for
    // the size in bytes at two bytes a sample.
    precondition(frames <= std::numeric_limits<int64_t>::max() / channels / 2, "AudioBuffer: capacity overflows");
    return frames * channels;
}

// Truncation toward zero into the 16-bit range; NaN gives 0.
int16_t toSample(float value) {
    // NaN is unequal to itself. clamp would let it through, and converting it to an integer is
    // undefined.
    if (!(value == value)) return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

// dst[i] + in[i] saturated to the 16-bit range, written over dst; a loop the compiler vectorises.
void addSaturating(int16_t* dst, const int16_t* in, int64_t count) {
    // The sum is formed in 32 bits, so 30,000 + 10,000 reaches 40,000 and is cut to 32,767 instead
    // of wrapping.
    for (int64_t i = 0; i < count; ++i)
        dst[i] = static_cast<int16_t>(std::clamp(int32_t{dst[i]} + int32_t{in[i]}, int32_t{INT16_MIN}, int32_t{INT16_MAX}));
}

}  // namespace

std::shared_ptr<AudioBuffer> AudioBuffer::withDuration(int64_t channelCount, double duration, double samplingRate) {
    const double frames = duration * samplingRate;
    // Products outside the integer range give an empty buffer rather than undefined behaviour.
    const int64_t capacity = std::isfinite(frames) && frames > 0 && frames < 9.0e15 ? static_cast<int64_t>(frames) : 0;
    // The duration is stored as given, not recomputed: 0.00005 s at 44,100 Hz is 2.205 frames,
    // which gives a capacity of 2.
    return std::make_shared<AudioBuffer>(channelCount, samplingRate, duration, capacity);
}

std::shared_ptr<AudioBuffer> AudioBuffer::withFrameCapacity(int64_t frameCapacity, int64_t channelCount,
                                                            double samplingRate) {
    return std::make_shared<AudioBuffer>(channelCount, samplingRate, static_cast<double>(frameCapacity) / samplingRate,
                                         frameCapacity);
}

AudioBuffer::AudioBuffer(int64_t channelCount, double samplingRate, double duration, int64_t frameCapacity)
    : mChannelCount(channelCount),
      mSamplingRate(samplingRate),
      mDuration(duration),
      mFrameCapacity(frameCapacity),
      mSamples(static_cast<size_t>(checkedSampleCount(frameCapacity, channelCount)), 0) {}

// Publishes only and clears nothing: whoever lowers the count must zero the frames that fall
// outside it to keep the invariant.
void AudioBuffer::setValidFrameCount(int64_t frames) {
    precondition(frames >= 0 && frames <= mFrameCapacity, "AudioBuffer: valid frames beyond the capacity");
    mValidFrameCount.store(frames, std::memory_order_release);
}

void AudioBuffer::reset() {
    // Relaxed is enough because the one writing thread reads back its own last store.
    const int64_t valid = mValidFrameCount.load(std::memory_order_relaxed);
    // Clearing the valid frames suffices only while those beyond are zero. Code that writes
    // through samples() without publishing has to clear its frames itself.
    std::fill_n(mSamples.begin(), static_cast<size_t>(valid * mChannelCount), int16_t{0});
    mStartTime = 0;
    mValidFrameCount.store(0, std::memory_order_release);
}

void AudioBuffer::copy(const float* stereo, int64_t frameCount) {
    precondition(frameCount >= 0 && frameCount <= mFrameCapacity, "AudioBuffer::copy beyond the capacity");
    const int64_t count = frameCount * mChannelCount;
    // 1.0 becomes 32,767, -1.0 becomes -32,767 and 0.5 (16,383.5) becomes 16,383; louder input is
    // clamped.
    for (int64_t i = 0; i < count; ++i) mSamples[static_cast<size_t>(i)] = toSample(stereo[i] * 32767.0f);
    // The count never shrinks here, so a short copy over a longer one leaves the old tail valid.
    if (frameCount > mValidFrameCount.load(std::memory_order_relaxed))
        mValidFrameCount.store(frameCount, std::memory_order_release);
}

void AudioBuffer::add(const AudioBuffer& buffer, int64_t firstFrameToCopyFromBuffer, int64_t numberOfFramesToCopy,
                      int64_t outFrameOffset, std::optional<std::span<const float>> volumeChange) {
    const int64_t f = firstFrameToCopyFromBuffer;
    const int64_t o = outFrameOffset;
    if (numberOfFramesToCopy < 1) return;
    precondition(f >= 0 && o >= 0, "AudioBuffer::add with a negative frame");
    // With a capacity of 1,000 and o at 900, a request for 300 frames is cut to 100. An offset
    // past the capacity makes n negative, which the test below turns into no work.
    int64_t n = std::min({numberOfFramesToCopy, buffer.validFrameCount(), mFrameCapacity - o});
    // A caller that breaks the contract (f + r beyond the source's frames) still reads no memory
    // beyond the source.
    n = std::min(n, buffer.mFrameCapacity - f);
    if (n < 1) return;
    const int64_t channels = mChannelCount;
    const int64_t sourceChannels = buffer.mChannelCount;
    const int16_t* source = buffer.mSamples.data();
    int16_t* out = mSamples.data();
    if (sourceChannels == channels) {
        // The common layout: frames with a gain scale each sample, the rest add in one run.
        const int16_t* in = source + f * channels;
        int16_t* dst = out + o * channels;
        // Gains may cover fewer frames than are mixed: 100 gains for 300 frames scale the first
        // 100 and leave 200 for the plain run.
        const int64_t scaledFrames = volumeChange ? std::min(n, static_cast<int64_t>(volumeChange->size())) : 0;
        for (int64_t i = 0; i < scaledFrames; ++i) {
            // A gain that is not finite leaves its frame as it is (a gain of 1 changes no sample).
            const float g = (*volumeChange)[static_cast<size_t>(i)];
            const float gain = std::isfinite(g) ? g : 1.0f;
            for (int64_t c = i * channels; c < (i + 1) * channels; ++c) {
                // The clamp comes before the cast because a large finite gain could push the
                // product outside int32, where the conversion is undefined.
                const auto scaled = static_cast<int32_t>(std::clamp(static_cast<float>(in[c]) * gain, -32768.0f, 32767.0f));
                dst[c] = static_cast<int16_t>(std::clamp(int32_t{dst[c]} + scaled, int32_t{INT16_MIN}, int32_t{INT16_MAX}));
            }
        }
        addSaturating(dst + scaledFrames * channels, in + scaledFrames * channels, (n - scaledFrames) * channels);
        // When o lies beyond the old count, the gap in between is published too and plays as
        // silence, since those samples are zero.
        if (o + n > mValidFrameCount.load(std::memory_order_relaxed))
            mValidFrameCount.store(o + n, std::memory_order_release);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int16_t* in = source + (f + i) * sourceChannels;
        int16_t* dst = out + (o + i) * channels;
        const bool scaled = volumeChange && i < static_cast<int64_t>(volumeChange->size()) &&
                            std::isfinite((*volumeChange)[static_cast<size_t>(i)]);
        for (int64_t c = 0; c < channels; ++c) {
            // Channel 1 of a stereo buffer reads index 0 of a mono source; with three source
            // channels, index 2 is never read.
            int16_t sample = in[std::min(c, sourceChannels - 1)];
            if (scaled) sample = toSample(static_cast<float>(sample) * (*volumeChange)[static_cast<size_t>(i)]);
            dst[c] = clamped_add(dst[c], sample);
        }
    }
    if (o + n > mValidFrameCount.load(std::memory_order_relaxed))
        mValidFrameCount.store(o + n, std::memory_order_release);
}

int16_t clamped_add(int16_t a, int16_t b) {
    // Compares against the room left: for a = 30,000 it is 2,767, so b = 10,000 saturates.
    // Operands of opposite sign cannot leave the range and go straight to the sum.
    if (a > 0 && b > INT16_MAX - a) return INT16_MAX;
    if (a < 0 && b < INT16_MIN - a) return INT16_MIN;
    return static_cast<int16_t>(a + b);
}

}  // namespace pemlark
