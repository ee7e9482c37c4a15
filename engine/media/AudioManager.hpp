#pragma once
// The single owner of the sound output: it builds and tears down the output unit, keeps the
// pool of free buffers and the queue of committed ones, and the play cursor. The renderer takes
// a buffer, mixes a frame's sound into it, stamps its start and commits it; the unit's render
// callback pulls committed sound on the sound system's real-time thread.
//
// Threads: activation, recording and interruptions on the main thread; buffers and the play
// cursor from any thread, always inside atomic(); the render callback on the real-time thread.
// The lock is not reentrant: getBuffer, commit, removeAllCommittedBuffers, fill and the play
// cursor accessors expect it held and never take it. The unit is built, started and stopped
// outside the lock, since its callback takes the lock; only its reference is kept under it.
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioOutputSettings.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pemlark {

namespace media {
class AudioOutputUnit;
}

class AudioManager : public std::enable_shared_from_this<AudioManager> {
    struct Passkey {};

public:
    // The process's manager, made on first use and kept for the life of the process.
    static const std::shared_ptr<AudioManager>& shared();
    // A manager of its own, observing the audio session's notices until it goes.
    static std::shared_ptr<AudioManager> make();
    explicit AudioManager(Passkey);
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Frames to ask for per drawn animation frame: rate / fps truncated, plus 3,000 in real time.
    static int64_t numberOfAudioFramesToRequestPerAnimationDrawing(double samplingRate, float fps, bool realtime);

    [[nodiscard]] const AudioOutputSettings& outputSettings() const { return mOutputSettings; }
    [[nodiscard]] int64_t channelCount() const { return mOutputSettings.channelCount(); }
    // Interleaved signed 16-bit PCM in the output settings.
    [[nodiscard]] media::AudioStreamDescription streamDescription() const;

    // Runs body with the lock held and returns its result.
    template <class Body>
    decltype(auto) atomic(Body&& body) {
        std::lock_guard lock(mLock);
        return body();
    }

    // Lock held. An empty buffer of 2 channels at the output rate holding at least duration
    // seconds: the first pooled one that is large enough (reset), or a new one.
    std::shared_ptr<AudioBuffer> getBuffer(double duration);
    // Lock held. Queues a filled buffer by its startTime; one without frames goes to the pool. A
    // buffer that starts before the first queued one empties the queue first.
    void commit(const std::shared_ptr<AudioBuffer>& buffer);
    // Lock held. Moves every queued buffer to the pool.
    void removeAllCommittedBuffers();
    // Lock held. Writes frameCount frames of channels interleaved samples from the queue at the
    // play cursor (silence where nothing is queued), advances the cursor by frameCount and
    // recycles the buffers that will not be read again.
    void fill(int16_t* out, int64_t frameCount, int64_t channels);
    [[nodiscard]] int64_t playCursor() const { return mPlayCursor; }
    void setPlayCursor(int64_t frame) { mPlayCursor = frame; }

    [[nodiscard]] bool isActive() const { return mIsActive.load(std::memory_order_acquire); }
    [[nodiscard]] bool needsAudioRecording() const { return mNeedsAudioRecording.load(std::memory_order_acquire); }
    [[nodiscard]] bool wasDeactivatedByInterruption() const {
        return mWasDeactivatedByInterruption.load(std::memory_order_acquire);
    }

    // Main thread. Sets the unit up and starts it unless active; stops and tears it down if active.
    void activate();
    void deactivate();
    // Main thread. Asks for the record permission (setting the unit up first if needed) and
    // passes the answer to completion on the main thread; a yes switches the session to
    // play-and-record.
    void enableAudioRecording(std::function<void(bool)> completion);
    void disableAudioRecording();

    // The audio session's notices (registered by make()); public for the layer that posts them.
    void onInterruption(std::optional<uint64_t> type, std::optional<uint64_t> options);
    void onMediaServicesReset();

    // The render callback of the unit: false, output untouched, while inactive or while the
    // session category changes.
    bool render(int16_t* samples, uint32_t frameCount, uint32_t channels);

    // For inspection (lock held).
    [[nodiscard]] const std::vector<std::shared_ptr<AudioBuffer>>& bufferPool() const { return mBufferPool; }
    [[nodiscard]] const std::vector<std::shared_ptr<AudioBuffer>>& committedBuffers() const { return mCommittedBuffers; }

private:
    // Main thread, lock not held: sets the unit up and starts it.
    void setUpAndStart();
    // Files the unit under the lock.
    void keepUnit(std::unique_ptr<media::AudioOutputUnit> unit);
    // Lock held.
    void updateAudioSessionCategory();
    void recycleHead(size_t count);
    // A failure with the message put before its reason; success as it is.
    static Status described(Status status, const char* message);

    std::unique_ptr<media::AudioOutputUnit> mAudioUnit;  // guarded by mLock
    std::atomic<bool> mIsActive{false};
    std::atomic<bool> mIsChangingAudioSessionCategory{false};
    const AudioOutputSettings mOutputSettings{};
    int64_t mPlayCursor = 0;  // guarded by mLock
    std::atomic<bool> mNeedsAudioRecording{false};
    std::vector<std::shared_ptr<AudioBuffer>> mBufferPool;        // guarded by mLock
    std::vector<std::shared_ptr<AudioBuffer>> mCommittedBuffers;  // guarded by mLock; sorted by startTime
    std::mutex mLock;
    std::atomic<bool> mWasDeactivatedByInterruption{false};
    std::vector<uint64_t> mSessionObservers;
};

}  // namespace pemlark
