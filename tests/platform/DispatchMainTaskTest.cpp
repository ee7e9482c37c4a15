#include "platform/dispatch/MainTask.hpp"

#include "tests/platform/DispatchTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using testing::DEADLOCK_LIMIT;

using Trace = std::shared_ptr<std::vector<std::string>>;

// Drains the main queue until done() holds; gives up after DEADLOCK_LIMIT.
template <class Done>
bool mainTaskDrainUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + DEADLOCK_LIMIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (drainMainQueue() == 0) std::this_thread::yield();
    }
    return true;
}

MainTask mainTaskSteps(Trace trace, std::string name, int yields) {
    trace->push_back(name + " start");
    for (int i = 0; i < yields; ++i) {
        co_await yield();
        trace->push_back(name + " resumed");
    }
    trace->push_back(name + " end");
}

MainTask mainTaskAwaiting(Trace trace) {
    trace->push_back("outer start");
    MainTask inner = mainTaskSteps(trace, "inner", 2);
    co_await inner;
    trace->push_back(inner.isDone() ? "outer after inner" : "outer too early");
}

MainTask mainTaskAwaitingDone(Trace trace) {
    MainTask inner = mainTaskSteps(trace, "inner", 0);
    co_await inner;  // ended already: no suspension
    trace->push_back("outer end");
}

MainTask mainTaskHop(std::shared_ptr<std::atomic<int>> stage, std::shared_ptr<std::atomic<bool>> resumedOnMain) {
    stage->store(1);
    co_await yield();
    resumedOnMain->store(isMainThread());
    stage->store(2);
}

class DispatchMainTask : public ::testing::Test {
protected:
    void SetUp() override { drainMainQueue(); }  // this thread is the main thread from here on
};

TEST_F(DispatchMainTask, RunsOnItsCallerUntilItYieldsThenResumesAfterTheWorkQueuedBefore) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    Queue::main().async([trace] { trace->push_back("queued before"); });
    const MainTask task = mainTaskSteps(trace, "task", 2);
    EXPECT_EQ(*trace, (std::vector<std::string>{"task start"}));
    EXPECT_FALSE(task.isDone());
    Queue::main().async([trace] { trace->push_back("queued after"); });

    EXPECT_EQ(drainMainQueue(), 3u);  // the resumption queues the next one for the next drain
    EXPECT_EQ(*trace, (std::vector<std::string>{"task start", "queued before", "task resumed", "queued after"}));
    EXPECT_FALSE(task.isDone());
    drainMainQueue();
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(trace->back(), "task end");

    // A task without suspensions has ended when its call returns.
    EXPECT_TRUE(mainTaskSteps(trace, "plain", 0).isDone());
}

TEST_F(DispatchMainTask, AnAwaitingTaskResumesFromTheMainQueueOnceTheOtherHasEnded) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    const MainTask outer = mainTaskAwaiting(trace);
    ASSERT_TRUE(mainTaskDrainUntil([&] { return outer.isDone(); }));
    EXPECT_EQ(*trace, (std::vector<std::string>{"outer start", "inner start", "inner resumed", "inner resumed",
                                                "inner end", "outer after inner"}));

    trace->clear();
    EXPECT_TRUE(mainTaskAwaitingDone(trace).isDone());
    EXPECT_EQ(*trace, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
}

TEST_F(DispatchMainTask, ADroppedTaskRunsOnAndCompletionsRunOnTheMainQueue) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    std::vector<int> completions;
    {
        const MainTask task = mainTaskSteps(trace, "dropped", 1);
        task.onCompletion([&] { completions.push_back(1); });
    }
    drainMainQueue();  // resumes and ends; the completion is queued, not run inline
    EXPECT_EQ(trace->back(), "dropped end");
    EXPECT_TRUE(completions.empty());
    drainMainQueue();
    EXPECT_EQ(completions, (std::vector<int>{1}));

    const MainTask ended = mainTaskSteps(trace, "ended", 0);
    ended.onCompletion([&] { completions.push_back(2); });
    EXPECT_EQ(completions, (std::vector<int>{1}));
    drainMainQueue();
    EXPECT_EQ(completions, (std::vector<int>{1, 2}));
}

TEST_F(DispatchMainTask, AYieldBringsACoroutineStartedElsewhereOverToTheMainThread) {
    auto stage = std::make_shared<std::atomic<int>>(0);
    auto resumedOnMain = std::make_shared<std::atomic<bool>>(false);
    auto worker = Queue::serial("test.maintask.worker");
    worker->async([stage, resumedOnMain] { (void)mainTaskHop(stage, resumedOnMain); });
    ASSERT_TRUE(mainTaskDrainUntil([&] { return stage->load() == 2; }));
    EXPECT_TRUE(resumedOnMain->load());
}

}  // namespace
}  // namespace pemlark::dispatch
