#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainTask.hpp"

#include "tests/platform/DispatchTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::DEADLOCK_LIMIT;

// Drains until done() holds; false after DEADLOCK_LIMIT.
template <class Done>
bool drainTasksUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + DEADLOCK_LIMIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (drainMainQueue() == 0) std::this_thread::yield();
    }
    return true;
}

class DispatchMainTask : public ::testing::Test {
protected:
    void SetUp() override { drainMainQueue(); }  // this thread is the main thread from here on
};

Async<int> doubled(int v, std::vector<std::string>& log) {
    log.push_back("doubled " + std::to_string(v));
    co_return v * 2;
}

Async<int> addedThenDoubled(int a, int b, std::vector<std::string>& log) {
    const int d = co_await doubled(a + b, log);
    co_return d;
}

TEST_F(DispatchMainTask, BodyStartsAtNextDrainAndAwaitedFunctionsRunInline) {
    std::vector<std::string> log;
    const MainTask task = MainTask::start([](std::vector<std::string>& log) -> Async<void> {
        log.push_back(MainTask::isInTask() ? "start in task" : "start outside");
        const int v = co_await addedThenDoubled(2, 3, log);
        log.push_back("got " + std::to_string(v));
    }(log));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(task.isFinished());
    drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"start in task", "doubled 5", "got 10"}));
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(MainTask::isInTask());
    task.cancel();  // after its end: nothing
    EXPECT_FALSE(task.isCancelled());
}

TEST_F(DispatchMainTask, YieldLetsWaitingMainWorkRunFirst) {
    std::vector<int> order;
    MainTask::start([](std::vector<int>& order) -> Async<void> {
        order.push_back(1);
        Queue::main().async([&order] { order.push_back(2); });
        co_await yieldToMain();
        order.push_back(3);
    }(order));
    ASSERT_TRUE(drainTasksUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(DispatchMainTask, SuspendRunsOnTheDispatchClockAndCancellingCutsItShort) {
    ManualClock clock;
    std::vector<std::string> log;
    auto sleeper = [](std::vector<std::string>& log, std::string name) -> Async<void> {
        co_await suspendFor(16ms);
        log.push_back(name + (MainTask::isCurrentCancelled() ? " cancelled" : " woke"));
    };
    const MainTask first = MainTask::start(sleeper(log, "first"));
    const MainTask second = MainTask::start(sleeper(log, "second"));
    drainMainQueue();
    clock.advance(15ms);
    drainMainQueue();
    EXPECT_TRUE(log.empty());

    second.cancel();
    EXPECT_TRUE(second.isCancelled());
    drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"second cancelled"}));

    clock.advance(1ms);
    drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"second cancelled", "first woke"}));
    EXPECT_TRUE(first.isFinished() && second.isFinished());

    // A task cancelled before it sleeps does not sleep.
    const MainTask third = MainTask::start(sleeper(log, "third"));
    third.cancel();
    drainMainQueue();
    EXPECT_EQ(log.back(), "third cancelled");
}

TEST_F(DispatchMainTask, BackgroundWorkRunsOffMainAndResumesOnMainWithItsValue) {
    struct Seen {
        bool workOnMain = true;
        bool resumedOnMain = false;
        int value = 0;
        bool done = false;
    } seen;
    MainTask::start([](Seen& seen) -> Async<void> {
        const int v = co_await inBackground(TaskPriority::medium, [&seen] {
            seen.workOnMain = isMainThread();
            return 42;
        });
        co_await inBackground(TaskPriority::background, [] {});
        seen.resumedOnMain = isMainThread();
        seen.value = v;
        seen.done = true;
    }(seen));
    ASSERT_TRUE(drainTasksUntil([&] { return seen.done; }));
    EXPECT_FALSE(seen.workOnMain);
    EXPECT_TRUE(seen.resumedOnMain);
    EXPECT_EQ(seen.value, 42);
}

TEST_F(DispatchMainTask, ContinuationResumedFromAnyThreadBeforeOrAfterTheAwait) {
    Continuation<std::string> late, early;
    early.resume("early");
    std::vector<std::string> got;
    MainTask::start([](Continuation<std::string> late, Continuation<std::string> early,
                       std::vector<std::string>& got) -> Async<void> {
        got.push_back(co_await early);
        got.push_back(co_await late);
        got.push_back(isMainThread() ? "main" : "elsewhere");
    }(late, early, got));
    drainMainQueue();
    EXPECT_EQ(got, (std::vector<std::string>{"early"}));
    std::thread([late] { late.resume("late"); }).join();
    ASSERT_TRUE(drainTasksUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<std::string>{"early", "late", "main"}));
}

TEST_F(DispatchMainTask, CancellationIsSeenByEveryFunctionTheTaskAwaits) {
    std::vector<bool> seen;
    Continuation<int> gate;
    auto inner = [](std::vector<bool>& seen) -> Async<void> {
        seen.push_back(MainTask::isCurrentCancelled());
        co_return;
    };
    const MainTask task = MainTask::start([](Continuation<int> gate, std::vector<bool>& seen,
                                             decltype(inner) inner) -> Async<void> {
        co_await inner(seen);
        co_await gate;
        co_await inner(seen);
    }(gate, seen, inner));
    drainMainQueue();
    task.cancel();
    gate.resume(0);
    ASSERT_TRUE(drainTasksUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(MainTask::isCurrentCancelled());  // outside every task
}

}  // namespace
}  // namespace pemlark::dispatch
