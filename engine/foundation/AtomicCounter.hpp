#pragma once
// Hands out increasing unsigned 64-bit numbers, process-wide unique per counter. Any thread.
#include <atomic>
#include <cstdint>

namespace pemlark {

class AtomicCounter {
public:
    AtomicCounter() = default;
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // The first call returns 1; after 2^64 - 1 comes 0 (unsigned wrap-around, no failure).
    uint64_t incrementAndGet() { return mCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

private:
    std::atomic<uint64_t> mCounter{0};  // the last value handed out
};

}  // namespace pemlark
