#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include "tests/platform/DispatchTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::expectCompletes;
using testkit::drainUntil;

class DispatchMainQueue : public ::testing::Test {
protected:
    void SetUp() override { drainMainQueue(); }  // this thread is the main thread from here on
};

TEST_F(DispatchMainQueue, DrainRunsDueWorkInOrderButNotWorkItSubmits) {
    std::vector<int> order;
    auto& main = Queue::main();
    main.async([&] {
        order.push_back(1);
        main.async([&] { order.push_back(3); });  // waits for the next drain
    });
    main.async([&] { order.push_back(2); });
    EXPECT_EQ(drainMainQueue(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(drainMainQueue(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drainMainQueue(), 0u);
}

TEST_F(DispatchMainQueue, MainThreadAndCurrent) {
    EXPECT_TRUE(isMainThread());
    EXPECT_TRUE(Queue::main().isCurrent());
    EXPECT_EQ(Queue::main().label(), "main");
    auto q = Queue::serial("test.notmain");
    bool onMain = true, mainCurrent = true;
    q->sync([&] {
        onMain = isMainThread();
        mainCurrent = Queue::main().isCurrent();
    });
    EXPECT_FALSE(onMain);
    EXPECT_FALSE(mainCurrent);
}

TEST_F(DispatchMainQueue, AsyncAfterRunsOnlyOnceDue) {
    ManualClock clock;
    std::vector<int> order;
    Queue::main().asyncAfter(30ms, [&] { order.push_back(2); });
    Queue::main().asyncAfter(5ms, [&] { order.push_back(1); });
    drainMainQueue();
    EXPECT_TRUE(order.empty());
    clock.advance(4ms);
    drainMainQueue();
    EXPECT_TRUE(order.empty());
    clock.advance(1ms);
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1}));
    clock.advance(25ms);
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DispatchMainQueue, SyncFromOtherThreadsRunsOnTheMainThread) {
    std::atomic<int> done{0};
    std::atomic<int> onMain{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                Queue::main().sync([&] {
                    if (isMainThread()) ++onMain;
                });
            ++done;
        });
    EXPECT_TRUE(drainUntil([&] { return done.load() == 4; }));
    for (auto& t : threads) t.join();
    EXPECT_EQ(onMain.load(), 100);
}

TEST_F(DispatchMainQueue, SyncOnTheMainThreadAndFromItsLoopBodies) {
    int value = 0;
    expectCompletes("main sync inline", [&] {
        // The scenario runs on a helper thread: make it the main thread first.
        drainMainQueue();
        Queue::main().sync([&] { ++value; });
        concurrentPerform(100, [&](size_t) { Queue::main().sync([&] { ++value; }); });
    });
    drainMainQueue();  // the test thread is the main thread again
    EXPECT_EQ(value, 101);
}

TEST_F(DispatchMainQueue, RunLoopRunsUntilStopped) {
    std::vector<int> order;
    auto q = Queue::serial("test.feeder");
    q->async([&] {
        for (int i = 0; i < 50; ++i) Queue::main().async([&, i] { order.push_back(i); });
        Queue::main().asyncAfter(10ms, [&] { order.push_back(50); });
        Queue::main().asyncAfter(10ms, [] { stopMainLoop(); });
    });
    expectCompletes("run loop", [] { runMainLoop(); });
    drainMainQueue();
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(DispatchMainQueue, StopBeforeRunReturnsAtOnce) {
    stopMainLoop();
    expectCompletes("run loop stopped early", [] { runMainLoop(); });
    drainMainQueue();
    EXPECT_TRUE(isMainThread());
}

// An idle wait on a condition variable of its own that records how the loop slept.
class RecordingIdleWait final : public IdleWait {
public:
    void prepare() override { ++prepared; }
    void wait(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        std::unique_lock lock(mutex);
        deadlines.push_back(deadline);
        entered.push_back(std::chrono::steady_clock::now());
        const auto woken = [&] { return std::exchange(mWoken, false); };
        if (deadline) changed.wait_until(lock, *deadline, woken);
        else changed.wait(lock, woken);
    }
    void wake() override {
        {
            std::lock_guard lock(mutex);
            mWoken = true;
            ++wakes;
        }
        changed.notify_all();
    }
    std::atomic<int> prepared{0};
    std::atomic<int> wakes{0};
    std::mutex mutex;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> deadlines;  // guarded by mutex
    std::vector<std::chrono::steady_clock::time_point> entered;                    // guarded by mutex

private:
    std::condition_variable changed;
    bool mWoken = false;
};

TEST_F(DispatchMainQueue, AnInstalledIdleWaitSleepsTillTheNextTimerAndIsWokenByWork) {
    auto idle = std::make_shared<RecordingIdleWait>();
    setMainIdleWait(idle);
    const uint64_t sleepsBefore = mainLoopSleepCount();
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    Queue::main().asyncAfter(30ms, [&] { order.push_back(1); });
    // Work from another thread while the loop sleeps wakes it.
    auto q = Queue::serial("test.waker");
    q->asyncAfter(10ms, [&] { Queue::main().async([&] { order.push_back(0); }); });
    Queue::main().asyncAfter(40ms, [] { stopMainLoop(); });
    expectCompletes("run loop with an idle wait", [] { runMainLoop(); });
    setMainIdleWait(nullptr);
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
    EXPECT_GT(idle->prepared.load(), 0);
    EXPECT_GT(idle->wakes.load(), 0);
    std::lock_guard lock(idle->mutex);
    ASSERT_FALSE(idle->deadlines.empty());
    // The first sleep ends at the first timer, not later and with no polling in between. On a
    // machine so busy that the loop first slept after that timer was due, the sleep ends at the
    // next one.
    ASSERT_TRUE(idle->deadlines.front().has_value());
    const auto due = idle->entered.front() - start < 29ms ? 30ms : 40ms;
    EXPECT_LE(*idle->deadlines.front() - start, due + 1ms);
    EXPECT_GE(*idle->deadlines.front() - start, due - 1ms);
    // A handful of sleeps for four events (two timers, one wake, the stop), not a spin.
    EXPECT_LE(mainLoopSleepCount() - sleepsBefore, 8u);
}

TEST_F(DispatchMainQueue, UnderAManualClockTheIdleWaitHasNoDeadlineAndAdvanceWakesIt) {
    auto idle = std::make_shared<RecordingIdleWait>();
    setMainIdleWait(idle);
    bool ran = false;
    {
        ManualClock clock;
        Queue::main().asyncAfter(1s, [&] {
            ran = true;
            stopMainLoop();
        });
        std::thread advancer([&] {
            std::this_thread::sleep_for(20ms);
            clock.advance(1s);
        });
        expectCompletes("run loop under a manual clock", [] { runMainLoop(); });
        advancer.join();
    }
    setMainIdleWait(nullptr);
    drainMainQueue();
    EXPECT_TRUE(ran);
    std::lock_guard lock(idle->mutex);
    for (const auto& d : idle->deadlines) EXPECT_FALSE(d.has_value());
}

// The window system's events are taken between batches of queued work: work that keeps the queue
// busy neither starves them nor lets a timer that came due meanwhile run first.
TEST_F(DispatchMainQueue, ABusyQueueTakesTheEventsBeforeEachBatchAndBeforeATimerThatCameDue) {
    class OrderIdleWait final : public IdleWait {
    public:
        explicit OrderIdleWait(std::vector<std::string>& order) : mOrder(order) {}
        void prepare() override {
            if (mOrder.empty() || mOrder.back() != "events") mOrder.push_back("events");
        }
        void wait(std::optional<std::chrono::steady_clock::time_point>) override {}
        void wake() override {}

    private:
        std::vector<std::string>& mOrder;
    };
    std::vector<std::string> order;
    setMainIdleWait(std::make_shared<OrderIdleWait>(order));
    // Work that queues more work, three times over.
    std::function<void(int)> more = [&](int left) {
        order.push_back("more");
        if (left > 0) Queue::main().async([&, left] { more(left - 1); });
        else stopMainLoop();
    };
    {
        ManualClock clock;
        Queue::main().asyncAfter(500ms, [&] { order.push_back("timer"); });
        Queue::main().async([&] {
            order.push_back("press");
            clock.advance(1s);  // a long stretch of work: the timer is due when it ends
            Queue::main().async([&] {
                order.push_back("work");
                Queue::main().async([&] { more(2); });
            });
        });
        expectCompletes("run loop over a busy queue", [] { runMainLoop(); });
    }
    setMainIdleWait(nullptr);
    drainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"events", "press", "events", "work", "timer", "events", "more", "events",
                                               "more", "events", "more"}));
}

}  // namespace
}  // namespace pemlark::dispatch
