#include "engine/foundation/Throttle.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double INTERVAL = 0.05;
constexpr auto INTERVAL_TIME = 50ms;

// Runs the main queue until t has passed; every timer due by then has fired afterwards.
void runMainQueueUntil(Clock::time_point t) {
    while (Clock::now() < t) {
        dispatch::drainMainQueue();
        std::this_thread::sleep_for(1ms);
    }
    dispatch::drainMainQueue();
}

class Throttle : public ::testing::Test {
protected:
    void SetUp() override {
        // Timers of earlier tests may still be queued; let them fire.
        runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    }
};

TEST_F(Throttle, OneCallRunsOnceAfterTheInterval) {
    std::vector<Clock::time_point> ran;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ran.push_back(Clock::now());
        done();
    });
    const auto start = Clock::now();
    call();
    dispatch::drainMainQueue();
    EXPECT_TRUE(ran.empty());  // the first call waits a full interval
    runMainQueueUntil(start + 3 * INTERVAL_TIME);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_GE(ran[0] - start, INTERVAL_TIME);  // never early
}

TEST_F(Throttle, ABurstRunsOnceAfterItsLastCall) {
    int ran = 0;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ++ran;
        done();
    });
    Clock::time_point last;
    for (int i = 0; i < 20; ++i) {
        call();
        last = Clock::now();
    }
    runMainQueueUntil(last + 3 * INTERVAL_TIME);
    EXPECT_EQ(ran, 1);
}

TEST_F(Throttle, ACallLongAfterTheLastFiringRunsOnTheNextTurn) {
    int ran = 0;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ++ran;
        done();
    });
    call();
    runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    ASSERT_EQ(ran, 1);
    std::this_thread::sleep_for(2 * INTERVAL_TIME);
    call();
    dispatch::drainMainQueue();  // due at once: more than an interval since the firing
    EXPECT_EQ(ran, 2);
    call();  // right after a firing: a full interval again
    dispatch::drainMainQueue();
    EXPECT_EQ(ran, 2);
}

TEST_F(Throttle, FiringsWhileTheActionRunsAreDropped) {
    int ran = 0;
    std::function<void()> pending;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ++ran;
        pending = std::move(done);  // completes later
    });
    call();
    runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    ASSERT_EQ(ran, 1);
    call();
    runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 1);  // that firing was lost, not deferred
    std::thread completer([&] { pending(); });  // completion from another thread
    completer.join();
    runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 1);  // nothing was waiting
    call();
    runMainQueueUntil(Clock::now() + 2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace pemlark
