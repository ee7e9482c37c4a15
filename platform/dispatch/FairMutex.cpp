#include "platform/dispatch/FairMutex.hpp"

namespace pemlark::dispatch {

// Tickets wrap around together, so equality stays meaningful past 2^32 lockings. Taking a ticket
// and reading the ticket being served are sequentially consistent on both sides, so an unlock
// that finds no ticket beyond its own skips the wake-up without losing a waiter.

void FairMutex::lock() {
    const uint32_t ticket = mNextTicket.fetch_add(1);
    for (;;) {
        const uint32_t serving = mServing.load();
        if (serving == ticket)
            return;
        mServing.wait(serving, std::memory_order_relaxed);
    }
}

bool FairMutex::try_lock() {
    const uint32_t serving = mServing.load();
    uint32_t expected = serving;
    return mNextTicket.compare_exchange_strong(expected, serving + 1);
}

void FairMutex::unlock() {
    const uint32_t next = mServing.fetch_add(1) + 1;
    if (mNextTicket.load() != next)
        mServing.notify_all();
}

}  // namespace pemlark::dispatch
