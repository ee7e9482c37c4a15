#pragma once
// One process per library: the first launch holds a lock on a file in the documents folder,
// listens on a UNIX socket in the user's private temporary folder and records the socket's path in
// the lock file; a later launch finds the lock taken and hands its files over that socket instead
// of starting, whatever temporary folder it would take itself. Connections from another user are
// refused (the peer's credentials are checked on both ends). The socket's path may be of any
// length (LocalSocket). The listening thread sleeps in accept().
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace pemlark {

// How long a later launch waits for the holder of the library's lock to listen.
struct HandOverWait {
    std::chrono::milliseconds limit = std::chrono::seconds(5);
    std::chrono::milliseconds step = std::chrono::milliseconds(10);
    // Sleeps a step; the thread's own sleep unless set.
    std::function<void(std::chrono::milliseconds)> sleep;
};

class SingleInstance {
public:
    // The most a hand-over may carry; the rest of a longer one is dropped.
    static constexpr size_t MAX_HANDOVER_BYTES = 1 << 20;

    // The library's lock; none (and no error) when another process holds it. A socket recorded
    // there is a dead process's, and the record goes.
    static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& lockFile);
    // The socket the holder of the lock recorded in it; none when it recorded none (it listens on
    // none, it has not yet, or an earlier version holds it).
    [[nodiscard]] static std::optional<std::filesystem::path> recordedSocket(const std::filesystem::path& lockFile);
    // Sends the files (absolute paths) to the process that listens on the socket: refused when
    // that process is another user's. When nothing listens there, the error's libraryCode holds
    // connect's errno.
    static Status handOver(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& files);
    // Whether a process holds the library's lock now.
    [[nodiscard]] static bool isHeld(const std::filesystem::path& lockFile);

    // Hands the files to the process that holds the lock: on the socket it recorded, else on the
    // fallback's (where an earlier version, which recorded none, listened; asked for once, when
    // first needed). A holder that listens on neither yet (it took the lock a moment ago) is
    // tried again a step at a time while it holds the lock, up to the wait's limit; the error says
    // why the last try failed.
    static Status handOverToHolder(const std::filesystem::path& lockFile,
                                   const std::function<Result<std::filesystem::path>()>& fallback,
                                   const std::vector<std::filesystem::path>& files, const HandOverWait& wait = {});

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Listens on a socket at socketPath for the files of later launches and records its path in
    // the lock file; once. The error names the socket or the lock file and the system's reason.
    Status openHandOver(const std::filesystem::path& socketPath);
    // Starts the listening thread, once a socket is open; each hand-over's files reach onFiles on
    // that thread.
    void listen(std::function<void(std::vector<std::filesystem::path>)> onFiles);

private:
    SingleInstance(int lockFd, std::filesystem::path lockFile);
    void run();

    int mLockFd = -1;
    std::filesystem::path mLockFile;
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
