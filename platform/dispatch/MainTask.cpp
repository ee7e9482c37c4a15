#include "platform/dispatch/MainTask.hpp"

#include "platform/dispatch/Clock.hpp"

#include <array>
#include <atomic>
#include <string>

namespace pemlark::dispatch {
namespace {

// The task whose step runs now on the main thread; none between steps.
detail::TaskState* gCurrentTask = nullptr;

struct CurrentTaskScope {
    explicit CurrentTaskScope(detail::TaskState* task) : previous(std::exchange(gCurrentTask, task)) {}
    ~CurrentTaskScope() { gCurrentTask = previous; }
    CurrentTaskScope(const CurrentTaskScope&) = delete;
    CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;
    detail::TaskState* previous;
};

void resumeHere(detail::TaskState* task, std::coroutine_handle<> handle) {
    CurrentTaskScope scope(task);
    handle.resume();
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
    Queue& take() { return *queues[next.fetch_add(1, std::memory_order_relaxed) % QUEUES_PER_PRIORITY]; }
};

}  // namespace

namespace detail {

void resumeOnMain(std::shared_ptr<TaskState> task, std::coroutine_handle<> handle) {
    Queue::main().async([task = std::move(task), handle] { resumeHere(task.get(), handle); });
}

Queue& backgroundQueue(TaskPriority priority) {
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

MainTask MainTask::start(Async<void> body) {
    auto task = std::make_shared<detail::TaskState>();
    const auto handle = std::exchange(body.mHandle, {});
    handle.promise().task = task;
    detail::resumeOnMain(task, handle);
    return MainTask(std::move(task));
}

void MainTask::cancel() const {
    if (!mTask || mTask->finished) return;
    mTask->cancelled.store(true, std::memory_order_release);
    // Taken out first: the hook may be the last owner of what it captures.
    std::function<void()> wake = std::move(mTask->onCancel);
    mTask->onCancel = nullptr;
    if (wake) wake();
}

bool MainTask::isCurrentCancelled() {
    return gCurrentTask && gCurrentTask->cancelled.load(std::memory_order_acquire);
}

bool MainTask::isInTask() { return gCurrentTask != nullptr; }

bool SleepAwaiter::suspend(std::coroutine_handle<> handle) {
    if (mTask->cancelled.load(std::memory_order_acquire)) return false;
    auto woken = std::make_shared<bool>(false);
    Queue::main().asyncAfter(mDuration, [woken, task = mTask, handle] {
        if (*woken) return;
        *woken = true;
        task->onCancel = nullptr;
        resumeHere(task.get(), handle);
    });
    mTask->onCancel = [woken, task = std::weak_ptr(mTask), handle] {
        if (*woken) return;
        *woken = true;
        if (const auto t = task.lock()) detail::resumeOnMain(t, handle);
    };
    return true;
}

}  // namespace pemlark::dispatch
