#include "app/SingleInstance.hpp"

#include "app/LocalSocket.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pemlark {
namespace {

Error systemError(const std::string& what) { return Error(ErrorCode::io, what + ": " + std::strerror(errno)); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

SingleInstance::SingleInstance(int lockFd, std::filesystem::path lockFile)
    : mLockFd(lockFd), mLockFile(std::move(lockFile)) {}

SingleInstance::~SingleInstance() {
    mStopping = true;
    if (mSocketFd >= 0) ::shutdown(mSocketFd, SHUT_RDWR);
    if (mThread.joinable()) mThread.join();
    if (mSocketFd >= 0) {
        ::close(mSocketFd);
        ::unlink(mSocketPath.c_str());
    }
    if (mLockFd >= 0) ::close(mLockFd);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& lockFile) {
    const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return systemError("Could not open the lock file " + lockFile.string());
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd);
        if (error == EWOULDBLOCK) return std::unique_ptr<SingleInstance>();
        errno = error;
        return systemError("Could not lock " + lockFile.string());
    }
    // A later launch that finds a dead process's socket recorded fails to reach it and looks where
    // it would listen itself, so a record that cannot go does no harm.
    (void)::ftruncate(lockFd, 0);
    return std::unique_ptr<SingleInstance>(new SingleInstance(lockFd, lockFile));
}

Status SingleInstance::openHandOver(const std::filesystem::path& socketPath) {
    if (mSocketFd >= 0) return Error(ErrorCode::invalid, "The hand-over socket is open already");
    // The lock is ours: a socket file left there is a dead process's.
    ::unlink(socketPath.c_str());
    const Result<int> listening = listenOnLocalSocket(socketPath, 8);
    if (!listening)
        return listening.error().reworded(listening.error().code,
                                          "Could not listen on " + socketPath.string() + ": " + listening.error().message);
    const int socketFd = *listening;
    // The path with its terminator: a record cut short is no record.
    const std::string record = socketPath.string() + '\0';
    if (::pwrite(mLockFd, record.data(), record.size(), 0) != ssize_t(record.size())) {
        Error error = systemError("Could not record the hand-over socket in " + mLockFile.string());
        ::close(socketFd);
        ::unlink(socketPath.c_str());
        (void)::ftruncate(mLockFd, 0);
        return error;
    }
    mSocketFd = socketFd;
    mSocketPath = socketPath;
    return {};
}

std::optional<std::filesystem::path> SingleInstance::recordedSocket(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    // A path with its terminator; a longer record is no path's.
    char buffer[PATH_MAX];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string_view read(buffer, size_t(n));
    const size_t end = read.find('\0');
    if (end == std::string_view::npos || end == 0 || read.front() != '/') return std::nullopt;
    return std::filesystem::path(std::string(read.substr(0, end)));
}

void SingleInstance::listen(std::function<void(std::vector<std::filesystem::path>)> onFiles) {
    if (mSocketFd < 0 || mThread.joinable()) return;
    mOnFiles = std::move(onFiles);
    mThread = startThread([this] { run(); });
}

void SingleInstance::run() {
    while (!mStopping) {
        const int connection = ::accept4(mSocketFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool ours = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                          peer.uid == ::geteuid();
        std::string message;
        if (ours) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(connection, buffer, sizeof buffer)) > 0 && message.size() < MAX_HANDOVER_BYTES)
                message.append(buffer, static_cast<size_t>(n));
            if (message.size() > MAX_HANDOVER_BYTES) message.resize(MAX_HANDOVER_BYTES);
        }
        ::close(connection);
        if (!ours) continue;
        // Paths separated by NUL; an unfinished last one (a cut hand-over) is dropped.
        std::vector<std::filesystem::path> files;
        size_t start = 0;
        for (size_t end; (end = message.find('\0', start)) != std::string::npos; start = end + 1)
            if (end > start) files.emplace_back(message.substr(start, end - start));
        if (mOnFiles) mOnFiles(std::move(files));
    }
}

Status SingleInstance::handOver(const std::filesystem::path& socketPath,
                                const std::vector<std::filesystem::path>& files) {
    const Result<int> connected = connectToLocalSocket(socketPath);
    if (!connected)
        return connected.error().reworded(ErrorCode::io, "Could not reach the running Flickmoth at " + socketPath.string() +
                                                             ": " + connected.error().message);
    const int fd = *connected;
    // The path may come from the lock file: the files' names go only to a program of this user.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return Error(ErrorCode::io, "The program listening at " + socketPath.string() + " is another user's");
    }
    std::string message;
    for (const std::filesystem::path& file : files) {
        message += file.string();
        message.push_back('\0');
    }
    for (size_t sent = 0; sent < message.size();) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Error error = systemError("Could not hand the files over");
            ::close(fd);
            return error;
        }
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    return {};
}

bool SingleInstance::isHeld(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock of our own is refused only while the holder's stands; taken, it goes at once.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

Status SingleInstance::handOverToHolder(const std::filesystem::path& lockFile,
                                        const std::function<Result<std::filesystem::path>()>& fallbackSocket,
                                        const std::vector<std::filesystem::path>& files, const HandOverWait& wait) {
    // Nothing listens yet: no socket file, or one left by a dead process that the holder has not
    // yet replaced with its own.
    const auto notYet = [](const Error& error) {
        return error.libraryCode == ENOENT || error.libraryCode == ECONNREFUSED;
    };
    std::optional<Result<std::filesystem::path>> asked;
    std::chrono::milliseconds waited{0};
    for (;;) {
        const std::optional<std::filesystem::path> recorded = recordedSocket(lockFile);
        Status sent = recorded ? handOver(*recorded, files)
                               : Status(Error(ErrorCode::notFound, "No socket is recorded in " + lockFile.string()));
        if (sent) return sent;
        bool retry = !recorded || notYet(sent.error());
        if (!asked) asked = fallbackSocket();
        const Result<std::filesystem::path>& fallback = *asked;
        if (!fallback) {
            sent = Error(ErrorCode::io, sent.error().message + "; " + fallback.error().message);
        } else if (!recorded || *fallback != *recorded) {
            const Status fallbackSent = handOver(*fallback, files);
            if (fallbackSent) return fallbackSent;
            retry = retry && notYet(fallbackSent.error());
            sent = Error(ErrorCode::io, sent.error().message + "; " + fallbackSent.error().message);
        }
        if (!retry || waited >= wait.limit || !isHeld(lockFile)) return sent;
        if (wait.sleep) wait.sleep(wait.step);
        else std::this_thread::sleep_for(wait.step);
        waited += wait.step;
    }
}

Result<std::filesystem::path> fileFromArgument(std::string_view argument) {
    constexpr std::string_view scheme = "file://";
    if (argument.substr(0, scheme.size()) == scheme) {
        std::string_view rest = argument.substr(scheme.size());
        // file://host/path: only this machine's files.
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return Error(ErrorCode::invalid, "No path in " + std::string(argument));
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return Error(ErrorCode::unsupported, "Not a file of this machine: " + std::string(argument));
        rest = rest.substr(slash);
        std::string decoded;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
                const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
                if (low < 0 || (high == 0 && low == 0))
                    return Error(ErrorCode::invalid, "A bad escape in " + std::string(argument));
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
            } else {
                decoded.push_back(rest[i]);
            }
        }
        return std::filesystem::path(decoded);
    }
    if (const size_t colon = argument.find("://"); colon != std::string_view::npos && argument.find('/') > colon)
        return Error(ErrorCode::unsupported, "Only files can be opened: " + std::string(argument));
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(argument), ec);
    if (ec) return Error(ErrorCode::invalid, "No path for " + std::string(argument) + ": " + ec.message());
    return absolute;
}

}  // namespace pemlark
