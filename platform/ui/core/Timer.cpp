/*
 * Runs a block on the main queue after a delay, once or repeatedly. Each wait is one piece of
 * delayed work carrying the generation it was queued under, and a firing whose generation is no
 * longer current does nothing. Invalidating therefore leaves queued work in place and makes it
 * stale.
 */
#include "platform/ui/core/Timer.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/input/GestureRecognizer+Private.hpp"

#include <chrono>
#include <cmath>

namespace pemlark::ui {

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto timer = std::make_shared<Timer>(Passkey{}, interval, repeats, std::move(block));
    timer->schedule();
    return timer;
}

// NaN, infinite and negative intervals become 0, so the rounding in schedule() gets a finite
// number.
Timer::Timer(Passkey, double interval, bool repeats, Block block)
    : mInterval(std::isfinite(interval) && interval > 0 ? interval : 0), mRepeats(repeats), mBlock(std::move(block)) {}

void Timer::schedule() {
    const auto delay = std::chrono::nanoseconds(std::llround(mInterval * 1e9));
    const uint64_t generation = ++mGeneration;
    // The queued work holds the timer: the run loop keeps it alive until it fires or is invalidated.
    dispatch::Queue::main().asyncAfter(delay, [self = shared_from_this(), generation] { self->fireScheduled(generation); });
}

void Timer::fireScheduled(uint64_t generation) {
    if (!mValid || generation != mGeneration) return;
    if (mRepeats) {
        // Queued before the block runs, so a block that invalidates the timer also makes this next
        // firing stale.
        schedule();
    } else {
        mValid = false;
    }
    GestureArena::Scope scope;
    // The copy keeps the callable alive if the block calls invalidate(), which clears mBlock.
    const Block block = mBlock;
    if (block) block(*this);
    if (!mValid) mBlock = nullptr;
}

void Timer::invalidate() {
    mValid = false;
    ++mGeneration;
    mBlock = nullptr;
}

}  // namespace pemlark::ui
