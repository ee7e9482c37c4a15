#include "engine/foundation/Throttle.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::nanoseconds;

constexpr double INTERVAL = 0.05;
constexpr auto INTERVAL_TIME = 50ms;

// Time stands still unless a test steps it.
class Throttle : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();  // this thread is the main thread from here on
    }

    // Steps time by total in small steps, running the main queue's due work after each.
    void runFor(Time total) {
        for (Time t{0}; t < total; t += STEP) {
            testkit::advanceAndDrain(mClock, STEP);
        }
    }

    static constexpr Time STEP = 1ms;
    dispatch::ManualClock mClock;
};

TEST_F(Throttle, OneCallRunsOnceAfterTheInterval) {
    std::vector<Time> ran;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ran.push_back(mClock.now());
        done();
    });
    const auto start = mClock.now();
    call();
    dispatch::drainMainQueue();
    EXPECT_TRUE(ran.empty());  // the first call waits a full interval
    runFor(INTERVAL_TIME - STEP);
    EXPECT_TRUE(ran.empty());  // never early
    runFor(2 * INTERVAL_TIME);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0] - start, INTERVAL_TIME);  // at the interval, to the step
}

TEST_F(Throttle, ABurstRunsOnceAfterItsLastCall) {
    std::vector<Time> ran;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ran.push_back(mClock.now());
        done();
    });
    Time last{0};
    for (int i = 0; i < 20; ++i) {
        call();
        last = mClock.now();
        runFor(2ms);  // calls closer together than the interval
    }
    runFor(3 * INTERVAL_TIME);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0] - last, INTERVAL_TIME);
}

TEST_F(Throttle, ACallLongAfterTheLastFiringRunsOnTheNextTurn) {
    int ran = 0;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ++ran;
        done();
    });
    call();
    runFor(2 * INTERVAL_TIME);
    ASSERT_EQ(ran, 1);
    mClock.advance(2 * INTERVAL_TIME);
    call();
    dispatch::drainMainQueue();  // due at once: more than an interval since the firing
    EXPECT_EQ(ran, 2);
    call();  // right after a firing: a full interval again
    dispatch::drainMainQueue();
    EXPECT_EQ(ran, 2);
    // The firing runs, so nothing of this test is left on the main queue for the next one.
    runFor(2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 3);
}

TEST_F(Throttle, FiringsWhileTheActionRunsAreDropped) {
    int ran = 0;
    std::function<void()> pending;
    auto call = throttle(INTERVAL, [&](std::function<void()> done) {
        ++ran;
        pending = std::move(done);  // completes later
    });
    call();
    runFor(2 * INTERVAL_TIME);
    ASSERT_EQ(ran, 1);
    call();
    runFor(2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 1);  // that firing was lost, not deferred
    std::thread completer([&] { pending(); });  // completion from another thread
    completer.join();
    runFor(2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 1);  // nothing was waiting
    call();
    runFor(2 * INTERVAL_TIME);
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace pemlark
