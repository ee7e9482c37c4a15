#include "platform/dispatch/Dispatch.hpp"

#include "tests/platform/DispatchTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

using testing::expectCompletes;
using testing::Occupancy;

std::vector<int> timesEachIndexRan(size_t n, bool viaFunction) {
    auto counts = std::make_unique<std::atomic<int>[]>(n);
    auto body = [&](size_t i) { counts[i].fetch_add(1, std::memory_order_relaxed); };
    if (viaFunction) concurrentPerform(n, std::function<void(size_t)>(body));
    else concurrentPerform(n, body);
    std::vector<int> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = counts[i].load();
    return out;
}

TEST(DispatchConcurrentPerform, RunsEveryIndexExactlyOnce) {
    const size_t sizes[] = {0, 1, 2, 7, workerCount(), workerCount() + 1, 1000, 100003};
    for (bool viaFunction : {false, true}) {
        for (size_t n : sizes) {
            SCOPED_TRACE(std::to_string(n) + (viaFunction ? " std::function" : " lambda"));
            const auto counts = timesEachIndexRan(n, viaFunction);
            ASSERT_EQ(counts.size(), n);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(counts[i], 1) << "index " << i;
        }
    }
}

TEST(DispatchConcurrentPerform, AGroupTracksTheLoopUntilItsLastBody) {
    // The group holds one entry per index while the loop runs, so work it notifies comes after
    // every body, and an empty loop leaves it empty.
    for (const size_t n : {size_t{0}, size_t{1}, workerCount() * 3 + 1}) {
        SCOPED_TRACE(n);
        Group group;
        std::atomic<size_t> ran{0};
        std::atomic<size_t> seenByNotify{~size_t{0}};
        auto queue = Queue::serial("test.perform.group");
        Group outstanding;  // the notify below has run
        outstanding.enter();
        expectCompletes("loop with a group", [&] {
            concurrentPerform(n, group, [&](size_t) {
                if (ran.fetch_add(1) == 0) {
                    group.notify(*queue, [&] {
                        seenByNotify = ran.load();
                        outstanding.leave();
                    });
                }
            });
            group.wait();
            if (n == 0) outstanding.leave();
            outstanding.wait();
        });
        EXPECT_EQ(ran.load(), n);
        if (n > 0) {
            EXPECT_EQ(seenByNotify.load(), n);
        }
    }
}

TEST(DispatchConcurrentPerform, PlainWritesAreVisibleBothWays) {
    // Each index writes its own slot without atomics: the loop's start and end must order them.
    std::vector<uint64_t> input(50000), output(50000, 0);
    for (size_t i = 0; i < input.size(); ++i) input[i] = i * 3 + 1;
    for (int round = 0; round < 20; ++round) {
        concurrentPerform(input.size(), [&](size_t i) { output[i] = input[i] * 2 + static_cast<uint64_t>(round); });
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(output[i], input[i] * 2 + static_cast<uint64_t>(round)) << "round " << round;
    }
}

TEST(DispatchConcurrentPerform, BodiesRunOnSeveralThreadsAtOnce) {
    ASSERT_GE(workerCount(), 2u);
    const size_t n = workerCount();
    // Every body waits until all of them have started: only possible if they run side by side.
    std::atomic<size_t> started{0};
    std::mutex m;
    std::set<std::thread::id> threads;
    expectCompletes("bodies meet", [&] {
        concurrentPerform(n, [&](size_t) {
            {
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
            }
            ++started;
            while (started.load() < n) std::this_thread::yield();
        });
    });
    EXPECT_EQ(threads.size(), n);
}

TEST(DispatchConcurrentPerform, NestedLoopsComplete) {
    expectCompletes("nested loops", [&] {
        std::atomic<int64_t> sum{0};
        concurrentPerform(16, [&](size_t i) {
            concurrentPerform(64, [&](size_t j) {
                concurrentPerform(4, [&](size_t k) { sum += static_cast<int64_t>(i * 1000 + j * 10 + k); });
            });
        });
        int64_t expected = 0;
        for (int64_t i = 0; i < 16; ++i)
            for (int64_t j = 0; j < 64; ++j)
                for (int64_t k = 0; k < 4; ++k) expected += i * 1000 + j * 10 + k;
        EXPECT_EQ(sum.load(), expected);
    });
}

TEST(DispatchConcurrentPerform, NestedBodiesThatBlockOnEachOther) {
    // Outer bodies hold their threads while inner loops need threads: each caller runs its own
    // inner indices, so the loop finishes even with every worker occupied by an outer body.
    const size_t outer = workerCount() * 2;
    expectCompletes("outer bodies waiting on inner loops", [&] {
        std::atomic<int> inner{0};
        concurrentPerform(outer, [&](size_t) {
            concurrentPerform(100, [&](size_t) {
                std::this_thread::yield();
                ++inner;
            });
        });
        EXPECT_EQ(inner.load(), static_cast<int>(outer * 100));
    });
}

TEST(DispatchConcurrentPerform, ManyCallersAtOnce) {
    constexpr int CALLERS = 6, ROUNDS = 200;
    std::vector<std::shared_ptr<Queue>> queues;
    for (int c = 0; c < CALLERS; ++c) queues.push_back(Queue::serial("test.caller" + std::to_string(c)));
    std::atomic<int64_t> total{0};
    expectCompletes("loops from several queues", [&] {
        Group group;
        for (auto& q : queues)
            group.async(*q, [&] {
                for (int r = 0; r < ROUNDS; ++r) concurrentPerform(37, [&](size_t i) { total += static_cast<int64_t>(i); });
            });
        group.wait();
    });
    EXPECT_EQ(total.load(), int64_t{CALLERS} * ROUNDS * (36 * 37 / 2));
}

TEST(DispatchConcurrentPerform, BodiesSyncOntoAnotherQueue) {
    auto q = Queue::serial("test.target");
    int value = 0;  // touched only on q
    expectCompletes("bodies sync onto a queue", [&] {
        concurrentPerform(500, [&](size_t) { q->sync([&] { ++value; }); });
    });
    EXPECT_EQ(value, 500);
}

TEST(DispatchConcurrentPerform, BodiesSyncOntoTheQueueRunningTheLoop) {
    auto q = Queue::serial("test.loopowner");
    int value = 0;
    std::atomic<int> bodiesSeeingTheQueue{0};
    Occupancy occupancy;
    expectCompletes("bodies sync onto the queue that waits for them", [&] {
        q->sync([&] {
            concurrentPerform(400, [&](size_t) {
                if (q->isCurrent()) ++bodiesSeeingTheQueue;  // a body is not the queue's work
                q->sync([&] {
                    occupancy.enter();
                    EXPECT_TRUE(q->isCurrent());
                    ++value;
                    occupancy.leave();
                });
            });
        });
    });
    EXPECT_EQ(value, 400);
    EXPECT_EQ(bodiesSeeingTheQueue.load(), 0);
    EXPECT_EQ(occupancy.most.load(), 1);  // the queue's work still runs one at a time
}

TEST(DispatchConcurrentPerform, NestedLoopBodiesSyncOntoTheOwningQueue) {
    auto q = Queue::serial("test.nestedowner");
    int value = 0;
    Occupancy occupancy;
    expectCompletes("nested bodies sync onto the owner", [&] {
        q->sync([&] {
            concurrentPerform(8, [&](size_t) {
                concurrentPerform(50, [&](size_t) {
                    q->sync([&] {
                        occupancy.enter();
                        ++value;
                        // Work run for the parked queue may itself loop and sync back.
                        concurrentPerform(2, [&](size_t) { q->sync([&] { ++value; }); });
                        occupancy.leave();
                    });
                });
            });
        });
    });
    EXPECT_EQ(value, 8 * 50 * 3);
    EXPECT_EQ(occupancy.most.load(), 1);
}

TEST(DispatchConcurrentPerform, SyncFromQueueWorkInsideALoop) {
    // A loop body syncs onto a queue whose work syncs onto a second queue: plain chains work.
    auto a = Queue::serial("test.chain.a");
    auto b = Queue::serial("test.chain.b");
    std::atomic<int> count{0};
    expectCompletes("loop -> a -> b", [&] {
        concurrentPerform(64, [&](size_t) { a->sync([&] { b->sync([&] { ++count; }); }); });
    });
    EXPECT_EQ(count.load(), 64);
}

}  // namespace
}  // namespace pemlark::dispatch
