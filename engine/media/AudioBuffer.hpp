#pragma once
// Sound held as interleaved signed 16-bit samples: decoded audio chunks, the per-frame mix of
// the renderer, the buffers committed to the audio output and those of video export. The
// buffer owns its samples. No lock: one thread fills a buffer while others read only its first
// validFrameCount() frames, which the writer publishes after the samples (release) and readers
// load with acquire.
//
// Invariant: samples of frames at or beyond validFrameCount() are zero.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

class AudioBuffer {
public:
    // frameCapacity = duration × samplingRate, truncated toward zero (negative or non-finite
    // products give an empty buffer). The audio output makes its buffers this way.
    static std::shared_ptr<AudioBuffer> withDuration(int64_t channelCount, double duration, double samplingRate);
    // duration = frameCapacity / samplingRate. Audio chunks and video export make theirs this way.
    static std::shared_ptr<AudioBuffer> withFrameCapacity(int64_t frameCapacity, int64_t channelCount,
                                                          double samplingRate);

    AudioBuffer(int64_t channelCount, double samplingRate, double duration, int64_t frameCapacity);
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    [[nodiscard]] int64_t channelCount() const { return mChannelCount; }
    [[nodiscard]] double samplingRate() const { return mSamplingRate; }
    // Capacity in seconds.
    [[nodiscard]] double duration() const { return mDuration; }
    [[nodiscard]] int64_t frameCapacity() const { return mFrameCapacity; }
    // channelCount × frameCapacity samples, frame after frame.
    [[nodiscard]] int16_t* samples() { return mSamples.data(); }
    [[nodiscard]] const int16_t* samples() const { return mSamples.data(); }

    // Position of the first frame, in output frames, on its user's timeline; 0 at creation.
    [[nodiscard]] int64_t startTime() const { return mStartTime; }
    void setStartTime(int64_t frames) { mStartTime = frames; }
    // Frames from the start that hold sound (acquire); 0 at creation.
    [[nodiscard]] int64_t validFrameCount() const { return mValidFrameCount.load(std::memory_order_acquire); }
    // Publishes frames written before the call (release). At most frameCapacity.
    void setValidFrameCount(int64_t frames);

    // Zeroes the valid samples, then sets startTime and validFrameCount to 0.
    void reset();
    // frameCount frames of channelCount floats each (−1…1), scaled by 32,767 and truncated;
    // validFrameCount grows to cover them. frameCount must lie within the capacity.
    void copy(const float* stereo, int64_t frameCount);
    // Mixes numberOfFramesToCopy frames of buffer, from its frame firstFrameToCopyFromBuffer,
    // into this buffer from frame outFrameOffset, saturating. A mono source feeds every channel;
    // extra source channels are dropped. volumeChange[i] scales the i-th mixed frame when
    // present and finite. Never reads past the source's capacity nor writes past this one's.
    void add(const AudioBuffer& buffer, int64_t firstFrameToCopyFromBuffer, int64_t numberOfFramesToCopy,
             int64_t outFrameOffset, std::optional<std::span<const float>> volumeChange = std::nullopt);

private:
    int64_t mChannelCount;
    double mSamplingRate;
    double mDuration;
    int64_t mFrameCapacity;
    std::vector<int16_t> mSamples;
    int64_t mStartTime = 0;
    std::atomic<int64_t> mValidFrameCount{0};
};

// a + b saturated to the 16-bit range.
[[nodiscard]] int16_t clamped_add(int16_t a, int16_t b);

}  // namespace pemlark
