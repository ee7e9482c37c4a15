#pragma once
// Shared by the dispatch .cpp files only: the pending work of one queue (serial or main), with
// its delayed items, and the way an item runs and a sync waits.
#include "platform/dispatch/Dispatch+Private.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace pemlark::dispatch::detail {

using Clock = std::chrono::steady_clock;

// A caller blocked in sync; lives on the caller's stack until done is set.
struct SyncRequest {
    const Work* work = nullptr;
    const Frame* caller = nullptr;
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
};

struct Item {
    Work work;
    SyncRequest* sync = nullptr;  // set instead of work for a sync
};

struct Timer {
    Clock::time_point due;
    uint64_t sequence = 0;
    Work work;
};

struct QueueCore {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;       // guarded by mutex
    std::vector<Timer> timers;    // guarded by mutex; a heap, earliest (due, sequence) on top
    uint64_t nextSequence = 0;    // guarded by mutex

    void push(Item item);
    void pushAfter(std::chrono::nanoseconds delay, Work work);
    // With mutex held: moves the timers due by now to the end of items, earliest first.
    void promoteDue(Clock::time_point now);
    // With mutex held: waits for a change or the next timer.
    void waitForWork(std::unique_lock<std::mutex>& lock);
    // Runs an item in a frame owned by owner; completes a sync's request.
    static void run(Item& item, const void* owner);
    // Runs work on this queue (identified by owner) and waits for it.
    void sync(const void* owner, const Work& work);
};

}  // namespace pemlark::dispatch::detail
