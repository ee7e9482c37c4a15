/*
 * Runs Group and Semaphore against real queues and threads: counting, time-outs, notifications and
 * how early the object may be destroyed. Where a timed wait should succeed it gets DEADLOCK_LIMIT,
 * so a lost wake-up fails the test instead of hanging it. Where it should time out it gets a few
 * milliseconds at most. Misuse that must end the process is checked in death tests.
 */
#include "platform/dispatch/Dispatch.hpp"

#include "tests/platform/DispatchTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::DEADLOCK_LIMIT;

TEST(DispatchGroup, WaitReturnsWhenAllWorkHasRun) {
    std::vector<std::shared_ptr<Queue>> queues;
    for (int i = 0; i < 4; ++i) queues.push_back(Queue::serial("test.group" + std::to_string(i)));
    std::atomic<int> ran{0};
    Group group;
    // Deals 100 pieces of work to each of the four queues. All are submitted before wait(), so the
    // group cannot look empty between submissions.
    for (int i = 0; i < 400; ++i)
        group.async(*queues[static_cast<size_t>(i % 4)], [&] {
            std::this_thread::yield();
            ++ran;
        });
    group.wait();
    EXPECT_EQ(ran.load(), 400);
}

TEST(DispatchGroup, WaitForTimesOutUntilEveryEnterHasLeft) {
    Group group;
    EXPECT_TRUE(group.waitFor(0ns));  // empty
    group.enter();
    group.enter();
    EXPECT_FALSE(group.waitFor(1ms));
    group.leave();
    // Two enters need two leaves: one is still outstanding here.
    EXPECT_FALSE(group.waitFor(1ms));
    // The last leave may come before or during the wait below, and both orders must pass.
    std::thread leaver([&] { group.leave(); });
    EXPECT_TRUE(group.waitFor(DEADLOCK_LIMIT));
    leaver.join();
}

TEST(DispatchGroup, NotifyRunsOnceTheGroupIsEmpty) {
    auto q = Queue::serial("test.notify");
    Group group;
    std::atomic<int> left{0};
    std::atomic<int> seenAtNotify{-1};
    Semaphore notified;
    group.enter();
    group.enter();
    group.notify(*q, [&] {
        seenAtNotify = left.load();
        EXPECT_TRUE(q->isCurrent());
        notified.signal();
    });
    EXPECT_FALSE(notified.waitFor(1ms));  // two still inside
    // Set before each leave, so the value seen by the notification tells which leave released it:
    // 1 would mean it ran too early.
    left = 1;
    group.leave();
    EXPECT_FALSE(notified.waitFor(1ms));
    left = 2;
    group.leave();
    ASSERT_TRUE(notified.waitFor(DEADLOCK_LIMIT));
    EXPECT_EQ(seenAtNotify.load(), 2);

    // On an empty group it runs at once, and again each time the group empties.
    group.notify(*q, [&] { notified.signal(); });
    EXPECT_TRUE(notified.waitFor(DEADLOCK_LIMIT));
}

TEST(DispatchGroup, NotifyKeepsItsQueueAlive) {
    Group group;
    Semaphore notified;
    group.enter();
    {
        auto q = Queue::serial("test.notify.alive");
        // The notification is still pending when q goes out of scope, so the group has to hold the
        // queue until it has run.
        group.notify(*q, [&] { notified.signal(); });
    }  // the only other owner is gone
    group.leave();
    EXPECT_TRUE(notified.waitFor(DEADLOCK_LIMIT));
}

TEST(DispatchGroup, GroupMayDieRightAfterWaitReturns) {
    auto q = Queue::serial("test.group.lifetime");
    for (int round = 0; round < 500; ++round) {
        auto group = std::make_unique<Group>();
        group->enter();
        // wait() may return while this thread is still inside leave(), so leave() must not touch
        // the group once a waiter can see it empty.
        std::thread leaver([g = group.get()] { g->leave(); });
        group->wait();
        // Destroyed before the join on purpose, as joining first would remove the overlap. The
        // overlap depends on timing, hence the many rounds.
        group.reset();
        leaver.join();
    }
}

TEST(DispatchGroupDeathTest, LeaveWithoutEnterIsFatal) {
    // This style starts the test program afresh for the child instead of continuing from a fork,
    // which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Group group;
            group.leave();
        },
        "leave\\(\\) without a matching enter\\(\\)");
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut) {
    Semaphore s(2);
    EXPECT_TRUE(s.waitFor(0ns));
    EXPECT_TRUE(s.waitFor(0ns));
    EXPECT_FALSE(s.waitFor(0ns));
    EXPECT_FALSE(s.waitFor(2ms));
    // Three signals must allow exactly three waits. Had the two time-outs above each used up a
    // count, only one would succeed.
    s.signal();
    s.signal();
    s.signal();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.waitFor(0ns)) << i;
    EXPECT_FALSE(s.waitFor(0ns));
}

TEST(DispatchSemaphore, EverySignalReleasesOneWaiter) {
    constexpr int THREADS = 6, EACH = 2000;
    Semaphore s;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                s.wait();
                ++taken;
            }
        });
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) s.signal();
        });
    // Both sides count 6 * 2000 = 12000. A lost signal would leave a taker blocked and this join
    // waiting, and a surplus one would show in the last check.
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), THREADS * EACH);
    EXPECT_FALSE(s.waitFor(0ns));  // nothing left over
}

TEST(DispatchSemaphore, SemaphoreMayDieRightAfterWaitReturns) {
    for (int round = 0; round < 500; ++round) {
        auto s = std::make_unique<Semaphore>();
        // As with the group, signal() must be done with the semaphore by the time the waiter can
        // return and destroy it.
        std::thread signaller([p = s.get()] { p->signal(); });
        s->wait();
        s.reset();
        signaller.join();
    }
}

TEST(DispatchSemaphoreDeathTest, NegativeInitialValueIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Semaphore(-1), "negative initial value");
}

}  // namespace
}  // namespace pemlark::dispatch
