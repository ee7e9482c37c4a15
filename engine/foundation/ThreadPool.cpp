#include "engine/foundation/ThreadPool.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// A worker takes at most 1 / (BATCH_SPREAD * workers) of the queue at once, so the other workers
// find their parts left, and never more than MAX_BATCH tasks.
constexpr size_t BATCH_SPREAD = 2;
constexpr size_t MAX_BATCH = 64;
// How often the last wait for the workers looks at the main queue.
constexpr std::chrono::milliseconds MAIN_QUEUE_TURN{20};

// The workers of every pool, counted from their start until their last step. Never destroyed: a
// worker of a cancelled pool may leave while the process's static objects go.
struct Workers {
    std::mutex mutex;
    std::condition_variable left;
    int64_t running = 0;  // guarded by mutex
};

Workers& workers() {
    static Workers* const all = new Workers;
    return *all;
}

}  // namespace

bool ThreadPool::waitForWorkersToLeave(std::chrono::milliseconds limit) {
    Workers& all = workers();
    std::unique_lock lock(all.mutex);
    return all.left.wait_for(lock, limit, [&] { return all.running == 0; });
}

bool ThreadPool::waitForWorkersToLeaveRunningMainQueue(std::chrono::milliseconds limit) {
    const auto endBy = std::chrono::steady_clock::now() + limit;
    for (;;) {
        (void)dispatch::drainMainQueue();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(endBy - std::chrono::steady_clock::now());
        if (waitForWorkersToLeave(std::clamp(left, std::chrono::milliseconds(0), MAIN_QUEUE_TURN))) return true;
        if (left <= std::chrono::milliseconds(0)) return false;
    }
}

int64_t ThreadPool::workersInProcess() {
    Workers& all = workers();
    std::lock_guard lock(all.mutex);
    return all.running;
}

std::shared_ptr<ThreadPool> ThreadPool::make(int64_t threadCount, double priority, dispatch::QoS qos) {
    precondition(threadCount >= 0, "ThreadPool: negative thread count");
    auto pool = std::make_shared<ThreadPool>(Passkey{});
    std::lock_guard lock(pool->mMutex);
    pool->mThreads.reserve(static_cast<size_t>(threadCount));
    pool->mWorkerCount = static_cast<size_t>(threadCount);
    for (int64_t i = 0; i < threadCount; ++i) {
        {
            std::lock_guard counted(workers().mutex);
            ++workers().running;
        }
        pool->mThreads.push_back(
            startThread([weak = std::weak_ptr<ThreadPool>(pool), priority, qos] { workerLoop(weak, priority, qos); }));
    }
    return pool;
}

ThreadPool::~ThreadPool() {
    // Reached without cancel() only when every worker was between iterations; each then finds
    // the pool gone and leaves. The destructor may run on a worker.
    for (auto& t : mThreads)
        if (t.joinable()) t.detach();
}

void ThreadPool::async(Task task) {
    bool wake = false;
    {
        std::lock_guard lock(mMutex);
        mTasks.push_back(std::move(task));
        // The queue needs a worker that will look at it: one already awake, or one woken. A
        // worker that takes a task wakes the next one when more are left, so the submitting
        // thread rarely pays for a wake-up.
        if (mWaiting > mWakes && mLooking.load(std::memory_order_acquire) + mWakes == 0) {
            ++mWakes;
            wake = true;
        }
    }
    // After the unlock, so the woken worker does not block on the mutex at once.
    if (wake) mCondition.notify_one();
}

void ThreadPool::cancel() {
    std::lock_guard lock(mMutex);
    mCancelled.store(true, std::memory_order_release);
    // The workers hold no handle of their own; each leaves at its next check.
    for (auto& t : mThreads)
        if (t.joinable()) t.detach();
    mThreads.clear();
    mCondition.notify_all();
}

void ThreadPool::workerLoop(std::weak_ptr<ThreadPool> weakPool, double priority, dispatch::QoS qos) {
    // Counted out as the last step, once the tasks and the pool have been let go.
    struct Leaving {
        ~Leaving() {
            Workers& all = workers();
            std::lock_guard lock(all.mutex);
            if (--all.running == 0) all.left.notify_all();
        }
    } leaving;
    dispatch::setCurrentThreadQoS(qos, priority);
    if (auto pool = weakPool.lock()) pool->mLooking.fetch_add(1, std::memory_order_release);
    std::vector<Task> batch;  // the tasks taken at once, oldest first
    for (;;) {
        std::shared_ptr<ThreadPool> pool = weakPool.lock();
        if (!pool) return;
        if (pool->mCancelled.load(std::memory_order_acquire)) return;
        bool wakeNext = false;
        {
            std::unique_lock lock(pool->mMutex);
            if (!pool->mCancelled.load(std::memory_order_relaxed) && pool->mTasks.empty()) {
                pool->mLooking.fetch_sub(1, std::memory_order_relaxed);
                ++pool->mWaiting;
                pool->mCondition.wait(lock, [&] {
                    return pool->mWakes > 0 || pool->mCancelled.load(std::memory_order_relaxed);
                });
                --pool->mWaiting;
                if (pool->mWakes > 0) --pool->mWakes;
                pool->mLooking.fetch_add(1, std::memory_order_relaxed);
            }
            if (pool->mTasks.empty()) continue;
            // A long queue is shared out: each worker takes its part of it at once, so the mutex
            // is taken once per part instead of once per task. A short one goes a task at a time.
            const size_t share = pool->mTasks.size() / (BATCH_SPREAD * std::max<size_t>(1, pool->mWorkerCount));
            const size_t take = std::clamp<size_t>(share, 1, MAX_BATCH);
            for (size_t i = 0; i < take; ++i) {
                batch.push_back(std::move(pool->mTasks.front()));
                pool->mTasks.pop_front();
            }
            pool->mLooking.fetch_sub(1, std::memory_order_relaxed);
            if (pool->mWaiting > pool->mWakes &&
                pool->mTasks.size() > pool->mLooking.load(std::memory_order_relaxed) + pool->mWakes) {
                ++pool->mWakes;
                wakeNext = true;
            }
        }
        if (wakeNext) pool->mCondition.notify_one();
        // Never under the mutex, so a task may call async(). After cancel() no further task of
        // the batch starts.
        for (size_t i = 0; i < batch.size(); ++i) {
            if (i > 0 && pool->mCancelled.load(std::memory_order_acquire)) break;
            batch[i]();
        }
        batch.clear();
        pool->mLooking.fetch_add(1, std::memory_order_release);
    }
}

}  // namespace pemlark
