#pragma once
// One process per library: the first launch holds a lock on a file in the documents folder and
// listens on a UNIX socket in the user's private temporary folder; a later launch finds the lock
// taken and hands its files over that socket instead of starting. Connections from another user
// are refused (the peer's credentials are checked). The listening thread sleeps in accept().
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pemlark {

class SingleInstance {
public:
    // The most a hand-over may carry; the rest of a longer one is dropped.
    static constexpr size_t MAX_HANDOVER_BYTES = 1 << 20;

    // The lock and the socket; none (and no error) when another process holds the lock.
    static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& lockFile,
                                                         const std::filesystem::path& socketPath);
    // Sends the files (absolute paths) to the process that holds the lock.
    static Status handOver(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& files);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts the listening thread; each hand-over's files reach onFiles on that thread.
    void listen(std::function<void(std::vector<std::filesystem::path>)> onFiles);

private:
    SingleInstance(int lockFd, int socketFd, std::filesystem::path socketPath);
    void run();

    int mLockFd = -1;
    int mSocketFd = -1;
    std::filesystem::path mSocketPath;
    std::function<void(std::vector<std::filesystem::path>)> mOnFiles;
    std::atomic<bool> mStopping{false};
    std::thread mThread;
};

// The files of the command line's arguments: paths made absolute, file:// URIs percent-decoded;
// other URIs are refused with the reason.
[[nodiscard]] Result<std::filesystem::path> fileFromArgument(std::string_view argument);

}  // namespace pemlark
