#include "platform/foundation/FileHandle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace pemlark {
namespace {

Error systemError(const char* what, const std::string& where, int code) {
    std::string message = std::string("FileHandle: ") + what;
    if (!where.empty()) message += " " + where;
    message += ": ";
    message += std::strerror(code);
    if (code == ENOENT) return Error::notFound(std::move(message));
    return Error::io(std::move(message));
}

Result<int> openFile(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError("cannot open", path.string(), errno);
    return fd;
}

}  // namespace

Result<FileHandle> FileHandle::forWriting(const std::filesystem::path& path) {
    auto fd = openFile(path, O_WRONLY);
    if (!fd) return fd.error();
    return FileHandle(*fd, true);
}

Result<FileHandle> FileHandle::creatingForWriting(const std::filesystem::path& path) {
    auto fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) return fd.error();
    return FileHandle(*fd, true);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mOwned(std::exchange(other.mOwned, false)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        (void)close();
        mFd = std::exchange(other.mFd, -1);
        mOwned = std::exchange(other.mOwned, false);
    }
    return *this;
}

FileHandle::~FileHandle() { (void)close(); }

Status FileHandle::write(std::span<const std::byte> data) {
    if (mFd < 0) return Error::io("FileHandle: write to a closed handle");
    const auto* p = reinterpret_cast<const char*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(mFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError("write failed", {}, errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Status FileHandle::close() {
    if (mFd < 0) return {};
    const int fd = std::exchange(mFd, -1);
    if (!std::exchange(mOwned, false)) return {};
    if (::close(fd) != 0 && errno != EINTR) return systemError("close failed", {}, errno);
    return {};
}

}  // namespace pemlark
