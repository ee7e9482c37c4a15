/*
 * Holds the process-wide audio settings and passes notices on to observers. One mutex guards the
 * settings and the observer list. The three kinds of observer share that list and one id counter,
 * and each entry has just the callback of its kind filled in. A post copies the list under the
 * lock and calls the observers after releasing it, so they may use the session themselves.
 */
#include "platform/media/AudioSession.hpp"

#include "platform/media/AudioUnit.hpp"

#include <cmath>

namespace pemlark::media {

AudioSession& AudioSession::shared() {
    // Never destroyed: an observer may be removed by a thread that outlives the statics.
    static AudioSession* const session = new AudioSession;
    return *session;
}

Status AudioSession::setPreferredIOBufferDuration(double seconds) {
    // NaN and infinity fail the isfinite test; exactly 1 second is accepted.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1)
        return Error::invalid("audio session: the preferred IO buffer duration must lie in (0, 1] seconds");
    std::lock_guard lock(mMutex);
    mPreferredIOBufferDuration = seconds;
    return {};
}

double AudioSession::preferredIOBufferDuration() const {
    std::lock_guard lock(mMutex);
    return mPreferredIOBufferDuration;
}

Status AudioSession::setCategory(Category category, bool mixWithOthers) {
    std::lock_guard lock(mMutex);
    mCategory = category;
    mMixWithOthers = mixWithOthers;
    return {};
}

AudioSession::Category AudioSession::category() const {
    std::lock_guard lock(mMutex);
    return mCategory;
}

void AudioSession::requestRecordPermission(const std::function<void(bool)>& answer) {
    // Asked anew at each call, so the answer follows devices that come and go.
    answer(hasCaptureDevice());
}

AudioSession::ObserverId AudioSession::addInterruptionObserver(std::function<void(const InterruptionInfo&)> observer) {
    std::lock_guard lock(mMutex);
    // Incremented before use, so the first id is 1 and 0 can stand for no observer. The
    // initializer is positional: interruption, reset, route change.
    mObservers.push_back({++mLastObserverId, std::move(observer), {}});
    return mLastObserverId;
}

AudioSession::ObserverId AudioSession::addMediaServicesResetObserver(std::function<void()> observer) {
    std::lock_guard lock(mMutex);
    mObservers.push_back({++mLastObserverId, {}, std::move(observer)});
    return mLastObserverId;
}

void AudioSession::removeObserver(ObserverId id) {
    std::lock_guard lock(mMutex);
    // An id that is unknown or already removed changes nothing. A post under way works from its
    // own copy, so a removal takes effect with the next post.
    std::erase_if(mObservers, [id](const Observer& o) { return o.id == id; });
}

void AudioSession::postInterruption(const InterruptionInfo& info) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mMutex);
        // Calling observers with the lock held would deadlock as soon as one added or removed an
        // observer, since std::mutex is not recursive.
        observers = mObservers;
    }
    // Entries of the other two kinds have an empty function here, and calling that would throw.
    // Observers run in the order they were added.
    for (const Observer& o : observers)
        if (o.interruption) o.interruption(info);
}

AudioSession::ObserverId AudioSession::addRouteChangeObserver(std::function<void(const RouteChangeInfo&)> observer) {
    std::lock_guard lock(mMutex);
    mObservers.push_back({++mLastObserverId, {}, {}, std::move(observer)});
    return mLastObserverId;
}

void AudioSession::postRouteChange(const RouteChangeInfo& info) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mMutex);
        observers = mObservers;
    }
    for (const Observer& o : observers)
        if (o.routeChange) o.routeChange(info);
}

// Same copy-then-call scheme as the other two posts; the notice carries no data.
void AudioSession::postMediaServicesReset() {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mMutex);
        observers = mObservers;
    }
    for (const Observer& o : observers)
        if (o.reset) o.reset();
}

}  // namespace pemlark::media
