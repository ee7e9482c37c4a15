#pragma once
// Helpers for the dispatch tests: a deadlock shows as a failed test, not a hung binary.
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace pemlark::dispatch::testing {

// Generous: only a deadlock takes this long.
inline constexpr std::chrono::seconds DEADLOCK_LIMIT{60};

// Runs scenario on its own thread; aborts the binary if it has not returned by DEADLOCK_LIMIT
// (the stuck thread cannot be unwound, and its stack holds the scenario's state).
inline void expectCompletes(const char* what, const std::function<void()>& scenario) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread runner([&] {
        scenario();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, DEADLOCK_LIMIT, [&] { return done; })) {
        std::fprintf(stderr, "deadlock: %s did not complete\n", what);
        std::abort();
    }
    lock.unlock();
    runner.join();
}

// Tracks how many threads are inside a region at once.
struct Occupancy {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    void enter() {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    }
    void leave() { --inside; }
};

}  // namespace pemlark::dispatch::testing
