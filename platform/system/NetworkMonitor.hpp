#pragma once
// Watches whether the system has a network connection for general internet access. The state is
// read from the kernel's interface and routing tables; link and route changes arrive over a
// netlink socket on a thread of the monitor and are delivered on a dispatch queue.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace pemlark {
namespace dispatch {
class Queue;
}

// Wired and other non-cellular links report `wifi`.
enum class NetworkStatus : uint8_t { unavailable, wifi, cellular };

// Where the state is read from; the defaults are the live system's files.
struct NetworkSources {
    std::filesystem::path interfaces = "/sys/class/net";
    std::filesystem::path ipv4Routes = "/proc/net/route";
    std::filesystem::path ipv6Routes = "/proc/net/ipv6_route";
};

// The status the sources describe now. An interface counts when it is up and running, is not a
// loopback, and (where the routing tables can be read) carries a default route.
[[nodiscard]] NetworkStatus readNetworkStatus(const NetworkSources& sources);

// Created and started on any thread; the update handler runs on the queue given to start().
class NetworkMonitor {
    struct Key {};

public:
    NetworkMonitor(NetworkSources sources, Key);  // through create()
    // Fails when the interface table cannot be read.
    static Result<std::shared_ptr<NetworkMonitor>> create(NetworkSources sources = {});
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    [[nodiscard]] NetworkStatus currentStatus() const;

    // Called with the new status after each change, on the start() queue.
    void setUpdateHandler(std::function<void(NetworkStatus)> handler);
    // Starts listening for changes; queue must outlive the monitor. A second call does nothing.
    Status start(dispatch::Queue& queue);
    // Stops listening; no handler call starts afterwards.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> mState;
};

}  // namespace pemlark
