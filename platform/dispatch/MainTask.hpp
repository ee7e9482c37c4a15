#pragma once
// An asynchronous operation of the main thread as a C++20 coroutine. A function returning
// MainTask runs on its caller until its first suspension; `co_await dispatch::yield()` lets the
// main queue's waiting work run and resumes the coroutine from the main queue; `co_await task`
// waits for another MainTask and resumes from the main queue once that one has ended. The
// coroutine's frame owns itself: a dropped MainTask runs on to its end. Main thread only, apart
// from yield(), which also brings a coroutine over from another thread. Inside a coroutine:
//   co_await suspendFor(16ms);                  on the dispatch clock; cancelling ends it early
//   T v = co_await inBackground(priority, fn);  fn runs on a background queue of that priority
//   T v = co_await continuation;                resumed by Continuation::resume from any thread
// Cancelling marks the task, and every task started during its steps or awaited by it; its code
// asks MainTask::isCurrentCancelled() and gives up as it sees fit, and a sleep in progress ends
// at once.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pemlark::dispatch {

// The priorities of background work, with the raw values they are stored and logged as.
enum class TaskPriority : uint8_t { background = 9, low = 17, medium = 21, high = 25 };

class MainTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Shared by the coroutine's frame and every handle of it. Main thread, except `cancelled`.
    struct State {
        bool done = false;
        std::vector<Handle> awaiters;
        std::vector<Work> completions;
        std::atomic<bool> cancelled{false};
        // Ends a sleep in progress early; set while the task sleeps.
        std::function<void()> wake;
        // The tasks started during this one's steps or awaited by it: cancelled with it.
        std::vector<std::weak_ptr<State>> children;
    };

    // Every step of a coroutine (its start and each resumption) records the task whose step it
    // runs inside on this thread, and gives that one back as current when it suspends or ends.
    struct StepStart {
        promise_type* promise;
        [[nodiscard]] bool await_ready() const noexcept { return true; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept;
    };
    struct StepEnd {
        promise_type* promise;
        [[nodiscard]] bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::shared_ptr<State> state = std::make_shared<State>();
        promise_type* outer = nullptr;

        MainTask get_return_object() { return MainTask(state); }
        StepStart initial_suspend() noexcept { return {this}; }
        // The frame goes at once; what waits for the task resumes from the main queue.
        StepEnd final_suspend() noexcept { return {this}; }
        void return_void();
        [[noreturn]] void unhandled_exception() noexcept;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        // The awaited task is cancelled with the awaiting one from here on.
        void await_suspend(Handle awaiting) const;
        void await_resume() const noexcept {}
    };

    // An empty handle: names no task, counts as done.
    MainTask() = default;

    [[nodiscard]] bool isDone() const { return !mState || mState->done; }
    explicit operator bool() const { return mState != nullptr; }
    // Runs work on the main queue once the task has ended (queued at once when it has).
    void onCompletion(Work work) const;
    [[nodiscard]] Awaiter operator co_await() const { return Awaiter{mState}; }

    // Marks the task and the tasks it started or awaits cancelled and ends their sleeps in
    // progress (their code resumes at the next drain). Nothing for an empty handle or an ended
    // task. Main thread.
    void cancel() const;
    [[nodiscard]] bool isCancelled() const { return mState && mState->cancelled.load(std::memory_order_acquire); }
    // Whether the task whose step runs now on this thread was cancelled; false outside tasks.
    [[nodiscard]] static bool isCurrentCancelled();
    // Whether a task's step runs now on this thread.
    [[nodiscard]] static bool isInTask();

    // For the awaiters: the step of the coroutine ends as it suspends; resume() runs its next
    // step here, resumeOnMain() from the main queue.
    static void suspendStep(promise_type& promise) noexcept;
    static void resume(Handle handle);
    static void resumeOnMain(Handle handle);

private:
    explicit MainTask(std::shared_ptr<State> state) : mState(std::move(state)) {}

    std::shared_ptr<State> mState;
};

// Suspends the coroutine and resumes it from the main queue, after the work queued there before.
struct MainQueueYield {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(MainTask::Handle coroutine) const;
    void await_resume() const noexcept {}
};
[[nodiscard]] inline MainQueueYield yield() { return {}; }

// Suspends the coroutine for the duration on the dispatch clock (a ManualClock in tests);
// cancelling the task ends the sleep early, and a task already cancelled does not sleep at all.
class SleepAwaiter {
public:
    explicit SleepAwaiter(std::chrono::nanoseconds duration) : mDuration(duration) {}
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(MainTask::Handle handle) const;
    void await_resume() const noexcept {}

private:
    std::chrono::nanoseconds mDuration;
};
[[nodiscard]] inline SleepAwaiter suspendFor(std::chrono::nanoseconds duration) { return SleepAwaiter(duration); }

namespace detail {
// The queue background work of a priority runs on.
Queue& backgroundQueue(TaskPriority priority);
}  // namespace detail

// Runs work on the background queue of the priority and resumes the coroutine with its result
// from the main queue.
template <class F>
class BackgroundAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    BackgroundAwaiter(TaskPriority priority, F work) : mPriority(priority), mWork(std::move(work)) {}
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(MainTask::Handle handle) {
        MainTask::suspendStep(handle.promise());
        // The awaiter lives in the suspended frame until the coroutine resumes.
        detail::backgroundQueue(mPriority).async([this, handle] {
            if constexpr (std::is_void_v<Result>) {
                mWork();
            } else {
                mResult.emplace(mWork());
            }
            MainTask::resumeOnMain(handle);
        });
    }
    Result await_resume() {
        if constexpr (!std::is_void_v<Result>) return std::move(*mResult);
    }

private:
    struct Empty {};
    TaskPriority mPriority;
    F mWork;
    std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> mResult;
};
template <class F>
[[nodiscard]] BackgroundAwaiter<std::decay_t<F>> inBackground(TaskPriority priority, F&& work) {
    return BackgroundAwaiter<std::decay_t<F>>(priority, std::forward<F>(work));
}

// A one-shot value handed over from any thread to the coroutine that awaits it; the coroutine
// resumes from the main queue. A value given before the await is taken at once. Copies share the
// value.
template <class T>
class Continuation {
public:
    Continuation() : mState(std::make_shared<State>()) {}

    // A second resume is a broken invariant of the caller.
    void resume(T value) const {
        MainTask::Handle waiter;
        {
            std::lock_guard lock(mState->mutex);
            precondition(!mState->value, "dispatch::Continuation: resumed twice");
            mState->value.emplace(std::move(value));
            waiter = std::exchange(mState->waiter, {});
        }
        if (waiter) MainTask::resumeOnMain(waiter);
    }

    [[nodiscard]] bool await_ready() const {
        std::lock_guard lock(mState->mutex);
        return mState->value.has_value();
    }
    bool await_suspend(MainTask::Handle handle) const {
        std::lock_guard lock(mState->mutex);
        if (mState->value) return false;
        MainTask::suspendStep(handle.promise());
        mState->waiter = handle;
        return true;
    }
    T await_resume() const {
        std::lock_guard lock(mState->mutex);
        return std::move(*mState->value);
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        MainTask::Handle waiter;
    };
    std::shared_ptr<State> mState;
};

}  // namespace pemlark::dispatch
