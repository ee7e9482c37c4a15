#include "engine/foundation/ThreadPool.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

std::shared_ptr<ThreadPool> ThreadPool::make(int64_t threadCount, double priority, dispatch::QoS qos) {
    precondition(threadCount >= 0, "ThreadPool: negative thread count");
    auto pool = std::make_shared<ThreadPool>(Passkey{});
    std::lock_guard lock(pool->mMutex);
    pool->mThreads.reserve(static_cast<size_t>(threadCount));
    for (int64_t i = 0; i < threadCount; ++i)
        pool->mThreads.emplace_back(workerLoop, std::weak_ptr<ThreadPool>(pool), priority, qos);
    return pool;
}

ThreadPool::~ThreadPool() {
    // Reached without cancel() only when every worker was between iterations; each then finds
    // the pool gone and leaves. The destructor may run on a worker.
    for (auto& t : mThreads)
        if (t.joinable()) t.detach();
}

void ThreadPool::async(Task task) {
    std::lock_guard lock(mMutex);
    mTasks.push_back(std::move(task));
    // Every queued task needs a worker that looks at the queue: one already awake, or one woken.
    if (mWaiting > mWakes && mTasks.size() > mLooking.load(std::memory_order_acquire) + mWakes) {
        ++mWakes;
        mCondition.notify_one();
    }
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
    dispatch::setCurrentThreadQoS(qos, priority);
    if (auto pool = weakPool.lock()) pool->mLooking.fetch_add(1, std::memory_order_release);
    for (;;) {
        std::shared_ptr<ThreadPool> pool = weakPool.lock();
        if (!pool) return;
        if (pool->mCancelled.load(std::memory_order_acquire)) return;
        Task task;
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
            task = std::move(pool->mTasks.front());
            pool->mTasks.pop_front();
            pool->mLooking.fetch_sub(1, std::memory_order_relaxed);
        }
        task();  // never under the mutex, so a task may call async()
        pool->mLooking.fetch_add(1, std::memory_order_release);
    }
}

}  // namespace pemlark
