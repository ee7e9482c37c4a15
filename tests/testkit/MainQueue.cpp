#include "tests/testkit/MainQueue.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <cstdint>
#include <thread>

namespace pemlark::testkit {

void drainAll() {
    while (dispatch::drainMainQueue() > 0) {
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
