#pragma once
// The process-wide network-availability monitor. First accessed on the main thread; its change
// notifications arrive on the main queue.
#include "platform/system/NetworkMonitor.hpp"

#include <memory>

namespace pemlark {

class NetworkConnection {
public:
    // Made and started on the first access. None when it could not be made, for the life of the
    // process; a failure to start its notifications leaves it in use. Callers treat no monitor as
    // "available".
    static std::shared_ptr<NetworkMonitor> availabilityMonitor();
};

}  // namespace pemlark
