/*
 * Opens, reads, writes and flushes file descriptors through a move-only handle, and makes the
 * hidden partial files that are written whole before they take a target's name. The static openers
 * share one retrying open, and failed system calls become errors through one formatter. A closed
 * or moved-from handle holds descriptor -1, which each operation tests before it touches the
 * system. The partial names carry the writer's process id: creating one first clears those of dead
 * writers for the same target, and a separate sweep clears a whole folder. Both recognise the
 * names with the same parser.
 */
#include "platform/foundation/FileHandle.hpp"

#include "platform/foundation/FileCalls.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// The code is passed in by the caller, which reads errno at the point of failure. An empty where
// is left out, as the calls on an open descriptor have no path to name. ENOENT alone becomes
// notFound, so that callers can tell a missing file from an I/O failure.
Error fileHandleError(const char* what, const std::string& where, int code) {
    std::string message = std::string("FileHandle: ") + what;
    if (!where.empty()) message += " " + where;
    message += ": ";
    message += std::strerror(code);
    if (code == ENOENT) return Error::notFound(std::move(message));
    return Error::io(std::move(message));
}

// Opens whose flags can change the disk go through fs::calls(), plain reads straight to the
// system. O_CLOEXEC keeps the descriptor out of programs this process executes. The mode 0644
// counts only when the flags hold O_CREAT.
Result<int> openFile(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = pemlark::fs::opensForChange(flags) ? pemlark::fs::calls().open(path.c_str(), flags | O_CLOEXEC, 0644)
                                       : ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fileHandleError("cannot open", path.string(), errno);
    return fd;
}

constexpr std::string_view PARTIAL_SUFFIX = ".partial";
// A process id takes at most 7 digits (pid_max is at most 4194304), the counter at most 20.
constexpr size_t MAX_PID_DIGITS = 7, MAX_COUNTER_DIGITS = 20;
// ".", ".", the process id, "-", the counter and the suffix: the room a name leaves for them.
static_assert(2 + MAX_PID_DIGITS + 1 + MAX_COUNTER_DIGITS + PARTIAL_SUFFIX.size() <= fs::HIDDEN_NAME_EXTRA_BYTES);

// The start of target's partial names: ".<name>.".
std::string partialPrefix(const std::filesystem::path& target) {
    std::string prefix(1, '.');
    prefix.append(target.filename().string()).push_back('.');
    return prefix;
}

// The empty text is refused too, so a name such as ".a.-5.partial", with no digits before the
// dash, is no partial name.
bool isDecimal(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// A regular file (no link, no folder) still at path.
bool isRegularFile(const std::filesystem::path& path) {
    // lstat looks at the name itself: a link that carries a partial name is not followed, and the
    // callers leave it in place.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes the partial files of target that a process no longer running left (one killed while it
// wrote): the name's process id is gone. A live writer's, this process's, and every other name stay.
void removeAbandonedPartials(const std::filesystem::path& target) {
    const Result<std::vector<std::string>> names = pemlark::fs::listFolder(target.parent_path());
    if (!names) return;
    const std::string prefix = partialPrefix(target);
    for (const std::string& name : *names) {
        // Two tests are needed, as one target's name may begin another's. For target "a" the
        // prefix is ".a."; ".a.12-0.partial" has its next dot at 7, which is 15 - 8, and matches.
        // ".a.b.12-0.partial" belongs to "a.b": its next dot is at 4, not at 17 - 8 = 9, so it
        // stays.
        const std::optional<int64_t> writer = partialFileWriter(name);
        // Target's own: what follows the prefix is "<pid>-<n>.partial" alone.
        if (!writer || !name.starts_with(prefix) ||
            name.find('.', prefix.size()) != name.size() - PARTIAL_SUFFIX.size())
            continue;
        const auto pid = pid_t(*writer);
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone says that
        // it is gone; EPERM means it runs under another user, so its file is kept.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::filesystem::path path = target.parent_path() / name;
        if (isRegularFile(path)) (void)pemlark::fs::calls().unlink(path.c_str());
    }
}

}  // namespace

// No O_TRUNC: bytes beyond those written keep their old content.
Result<FileHandle> FileHandle::forWriting(const std::filesystem::path& path) {
    auto fd = openFile(path, O_WRONLY);
    if (!fd) return fd.error();
    return FileHandle(*fd, true);
}

Result<FileHandle> FileHandle::forReading(const std::filesystem::path& path) {
    auto fd = openFile(path, O_RDONLY);
    if (!fd) return fd.error();
    return FileHandle(*fd, true);
}

Result<FileHandle> FileHandle::creatingForWriting(const std::filesystem::path& path) {
    auto fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) return fd.error();
    return FileHandle(*fd, true);
}

Result<PartialFile> createPartialFileBeside(const std::filesystem::path& target) {
    // Shared by all threads of the process, so no two calls draw the same number. Only that
    // uniqueness is needed, hence the relaxed order.
    static std::atomic<uint64_t> counter{0};
    removeAbandonedPartials(target);
    // A name left by an earlier process of the same id is taken: the next one is tried.
    constexpr int ATTEMPTS = 64;
    // Starting from EEXIST lets the first attempt run. Any other code ends the loop at once, as
    // another name would not help; after 64 taken names EEXIST itself is reported.
    int code = EEXIST;
    std::filesystem::path path;
    for (int attempt = 0; attempt < ATTEMPTS && code == EEXIST; ++attempt) {
        std::string name = partialPrefix(target);
        name.append(std::to_string(::getpid())).append("-");
        name.append(std::to_string(counter.fetch_add(1, std::memory_order_relaxed))).append(PARTIAL_SUFFIX);
        path = target.parent_path() / name;
        int fd;
        do {
            fd = pemlark::fs::calls().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) return PartialFile{FileHandle(fd, true), path};
        code = errno;
    }
    return fileHandleError("cannot create", path.string(), code);
}

std::optional<int64_t> partialFileWriter(std::string_view name) {
    // ".<name>.<pid>-<n>.partial", the name not empty.
    if (name.size() < 2 || name[0] != '.' || !name.ends_with(PARTIAL_SUFFIX)) return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - PARTIAL_SUFFIX.size());
    // The last dot is the one before the process id, as the target's name may hold dots of its
    // own: ".a.b.12-0" splits at 4 into ".a.b" and "12-0", giving 12. A dot before index 2 would
    // leave the target's name empty, as in "..12-0".
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot < 2) return std::nullopt;
    const std::string_view tail = stem.substr(dot + 1);
    const size_t dash = tail.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = tail.substr(0, dash), counter = tail.substr(dash + 1);
    // The digit limits also keep the conversion below from overflowing.
    if (!isDecimal(pid) || pid.size() > MAX_PID_DIGITS || !isDecimal(counter) || counter.size() > MAX_COUNTER_DIGITS)
        return std::nullopt;
    const int64_t writer = std::stoll(std::string(pid));
    // Zero must not pass: kill() takes process id 0 to mean the caller's own process group, not a
    // process.
    if (writer <= 0) return std::nullopt;
    return writer;
}

std::vector<std::filesystem::path> removePartialFilesOfOtherProcesses(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> removed;
    const Result<std::vector<std::string>> names = pemlark::fs::listFolder(folder);
    if (!names) return removed;
    const int64_t self = ::getpid();
    for (const std::string& name : *names) {
        const std::optional<int64_t> writer = partialFileWriter(name);
        // Unlike removeAbandonedPartials, this does not ask whether the writer runs, since its id
        // may have gone to an unrelated process.
        if (!writer || *writer == self) continue;
        const std::filesystem::path path = folder / name;
        if (isRegularFile(path) && pemlark::fs::calls().unlink(path.c_str()) == 0) removed.push_back(path);
    }
    return removed;
}

// The source is left at -1 and not owned, so its destructor closes nothing and the descriptor
// keeps a single owner.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mOwned(std::exchange(other.mOwned, false)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor it is about to take.
    if (this != &other) {
        (void)close();
        mFd = std::exchange(other.mFd, -1);
        mOwned = std::exchange(other.mOwned, false);
    }
    return *this;
}

// A destructor cannot report a failed close; a caller that must know calls close() itself first.
FileHandle::~FileHandle() { (void)close(); }

Status FileHandle::write(std::span<const std::byte> data) {
    if (mFd < 0) return Error::io("FileHandle: write to a closed handle");
    const auto* p = reinterpret_cast<const char*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        // A borrowed descriptor (standard output, a pipe) is no file of ours: it bypasses the seam.
        const ssize_t n = mOwned ? pemlark::fs::calls().write(mFd, p, left) : ::write(mFd, p, left);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return fileHandleError("write failed", {}, errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Result<size_t> FileHandle::readAt(uint64_t offset, std::span<std::byte> buffer) const {
    if (mFd < 0) return Error::io("FileHandle: read from a closed handle");
    // off_t is signed: a larger offset would turn negative in the cast.
    if (offset > uint64_t(INT64_MAX)) return Error::invalid("FileHandle: read offset past the largest file");
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(mFd, buffer.data() + done, buffer.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileHandleError("read failed", {}, errno);
        }
        // Zero bytes mark the end of the file, the one case of success with a short count.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

Status FileHandle::writeAt(uint64_t offset, std::span<const std::byte> data) {
    if (mFd < 0) return Error::io("FileHandle: write to a closed handle");
    // Subtracting on the limit's side avoids a sum of offset and size that could wrap around.
    if (offset > uint64_t(INT64_MAX) - data.size()) return Error::invalid("FileHandle: write offset past the largest file");
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = pemlark::fs::calls().pwrite(mFd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileHandleError("write failed", {}, errno);
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

Result<uint64_t> FileHandle::size() const {
    struct stat st {};
    // On a closed handle fstat is not called and errno would be stale, so EBADF is given instead.
    if (mFd < 0 || ::fstat(mFd, &st) != 0) return fileHandleError("cannot stat", {}, mFd < 0 ? EBADF : errno);
    return static_cast<uint64_t>(st.st_size);
}

Result<uint64_t> FileHandle::offset() const {
    // Moving by 0 from the current position only reports it. A pipe has no position, so lseek
    // fails there and the error is returned.
    const off_t at = mFd < 0 ? off_t(-1) : ::lseek(mFd, 0, SEEK_CUR);
    if (at < 0) return fileHandleError("cannot tell the offset", {}, mFd < 0 ? EBADF : errno);
    return static_cast<uint64_t>(at);
}

Status FileHandle::sync() {
    if (mFd < 0) return fileHandleError("sync of a closed file", {}, EBADF);
    // Through the seam, as every write of a file the handle owns; a borrowed descriptor directly.
    if ((mOwned ? pemlark::fs::calls().fsync(mFd) : ::fsync(mFd)) != 0) return fileHandleError("fsync failed", {}, errno);
    return {};
}

Status FileHandle::startWriteback() {
    if (mFd < 0) return fileHandleError("writeback of a closed file", {}, EBADF);
    // For a borrowed descriptor nothing is started and success is returned; this is only a head
    // start for a later sync().
    if ((mOwned ? pemlark::fs::calls().startWriteback(mFd) : 0) != 0) return fileHandleError("sync_file_range failed", {}, errno);
    return {};
}

Status FileHandle::close() {
    if (mFd < 0) return {};
    // The handle forgets the descriptor before closing it, so a second close() does nothing even
    // after a failure. Linux frees the number also when close reports an error or EINTR, and
    // another thread may already have it again, so close is not retried.
    const int fd = std::exchange(mFd, -1);
    if (!std::exchange(mOwned, false)) return {};
    if (::close(fd) != 0 && errno != EINTR) return fileHandleError("close failed", {}, errno);
    return {};
}

}  // namespace pemlark
