/*
 * Checks that asking twice for the availability monitor gives the same result and that its status
 * does not exceed cellular.
 */
#include "engine/foundation/NetworkAvailability.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

TEST(NetworkConnection, MonitorIsMadeOnceAndKept) {
    const auto first = NetworkConnection::availabilityMonitor();
    EXPECT_EQ(NetworkConnection::availabilityMonitor(), first);
    // The comparison above comes first, so an absent monitor must also stay absent.
    if (!first) GTEST_SKIP() << "no interface table on this system";
    const NetworkStatus status = first->currentStatus();
    EXPECT_LE(static_cast<int>(status), static_cast<int>(NetworkStatus::cellular));
}

}  // namespace
}  // namespace pemlark
