#include "engine/foundation/ThreadPool.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// Only a deadlock or a lost task takes this long.
constexpr auto LIMIT = 60s;

template <class Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + LIMIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

struct Done {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void add() {
        std::lock_guard lock(m);
        ++count;
        cv.notify_all();
    }
    bool waitFor(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, LIMIT, [&] { return count >= n; });
    }
};

TEST(ThreadPool, OneThreadRunsTasksInSubmissionOrderOneAtATime) {
    auto pool = ThreadPool::make(1, 0.5, dispatch::QoS::defaultQoS);
    std::vector<int> order;  // touched by the one worker only, until done
    std::atomic<int> inside{0}, most{0};
    Done done;
    for (int i = 0; i < 1000; ++i)
        pool->async([&, i] {
            most = std::max(most.load(), ++inside);
            order.push_back(i);
            --inside;
            done.add();
        });
    ASSERT_TRUE(done.waitFor(1000));
    pool->cancel();
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(most.load(), 1);
}

TEST(ThreadPool, EightThreadsRunEightTasksAtTheSameTime) {
    auto pool = ThreadPool::make(8, 1.0, dispatch::QoS::userInteractive);
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    bool allMet = true;
    Done done;
    for (int i = 0; i < 8; ++i)
        pool->async([&] {
            std::unique_lock lock(m);
            ++arrived;
            cv.notify_all();
            // Every task waits for all eight: only possible when they run side by side.
            if (!cv.wait_for(lock, LIMIT, [&] { return arrived == 8; })) allMet = false;
            lock.unlock();
            done.add();
        });
    ASSERT_TRUE(done.waitFor(8));
    EXPECT_TRUE(allMet);
    pool->cancel();
}

TEST(ThreadPool, NoTaskLostWithManyProducers) {
    auto pool = ThreadPool::make(4, 0.5, dispatch::QoS::utility);
    constexpr int PRODUCERS = 6, EACH = 3000;
    std::atomic<int> ran{0};
    Done done;
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
        producers.emplace_back([&] {
            for (int i = 0; i < EACH; ++i)
                pool->async([&] {
                    ++ran;
                    done.add();
                });
        });
    for (auto& t : producers) t.join();
    ASSERT_TRUE(done.waitFor(PRODUCERS * EACH));
    EXPECT_EQ(ran.load(), PRODUCERS * EACH);
    pool->cancel();
}

TEST(ThreadPool, TaskMaySubmitToItsOwnPool) {
    auto pool = ThreadPool::make(1, 0.5, dispatch::QoS::defaultQoS);
    Done done;
    std::weak_ptr<ThreadPool> weak = pool;
    pool->async([&, weak] {
        if (auto p = weak.lock()) p->async([&] { done.add(); });
        done.add();
    });
    EXPECT_TRUE(done.waitFor(2));
    pool->cancel();
}

TEST(ThreadPool, CancelLetsIdleWorkersLeaveAndLaterTasksNeverRun) {
    auto pool = ThreadPool::make(8, 0.5, dispatch::QoS::background);
    std::weak_ptr<ThreadPool> weak = pool;
    Done done;
    pool->async([&] { done.add(); });
    ASSERT_TRUE(done.waitFor(1));
    ASSERT_TRUE(eventually([&] { return pool.use_count() == 9; }));  // all eight wait, holding the pool

    pool->cancel();
    // Every worker lets go of the pool: none is left waiting.
    ASSERT_TRUE(eventually([&] { return pool.use_count() == 1; }));
    std::atomic<bool> ran{false};
    pool->async([&] { ran = true; });
    pool.reset();
    ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_FALSE(ran.load());
}

// A long queue is taken in parts; cancel() from one task still keeps every later task from
// starting, including those its worker already took with it.
TEST(ThreadPool, CancelFromATaskOfALongQueueStopsTheTasksBehindIt) {
    auto pool = ThreadPool::make(1, 0.5, dispatch::QoS::defaultQoS);
    std::weak_ptr<ThreadPool> weak = pool;
    std::mutex gateMutex;
    std::condition_variable gateCondition;
    bool open = false;
    std::atomic<bool> started{false}, cancelled{false};
    pool->async([&] {
        started = true;
        std::unique_lock lock(gateMutex);
        gateCondition.wait(lock, [&] { return open; });
    });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    pool->async([weak, &cancelled] {
        if (auto p = weak.lock()) p->cancel();
        cancelled = true;
    });
    std::atomic<int> ranAfter{0};
    for (int i = 0; i < 500; ++i) pool->async([&] { ++ranAfter; });
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateCondition.notify_all();
    ASSERT_TRUE(eventually([&] { return cancelled.load(); }));
    pool.reset();  // the worker keeps the pool until it leaves
    ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_EQ(ranAfter.load(), 0);
}

// Tasks that wait for earlier ones finish on eight workers however the queue is shared out.
TEST(ThreadPool, TasksWaitingForEarlierOnesAllFinish) {
    auto pool = ThreadPool::make(8, 0.5, dispatch::QoS::defaultQoS);
    constexpr int COUNT = 2000;
    std::mutex m;
    std::condition_variable cv;
    std::vector<bool> finished(COUNT, false);
    Done done;
    for (int i = 0; i < COUNT; ++i)
        pool->async([&, i] {
            std::unique_lock lock(m);
            if (i % 7 == 3) cv.wait(lock, [&] { return finished[static_cast<size_t>(i - 3)]; });
            finished[static_cast<size_t>(i)] = true;
            cv.notify_all();
            lock.unlock();
            done.add();
        });
    EXPECT_TRUE(done.waitFor(COUNT));
    pool->cancel();
}

TEST(ThreadPool, CancelFromATaskFinishesThatTask) {
    auto pool = ThreadPool::make(2, 0.5, dispatch::QoS::defaultQoS);
    std::weak_ptr<ThreadPool> weak = pool;
    Done done;
    pool->async([&, weak] {
        if (auto p = weak.lock()) p->cancel();
        done.add();
    });
    ASSERT_TRUE(done.waitFor(1));
    pool.reset();
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST(ThreadPool, WorkersRunAtTheirQoSPriority) {
    errno = 0;
    const int baseline = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    auto pool = ThreadPool::make(2, 0.0, dispatch::QoS::utility);
    std::atomic<int> nice{0};
    Done done;
    pool->async([&] {
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        done.add();
    });
    ASSERT_TRUE(done.waitFor(1));
    pool->cancel();
    // Raising the nice value is always allowed; lowering it below the inherited one only with the
    // right to, and the worker otherwise keeps the inherited value.
    const int wanted = dispatch::niceValue(dispatch::QoS::utility, 0.0);
    if (wanted >= baseline)
        EXPECT_EQ(nice.load(), wanted);
    else
        EXPECT_TRUE(nice.load() == wanted || nice.load() == baseline) << nice.load();
}

TEST(ThreadPool, ZeroThreadsRunsNothing) {
    auto pool = ThreadPool::make(0, 0.5, dispatch::QoS::defaultQoS);
    std::weak_ptr<ThreadPool> weak = pool;
    bool ran = false;
    pool->async([&] { ran = true; });
    pool.reset();  // nothing holds it: the queued task is released with the pool
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(ran);
}

// What the process waits for before its statics go: the workers of cancelled pools, until each has
// finished its task and let go of what the task held; an idle worker of a live pool never leaves.
// In a process of its own, where no other test's pool is left.
TEST(ThreadPoolDeathTest, TheProcessWaitsForACancelledPoolsBusyWorkerToLetGoOfItsTask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Flags {
        std::atomic<bool> started{false};
        std::atomic<bool> released{false};
    };
    struct SetsOnRelease {
        Flags& flags;
        ~SetsOnRelease() { flags.released = true; }
    };
    EXPECT_EXIT(
        {
            Flags flags;
            auto live = ThreadPool::make(1, 0.5, dispatch::QoS::defaultQoS);
            if (ThreadPool::waitForWorkersToLeave(0ms)) std::_Exit(2);
            live->cancel();
            live.reset();
            auto pool = ThreadPool::make(2, 0.5, dispatch::QoS::defaultQoS);
            auto gate = std::make_shared<std::latch>(1);
            auto held = std::make_shared<SetsOnRelease>(flags);
            pool->async([held, gate, &flags] {
                flags.started = true;
                gate->wait();
            });
            held.reset();
            if (!eventually([&] { return flags.started.load(); })) std::_Exit(3);
            pool->cancel();
            pool.reset();
            std::thread([gate] { gate->count_down(); }).detach();
            if (!ThreadPool::waitForWorkersToLeave(LIMIT)) std::_Exit(4);
            std::_Exit(flags.released ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// At the program's end the last owner of a pool may sit in work queued for the main queue after its
// loop stopped: the wait runs that work, so the pool is cancelled and its workers leave, where a
// plain wait would find them idle until its limit. Work that the drained work queues runs too.
TEST(ThreadPoolDeathTest, TheLastWaitRunsTheMainQueuesWorkThatHoldsAPoolsLastOwner) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct CancelsAtItsEnd {
        std::shared_ptr<ThreadPool> pool;
        ~CancelsAtItsEnd() { pool->cancel(); }
    };
    EXPECT_EXIT(
        {
            auto owner = std::make_shared<CancelsAtItsEnd>();
            owner->pool = ThreadPool::make(2, 0.5, dispatch::QoS::defaultQoS);
            auto second = std::make_shared<CancelsAtItsEnd>();
            second->pool = ThreadPool::make(1, 0.5, dispatch::QoS::defaultQoS);
            dispatch::Queue::main().async([owner, second]() mutable {
                dispatch::Queue::main().async([second = std::move(second)] {});
            });
            owner.reset();
            second.reset();
            if (ThreadPool::waitForWorkersToLeave(0ms)) std::_Exit(2);
            if (!ThreadPool::waitForWorkersToLeaveRunningMainQueue(LIMIT)) std::_Exit(3);
            std::_Exit(ThreadPool::workersInProcess() == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadPoolDeathTest, NegativeThreadCountIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)ThreadPool::make(-1, 0.5, dispatch::QoS::defaultQoS), "negative thread count");
}

}  // namespace
}  // namespace pemlark
