#pragma once
// Coroutine tasks bound to the main queue. A task's body is an Async<void> coroutine; it starts at
// the next drain of the main queue and every step between two suspensions runs there, so task
// code reads main-thread state without locks. Inside a body:
//   co_await someAsyncFunction();              an Async<T> runs inline and gives its value
//   co_await yieldToMain();                     lets the main queue run what is waiting
//   co_await suspendFor(16ms);                  on the dispatch clock; cancelling ends it early
//   T v = co_await inBackground(priority, fn);  fn runs on a background queue of that priority
//   T v = co_await continuation;                resumed by Continuation::resume from any thread
// Cancelling marks the task; its code asks MainTask::isCurrentCancelled() and gives up as it sees
// fit, and a sleep in progress ends at once. A task that is dropped keeps running: the handle only
// observes and cancels it. Main thread only, except Continuation::resume and the background work.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"

#include <chrono>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace pemlark::dispatch {

// The priorities of background work, with the raw values they are stored and logged as.
enum class TaskPriority : uint8_t { background = 9, low = 17, medium = 21, high = 25 };

namespace detail {

// What a task's coroutines share: the cancellation mark and the wake-up of a sleep in progress.
// Main thread, except `cancelled`, which any thread may read.
struct TaskState {
    std::atomic<bool> cancelled{false};
    bool finished = false;
    std::function<void()> onCancel;  // set while the task sleeps
};

// Resumes handle on the main queue as a step of task.
void resumeOnMain(std::shared_ptr<TaskState> task, std::coroutine_handle<> handle);
// The queue background work of a priority runs on.
Queue& backgroundQueue(TaskPriority priority);

struct PromiseBase {
    std::shared_ptr<TaskState> task;
    std::coroutine_handle<> continuation;  // none for a task's body
    std::suspend_always initial_suspend() noexcept { return {}; }
    [[noreturn]] void unhandled_exception() noexcept { fatalError("dispatch::Async: an exception left a coroutine"); }
};

template <class P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

// At its end a coroutine hands control to its awaiter; a task's body, which has none, finishes
// the task and frees itself.
struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <TaskPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept {
        PromiseBase& promise = handle.promise();
        if (promise.continuation) return promise.continuation;
        promise.task->finished = true;
        handle.destroy();
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

}  // namespace detail

class MainTask;

// An asynchronous function: nothing runs until it is awaited (or started as a task's body); it
// then runs inline in its awaiter's task. Move-only.
template <class T = void>
class [[nodiscard]] Async {
public:
    struct promise_type : detail::PromiseBase {
        std::optional<T> value;
        Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
        template <class V>
            requires std::convertible_to<V, T>
        void return_value(V&& v) {
            value.emplace(std::forward<V>(v));
        }
    };

    Async(Async&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Async& operator=(Async&&) = delete;
    Async(const Async&) = delete;
    ~Async() {
        if (mHandle) mHandle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiter) noexcept {
        mHandle.promise().task = awaiter.promise().task;
        mHandle.promise().continuation = awaiter;
        return mHandle;
    }
    T await_resume() { return std::move(*mHandle.promise().value); }

private:
    friend class MainTask;
    explicit Async(std::coroutine_handle<promise_type> handle) : mHandle(handle) {}
    std::coroutine_handle<promise_type> mHandle;
};

template <>
class [[nodiscard]] Async<void> {
public:
    struct promise_type : detail::PromiseBase {
        Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
        detail::FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
    };

    Async(Async&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Async& operator=(Async&&) = delete;
    Async(const Async&) = delete;
    ~Async() {
        if (mHandle) mHandle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiter) noexcept {
        mHandle.promise().task = awaiter.promise().task;
        mHandle.promise().continuation = awaiter;
        return mHandle;
    }
    void await_resume() const noexcept {}

private:
    friend class MainTask;
    explicit Async(std::coroutine_handle<promise_type> handle) : mHandle(handle) {}
    std::coroutine_handle<promise_type> mHandle;
};

// The handle of a running task; empty when default-made. Copies name the same task.
class MainTask {
public:
    MainTask() = default;
    // Schedules the body's first step on the main queue. Callable from the main thread only.
    static MainTask start(Async<void> body);

    // Marks the task cancelled and ends a sleep in progress (its code resumes at the next drain).
    // Nothing for an empty handle or a finished task. Main thread.
    void cancel() const;
    [[nodiscard]] bool isCancelled() const { return mTask && mTask->cancelled.load(std::memory_order_acquire); }
    [[nodiscard]] bool isFinished() const { return mTask && mTask->finished; }
    explicit operator bool() const { return mTask != nullptr; }
    bool operator==(const MainTask& other) const { return mTask == other.mTask; }

    // Whether the task whose step runs now on the main thread was cancelled; false outside tasks.
    [[nodiscard]] static bool isCurrentCancelled();
    // Whether a task's step runs now.
    [[nodiscard]] static bool isInTask();

private:
    explicit MainTask(std::shared_ptr<detail::TaskState> task) : mTask(std::move(task)) {}
    std::shared_ptr<detail::TaskState> mTask;
};

// Suspends the task and resumes it after the work already waiting on the main queue.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        detail::resumeOnMain(handle.promise().task, handle);
    }
    void await_resume() const noexcept {}
};
[[nodiscard]] inline YieldAwaiter yieldToMain() { return {}; }

// Suspends the task for the duration on the dispatch clock (a ManualClock in tests); cancelling
// the task ends the sleep early, and a task already cancelled does not sleep at all.
class SleepAwaiter {
public:
    explicit SleepAwaiter(std::chrono::nanoseconds duration) : mDuration(duration) {}
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        mTask = handle.promise().task;
        return suspend(handle);
    }
    void await_resume() const noexcept {}

private:
    bool suspend(std::coroutine_handle<> handle);
    std::chrono::nanoseconds mDuration;
    std::shared_ptr<detail::TaskState> mTask;
};
[[nodiscard]] inline SleepAwaiter suspendFor(std::chrono::nanoseconds duration) { return SleepAwaiter(duration); }

// Runs work on the background queue of the priority and resumes the task with its result.
template <class F>
class BackgroundAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    BackgroundAwaiter(TaskPriority priority, F work) : mPriority(priority), mWork(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) {
        std::shared_ptr<detail::TaskState> task = handle.promise().task;
        // The awaiter lives in the suspended frame until the task resumes.
        detail::backgroundQueue(mPriority).async([this, task = std::move(task), handle]() mutable {
            if constexpr (std::is_void_v<Result>) {
                mWork();
            } else {
                mResult.emplace(mWork());
            }
            detail::resumeOnMain(std::move(task), handle);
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

// A one-shot value handed over from any thread to the task that awaits it; the task resumes on
// the main queue. A value given before the await is taken at once. Copies share the value.
template <class T>
class Continuation {
public:
    Continuation() : mState(std::make_shared<State>()) {}

    // A second resume is a broken invariant of the caller.
    void resume(T value) const {
        std::coroutine_handle<> waiter;
        std::shared_ptr<detail::TaskState> task;
        {
            std::lock_guard lock(mState->mutex);
            precondition(!mState->value, "dispatch::Continuation: resumed twice");
            mState->value.emplace(std::move(value));
            waiter = std::exchange(mState->waiter, {});
            task = std::move(mState->task);
        }
        if (waiter) detail::resumeOnMain(std::move(task), waiter);
    }

    bool await_ready() const {
        std::lock_guard lock(mState->mutex);
        return mState->value.has_value();
    }
    template <detail::TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) const {
        std::lock_guard lock(mState->mutex);
        if (mState->value) return false;
        mState->waiter = handle;
        mState->task = handle.promise().task;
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
        std::coroutine_handle<> waiter;
        std::shared_ptr<detail::TaskState> task;
    };
    std::shared_ptr<State> mState;
};

}  // namespace pemlark::dispatch
