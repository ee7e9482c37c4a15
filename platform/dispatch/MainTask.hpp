#pragma once
// An asynchronous operation of the main thread as a C++20 coroutine. A function returning
// MainTask runs on its caller until its first suspension; `co_await dispatch::yield()` lets the
// main queue's waiting work run and resumes the coroutine from the main queue; `co_await task`
// waits for another MainTask and resumes from the main queue once that one has ended. The
// coroutine's frame owns itself: a dropped MainTask runs on to its end. Main thread only, apart
// from yield(), which also brings a coroutine over from another thread.
#include "platform/dispatch/Dispatch.hpp"

#include <coroutine>
#include <memory>
#include <vector>

namespace pemlark::dispatch {

class MainTask {
public:
    // Shared by the coroutine's frame and every handle of it.
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> awaiters;
        std::vector<Work> completions;
    };

    struct promise_type {
        std::shared_ptr<State> state = std::make_shared<State>();

        MainTask get_return_object() { return MainTask(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // The frame goes at once; what waits for the task resumes from the main queue.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void();
        [[noreturn]] void unhandled_exception() noexcept;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> awaiting) const { state->awaiters.push_back(awaiting); }
        void await_resume() const noexcept {}
    };

    [[nodiscard]] bool isDone() const { return mState->done; }
    // Runs work on the main queue once the task has ended (queued at once when it has).
    void onCompletion(Work work) const;
    [[nodiscard]] Awaiter operator co_await() const { return Awaiter{mState}; }

private:
    explicit MainTask(std::shared_ptr<State> state) : mState(std::move(state)) {}

    std::shared_ptr<State> mState;
};

// Suspends the coroutine and resumes it from the main queue, after the work queued there before.
struct MainQueueYield {
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) const;
    void await_resume() const noexcept {}
};
[[nodiscard]] inline MainQueueYield yield() { return {}; }

}  // namespace pemlark::dispatch
