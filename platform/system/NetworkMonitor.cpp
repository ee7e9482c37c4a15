/*
 * Works out the connection status from interface and routing files, and reports when it changes. A
 * monitor thread sleeps on a netlink socket and an eventfd; a netlink message only prompts it to
 * read the files again, and a status that differs from the last one is posted to the caller's
 * queue. The shared State holds the handler, the descriptors and the thread. Stopping wakes the
 * thread through the eventfd and joins it before the descriptors are closed.
 */
#include "platform/system/NetworkMonitor.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace pemlark {
namespace {

namespace fs = std::filesystem;

// None means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> readLine(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return line;
}

// Interfaces with a default route, or nullopt when neither routing table can be read.
std::optional<std::set<std::string>> defaultRouteInterfaces(const NetworkSources& sources) {
    // A set, since an interface often has both an IPv4 and an IPv6 default route.
    std::set<std::string> names;
    bool readAny = false;
    if (std::ifstream v4(sources.ipv4Routes); v4) {
        readAny = true;
        std::string line;
        std::getline(v4, line);  // column titles
        while (std::getline(v4, line)) {
            std::istringstream fields(line);
            std::string name, destination, gateway, flags, refs, use, metric, mask;
            // A default route has both destination and mask zero. "eth0 00000000 0102A8C0 0003 0 0
            // 100 00000000" adds eth0, while a subnet route with mask 00FFFFFF is passed over.
            // Lines with fewer than eight fields are ignored.
            if (fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask &&
                destination == "00000000" && mask == "00000000")
                names.insert(name);
        }
    }
    if (std::ifstream v6(sources.ipv6Routes); v6) {
        readAny = true;
        std::string line;
        while (std::getline(v6, line)) {
            // destination, prefix length, source, source length, next hop, metric, refs, use,
            // flags, interface
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, name;
            // The prefix length is two hex digits, so "00" with an all-zero destination is the
            // IPv6 default route. The loopback is left out because the kernel can list a default
            // route on it that rejects traffic.
            if (fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >>
                    flags >> name &&
                prefix == "00" && destination == std::string(32, '0') && name != "lo")
                names.insert(name);
        }
    }
    // None and an empty set differ for the caller: none drops the route condition, while an empty
    // set rules out every interface.
    if (!readAny) return std::nullopt;
    return names;
}

}  // namespace

// A non-cellular link decides the result at once, while a cellular one is only remembered, so the
// order of the folder does not matter: wwan0 followed by eth0 still gives wifi. If the interface
// folder cannot be opened, the loop does not run and the result is unavailable.
NetworkStatus readNetworkStatus(const NetworkSources& sources) {
    const auto routed = defaultRouteInterfaces(sources);
    bool cellular = false;
    std::error_code ec;
    for (fs::directory_iterator it(sources.interfaces, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        const std::string name = dir.filename().string();
        const auto flagsText = readLine(dir / "flags");
        if (!flagsText) continue;
        std::string_view hex(*flagsText);
        // from_chars takes no "0x" prefix: it would read "0x1003" as 0 and stop at the x without
        // an error, and the interface would seem to be down.
        if (hex.starts_with("0x")) hex.remove_prefix(2);
        unsigned long flags = 0;
        if (std::from_chars(hex.data(), hex.data() + hex.size(), flags, 16).ec != std::errc()) continue;
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        const auto operstate = readLine(dir / "operstate");
        // Some drivers never report a state and stay at "unknown", so that value passes, as does a
        // missing file.
        if (operstate && *operstate != "up" && *operstate != "unknown") continue;
        if (routed && !routed->contains(name)) continue;

        bool wwan = false;
        if (std::ifstream uevent(dir / "uevent"); uevent) {
            std::string line;
            // The kernel marks mobile broadband interfaces with this device type.
            while (std::getline(uevent, line))
                if (line == "DEVTYPE=wwan") wwan = true;
        }
        if (!wwan) return NetworkStatus::wifi;
        cellular = true;
    }
    return cellular ? NetworkStatus::cellular : NetworkStatus::unavailable;
}

// The monitor owns this through a shared_ptr. Blocks on the queue hold it weakly, so a block that
// runs after the monitor has gone finds nothing and does nothing.
struct NetworkMonitor::State {
    NetworkSources sources;
    std::mutex mutex;
    std::function<void(NetworkStatus)> handler;  // under mutex
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    int socket = -1;
    int wake = -1;
    std::thread thread;

    // Monitor thread: waits for netlink messages and reports changes of the status.
    void listen(dispatch::Queue* queue, std::weak_ptr<State> self) {
        // Read after start() has bound the socket: a change between the bind and this reading is
        // already queued as a message and wakes the first poll.
        NetworkStatus last = readNetworkStatus(sources);
        char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                // A signal may interrupt poll without anything having happened; other errors end
                // the thread.
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents || cancelled.load()) return;
            // Drain what is queued; the messages only say that something changed.
            while (::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            const NetworkStatus now = readNetworkStatus(sources);
            // Many messages leave the status as it was, such as a new address on a link already in
            // use; the handler hears only of differences.
            if (now == last) continue;
            last = now;
            queue->async([self, now] {
                auto state = self.lock();
                // Checked again on the queue, since cancel() may have come after the block was
                // posted.
                if (!state || state->cancelled.load()) return;
                std::function<void(NetworkStatus)> handler;
                {
                    // The handler is copied out and called without the lock, so it may call
                    // setUpdateHandler itself without a deadlock.
                    std::lock_guard lock(state->mutex);
                    handler = state->handler;
                }
                if (handler) handler(now);
            });
        }
    }

    void stop() {
        cancelled.store(true);
        if (wake >= 0) {
            // An eventfd takes writes of exactly eight bytes. Nobody reads it back, so it stays
            // readable and the thread sees it even if it was not in poll at that moment.
            const uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id()) thread.detach();
            else thread.join();
        }
        // Closed only after the join, so the thread does not poll a number that has been closed or
        // reused. The -1 left behind lets the destructor run stop() again after cancel().
        if (socket >= 0) ::close(std::exchange(socket, -1));
        if (wake >= 0) ::close(std::exchange(wake, -1));
    }
};

NetworkMonitor::NetworkMonitor(NetworkSources sources, Key) : mState(std::make_shared<State>()) {
    mState->sources = std::move(sources);
}

NetworkMonitor::~NetworkMonitor() { mState->stop(); }

Result<std::shared_ptr<NetworkMonitor>> NetworkMonitor::create(NetworkSources sources) {
    std::error_code ec;
    // Only the interface folder is required; without routing tables the status is still read, with
    // a looser rule.
    if (!fs::is_directory(sources.interfaces, ec))
        return Error::unsupported("NetworkMonitor: no interface table at " + sources.interfaces.string());
    return std::make_shared<NetworkMonitor>(std::move(sources), Key{});
}

NetworkStatus NetworkMonitor::currentStatus() const { return readNetworkStatus(mState->sources); }

void NetworkMonitor::setUpdateHandler(std::function<void(NetworkStatus)> handler) {
    std::lock_guard lock(mState->mutex);
    mState->handler = std::move(handler);
}

Status NetworkMonitor::start(dispatch::Queue& queue) {
    if (mState->started.exchange(true)) return {};
    const auto fail = [&](const char* what) {
        // Saved first, because the calls in stop() may overwrite errno.
        const int code = errno;
        mState->stop();
        return Error::io(std::string("NetworkMonitor: ") + what + ": " + std::strerror(code));
    };
    mState->socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (mState->socket < 0) return fail("netlink socket");
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Route groups are needed as well as link groups: a default route can go while the interface
    // stays up.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(mState->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("netlink bind");
    mState->wake = ::eventfd(0, EFD_CLOEXEC);
    if (mState->wake < 0) return fail("eventfd");
    // The thread uses State through a plain pointer, which holds because the monitor's destructor
    // joins it before releasing mState. The weak pointer is for the blocks it posts.
    mState->thread = startThread([state = mState.get(), queue = &queue, weak = std::weak_ptr<State>(mState)] {
        state->listen(queue, weak);
    });
    return {};
}

void NetworkMonitor::cancel() { mState->stop(); }

}  // namespace pemlark
