#include "tests/testkit/MainQueue.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace pemlark::testkit {

void drainAll() {
    // Work that posts itself again on every turn (an animation that never ends) would keep this
    // loop going for ever: past the limit the test fails instead of hanging until its timeout.
    const auto end = std::chrono::steady_clock::now() + DRAIN_LIMIT;
    for (uint64_t turns = 1; dispatch::drainMainQueue() > 0; ++turns) {
        if (turns % 1024 == 0 && std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the main queue never emptied: some work posts itself again on every turn";
            return;
        }
    }
}

bool drainUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
    }
    return true;
}

void advanceAndDrain(dispatch::ManualClock& clock, std::chrono::nanoseconds step) {
    clock.advance(step);
    dispatch::drainMainQueue();
}

void advanceAndDrainSeconds(dispatch::ManualClock& clock, double seconds) {
    advanceAndDrain(clock, std::chrono::nanoseconds(int64_t(seconds * 1e9)));
}

}  // namespace pemlark::testkit
