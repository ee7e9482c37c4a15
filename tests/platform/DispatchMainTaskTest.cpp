/*
 * Runs MainTask coroutines on the test's own thread and empties the main queue by hand, so that
 * each resumption happens at a point the test chooses. The coroutines append to a shared trace or
 * set shared flags, and the tests compare these with the order expected between drains. That state
 * is held by shared_ptr and passed by value, so a coroutine's frame keeps it alive after the
 * starting call has returned. Where the number of drains needed is not fixed, a polling loop with
 * a time limit takes the place of a single drain. Sleeps follow a ManualClock that is made before
 * the sleeping coroutine starts.
 */
#include "platform/dispatch/Clock.hpp"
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

using namespace std::chrono_literals;
using testing::DEADLOCK_LIMIT;

using Trace = std::shared_ptr<std::vector<std::string>>;

// Drains the main queue until done() holds; gives up after DEADLOCK_LIMIT.
template <class Done>
bool mainTaskDrainUntil(Done done) {
    // Measured on steady_clock, so the limit still runs out while a ManualClock holds dispatch
    // time still.
    const auto limit = std::chrono::steady_clock::now() + DEADLOCK_LIMIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // An empty drain means the awaited work may still be on another thread, so give that
        // thread a chance to run.
        if (drainMainQueue() == 0) std::this_thread::yield();
    }
    return true;
}

// Leaves yields + 2 entries: with yields 2 they are start, resumed, resumed, end. The parameters
// are values because the frame outlives the caller's arguments; a reference to name would dangle
// after the first suspension.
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
    // The inner task starts inside this call, so "inner start" is recorded before the await below
    // is reached.
    MainTask inner = mainTaskSteps(trace, "inner", 2);
    co_await inner;
    // Tells a resumption after the inner task's end from one that came at an earlier suspension.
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
    // Stored before stage becomes 2, so a test that has seen 2 reads the final flag.
    resumedOnMain->store(isMainThread());
    stage->store(2);
}

class DispatchMainTask : public ::testing::Test {
protected:
    // Work an earlier test left queued also runs here, and so stays out of this test's drain
    // counts.
    void SetUp() override { drainMainQueue(); }  // this thread is the main thread from here on
};

TEST_F(DispatchMainTask, RunsOnItsCallerUntilItYieldsThenResumesAfterTheWorkQueuedBefore) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    Queue::main().async([trace] { trace->push_back("queued before"); });
    // The call returns at the first yield, whose resumption now stands second in the queue, behind
    // "queued before".
    const MainTask task = mainTaskSteps(trace, "task", 2);
    EXPECT_EQ(*trace, (std::vector<std::string>{"task start"}));
    EXPECT_FALSE(task.isDone());
    Queue::main().async([trace] { trace->push_back("queued after"); });

    // The three are "queued before", the first resumption and "queued after".
    EXPECT_EQ(drainMainQueue(), 3u);  // the resumption queues the next one for the next drain
    EXPECT_EQ(*trace, (std::vector<std::string>{"task start", "queued before", "task resumed", "queued after"}));
    EXPECT_FALSE(task.isDone());
    // The second resumption leaves the loop, so "task resumed" and "task end" both come from this
    // drain.
    drainMainQueue();
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(trace->back(), "task end");

    // A task without suspensions has ended when its call returns.
    EXPECT_TRUE(mainTaskSteps(trace, "plain", 0).isDone());
}

TEST_F(DispatchMainTask, AnAwaitingTaskResumesFromTheMainQueueOnceTheOtherHasEnded) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    const MainTask outer = mainTaskAwaiting(trace);
    // Each yield of the inner task and the outer one's resumption are queued separately, so poll
    // instead of counting drains.
    ASSERT_TRUE(mainTaskDrainUntil([&] { return outer.isDone(); }));
    EXPECT_EQ(*trace, (std::vector<std::string>{"outer start", "inner start", "inner resumed", "inner resumed",
                                                "inner end", "outer after inner"}));

    trace->clear();
    // Nothing is drained here: both tasks have to end within the call itself.
    EXPECT_TRUE(mainTaskAwaitingDone(trace).isDone());
    EXPECT_EQ(*trace, (std::vector<std::string>{"inner start", "inner end", "outer end"}));
}

TEST_F(DispatchMainTask, ADroppedTaskRunsOnAndCompletionsRunOnTheMainQueue) {
    const Trace trace = std::make_shared<std::vector<std::string>>();
    std::vector<int> completions;
    {
        // The only handle goes away at the end of this scope, while the coroutine is still
        // suspended in its yield.
        const MainTask task = mainTaskSteps(trace, "dropped", 1);
        task.onCompletion([&] { completions.push_back(1); });
    }
    drainMainQueue();  // resumes and ends; the completion is queued, not run inline
    EXPECT_EQ(trace->back(), "dropped end");
    EXPECT_TRUE(completions.empty());
    drainMainQueue();
    EXPECT_EQ(completions, (std::vector<int>{1}));

    const MainTask ended = mainTaskSteps(trace, "ended", 0);
    // Registering on a task that has already ended must not call back inline either; the list is
    // unchanged until the next drain.
    ended.onCompletion([&] { completions.push_back(2); });
    EXPECT_EQ(completions, (std::vector<int>{1}));
    drainMainQueue();
    EXPECT_EQ(completions, (std::vector<int>{1, 2}));
}

TEST_F(DispatchMainTask, AYieldBringsACoroutineStartedElsewhereOverToTheMainThread) {
    auto stage = std::make_shared<std::atomic<int>>(0);
    auto resumedOnMain = std::make_shared<std::atomic<bool>>(false);
    auto worker = Queue::serial("test.maintask.worker");
    // The first step runs on the worker, but the step after the yield waits until this thread
    // drains the main queue.
    worker->async([stage, resumedOnMain] { (void)mainTaskHop(stage, resumedOnMain); });
    ASSERT_TRUE(mainTaskDrainUntil([&] { return stage->load() == 2; }));
    EXPECT_TRUE(resumedOnMain->load());
}

// Looks at the task once on each side of a yield, so a cancellation made in between shows in the
// second entry.
MainTask mainTaskRecordingStep(std::shared_ptr<std::vector<std::string>> log, std::string name) {
    log->push_back(name + (MainTask::isInTask() ? " in task" : " outside"));
    co_await yield();
    log->push_back(name + (MainTask::isCurrentCancelled() ? " cancelled" : " going on"));
}

TEST_F(DispatchMainTask, EveryStepKnowsItsTaskAndCancellingAnEndedTaskDoesNothing) {
    const auto log = std::make_shared<std::vector<std::string>>();
    const MainTask task = mainTaskRecordingStep(log, "task");
    EXPECT_FALSE(MainTask::isInTask());  // its first step gave the caller back
    drainMainQueue();
    EXPECT_EQ(*log, (std::vector<std::string>{"task in task", "task going on"}));
    EXPECT_TRUE(task.isDone());
    EXPECT_FALSE(MainTask::isInTask());
    task.cancel();
    EXPECT_FALSE(task.isCancelled());

    // A task made without a coroutine converts to false yet counts as done, so waiting for
    // isDone() on it ends at once.
    const MainTask empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty.isDone());
    empty.cancel();
}

// A cancelled sleep returns normally and the coroutine runs on; only isCurrentCancelled() tells
// the two endings apart.
MainTask mainTaskSleeper(std::shared_ptr<std::vector<std::string>> log, std::string name) {
    co_await suspendFor(16ms);
    log->push_back(name + (MainTask::isCurrentCancelled() ? " cancelled" : " woke"));
}

TEST_F(DispatchMainTask, SuspendRunsOnTheDispatchClockAndCancellingCutsItShort) {
    ManualClock clock;
    const auto log = std::make_shared<std::vector<std::string>>();
    const MainTask first = mainTaskSleeper(log, "first");
    const MainTask second = mainTaskSleeper(log, "second");
    // One millisecond short of the 16 both tasks sleep for, so neither may wake.
    clock.advance(15ms);
    drainMainQueue();
    EXPECT_TRUE(log->empty());

    second.cancel();
    EXPECT_TRUE(second.isCancelled());
    EXPECT_TRUE(log->empty());  // resumes from the main queue, not inline
    drainMainQueue();
    EXPECT_EQ(*log, (std::vector<std::string>{"second cancelled"}));

    // 15 + 1 reaches the 16 ms of the first task, which the other's cancellation left asleep.
    clock.advance(1ms);
    drainMainQueue();
    EXPECT_EQ(*log, (std::vector<std::string>{"second cancelled", "first woke"}));
    EXPECT_TRUE(first.isDone() && second.isDone());
}

// The two thread flags and value start out opposite to what the test expects, so a step that never
// ran fails it. done can be a plain bool because the main thread both sets it and polls it.
struct MainTaskBackgroundSeen {
    bool workOnMain = true;
    bool resumedOnMain = false;
    int value = 0;
    bool done = false;
};

MainTask mainTaskInBackground(std::shared_ptr<MainTaskBackgroundSeen> seen) {
    auto computing = inBackground(TaskPriority::medium, [seen] {
        seen->workOnMain = isMainThread();
        return 42;
    });
    const int v = co_await computing;
    // A second trip with no result; the thread is checked only after both awaits.
    co_await inBackground(TaskPriority::background, [] {});
    seen->resumedOnMain = isMainThread();
    seen->value = v;
    seen->done = true;
}

TEST_F(DispatchMainTask, BackgroundWorkRunsOffMainAndResumesOnMainWithItsValue) {
    const auto seen = std::make_shared<MainTaskBackgroundSeen>();
    (void)mainTaskInBackground(seen);
    ASSERT_TRUE(mainTaskDrainUntil([&] { return seen->done; }));
    EXPECT_FALSE(seen->workOnMain);
    EXPECT_TRUE(seen->resumedOnMain);
    EXPECT_EQ(seen->value, 42);
}

MainTask mainTaskContinued(Continuation<std::string> early, Continuation<std::string> late, Trace got) {
    got->push_back(co_await early);
    got->push_back(co_await late);
    got->push_back(isMainThread() ? "main" : "elsewhere");
}

TEST_F(DispatchMainTask, ContinuationResumedFromAnyThreadBeforeOrAfterTheAwait) {
    Continuation<std::string> early, late;
    // Resumed before any coroutine awaits it: the value has to be kept, and seen through the copy
    // passed on below.
    early.resume("early");
    const Trace got = std::make_shared<std::vector<std::string>>();
    const MainTask task = mainTaskContinued(early, late, got);
    EXPECT_EQ(*got, (std::vector<std::string>{"early"}));
    // The join makes sure that the resume call is over before draining starts; the coroutine
    // itself must still continue on main.
    std::thread([late] { late.resume("late"); }).join();
    ASSERT_TRUE(mainTaskDrainUntil([&] { return task.isDone(); }));
    EXPECT_EQ(*got, (std::vector<std::string>{"early", "late", "main"}));
}

MainTask mainTaskCancelledParts(Continuation<int> gate, Trace log) {
    (void)mainTaskRecordingStep(log, "started");  // started here, not awaited
    // Holds the task here so that the test can cancel it before the sleeper below exists.
    co_await gate;
    MainTask sleeping = mainTaskSleeper(log, "awaited");
    co_await sleeping;
    log->push_back(MainTask::isCurrentCancelled() ? "outer cancelled" : "outer going on");
}

// The inner handle lives only in this coroutine's frame, so the test can reach the sleep only
// through the awaiting task.
MainTask mainTaskAwaitingSleeper(Continuation<int> open, Trace log) {
    co_await open;
    MainTask inner = mainTaskSleeper(log, "inner");
    co_await inner;
}

TEST_F(DispatchMainTask, CancellingReachesTheTasksItStartedAndAwaitsAndEndsTheirSleeps) {
    ManualClock clock;
    Continuation<int> gate;
    const Trace log = std::make_shared<std::vector<std::string>>();
    const MainTask task = mainTaskCancelledParts(gate, log);
    // Both the outer task and the one it started are suspended now; neither is stopped, they only
    // see the cancellation when they resume.
    task.cancel();
    gate.resume(0);
    ASSERT_TRUE(mainTaskDrainUntil([&] { return task.isDone(); }));  // no clock step: the sleep ended early
    EXPECT_EQ(*log, (std::vector<std::string>{"started in task", "started cancelled", "awaited cancelled",
                                              "outer cancelled"}));
    EXPECT_FALSE(MainTask::isCurrentCancelled());  // outside every task

    // A sleep of a task awaited is cut short through the awaiting one.
    log->clear();
    Continuation<int> open;
    const MainTask sleeping = mainTaskAwaitingSleeper(open, log);
    open.resume(0);
    // Takes the task past the gate and into the inner sleep, which cannot end by itself because
    // the clock is never advanced.
    drainMainQueue();
    EXPECT_TRUE(log->empty());
    sleeping.cancel();
    ASSERT_TRUE(mainTaskDrainUntil([&] { return sleeping.isDone(); }));
    EXPECT_EQ(log->back(), "inner cancelled");
}

}  // namespace
}  // namespace pemlark::dispatch
