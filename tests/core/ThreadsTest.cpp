/*
 * Checks the queues behind Threads, first by what the accessors hand out, then by how submitted
 * work is ordered and waited for. Work is passed as closures that capture a test's locals by
 * reference, so a test has to wait for it before it reads those locals or returns. The waiting is
 * done by sync on the same queue or by concurrentPerformAndWait.
 */
#include "engine/core/Threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

TEST(Threads, QueuesCarryTheirLabelsAndServiceClasses) {
    struct Case {
        const Threads::ExecutionQueue& queue;
        const char* label;
        dispatch::QoS qos;
    };
    const Case cases[] = {
        {Threads::rendering(), "com.vantorel.pemlark.queue.rendering", dispatch::QoS::userInteractive},
        {Threads::export_(), "com.vantorel.pemlark.queue.export", dispatch::QoS::userInteractive},
        {Threads::userInitiated(), "com.vantorel.pemlark.queue.user_initiated_serial", dispatch::QoS::userInitiated},
        {Threads::background(), "com.vantorel.pemlark.queue.background_serial", dispatch::QoS::background},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.queue.queue->label(), c.label);
        EXPECT_EQ(c.queue.queue->qos(), c.qos);
    }
    EXPECT_EQ(Threads::main().queue.get(), &dispatch::Queue::main());
}

TEST(Threads, FirstUseFromManyThreadsMakesOneQueue) {
    std::vector<std::thread> threads;
    std::mutex m;
    std::set<dispatch::Queue*> seen;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Asked for outside the lock: the mutex guards only the set, and taking it earlier
            // would make the threads' calls run one after another.
            dispatch::Queue* q = Threads::userInitiated().queue.get();
            std::lock_guard lock(m);
            seen.insert(q);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(Threads, AsyncWorkOnOneQueueRunsInOrderOneAtATime) {
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        Threads::async(Threads::rendering(), [&, i] {
            // The increment gives 1 to a closure running alone and 2 to one that starts while
            // another is inside. The vector below has no lock and relies on the same rule.
            if (++inside > 1) overlapped = true;
            order.push_back(i);
            --inside;
        });
    Threads::sync(Threads::rendering(), [] {});  // after everything submitted before
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST(Threads, SyncReturnsAfterTheWorkWithItsEffects) {
    (void)dispatch::drainMainQueue();  // this thread is the main thread
    int value = 0;
    bool onExport = false;
    Threads::sync(Threads::export_(), [&] {
        value = 42;
        // Asked inside the closure, where the answer tells which queue runs it.
        onExport = Threads::export_().queue->isCurrent();
    });
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(onExport);
}

TEST(Threads, ConcurrentPerformAndWaitRunsEveryIndexOnce) {
    for (const int64_t n : {0, 1, 7, 1000}) {
        SCOPED_TRACE(n);
        // At least one slot, so that for n = 0 there is a runs[0] to show that nothing ran.
        std::vector<std::atomic<int>> runs(size_t(std::max<int64_t>(n, 1)));
        Threads::concurrentPerformAndWait(n, false, [&](int64_t i) { ++runs[size_t(i)]; });
        for (int64_t i = 0; i < n; ++i) EXPECT_EQ(runs[size_t(i)].load(), 1);
        if (n == 0) {
            EXPECT_EQ(runs[0].load(), 0);
        }
    }
}

}  // namespace
}  // namespace pemlark
