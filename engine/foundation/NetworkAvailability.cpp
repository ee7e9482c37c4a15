/*
 * Creates the monitor inside a static initialiser, so simultaneous first callers wait for one
 * attempt and later calls return its result, null included.
 */
#include "engine/foundation/NetworkAvailability.hpp"

#include "platform/dispatch/Dispatch.hpp"

namespace pemlark {

std::shared_ptr<NetworkMonitor> NetworkConnection::availabilityMonitor() {
    static const std::shared_ptr<NetworkMonitor> monitor = [] {
        auto made = NetworkMonitor::create();
        if (!made) return std::shared_ptr<NetworkMonitor>();
        (void)(*made)->start(dispatch::Queue::main());
        return std::move(*made);
    }();
    return monitor;
}

}  // namespace pemlark
