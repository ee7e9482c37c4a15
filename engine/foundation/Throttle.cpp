#include "engine/foundation/Throttle.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {
namespace {

// Touched on the main thread, except ready, which the completion may set from any thread.
struct ThrottleState {
    double interval = 0.0;
    ThrottledAction action;
    uint64_t timer = 0;  // the pending timer's number; a firing with an older one was invalidated
    std::optional<std::chrono::nanoseconds> lastFiring;  // on the dispatch clock
    std::atomic<bool> ready{true};
};

void fire(const std::shared_ptr<ThrottleState>& state, uint64_t timer) {
    if (timer != state->timer) return;  // invalidated by a later call
    if (!state->ready.load(std::memory_order_acquire)) return;  // the action is still running: dropped
    state->lastFiring = dispatch::now();
    state->ready.store(false, std::memory_order_release);
    state->action([state] { state->ready.store(true, std::memory_order_release); });
}

}  // namespace

std::function<void()> throttle(double interval, ThrottledAction action) {
    auto state = std::make_shared<ThrottleState>();
    // NaN gives 0; a day-long cap keeps the timer's nanoseconds in range.
    state->interval = std::isnan(interval) ? 0.0 : std::clamp(interval, 0.0, 86400.0);
    state->action = std::move(action);
    return [state] {
        const auto now = dispatch::now();
        if (!state->lastFiring) state->lastFiring = now;
        const double elapsed = std::chrono::duration<double>(now - *state->lastFiring).count();
        const uint64_t timer = ++state->timer;
        const auto delay = elapsed > state->interval
                               ? std::chrono::nanoseconds(0)
                               : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::duration<double>(state->interval));
        dispatch::Queue::main().asyncAfter(delay, [state, timer] { fire(state, timer); });
    };
}

}  // namespace pemlark
