#pragma once
// A fixed set of worker threads that start queued closures in submission order (first in, first
// out); with several workers the closures run in parallel and may finish in any order. async()
// and cancel() may be called from any thread, including from a task. Shared (make()): each
// worker holds the pool while it waits, so an idle pool lives until cancel(); the owner calls
// cancel() when it is itself destroyed. A waiting worker is woken only when the queue holds more
// tasks than there are workers about to look at it, so a stream of short tasks is taken by the
// few workers it keeps busy instead of every worker contending for the queue. A worker facing a
// long queue takes a small share of it in one go and starts those tasks in their order.
// Cancelled workers are not joined (a pool may be dropped by its own task): the process waits for
// them with waitForWorkersToLeave() before its static objects go.
#include "platform/dispatch/Dispatch.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pemlark {

class ThreadPool {
    struct Passkey {};

public:
    using Task = std::function<void()>;

    // Starts threadCount (≥ 0) workers at priority (0.0-1.0) and qos; they run on return.
    static std::shared_ptr<ThreadPool> make(int64_t threadCount, double priority, dispatch::QoS qos);

    explicit ThreadPool(Passkey) {}
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void async(Task task);
    // Stops the pool for good: idle workers leave at once, busy ones after their task. A worker
    // already past its cancel check may still run the task at the head; the rest never run.
    void cancel();

    // Waits until no worker of any pool is left, or the limit has passed (false then): the
    // workers of cancelled pools finish their tasks, which may drop the last owner of an object
    // that reaches static objects. An idle worker of a pool not cancelled never leaves.
    static bool waitForWorkersToLeave(std::chrono::milliseconds limit);
    // The same wait on the main thread, which runs the main queue's work as it comes due
    // meanwhile: work queued after the main loop stopped (a task's result handed back, a timer)
    // may hold the last owner of a pool until it runs.
    static bool waitForWorkersToLeaveRunningMainQueue(std::chrono::milliseconds limit);
    // Workers started and not yet left, of every pool.
    [[nodiscard]] static int64_t workersInProcess();

private:
    static void workerLoop(std::weak_ptr<ThreadPool> pool, double priority, dispatch::QoS qos);

    std::mutex mMutex;
    std::condition_variable mCondition;   // a task arrived, or the pool was cancelled
    std::vector<std::thread> mThreads;    // guarded by mMutex; in creation order
    std::deque<Task> mTasks;              // guarded by mMutex; oldest first
    size_t mWorkerCount = 0;              // set by make(), then read only
    size_t mWaiting = 0;                  // guarded by mMutex; workers waiting on mCondition
    size_t mWakes = 0;                    // guarded by mMutex; wake-ups signalled, not yet taken
    // Workers that will look at mTasks under mMutex before they next wait: raised without the
    // mutex when a worker finishes a task, lowered under it when the worker waits or takes one.
    std::atomic<size_t> mLooking{0};
    // Written under mMutex, read without it at the top of each worker iteration.
    std::atomic<bool> mCancelled{false};
};

}  // namespace pemlark
