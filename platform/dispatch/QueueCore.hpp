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
    std::chrono::nanoseconds due{0};  // on the process clock (dispatch::now())
    uint64_t sequence = 0;
    Work work;
};

// Every live core is known to the clock, which wakes it when a manual clock is advanced.
struct QueueCore {
    QueueCore();
    ~QueueCore();
    QueueCore(const QueueCore&) = delete;
    QueueCore& operator=(const QueueCore&) = delete;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;       // guarded by mutex
    std::vector<Timer> timers;    // guarded by mutex; a heap, earliest (due, sequence) on top
    uint64_t nextSequence = 0;    // guarded by mutex
    std::shared_ptr<IdleWait> idle;  // guarded by mutex; the main queue's, woken with changed

    // Wakes what waits for this queue: the condition variable and the idle wait.
    void notify();

    void push(Item item);
    void pushAfter(std::chrono::nanoseconds delay, Work work);
    // With mutex held: moves the timers due by now to the end of items, earliest first.
    void promoteDue(std::chrono::nanoseconds now);
    // With mutex held: waits for a change or the next timer.
    void waitForWork(std::unique_lock<std::mutex>& lock);
    // Runs an item in a frame owned by owner; completes a sync's request.
    static void run(Item& item, const void* owner);
    // Runs work on this queue (identified by owner) and waits for it.
    void sync(const void* owner, const Work& work);
};

// Kept by the clock (Clock.cpp).
void registerQueueCore(QueueCore* core);
void unregisterQueueCore(QueueCore* core);
// True while a ManualClock lives: timers wait for its advance(), not for real time.
bool clockIsManual();
// The system clock's time point for a time on the process clock.
std::chrono::steady_clock::time_point systemTimePoint(std::chrono::nanoseconds t);

}  // namespace pemlark::dispatch::detail
