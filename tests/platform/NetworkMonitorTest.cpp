/*
 * Builds interface and routing files in a temporary folder and checks which network status is read
 * from them, then tries the monitor itself on a missing folder and on the live system. Each table
 * case fills a FakeNet, whose sources() points the reader at the same folder. In these cases a
 * link counts when its flags say it is running and, if routing tables exist, a default route goes
 * over it.
 */
#include "platform/system/NetworkMonitor.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using testing::TempDirectory;

constexpr const char* UP_RUNNING = "0x1043\n";  // IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST
// The same flags without 0x40, the IFF_RUNNING bit.
constexpr const char* UP_NOT_RUNNING = "0x1003\n";
constexpr const char* LOOPBACK = "0x9\n";  // IFF_UP | IFF_LOOPBACK
constexpr const char* IPV4_HEADER =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct FakeNet {
    TempDirectory dir;
    NetworkSources sources() const {
        return {dir.path() / "net", dir.path() / "route", dir.path() / "ipv6_route"};
    }
    void interface(const std::string& name, const char* flags, const char* operstate, bool wwan = false) const {
        dir.write("net/" + name + "/flags", flags);
        dir.write("net/" + name + "/operstate", operstate);
        // The DEVTYPE line is what marks an interface as cellular here; wired and Wi-Fi ones are
        // written without it.
        dir.write("net/" + name + "/uevent", wwan ? "DEVTYPE=wwan\nINTERFACE=" + name + "\n" : "INTERFACE=" + name + "\n");
    }
    // The route files exist only once this is called. With empty arguments the IPv4 table is a
    // header without rows, which differs from having no table at all.
    void defaultRoutes(const std::string& v4Lines, const std::string& v6Lines = "") const {
        dir.write("route", IPV4_HEADER + v4Lines);
        dir.write("ipv6_route", v6Lines);
    }
};

// A zero destination with a zero mask makes this the default route. Addresses are hexadecimal in
// little-endian order, so 0100A8C0 is the gateway 192.168.0.1.
std::string v4Default(const std::string& name) {
    return name + "\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
}
std::string v4Local(const std::string& name) {
    return name + "\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
}
// Thirty-two zeros with prefix length 00 are ::/0, the IPv6 default; the next hop is fe80::1.
std::string v6Default(const std::string& name) {
    return std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 " + name + "\n";
}

TEST(NetworkStatus, ReadsInterfacesAndDefaultRoutes) {
    struct Case {
        const char* label;
        void (*setUp)(const FakeNet&);
        NetworkStatus expected;
    };
    const Case cases[] = {
        {"loopback only", [](const FakeNet& n) {
             n.interface("lo", LOOPBACK, "unknown\n");
             n.defaultRoutes("");
         }, NetworkStatus::unavailable},
        {"wired link with a default route", [](const FakeNet& n) {
             n.interface("lo", LOOPBACK, "unknown\n");
             n.interface("eth0", UP_RUNNING, "up\n");
             n.defaultRoutes(v4Default("eth0"));
         }, NetworkStatus::wifi},
        {"link up without a default route", [](const FakeNet& n) {
             n.interface("eth0", UP_RUNNING, "up\n");
             n.defaultRoutes(v4Local("eth0"));
         }, NetworkStatus::unavailable},
        {"default route over a link that is down", [](const FakeNet& n) {
             n.interface("eth0", UP_NOT_RUNNING, "down\n");
             n.defaultRoutes(v4Default("eth0"));
         }, NetworkStatus::unavailable},
        {"cellular only, IPv6 default", [](const FakeNet& n) {
             // The state "unknown" does not rule out a link whose flags say it is running.
             n.interface("wwan0", UP_RUNNING, "unknown\n", true);
             n.defaultRoutes("", v6Default("wwan0"));
         }, NetworkStatus::cellular},
        {"Wi-Fi wins over cellular", [](const FakeNet& n) {
             n.interface("wwan0", UP_RUNNING, "up\n", true);
             n.interface("wlan0", UP_RUNNING, "up\n");
             n.defaultRoutes(v4Default("wwan0") + v4Default("wlan0"));
         }, NetworkStatus::wifi},
        {"no routing tables: a running link is enough", [](const FakeNet& n) {
             n.interface("eth0", UP_RUNNING, "up\n");
         }, NetworkStatus::wifi},
        {"damaged flags are skipped", [](const FakeNet& n) {
             // No routing tables are written, so with readable flags this link would give wifi, as
             // in the case above; the result rests on the flags alone.
             n.interface("eth0", "zz\n", "up\n");
         }, NetworkStatus::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder for each case, since route files left by an earlier one would spoil the
        // cases that need none.
        FakeNet net;
        c.setUp(net);
        EXPECT_EQ(readNetworkStatus(net.sources()), c.expected);
    }
}

TEST(NetworkMonitor, CreationNeedsAnInterfaceTable) {
    TempDirectory dir;
    auto monitor = NetworkMonitor::create({dir.path() / "missing"});
    ASSERT_FALSE(monitor.ok());
    EXPECT_EQ(monitor.error().code, ErrorCode::unsupported);
}

TEST(NetworkMonitor, StartsAndCancelsOnTheLiveSystem) {
    auto monitor = NetworkMonitor::create();
    ASSERT_TRUE(monitor.ok()) << monitor.error().message;
    auto queue = dispatch::Queue::serial("network-monitor-test");
    (*monitor)->setUpdateHandler([](NetworkStatus) {});
    // Netlink may be unavailable in a sandbox; starting then fails cleanly and the monitor stays usable.
    const Status started = (*monitor)->start(*queue);
    // Expected to succeed even if the first start failed, which is why that first result is only
    // logged at the end.
    EXPECT_TRUE((*monitor)->start(*queue).ok());  // a second start does nothing
    // The host's network is unknown to the test, so each of the three states is accepted.
    const NetworkStatus status = (*monitor)->currentStatus();
    EXPECT_TRUE(status == NetworkStatus::unavailable || status == NetworkStatus::wifi ||
                status == NetworkStatus::cellular);
    (*monitor)->cancel();
    (*monitor)->cancel();
    if (!started.ok()) GTEST_LOG_(INFO) << started.error().message;
}

}  // namespace
}  // namespace pemlark
