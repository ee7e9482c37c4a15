/*
 * Plays 16-bit sound by letting an output unit pull samples from a list of buffers ordered by
 * start time. A buffer leaves the pool through getBuffer, is queued by commit, is read by fill
 * inside the render callback and then returns to the pool. The lock covers the pool, the queue,
 * the play cursor and the unit pointer; getBuffer, commit and the recycling helpers take no lock
 * themselves, so their caller must hold it. Calls that start, stop or close the unit run outside
 * the lock, because the callback waits for it. Interruptions and resets of the media services
 * reach the same set-up and shutdown paths through observers.
 */
#include "engine/media/AudioManager.hpp"

#include "engine/core/Threads.hpp"
#include "engine/foundation/Logger.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/AudioUnit.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pemlark {

namespace {
constexpr double PREFERRED_IO_BUFFER_DURATION = 0.006;
// Never freed: the pool only grows, and buffers of a steady playback are reused.
constexpr size_t RESERVED_BUFFER_SLOTS = 64;
}  // namespace

const std::shared_ptr<AudioManager>& AudioManager::shared() {
    static const std::shared_ptr<AudioManager> instance = make();
    return instance;
}

// The observers are registered here and not in the constructor, because a weak pointer needs a
// shared_ptr that already owns the object. Holding it weakly keeps the session from prolonging the
// manager's life.
std::shared_ptr<AudioManager> AudioManager::make() {
    auto manager = std::make_shared<AudioManager>(Passkey{});
    const std::weak_ptr<AudioManager> weak = manager;
    media::AudioSession& session = media::AudioSession::shared();
    manager->mSessionObservers.push_back(
        session.addInterruptionObserver([weak](const media::AudioSession::InterruptionInfo& info) {
            if (const auto m = weak.lock()) m->onInterruption(info.type, info.options);
        }));
    manager->mSessionObservers.push_back(session.addMediaServicesResetObserver([weak] {
        if (const auto m = weak.lock()) m->onMediaServicesReset();
    }));
    return manager;
}

AudioManager::AudioManager(Passkey) {
    // Recycling appends to the pool from the render callback; the reserved slots spare it a
    // reallocation until the pool outgrows them.
    mBufferPool.reserve(RESERVED_BUFFER_SLOTS);
    mCommittedBuffers.reserve(RESERVED_BUFFER_SLOTS);
}

AudioManager::~AudioManager() {
    for (const uint64_t id : mSessionObservers) media::AudioSession::shared().removeObserver(id);
    // The unit's callback refers to this manager: the unit goes first.
    std::unique_ptr<media::AudioOutputUnit> unit;
    {
        std::lock_guard lock(mLock);
        // Only the pointer is taken under the lock. Destroying the unit while holding it could
        // block on a callback that is itself waiting for the lock.
        unit = std::move(mAudioUnit);
    }
    unit.reset();
}

// The quotient is truncated: 44100 Hz at 24 fps is 1837.5 and gives 1837, or 4837 when realtime.
// fps must not be zero.
int64_t AudioManager::numberOfAudioFramesToRequestPerAnimationDrawing(double samplingRate, float fps, bool realtime) {
    return static_cast<int64_t>(samplingRate / static_cast<double>(fps)) + (realtime ? 3000 : 0);
}

media::AudioStreamDescription AudioManager::streamDescription() const {
    return media::AudioStreamDescription::pcm16(mOutputSettings.samplingRate,
                                                static_cast<uint32_t>(mOutputSettings.channelCount()));
}

// Takes the first pooled buffer that is long enough, not the closest fit, so the result may be
// longer than asked. Without a match a new two-channel buffer is made, which joins the pool once
// it is committed and recycled.
std::shared_ptr<AudioBuffer> AudioManager::getBuffer(double duration) {
    for (auto it = mBufferPool.begin(); it != mBufferPool.end(); ++it) {
        if ((*it)->duration() >= duration) {
            std::shared_ptr<AudioBuffer> buffer = std::move(*it);
            mBufferPool.erase(it);
            buffer->reset();
            return buffer;
        }
    }
    return AudioBuffer::withDuration(2, duration, mOutputSettings.samplingRate);
}

void AudioManager::commit(const std::shared_ptr<AudioBuffer>& buffer) {
    // A buffer without valid frames would never be played, so it goes straight back to the pool.
    if (buffer->validFrameCount() < 1) {
        mBufferPool.push_back(buffer);
        return;
    }
    // A start before the head of the queue means playback has jumped back: what was queued for the
    // old position is dropped first.
    if (!mCommittedBuffers.empty() && buffer->startTime() < mCommittedBuffers.front()->startTime())
        removeAllCommittedBuffers();
    if (!mCommittedBuffers.empty() && mCommittedBuffers.back()->startTime() >= buffer->startTime()) {
        // Keeps the queue sorted, which fill relies on. With starts 0, 100 and 300 queued, a
        // buffer starting at 200 goes in before 300.
        const auto at = std::find_if(mCommittedBuffers.begin(), mCommittedBuffers.end(),
                                     [&](const auto& b) { return b->startTime() >= buffer->startTime(); });
        mCommittedBuffers.insert(at, buffer);
    } else {
        mCommittedBuffers.push_back(buffer);
    }
}

void AudioManager::removeAllCommittedBuffers() {
    mBufferPool.insert(mBufferPool.end(), mCommittedBuffers.begin(), mCommittedBuffers.end());
    mCommittedBuffers.clear();
}

void AudioManager::recycleHead(size_t count) {
    count = std::min(count, mCommittedBuffers.size());
    if (count == 0) return;
    mBufferPool.insert(mBufferPool.end(), mCommittedBuffers.begin(),
                       mCommittedBuffers.begin() + static_cast<std::ptrdiff_t>(count));
    mCommittedBuffers.erase(mCommittedBuffers.begin(), mCommittedBuffers.begin() + static_cast<std::ptrdiff_t>(count));
}

// Writes exactly frameCount frames and moves the cursor by as many, filling gaps and the stretch
// past the last buffer with silence. The caller holds the lock.
void AudioManager::fill(int16_t* out, int64_t frameCount, int64_t channels) {
    const int64_t start = mPlayCursor;
    const int64_t end = start + frameCount;
    const auto silence = [&](int64_t from, int64_t until) {
        if (until > from)
            std::memset(out + (from - start) * channels, 0, static_cast<size_t>((until - from) * channels) * 2);
    };
    size_t i = 0;
    std::optional<size_t> highestRead;
    while (mPlayCursor < end) {
        if (i >= mCommittedBuffers.size()) {
            silence(mPlayCursor, end);
            mPlayCursor = end;
            break;
        }
        const AudioBuffer& b = *mCommittedBuffers[i];
        if (b.startTime() > mPlayCursor) {
            const int64_t until = std::min(b.startTime(), end);
            silence(mPlayCursor, until);
            mPlayCursor = until;
            if (mPlayCursor >= end) break;
        }
        // Overlapping buffers hand over where the next one starts.
        int64_t playable = b.validFrameCount();
        // With A at 0 holding 1000 frames and B at 600, A plays only 600. A request for 200 frames
        // at cursor 500 thus takes 100 from A and 100 from B.
        if (i + 1 < mCommittedBuffers.size())
            playable = std::min(playable, std::max<int64_t>(0, mCommittedBuffers[i + 1]->startTime() - b.startTime()));
        // Not negative: the gap step above has already moved the cursor up to the start of this
        // buffer.
        const int64_t offset = mPlayCursor - b.startTime();
        if (offset >= playable) {
            ++i;
            continue;
        }
        const int64_t count = std::max<int64_t>(0, std::min(end - mPlayCursor, playable - offset));
        const int64_t bufferChannels = b.channelCount();
        const int16_t* from = b.samples() + offset * bufferChannels;
        int16_t* to = out + (mPlayCursor - start) * channels;
        if (bufferChannels == channels) {
            std::memcpy(to, from, static_cast<size_t>(count * channels) * 2);
        } else {
            // Extra output channels repeat the buffer's last one, so mono fills both sides of
            // stereo; surplus buffer channels are left out, so stereo into mono keeps the first.
            for (int64_t f = 0; f < count; ++f)
                for (int64_t c = 0; c < channels; ++c)
                    to[f * channels + c] = from[f * bufferChannels + std::min(c, bufferChannels - 1)];
        }
        if (count >= 1) highestRead = i;
        mPlayCursor += count;
        ++i;
    }
    // Buffers before the last one read end where a later one starts, behind the cursor; buffers
    // wholly behind the cursor are done too.
    size_t behind = 0;
    while (behind < mCommittedBuffers.size() &&
           mCommittedBuffers[behind]->startTime() + mCommittedBuffers[behind]->validFrameCount() <= mPlayCursor)
        ++behind;
    // In the example above the cursor ends at 700 while A nominally lasts to 1000, so behind is 0.
    // The highest index read is 1, and that is what sends A back to the pool.
    recycleHead(std::max(behind, highestRead.value_or(0)));
}

bool AudioManager::render(int16_t* samples, uint32_t frameCount, uint32_t channels) {
    // Tested before locking: the category is changed with the lock held, and the flag lets a
    // callback arriving meanwhile return false instead of waiting.
    if (!isActive() || mIsChangingAudioSessionCategory.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(mLock);
    fill(samples, frameCount, channels);
    return true;
}

// Puts the failed step in front of the system's message and keeps the error code; success passes
// through unchanged.
Status AudioManager::described(Status status, const char* message) {
    if (status) return status;
    return Error(status.error().code, std::string(message) + " " + status.error().message);
}

// Called with the lock held, and after mNeedsAudioRecording has been set, since that decides the
// category. A failure is only logged, and the flag is lowered either way so that rendering can go
// on.
void AudioManager::updateAudioSessionCategory() {
    mIsChangingAudioSessionCategory.store(true, std::memory_order_release);
    const auto category = needsAudioRecording() ? media::AudioSession::Category::playAndRecord
                                                : media::AudioSession::Category::playback;
    if (Status s = media::AudioSession::shared().setCategory(category, true); !s) {
        Logger::shared().error(s.error().message);
    }
    mIsChangingAudioSessionCategory.store(false, std::memory_order_release);
}

void AudioManager::keepUnit(std::unique_ptr<media::AudioOutputUnit> unit) {
    std::unique_ptr<media::AudioOutputUnit> replaced;
    {
        std::lock_guard lock(mLock);
        replaced = std::exchange(mAudioUnit, std::move(unit));
    }
    replaced.reset();  // a unit of an earlier failed set-up; closed outside the lock
}

void AudioManager::setUpAndStart() {
    if (Status s = media::AudioSession::shared().setPreferredIOBufferDuration(PREFERRED_IO_BUFFER_DURATION); !s) {
        Logger::shared().error(s.error().message);
        return;
    }
    {
        std::lock_guard lock(mLock);
        updateAudioSessionCategory();
    }
    // The unit is built and started without the lock: the sound system's calls take its own
    // locks, one of which the render callback holds while it waits for this manager's lock. The
    // callback does nothing before isActive is set. A unit whose set-up fails stays in place
    // until the next set-up replaces it.
    Result<std::unique_ptr<media::AudioOutputUnit>> made = media::AudioOutputUnit::make();
    if (!made) {
        Logger::shared().error(described(made.error(), "Failed to create audio unit").error().message);
        return;
    }
    std::unique_ptr<media::AudioOutputUnit> unit = std::move(*made);
    media::AudioOutputUnit& u = *unit;
    AudioManager* self = this;  // the unit lives inside this manager
    // Wrapped in a lambda so that the early return of a failing step leaves only the lambda, and
    // keepUnit below still takes over the unit.
    const Status ready = [&]() -> Status {
        PEMLARK_TRY(described(u.setStreamFormat(streamDescription()), "Failed to set the input stream"));
        PEMLARK_TRY(described(u.setRenderCallback([self](int16_t* samples, uint32_t frames, uint32_t channels) {
            return self->render(samples, frames, channels);
        }),
                              "Failed to set the render callback"));
        PEMLARK_TRY(described(u.initialize(), "Failed to initialize audio unit with status"));
        return described(u.start(), "Failed to start audio output unit");
    }();
    keepUnit(std::move(unit));
    if (!ready) {
        Logger::shared().error(ready.error().message);
        return;
    }
    mWasDeactivatedByInterruption.store(false, std::memory_order_release);
    // Set last: the unit may already be calling back, and render returns false until this is
    // visible.
    mIsActive.store(true, std::memory_order_release);
}

void AudioManager::activate() {
    if (isActive()) return;
    setUpAndStart();
}

void AudioManager::deactivate() {
    if (!isActive()) return;
    media::AudioOutputUnit* unit = nullptr;
    {
        std::lock_guard lock(mLock);
        unit = mAudioUnit.get();
    }
    // Stopping waits for a running callback, which takes the lock: not held here.
    if (unit) {
        // Uninitializing is tried only after a successful stop. A failure of either is logged, and
        // the unit is given up below all the same.
        Status stopped = described(unit->stop(), "Failed to stop audio output unit");
        if (stopped) stopped = described(unit->uninitialize(), "Failed to uninitialize audio unit");
        if (!stopped) Logger::shared().error(stopped.error().message);
    }
    std::unique_ptr<media::AudioOutputUnit> forgotten;
    {
        std::lock_guard lock(mLock);
        forgotten = std::move(mAudioUnit);
        // Cleared under the lock together with the queue, so a callback that is rendering finishes
        // before the buffers go back to the pool.
        mIsActive.store(false, std::memory_order_release);
        removeAllCommittedBuffers();
    }
    forgotten.reset();  // closes the device, outside the lock
}

// On the main thread all of this runs, completion included, before the call returns; from other
// threads it is queued there. If the manager is gone by then, completion is not called.
void AudioManager::enableAudioRecording(std::function<void(bool)> completion) {
    const std::weak_ptr<AudioManager> weak = weak_from_this();
    auto body = [weak, completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) return;
        if (!self->isActive()) self->setUpAndStart();
        bool granted = false;
        media::AudioSession::shared().requestRecordPermission([&](bool answer) { granted = answer; });
        if (granted) {
            std::lock_guard lock(self->mLock);
            self->mNeedsAudioRecording.store(true, std::memory_order_release);
            self->updateAudioSessionCategory();
        }
        if (completion) completion(granted);
    };
    if (dispatch::isMainThread())
        body();
    else
        Threads::async(Threads::main(), std::move(body));
}

void AudioManager::disableAudioRecording() {
    std::lock_guard lock(mLock);
    // Must precede the update, which reads it to fall back to plain playback.
    mNeedsAudioRecording.store(false, std::memory_order_release);
    updateAudioSessionCategory();
}

void AudioManager::onInterruption(std::optional<uint64_t> type, std::optional<uint64_t> options) {
    if (!type) return;
    const std::weak_ptr<AudioManager> weak = weak_from_this();
    // Moved to the main queue, with the manager held weakly in case it is destroyed before the
    // block runs.
    Threads::async(Threads::main(), [weak, type = *type, options] {
        const auto self = weak.lock();
        if (!self) return;
        if (type == media::AudioSession::INTERRUPTION_TYPE_BEGAN) {
            if (self->isActive()) {
                self->deactivate();
                // Set after deactivate, and only if the output was running; an interruption that
                // begins while it is inactive leaves the flag as it was.
                self->mWasDeactivatedByInterruption.store(true, std::memory_order_release);
            }
        } else if (type == media::AudioSession::INTERRUPTION_TYPE_ENDED) {
            if (options && (*options & media::AudioSession::INTERRUPTION_OPTION_SHOULD_RESUME) &&
                self->wasDeactivatedByInterruption()) {
                if (!self->isActive()) self->setUpAndStart();
                // Also cleared when the restart failed, so a later end notice does not try again
                // on account of this interruption.
                self->mWasDeactivatedByInterruption.store(false, std::memory_order_release);
            }
        }
    });
}

void AudioManager::onMediaServicesReset() {
    // activate returns at once while the manager is active, so the old unit has to be given up
    // first. That also empties the queue, and playback needs newly committed buffers.
    deactivate();
    activate();
}

}  // namespace pemlark
