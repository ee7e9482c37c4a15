/*
 * Drives a frame callback from a detached thread, using absolute wake times so that a late frame
 * does not shift the ones after it. start gives the thread one shared pointer and the caller
 * another; cancel and the loop meet only in a flag under the mutex.
 */
#include "engine/render/RealtimeThread.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/RealtimeScheduling.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace pemlark {

std::shared_ptr<RealtimeThread> RealtimeThread::start(double fps, std::function<void()> frame,
                                                      std::function<void()> onSkippedFrame) {
    auto thread = std::make_shared<RealtimeThread>(Passkey{});
    startThread([thread, fps, frame = std::move(frame), skipped = std::move(onSkippedFrame)] {
        thread->run(fps, frame, skipped);
    }).detach();
    return thread;
}

void RealtimeThread::cancel() {
    std::lock_guard lock(mMutex);
    mCancelled = true;
}

bool RealtimeThread::cancelled() {
    std::lock_guard lock(mMutex);
    return mCancelled;
}

void RealtimeThread::run(double fps, const std::function<void()>& frame,
                         const std::function<void()>& onSkippedFrame) {
    // Zero fps gives an infinite period and fails the check below; 60 fps gives about 16666666.67,
    // which the cast truncates to 16666666 ns.
    const double periodNs = 1e9 / fps;
    precondition(std::isfinite(periodNs) && periodNs >= 1 &&
                     periodNs < double(std::numeric_limits<int64_t>::max()),
                 "RealtimeThread: the frame rate gives no period in nanoseconds");
    const std::chrono::nanoseconds period(static_cast<int64_t>(periodNs));
    (void)dispatch::setCurrentThreadRealtime(period);

    std::chrono::nanoseconds next = dispatch::now();
    if (cancelled()) return;
    for (;;) {
        frame();
        const std::chrono::nanoseconds now = dispatch::now();
        // Tested before the addition, because signed overflow is undefined.
        precondition(next <= std::chrono::nanoseconds::max() - period, "RealtimeThread: the tick grid overflows");
        next += period;
        // Grid points already past are reported, not caught up with. With a period of 10, next at
        // 20 and now at 45, the points 20, 30 and 40 are reported and the wait is for 50.
        while (next < now) {
            if (onSkippedFrame) onSkippedFrame();
            precondition(next <= std::chrono::nanoseconds::max() - period, "RealtimeThread: the tick grid overflows");
            next += period;
        }
        dispatch::sleepUntil(next);
        if (cancelled()) return;
    }
}

}  // namespace pemlark
