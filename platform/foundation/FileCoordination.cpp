#include "platform/foundation/FileCoordination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pemlark {

struct FileCoordination::PathLock {
    std::mutex mutex;
};

namespace {

// Live locks by normalised path; an entry expires when its last holder lets go.
struct LockTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<FileCoordination::PathLock>> locks;
};

LockTable& lockTable() {
    static LockTable table;
    return table;
}

std::string lockKey(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().string();
}

Error systemError(const std::filesystem::path& path, const char* step, int code) {
    std::string message = "cannot write " + path.string() + ": " + step + ": " + std::strerror(code);
    if (code == ENOENT) return Error::notFound(std::move(message));
    return Error::io(std::move(message));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, std::span<const std::byte> data) {
    const auto* p = reinterpret_cast<const char*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::filesystem::path temporaryPathBeside(const std::filesystem::path& path) {
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
    std::string name(1, '.');
    name.append(path.filename().string());
    name.append(".tmp-");
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(n));
    std::filesystem::path tmp = path;
    tmp.replace_filename(name);
    return tmp;
}

}  // namespace

FileCoordination::FileCoordination(const std::filesystem::path& path) {
    const std::string key = lockKey(path);
    {
        LockTable& table = lockTable();
        std::lock_guard guard(table.mutex);
        std::weak_ptr<PathLock>& slot = table.locks[key];
        mLock = slot.lock();
        if (!mLock) {
            mLock = std::make_shared<PathLock>();
            slot = mLock;
        }
        if (table.locks.size() > 64) std::erase_if(table.locks, [](const auto& e) { return e.second.expired(); });
    }
    mLock->mutex.lock();
}

FileCoordination::~FileCoordination() { mLock->mutex.unlock(); }

Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> data) {
    if (path.filename().empty()) return Error::invalid("cannot write " + path.string() + ": not a file path");
    FileCoordination coordination(path);

    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return systemError(path, "creating its folder", ec.value());

    const std::filesystem::path tmp = temporaryPathBeside(path);
    const int fd = openRetrying(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return systemError(path, "creating the temporary file", errno);
    auto fail = [&](const char* step) {
        const int code = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return systemError(path, step, code);
    };
    if (!writeAll(fd, data)) return fail("writing");
    if (::fsync(fd) != 0) return fail("flushing to disk");
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        ::unlink(tmp.c_str());
        return systemError(path, "closing", code);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(tmp.c_str());
        return systemError(path, "replacing the file", code);
    }
    // The rename is durable once the folder is flushed.
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0) return systemError(path, "opening its folder", errno);
    const bool flushed = ::fsync(dirFd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(dirFd);
    if (!flushed) return systemError(path, "flushing its folder", code);
    return {};
}

Result<std::vector<std::byte>> readFileCoordinated(const std::filesystem::path& path) {
    FileCoordination coordination(path);
    const int fd = openRetrying(path.c_str(), O_RDONLY);
    if (fd < 0) {
        const int code = errno;
        std::string message = "cannot read " + path.string() + ": " + std::strerror(code);
        if (code == ENOENT) return Error::notFound(std::move(message));
        return Error::io(std::move(message));
    }
    std::vector<std::byte> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    constexpr size_t CHUNK = 256 * 1024;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + CHUNK);
        const ssize_t n = ::read(fd, out.data() + start, CHUNK);
        if (n < 0) {
            if (errno == EINTR) {
                out.resize(start);
                continue;
            }
            const int code = errno;
            ::close(fd);
            return Error::io("cannot read " + path.string() + ": " + std::strerror(code));
        }
        out.resize(start + static_cast<size_t>(n));
        if (n == 0) break;
    }
    ::close(fd);
    return out;
}

}  // namespace pemlark
