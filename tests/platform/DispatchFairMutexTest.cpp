// The fair mutex: mutual exclusion, try_lock, and the hand-over to a thread already waiting.
#include "platform/dispatch/FairMutex.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace {

TEST(FairMutex, ExcludesAcrossThreads) {
    FairMutex mutex;
    int64_t counter = 0;  // guarded by mutex; a lost update shows a broken exclusion
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8 * 20000);
}

TEST(FairMutex, TryLockTakesOnlyAFreeLock) {
    FairMutex mutex;
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());
    std::thread other([&] { EXPECT_FALSE(mutex.try_lock()); });
    other.join();
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(lock.owns_lock());
}

// True once the thread sleeps in the kernel ('S' in its stat line).
bool isSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(FairMutex, UnlockHandsTheLockToTheWaitingThread) {
    FairMutex mutex;
    std::atomic<pid_t> waiterTid{0};
    std::vector<char> order;  // guarded by mutex
    mutex.lock();
    std::thread waiter([&] {
        waiterTid = gettid();
        std::lock_guard lock(mutex);  // the only call after the store that can sleep
        order.push_back('w');
    });
    while (waiterTid.load() == 0 || !isSleeping(waiterTid.load()))
        std::this_thread::yield();
    mutex.unlock();
    // The waiter is next in line: locking again queues behind it instead of overtaking it, and
    // the lock is free for try_lock only once the waiter has had its turn.
    if (mutex.try_lock()) {
        EXPECT_EQ(order, std::vector<char>{'w'});
    } else {
        mutex.lock();
    }
    order.push_back('m');
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(order, (std::vector<char>{'w', 'm'}));
}

}  // namespace
}  // namespace pemlark::dispatch
