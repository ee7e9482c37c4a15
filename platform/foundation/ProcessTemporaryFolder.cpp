#include "platform/foundation/ProcessTemporaryFolder.hpp"

#include "platform/foundation/FileSystem.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemlark {
namespace {

// Names are drawn again this many times when taken (or swept away while being made).
constexpr int MAKE_ATTEMPTS = 32;

std::string randomSuffix() {
    uint32_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
        static std::atomic<uint32_t> fallback{0};
        bits = uint32_t(::getpid()) * 2654435761u + fallback.fetch_add(1);
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The folder opened and locked, when it is still the one lstat saw (same device and inode): the
// lock is taken on what stands at the path now, not on a folder swept away and made again.
// -1 when the folder is gone, is no folder, or another process holds its lock.
int lockedFolder(const std::filesystem::path& path, const struct stat& seen) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || held.st_dev != seen.st_dev ||
        held.st_ino != seen.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ProcessTemporaryFolder::ProcessTemporaryFolder(std::filesystem::path path, int lockFd)
    : mPath(std::move(path)), mLockFd(lockFd), mOwner(int(::getpid())) {}

ProcessTemporaryFolder::~ProcessTemporaryFolder() {
    if (int(::getpid()) == mOwner) (void)fs::removeItem(mPath);
    if (mLockFd >= 0) ::close(mLockFd);
}

Result<std::unique_ptr<ProcessTemporaryFolder>> ProcessTemporaryFolder::make(const std::filesystem::path& parent) {
    const std::string prefix = std::string(NAME_PREFIX) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < MAKE_ATTEMPTS; ++attempt) {
        const std::filesystem::path path = parent / (prefix + randomSuffix());
        // Made directly, as the parent is (UserDirectories): a faulty file system a test installs
        // must not take the process's one folder from it.
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return Error::io("Could not make the temporary folder " + path.string() + ": " + std::strerror(errno));
        }
        // A sweep of another process may take the new folder for a left-over before it is locked:
        // then it is gone, or its lock is held, and another name is drawn.
        struct stat made {};
        if (::lstat(path.c_str(), &made) != 0) continue;
        const int fd = lockedFolder(path, made);
        if (fd < 0) continue;
        return std::unique_ptr<ProcessTemporaryFolder>(new ProcessTemporaryFolder(path, fd));
    }
    return Error::io("Could not make a temporary folder in " + parent.string() + ": every name drawn was taken");
}

size_t ProcessTemporaryFolder::removeAbandoned(const std::filesystem::path& parent) {
    const Result<std::vector<std::string>> names = fs::listFolder(parent);
    if (!names) return 0;
    size_t removed = 0;
    for (const std::string& name : *names) {
        if (!name.starts_with(NAME_PREFIX)) continue;
        const std::filesystem::path path = parent / name;
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid()) continue;
        const int fd = lockedFolder(path, seen);
        if (fd < 0) continue;
        // Held while it goes, so that no other sweep works on it at the same time.
        if (fs::removeItem(path).ok()) ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace pemlark
