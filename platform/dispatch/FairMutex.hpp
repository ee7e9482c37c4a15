#pragma once
// A mutex handed over in arrival order: a thread that unlocks and locks again queues behind the
// threads already waiting, so a thread that takes the lock in a tight loop cannot starve others.
// Satisfies Lockable (std::lock_guard, std::unique_lock, std::scoped_lock).
#include <atomic>
#include <cstdint>

namespace pemlark::dispatch {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock();
    // Takes the lock only when nobody holds it or waits for it.
    bool try_lock();
    void unlock();

private:
    std::atomic<uint32_t> mNextTicket{0};
    std::atomic<uint32_t> mServing{0};
};

}  // namespace pemlark::dispatch
