/*
 * Runs main-thread coroutines in steps: a start or resumption makes the coroutine current and
 * remembers the one it interrupted, and a suspension or end puts that one back. Tasks started or
 * awaited during a step become weakly held children, and cancellation travels down that tree.
 * Ended waits, yields and cancelled sleeps resume through the main queue, not inside the code that
 * ended them.
 */
#include "platform/dispatch/MainTask.hpp"

#include <array>
#include <string>

namespace pemlark::dispatch {
namespace {

// The coroutine whose step runs now on this thread; none between steps.
thread_local MainTask::promise_type* gCurrent = nullptr;

void cancelState(const std::shared_ptr<MainTask::State>& state) {
    // A task cancelled before had its tasks cancelled then, and adopts new ones cancelled.
    if (state->done || state->cancelled.exchange(true, std::memory_order_acq_rel)) return;
    // Taken out first: the hook may be the last owner of what it captures.
    const std::function<void()> wake = std::exchange(state->wake, nullptr);
    // A copy, so the loop stays valid if the list changes meanwhile. The flag set above ends the
    // recursion at a task reached twice.
    const std::vector<std::weak_ptr<MainTask::State>> children = state->children;
    if (wake) wake();
    for (const std::weak_ptr<MainTask::State>& child : children)
        if (const std::shared_ptr<MainTask::State> c = child.lock()) cancelState(c);
}

// Child is cancelled with parent from now on.
void adopt(MainTask::State& parent, const std::shared_ptr<MainTask::State>& child) {
    // Dropping ended tasks keeps the list of a long-running parent short. A child both started and
    // awaited here is listed twice, which is harmless because its second cancellation returns
    // early.
    std::erase_if(parent.children, [](const std::weak_ptr<MainTask::State>& c) { return c.expired(); });
    parent.children.push_back(child);
    if (parent.cancelled.load(std::memory_order_acquire)) cancelState(child);
}

// Four queues per priority, used in turn: background work of one task never waits behind a
// blocked item of another for long.
constexpr size_t QUEUES_PER_PRIORITY = 4;

struct PriorityQueues {
    std::array<std::shared_ptr<Queue>, QUEUES_PER_PRIORITY> queues;
    std::atomic<size_t> next{0};

    PriorityQueues(const char* name, QoS qos) {
        for (size_t i = 0; i < QUEUES_PER_PRIORITY; ++i)
            queues[i] = Queue::serial(std::string("pemlark.task.") + name + "." + std::to_string(i), qos);
    }
    // Round robin: a counter of 5 picks queue 5 % 4 = 1. Relaxed order is enough, as only the
    // counter itself is shared.
    Queue& take() { return *queues[next.fetch_add(1, std::memory_order_relaxed) % QUEUES_PER_PRIORITY]; }
};

}  // namespace

void MainTask::StepStart::await_resume() const noexcept {
    // Runs before the first statement of the body, on the caller's thread, because the initial
    // await does not suspend.
    promise->outer = std::exchange(gCurrent, promise);
    if (promise->outer) adopt(*promise->outer->state, promise->state);
}

bool MainTask::StepEnd::await_ready() const noexcept {
    // Restored here because returning true lets the coroutine run off its end, which destroys the
    // frame and this promise with it.
    gCurrent = promise->outer;
    return true;
}

void MainTask::promise_type::return_void() {
    // Set before the lists are emptied: from now on an await does not suspend and onCompletion
    // queues directly, so nothing is added to a list that is no longer read.
    state->done = true;
    for (const Handle awaiting : state->awaiters) resumeOnMain(awaiting);
    state->awaiters.clear();
    for (Work& work : state->completions) Queue::main().async(std::move(work));
    state->completions.clear();
    state->children.clear();
    state->wake = nullptr;
}

void MainTask::promise_type::unhandled_exception() noexcept {
    fatalError("dispatch::MainTask: an exception left a main-thread coroutine");
}

void MainTask::Awaiter::await_suspend(Handle awaiting) const {
    adopt(*awaiting.promise().state, state);
    suspendStep(awaiting.promise());
    state->awaiters.push_back(awaiting);
}

void MainTask::onCompletion(Work work) const {
    // An empty handle counts as done, so mState is not null in the other branch.
    if (isDone()) Queue::main().async(std::move(work));
    else mState->completions.push_back(std::move(work));
}

void MainTask::cancel() const {
    if (mState) cancelState(mState);
}

bool MainTask::isCurrentCancelled() { return gCurrent && gCurrent->state->cancelled.load(std::memory_order_acquire); }

bool MainTask::isInTask() { return gCurrent != nullptr; }

void MainTask::suspendStep(promise_type& promise) noexcept {
    // Must come before the handle is handed to anything that may resume it, since resume()
    // overwrites outer.
    gCurrent = std::exchange(promise.outer, nullptr);
}

void MainTask::resume(Handle handle) {
    handle.promise().outer = std::exchange(gCurrent, &handle.promise());
    handle.resume();  // the step gives the current coroutine back as it suspends or ends
}

void MainTask::resumeOnMain(Handle handle) {
    Queue::main().async([handle] { resume(handle); });
}

void MainQueueYield::await_suspend(MainTask::Handle coroutine) const {
    // When yielding from another thread, the main thread may resume the coroutine before this
    // function returns, so nothing may touch its frame after it is queued.
    MainTask::suspendStep(coroutine.promise());
    MainTask::resumeOnMain(coroutine);
}

bool SleepAwaiter::await_suspend(MainTask::Handle handle) const {
    const std::shared_ptr<MainTask::State> state = handle.promise().state;
    if (state->cancelled.load(std::memory_order_acquire)) return false;
    MainTask::suspendStep(handle.promise());
    // Shared by the timer and the cancel hook: whichever runs first resumes the coroutine, the
    // other does nothing. A 16 ms sleep cancelled after 5 ms resumes from the hook, and the timer
    // item finds the flag set at 16 ms.
    auto woken = std::make_shared<bool>(false);
    Queue::main().asyncAfter(mDuration, [woken, state, handle] {
        if (*woken) return;
        *woken = true;
        // Cleared before resuming, since the next step may sleep again and install its own hook. A
        // timer that lost returns above and leaves such a newer hook alone.
        state->wake = nullptr;
        MainTask::resume(handle);
    });
    state->wake = [woken, handle] {
        if (*woken) return;
        *woken = true;
        MainTask::resumeOnMain(handle);
    };
    return true;
}

namespace detail {

Queue& backgroundQueue(TaskPriority priority) {
    // The queues of a priority, and their threads, are created the first time that priority is
    // used.
    switch (priority) {
        case TaskPriority::background: {
            static PriorityQueues queues("background", QoS::background);
            return queues.take();
        }
        case TaskPriority::low: {
            static PriorityQueues queues("low", QoS::utility);
            return queues.take();
        }
        case TaskPriority::medium: {
            static PriorityQueues queues("medium", QoS::defaultQoS);
            return queues.take();
        }
        case TaskPriority::high: {
            static PriorityQueues queues("high", QoS::userInitiated);
            return queues.take();
        }
    }
    fatalError("dispatch::backgroundQueue: priority without a case");
}

}  // namespace detail

}  // namespace pemlark::dispatch
