#include "platform/dispatch/RealtimeScheduling.hpp"

#include <pthread.h>
#include <sched.h>

namespace pemlark::dispatch {

bool setCurrentThreadRealtime(std::chrono::nanoseconds period) {
    if (period.count() <= 0) return false;
    // The lowest real-time priority: above every ordinary thread, below the system's own.
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

}  // namespace pemlark::dispatch
