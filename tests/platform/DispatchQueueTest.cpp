#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include "tests/platform/DispatchTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::expectCompletes;
using testing::Occupancy;

TEST(DispatchQueue, RunsWorkOneAtATimeInSubmissionOrder) {
    auto q = Queue::serial("test.order");
    std::vector<int> order;  // touched only on q
    Occupancy occupancy;
    for (int i = 0; i < 2000; ++i) {
        q->async([&, i] {
            occupancy.enter();
            order.push_back(i);
            occupancy.leave();
        });
    }
    std::vector<int> seen;
    q->sync([&] { seen = order; });  // runs after every earlier item
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_EQ(occupancy.most.load(), 1);
}

TEST(DispatchQueue, LabelQoSAndCurrent) {
    auto q = Queue::serial("test.label", QoS::utility);
    EXPECT_EQ(q->label(), "test.label");
    EXPECT_EQ(q->qos(), QoS::utility);
    EXPECT_FALSE(q->isCurrent());
    bool inside = false, otherInside = true;
    auto other = Queue::serial("test.other");
    q->sync([&] {
        inside = q->isCurrent();
        otherInside = other->isCurrent();
    });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(otherInside);
}

TEST(DispatchQueue, SyncOntoItselfRunsInline) {
    auto q = Queue::serial("test.self");
    expectCompletes("sync onto own queue", [&] {
        std::vector<int> order;
        q->sync([&] {
            order.push_back(1);
            q->sync([&] { order.push_back(2); });
            order.push_back(3);
        });
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    });
}

TEST(DispatchQueue, NoTaskLostWithManyProducers) {
    constexpr int PRODUCERS = 8, PER_PRODUCER = 5000;
    auto q = Queue::serial("test.producers");
    std::vector<std::vector<int>> received(PRODUCERS);  // touched only on q
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < PER_PRODUCER; ++i)
                q->async([&, p, i] { received[static_cast<size_t>(p)].push_back(i); });
        });
    }
    for (auto& t : producers) t.join();
    q->sync([] {});
    for (int p = 0; p < PRODUCERS; ++p) {
        SCOPED_TRACE(p);
        const auto& r = received[static_cast<size_t>(p)];
        ASSERT_EQ(r.size(), static_cast<size_t>(PER_PRODUCER));
        for (int i = 0; i < PER_PRODUCER; ++i) ASSERT_EQ(r[static_cast<size_t>(i)], i);  // each producer's order kept
    }
}

TEST(DispatchQueue, SyncFromProducersOnManyThreads) {
    auto q = Queue::serial("test.syncers");
    int64_t total = 0;  // touched only on q
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) q->sync([&] { ++total; });
        });
    for (auto& t : threads) t.join();
    q->sync([] {});
    EXPECT_EQ(total, 4000);
}

TEST(DispatchQueue, SyncChainsBetweenQueuesAndBack) {
    auto a = Queue::serial("test.a");
    auto b = Queue::serial("test.b");
    expectCompletes("a -> b -> a", [&] {
        std::vector<std::string> log;
        a->sync([&] {
            log.push_back("a");
            b->sync([&] {
                log.push_back(b->isCurrent() ? "b" : "?");
                // a is parked waiting for b, so this runs inline as a's work.
                a->sync([&] { log.push_back(a->isCurrent() ? "a again" : "?"); });
            });
        });
        EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a again"}));
    });
}

TEST(DispatchQueue, SyncFromWorkerOfAnotherQueue) {
    auto worker = Queue::serial("test.worker");
    auto target = Queue::serial("test.target");
    expectCompletes("queue syncs onto another queue", [&] {
        int value = 0;
        worker->sync([&] {
            for (int i = 0; i < 100; ++i) target->sync([&] { ++value; });
        });
        EXPECT_EQ(value, 100);
    });
}

struct DelayCase {
    const char* label;
    std::vector<int> delaysMs;   // submitted in this order, item i carries i
    std::vector<int> expected;
};

TEST(DispatchQueue, AsyncAfterRunsByDueTimeThenSubmission) {
    const DelayCase cases[] = {
        {"later first", {30, 10, 20}, {1, 2, 0}},
        {"same delay keeps order", {15, 15, 15, 15}, {0, 1, 2, 3}},
        {"zero and negative run as soon as possible", {20, 0, -5}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock clock;  // time stands still while the items are submitted
        auto q = Queue::serial("test.after");
        std::vector<int> order;
        Semaphore done;
        // Hold the queue so every item is submitted before any can be promoted.
        q->async([&] {
            for (size_t i = 0; i < c.delaysMs.size(); ++i)
                q->asyncAfter(std::chrono::milliseconds(c.delaysMs[i]), [&, i] {
                    order.push_back(static_cast<int>(i));
                    if (order.size() == c.delaysMs.size()) done.signal();
                });
        });
        q->sync([] {});
        clock.advance(std::chrono::milliseconds(31));  // every item is due at once
        ASSERT_TRUE(done.waitFor(testing::DEADLOCK_LIMIT));
        q->sync([] {});
        EXPECT_EQ(order, c.expected);
    }
}

TEST(DispatchQueue, AsyncAfterWaitsAtLeastTheDelay) {
    auto q = Queue::serial("test.delay");
    const auto start = std::chrono::steady_clock::now();
    Semaphore ran;
    std::chrono::steady_clock::time_point at;
    q->asyncAfter(20ms, [&] {
        at = std::chrono::steady_clock::now();
        ran.signal();
    });
    ASSERT_TRUE(ran.waitFor(testing::DEADLOCK_LIMIT));
    EXPECT_GE(at - start, 20ms);  // a lower bound only: never early
}

TEST(DispatchQueue, DelayedWorkFollowsAManualClock) {
    auto q = Queue::serial("test.manual");
    std::atomic<int> ran{0};
    Semaphore signalled;
    std::chrono::nanoseconds stood{0};
    {
        ManualClock clock;
        q->asyncAfter(10ms, [&] {
            ++ran;
            signalled.signal();
        });
        q->asyncAfter(1h, [&] { ++ran; });
        clock.advance(9ms);
        q->sync([] {});  // the queue looked at the time for this item
        q->sync([] {});  // and anything it found due then has run before this one
        EXPECT_EQ(ran.load(), 0);
        clock.advance(1ms);
        ASSERT_TRUE(signalled.waitFor(testing::DEADLOCK_LIMIT));  // woken by the step, not by real time
        EXPECT_EQ(ran.load(), 1);
        const auto before = clock.now();
        clock.advance(-1h);  // time never goes back
        EXPECT_EQ(clock.now(), before);
        EXPECT_EQ(now(), before);
        clock.advance(2h);  // the hour-long delay passes at once
        stood = clock.now();
    }
    EXPECT_GE(now(), stood);  // time carries on from where the manual clock stood
    q->sync([] {});  // the queue has looked at the time: the due timer is ahead of later work
    Semaphore after;
    q->async([&] { after.signal(); });
    ASSERT_TRUE(after.waitFor(testing::DEADLOCK_LIMIT));
    EXPECT_EQ(ran.load(), 2);
}

TEST(DispatchQueue, DroppedQueueFinishesSubmittedWork) {
    std::atomic<int> ran{0};
    {
        auto q = Queue::serial("test.drop");
        for (int i = 0; i < 100; ++i) q->async([&] { ++ran; });
        q->asyncAfter(5ms, [&] { ++ran; });
    }  // the destructor lets the queue finish, delayed work included
    EXPECT_EQ(ran.load(), 101);
}

TEST(DispatchQueue, QueueReleasedByItsOwnWork) {
    Semaphore done;
    expectCompletes("queue dropped on its own thread", [&] {
        auto q = Queue::serial("test.selfdrop");
        auto* raw = q.get();
        raw->async([keep = std::move(q), &done]() mutable {
            keep.reset();  // the last owner goes away on the queue's own thread
            done.signal();
        });
        EXPECT_TRUE(done.waitFor(testing::DEADLOCK_LIMIT));
    });
}

int threadNice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(DispatchQueue, ThreadGetsTheQoSPriority) {
    const int baseline = threadNice();
    auto background = Queue::serial("test.background", QoS::background);
    int nice = 0;
    background->sync([&] { nice = threadNice(); });
    // Raising the nice value is always allowed, unless the process already runs above it.
    EXPECT_EQ(nice, std::max(baseline, niceValue(QoS::background)));

    auto interactive = Queue::serial("test.interactive", QoS::userInteractive);
    interactive->sync([&] { nice = threadNice(); });
    EXPECT_LE(nice, baseline);  // lowered when permitted, never raised
}

struct NiceCase {
    QoS qos;
    double priority;
    int expected;
};

TEST(DispatchQueue, NiceValuesFollowQoSAndPriority) {
    const NiceCase cases[] = {
        {QoS::userInteractive, 0.5, -10}, {QoS::userInitiated, 0.5, -5}, {QoS::defaultQoS, 0.5, 0},
        {QoS::utility, 0.5, 5},           {QoS::background, 0.5, 10},    {QoS::userInteractive, 1.0, -14},
        {QoS::background, 0.0, 14},       {QoS::defaultQoS, 7.0, -4},    {QoS::defaultQoS, -1.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.qos)) + " " + std::to_string(c.priority));
        EXPECT_EQ(niceValue(c.qos, c.priority), c.expected);
    }
    EXPECT_EQ(niceValue(QoS::defaultQoS, std::nan("")), 0);
}

}  // namespace
}  // namespace pemlark::dispatch
