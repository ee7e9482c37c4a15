/*
 * Makes listening and connected UNIX stream sockets by one route: both entry points hand bind or
 * connect to the same helper, which creates the descriptor, makes the call and, for a listener,
 * also listens. The address is filled in one place, with either the path itself or a short detour
 * through an open descriptor of its folder. On failure the socket is closed before the error
 * returns; on success the caller owns the descriptor and must close it.
 */
#include "app/LocalSocket.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pemlark {
namespace {

using SocketCall = int (*)(int, const sockaddr*, socklen_t);

Error reasonOf(int error) { return Error(ErrorCode::io, std::strerror(error), error, {}); }

// Calls bind or connect with the address of the path: the path itself when it fits, else the path
// through its folder, held open for the call. The call's errno in the error.
Status callAt(int fd, const std::filesystem::path& path, SocketCall call) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    const auto called = [&](const std::string& reached) -> Status {
        // The copy includes the terminating zero, so reached must be shorter than sun_path. Both
        // callers test that first: with 108 bytes, a path of 107 fits and one of 108 does not.
        std::memcpy(address.sun_path, reached.c_str(), reached.size() + 1);
        if (call(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return reasonOf(errno);
        return {};
    };
    if (text.size() < sizeof address.sun_path) return called(text);

    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return Error::invalid("the path names no file");
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // O_PATH needs no read permission on the folder itself and is enough for fstat and the detour.
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        return Error(ErrorCode::io, "its folder " + folder.string() + " cannot be opened: " + std::strerror(error),
                     error, {});
    }
    // The folder the descriptor reaches, whatever its path led through.
    struct stat info {};
    Status reached;
    if (::fstat(folderFd, &info) != 0) reached = reasonOf(errno);
    else if (info.st_uid != ::geteuid()) reached = Error::io("its folder " + folder.string() + " is another user's");
    if (reached) {
        // With descriptor 7 and the name app.sock this is /proc/self/fd/7/app.sock, 24 characters
        // however long the folder's path is.
        const std::string through = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
        reached = through.size() < sizeof address.sun_path
                      ? called(through)
                      : Status(Error(ErrorCode::invalid, "its name is too long for a socket's address", ENAMETOOLONG, {}));
    }
    ::close(folderFd);
    return reached;
}

Result<int> socketCalled(const std::filesystem::path& path, SocketCall call, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reasonOf(errno);
    Status done = callAt(fd, path, call);
    // A backlog of 0 marks a connecting socket, which must not listen.
    if (done && backlog > 0 && ::listen(fd, backlog) != 0) done = reasonOf(errno);
    if (!done) {
        ::close(fd);
        return done.error();
    }
    return fd;
}

}  // namespace

Result<int> listenOnLocalSocket(const std::filesystem::path& path, int backlog) {
    // Raised to at least 1, since socketCalled would skip listen for 0 and return a socket that is
    // only bound.
    return socketCalled(path, ::bind, backlog < 1 ? 1 : backlog);
}

Result<int> connectToLocalSocket(const std::filesystem::path& path) { return socketCalled(path, ::connect, 0); }

}  // namespace pemlark
