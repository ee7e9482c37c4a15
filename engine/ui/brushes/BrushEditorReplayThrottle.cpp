/*
 * Merges bursts of calls into runs of one body. Each call replaces the pending timer, the timer
 * starts the body, and the body's completion opens the way for the next run. A timer that fires
 * during a run only sets a flag, so however many fire, one more run follows at the end.
 */
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/ui/core/Timer.hpp"

#include <utility>

namespace pemlark {

std::shared_ptr<BrushEditorReplayThrottle> BrushEditorReplayThrottle::make(Body body) {
    return std::make_shared<BrushEditorReplayThrottle>(Passkey{}, std::move(body));
}

BrushEditorReplayThrottle::BrushEditorReplayThrottle(Passkey, Body body) : mBody(std::move(body)) {}

BrushEditorReplayThrottle::~BrushEditorReplayThrottle() {
    if (mTimer) mTimer->invalidate();
}

bool BrushEditorReplayThrottle::isIdle() const { return mReady && !mRunAfterCompletion && !(mTimer && mTimer->isValid()); }

void BrushEditorReplayThrottle::call() {
    const std::chrono::nanoseconds now = dispatch::now();
    // The first call counts as a run made just now, so it waits a full interval.
    if (!mLastRun) mLastRun = now;
    if (mTimer) mTimer->invalidate();
    const std::chrono::duration<double> since = now - *mLastRun;
    // With a run at 0 ms, a call at 20 ms sets the timer for 70 ms and one at 40 ms moves it to 90
    // ms. A call at 60 ms is past the interval and fires with no delay, so steady calls cannot put
    // the run off for ever.
    const double delay = since.count() > INTERVAL ? 0 : INTERVAL;
    const std::weak_ptr<BrushEditorReplayThrottle> weak = weak_from_this();
    mTimer = ui::Timer::scheduledTimer(delay, false, [weak](ui::Timer&) {
        if (const auto self = weak.lock()) self->fire();
    });
}

void BrushEditorReplayThrottle::fire() {
    if (!mReady) {
        // Dropping this run would leave the pad showing an earlier value.
        mRunAfterCompletion = true;
        return;
    }
    mLastRun = dispatch::now();
    // Set before the body starts, because the body may call its completion before it returns.
    mReady = false;
    ++mRunCount;
    const std::weak_ptr<BrushEditorReplayThrottle> weak = weak_from_this();
    // Copies of the completion share this flag, so a second call cannot mark the throttle ready in
    // the middle of a later run.
    auto called = std::make_shared<bool>(false);
    mBody([weak, called] {
        if (*called) return;
        *called = true;
        if (const auto self = weak.lock()) self->finish();
    });
}

void BrushEditorReplayThrottle::finish() {
    mReady = true;
    if (!mRunAfterCompletion) return;
    // Cleared before fire(): a body that completes at once comes back into finish() and would
    // otherwise start run after run.
    mRunAfterCompletion = false;
    fire();
}

}  // namespace pemlark
