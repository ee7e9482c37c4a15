#pragma once
// The calling thread on the FIFO real-time policy, when the system allows it.
#include <chrono>

namespace pemlark::dispatch {

// True when the policy was applied; false leaves the thread as it was (no right to it, or the
// system refused). The period is the thread's tick interval.
bool setCurrentThreadRealtime(std::chrono::nanoseconds period);

}  // namespace pemlark::dispatch
