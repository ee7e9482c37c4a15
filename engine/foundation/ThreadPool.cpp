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
    mCondition.notify_one();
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
    for (;;) {
        std::shared_ptr<ThreadPool> pool = weakPool.lock();
        if (!pool) return;
        if (pool->mCancelled.load(std::memory_order_acquire)) return;
        Task task;
        {
            std::unique_lock lock(pool->mMutex);
            if (!pool->mCancelled.load(std::memory_order_relaxed))
                pool->mCondition.wait(lock, [&] {
                    return !pool->mTasks.empty() || pool->mCancelled.load(std::memory_order_relaxed);
                });
            if (pool->mTasks.empty()) continue;
            task = std::move(pool->mTasks.front());
            pool->mTasks.pop_front();
        }
        task();  // never under the mutex, so a task may call async()
    }
}

}  // namespace pemlark
