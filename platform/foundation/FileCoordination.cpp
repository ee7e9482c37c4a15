/*
 * Serialises work on a path between the threads of this process and replaces files whole, so that
 * a reader finds the old content or the new. A FileCoordination looks up a shared lock by
 * normalised path and holds it for its lifetime. AtomicFileWriter takes that lock first, writes a
 * temporary file beside the target, and on commit flushes it, renames it over the target and
 * flushes the folder. Temporary files left by writers that died are swept before the first write
 * into each folder, told by the process id in their name, their age and a flock that a live writer
 * holds.
 */
#include "platform/foundation/FileCoordination.hpp"

#include "platform/foundation/FileCalls.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pemlark {

// A mutex its owning thread may take again; released when every hold is let go.
struct FileCoordination::PathLock {
    // Guards owner and depth and is held only while they change, not for as long as the path is
    // locked.
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;

    void lock() {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock guard(mutex);
        // A thread that holds the path comes straight in, so code under a FileCoordination may
        // call readFileCoordinated or start a writer for the same path without waiting for itself.
        // A free lock has the empty id, which equals no running thread's.
        if (owner == self) {
            ++depth;
            return;
        }
        released.wait(guard, [&] { return depth == 0; });
        owner = self;
        depth = 1;
    }
    void unlock() {
        {
            std::lock_guard guard(mutex);
            // Each lock needs its own unlock: after two locks by one thread the first unlock
            // leaves depth 1 and the path still held.
            if (--depth > 0) return;
            owner = std::thread::id();
        }
        released.notify_one();
    }
};

namespace {

// Live locks by normalised path; an entry expires when its last holder lets go.
struct LockTable {
    // Guards the map alone; waiting for a path happens after it is released, so one busy path does
    // not hold up lookups of others.
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<FileCoordination::PathLock>> locks;
};

LockTable& lockTable() {
    static LockTable table;
    return table;
}

// Works on the text of the path: "/a/./b/../c" and "/a/c" give one key. Symbolic links are not
// resolved, so names that differ by a link have separate keys.
std::string lockKey(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal().string();
}

// Takes the error code as an argument because callers clean up first, and closing or unlinking may
// overwrite errno.
Error coordinationError(const std::filesystem::path& path, const char* step, int code) {
    std::string message = "cannot write " + path.string() + ": " + step + ": " + std::strerror(code);
    if (code == ENOENT) return Error::notFound(std::move(message));
    return Error::io(std::move(message));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        // An open that only reads goes straight to the system, past the installed calls; one that
        // may change something goes through them.
        fd = pemlark::fs::opensForChange(flags) ? pemlark::fs::calls().open(path, flags | O_CLOEXEC, mode) : ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A write may take only part of the data: of 10 bytes with 4 taken, the next call asks for the
// remaining 6. On false, errno is still that of the failed write.
bool writeAll(int fd, std::span<const std::byte> data) {
    const auto* p = reinterpret_cast<const char*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = pemlark::fs::calls().write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
// ".", the mark, a process id of up to 7 digits, "-" and a counter of up to 20: within the room a
// name leaves beside it.
static_assert(1 + TEMPORARY_MARK.size() + 7 + 1 + 20 <= fs::HIDDEN_NAME_EXTRA_BYTES);
// Names tried when a temporary name is taken (a file left by a killed writer with our process id).
constexpr int MAX_TEMPORARY_ATTEMPTS = 1000;
// A temporary file untouched for this long whose writer holds no lock on it is left over.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::minutes(15);

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id of a name temporaryPathBeside makes; none for any other name.
std::optional<pid_t> temporaryWriter(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    // The last mark counts, since the target's own name may contain one: ".x.tmp-1.tmp-42-7" gives
    // the writer 42. At least one character must stand between the leading dot and the mark.
    const size_t mark = name.rfind(TEMPORARY_MARK);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view tail = name.substr(mark + TEMPORARY_MARK.size());
    const size_t dash = tail.find('-');
    if (dash == std::string_view::npos || !allDigits(tail.substr(0, dash)) || !allDigits(tail.substr(dash + 1)) ||
        dash > 9)
        return std::nullopt;
    // At most nine digits get here, so the value fits both the parse and pid_t.
    return pid_t(std::stol(std::string(tail.substr(0, dash))));
}

// Whether no process has the id (a writer killed: its files are left over at once).
bool processIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The journal SQLite keeps beside a database.
constexpr std::string_view JOURNAL_SUFFIX = "-journal";

}  // namespace

// Every call gives a new counter.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path) {
    // Relaxed order is enough, as the number only has to be unique within the process. For
    // "/d/a.txt", process 42 and counter 7 the result is "/d/.a.txt.tmp-42-7", in the target's own
    // folder so that the later rename stays on one file system.
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
    std::string name(1, '.');
    name.append(path.filename().string());
    name.append(TEMPORARY_MARK);
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(n));
    std::filesystem::path tmp = path;
    tmp.replace_filename(name);
    return tmp;
}

// Best effort: a folder that cannot be listed or an entry that cannot be opened is passed over
// without an error.
void removeLeftoverTemporaryFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // A journal is judged by the name of its database: ".a.tmp-42-7-journal" is read as
        // ".a.tmp-42-7".
        const std::string_view base = std::string_view(name).ends_with(JOURNAL_SUFFIX)
                                          ? std::string_view(name).substr(0, name.size() - JOURNAL_SUFFIX.size())
                                          : std::string_view(name);
        const std::optional<pid_t> writer = temporaryWriter(base);
        if (!writer || !entry.is_regular_file(ec)) continue;
        // A writer of this process may be between creating its file and locking it: only age
        // tells its files from left-overs.
        const auto modified = entry.last_write_time(ec);
        const bool old = !ec && now - modified >= STALE_TEMPORARY_AGE;
        // A two-minute-old file of a living process stays, and one whose process is gone goes on
        // to the lock check at once. A file past the age limit goes on whoever wrote it, since
        // process ids are used again.
        if (!old && (*writer == ::getpid() || !processIsGone(*writer))) continue;
        // O_NOFOLLOW refuses a symbolic link put in the file's place after it was looked at.
        const int fd = openRetrying(entry.path().c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        // Still the file looked at, and no writer at work on it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(entry.path().c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            (void)pemlark::fs::calls().unlink(entry.path().c_str());
        ::close(fd);
    }
}

namespace {

// Sweeps each folder once per run, before the first write into it.
void sweepOnce(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::unordered_set<std::string> swept;
    {
        // The folder is marked before its sweep and the mutex let go, so another thread may
        // already write there meanwhile. Its files are spared by their age and by the writer's
        // flock.
        std::lock_guard lock(mutex);
        if (!swept.insert(lockKey(folder)).second) return;
    }
    removeLeftoverTemporaryFiles(folder);
}

}  // namespace

namespace {

// Gives all current users of a key the same lock. The table keeps only a weak pointer, so the
// caller's shared pointer is what keeps the lock alive.
std::shared_ptr<FileCoordination::PathLock> lockFor(const std::string& key) {
    LockTable& table = lockTable();
    std::lock_guard guard(table.mutex);
    std::weak_ptr<FileCoordination::PathLock>& slot = table.locks[key];
    std::shared_ptr<FileCoordination::PathLock> lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<FileCoordination::PathLock>();
        slot = lock;
    }
    // Expired entries are cleared only once the table has grown past 64, which spares small tables
    // the walk. The entry just used survives, because lock still holds it.
    if (table.locks.size() > 64) std::erase_if(table.locks, [](const auto& e) { return e.second.expired(); });
    return lock;
}

}  // namespace

FileCoordination::FileCoordination(const std::filesystem::path& path) : mLock(lockFor(lockKey(path))) {
    mLock->lock();
}

FileCoordination::FileCoordination(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::string a = lockKey(first), b = lockKey(second);
    // Both locks are taken in key order, so threads that name the same pair the other way round
    // cannot each hold one and wait for the other. Equal keys take a single lock.
    if (b < a) std::swap(a, b);
    mLock = lockFor(a);
    if (b != a) mSecondLock = lockFor(b);
    mLock->lock();
    if (mSecondLock) mSecondLock->lock();
}

FileCoordination::~FileCoordination() {
    if (mSecondLock) mSecondLock->unlock();
    mLock->unlock();
}

// If a step fails before the rename, the target keeps its earlier content and the temporary file
// is removed.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> data) {
    Result<AtomicFileWriter> writer = AtomicFileWriter::begin(path);
    if (!writer) return writer.error();
    if (Status written = writer->append(data); !written) return written;
    return writer->commit();
}

Result<AtomicFileWriter> AtomicFileWriter::begin(const std::filesystem::path& path) {
    if (path.filename().empty()) return Error::invalid("cannot write " + path.string() + ": not a file path");
    // Taken before anything is created and handed to the writer, so the path stays locked until
    // the writer is destroyed, not merely until commit.
    auto coordination = std::make_unique<FileCoordination>(path);

    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (Status made = pemlark::fs::makeFolders(folder); !made)
        return Error::io("cannot write " + path.string() + ": creating its folder: " + made.error().message);

    sweepOnce(folder);

    // A name left by a killed writer of an earlier run with our process id is skipped.
    std::filesystem::path tmp;
    int fd = -1;
    // Each attempt gets a fresh counter and so a new name. O_EXCL makes a taken name fail with
    // EEXIST, the one error worth another try.
    for (int attempt = 0; fd < 0 && attempt < MAX_TEMPORARY_ATTEMPTS; ++attempt) {
        tmp = temporaryPathBeside(path);
        fd = openRetrying(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return coordinationError(path, "creating the temporary file", errno);
    // Held while the file is written, so that no sweep takes it for a left-over.
    (void)::flock(fd, LOCK_EX);
    return AtomicFileWriter(std::move(coordination), path, std::move(tmp), fd);
}

AtomicFileWriter::AtomicFileWriter(std::unique_ptr<FileCoordination> lock, std::filesystem::path path,
                                   std::filesystem::path temporary, int fd)
    : mLock(std::move(lock)), mPath(std::move(path)), mTemporary(std::move(temporary)), mFd(fd) {}

// The source is left with descriptor -1, so its destructor neither closes the file nor removes the
// temporary the new writer now owns.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : mLock(std::move(other.mLock)),
      mPath(std::move(other.mPath)),
      mTemporary(std::move(other.mTemporary)),
      mFd(std::exchange(other.mFd, -1)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// Does nothing once the descriptor is -1, so it may follow a failed append or a finished commit.
void AtomicFileWriter::discard() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
        (void)pemlark::fs::calls().unlink(mTemporary.c_str());
    }
}

Status AtomicFileWriter::append(std::span<const std::byte> data) {
    if (mFd < 0) return Error::io("cannot write " + mPath.string() + ": the writer is closed");
    if (!writeAll(mFd, data)) {
        // Saved before discard, whose close and unlink may change errno.
        const int code = errno;
        discard();
        return coordinationError(mPath, "writing", code);
    }
    return {};
}

Status AtomicFileWriter::commit() {
    if (mFd < 0) return Error::io("cannot write " + mPath.string() + ": the writer is closed");
    // The data must be on the disk before the rename; otherwise a power loss could leave the
    // target's name on a file with missing content.
    if (pemlark::fs::calls().fsync(mFd) != 0) {
        const int code = errno;
        discard();
        return coordinationError(mPath, "flushing to disk", code);
    }
    // From here the writer counts as closed: a further append or commit returns an error, and the
    // destructor leaves the files alone. Closing also lets go of the flock.
    const int fd = std::exchange(mFd, -1);
    // On Linux the descriptor is gone even when close reports EINTR, so that is no failure and the
    // close is not repeated.
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        (void)pemlark::fs::calls().unlink(mTemporary.c_str());
        return coordinationError(mPath, "closing", code);
    }
    if (pemlark::fs::calls().rename(mTemporary.c_str(), mPath.c_str(), 0) != 0) {
        const int code = errno;
        (void)pemlark::fs::calls().unlink(mTemporary.c_str());
        return coordinationError(mPath, "replacing the file", code);
    }
    // The rename is durable once the folder is flushed.
    const std::filesystem::path folder = mPath.has_parent_path() ? mPath.parent_path() : std::filesystem::path(".");
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The new content already stands under the target's name by now. An error from here on means
    // only that the rename may not survive a power loss.
    if (dirFd < 0) return coordinationError(mPath, "opening its folder", errno);
    // EINVAL comes from file systems that cannot flush a folder, and is accepted as done.
    const bool flushed = pemlark::fs::calls().fsync(dirFd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(dirFd);
    if (!flushed) return coordinationError(mPath, "flushing its folder", code);
    return {};
}

// Gives true when the file was moved and false when the target already exists, which is an answer
// and not an error.
Result<bool> renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto failure = [&](int code) {
        std::string message = "cannot rename " + from.string() + " to " + to.string() + ": " + std::strerror(code);
        if (code == ENOENT) return Error::notFound(std::move(message));
        return Error::io(std::move(message));
    };
    if (pemlark::fs::calls().rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return failure(errno);
    // A file system without the flag: a hard link never replaces either.
    if (pemlark::fs::calls().link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return failure(errno);
    }
    // Until this succeeds the file has both names. If the old one cannot be removed, the new one
    // is taken back, so that a failure leaves the file where it was.
    if (pemlark::fs::calls().unlink(from.c_str()) != 0) {
        const int code = errno;
        (void)pemlark::fs::calls().unlink(to.c_str());
        return failure(code);
    }
    return true;
}

Result<std::vector<std::byte>> readFileCoordinated(const std::filesystem::path& path) {
    // The same lock a writer of this path holds, so a read on another thread waits until that
    // writer is destroyed.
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
    // The size is only a hint to save reallocations; the loop reads until the end, so a file that
    // grew or reports no size is still read whole.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    constexpr size_t CHUNK = 256 * 1024;
    for (;;) {
        const size_t start = out.size();
        // Grows by a whole chunk, then is cut back to what arrived: a 300 KiB file typically takes
        // reads of 256 KiB, 44 KiB and 0, the last ending the loop.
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
