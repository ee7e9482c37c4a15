#include "platform/foundation/ProcessTemporaryFolder.hpp"

#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/UserDirectories.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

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

// Where no folder could be made: writes below it fail with their own errors.
const std::filesystem::path& unusable() {
    static const std::filesystem::path path("/nonexistent/flickmoth-tmp");
    return path;
}

// The name a run's own parent starts with when the shared one is refused.
std::string privateParentPrefix() {
    return std::string(ProcessTemporaryFolder::PROGRAM_NAME) + "-" + std::to_string(::geteuid()) + "-" +
           std::string(ProcessTemporaryFolder::NAME_PREFIX);
}

void logProblem(const std::string& message) { logWrite(LogHandle::defaultLog(), LogType::error, message); }

struct SharedParent {
    std::filesystem::path path;
    // This run's own parent, when the shared one was refused.
    std::unique_ptr<ProcessTemporaryFolder> own;
};

const SharedParent& sharedParentOfProgram() {
    static const SharedParent parent = [] {
        Result<std::filesystem::path> shared = userTemporaryDirectory(ProcessTemporaryFolder::PROGRAM_NAME);
        if (shared) return SharedParent{*shared, nullptr};
        logProblem(shared.error().message + "; using a folder of this run's own");
        Result<std::unique_ptr<ProcessTemporaryFolder>> own =
            ProcessTemporaryFolder::make(systemTemporaryDirectory(), privateParentPrefix());
        if (own) {
            std::filesystem::path path = (*own)->path();
            return SharedParent{std::move(path), std::move(*own)};
        }
        logProblem(own.error().message);
        return SharedParent{unusable(), nullptr};
    }();
    return parent;
}

// The parent of the work folder, once named.
struct WorkParent {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
};

WorkParent& workParent() {
    static WorkParent parent;
    return parent;
}

std::optional<std::filesystem::path> namedWorkParent() {
    WorkParent& named = workParent();
    const std::lock_guard lock(named.mutex);
    return named.path;
}

}  // namespace

ProcessTemporaryFolder::ProcessTemporaryFolder(std::filesystem::path path, int lockFd)
    : mPath(std::move(path)), mLockFd(lockFd), mOwner(int(::getpid())) {}

ProcessTemporaryFolder::~ProcessTemporaryFolder() {
    if (int(::getpid()) == mOwner) (void)fs::removeItem(mPath);
    if (mLockFd >= 0) ::close(mLockFd);
}

Result<std::unique_ptr<ProcessTemporaryFolder>> ProcessTemporaryFolder::make(const std::filesystem::path& parent,
                                                                             std::string_view prefix) {
    const std::string start = std::string(prefix) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < MAKE_ATTEMPTS; ++attempt) {
        const std::filesystem::path path = parent / (start + randomSuffix());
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

size_t ProcessTemporaryFolder::removeAbandoned(const std::filesystem::path& parent, std::string_view prefix) {
    const Result<std::vector<std::string>> names = fs::listFolder(parent);
    if (!names) return 0;
    size_t removed = 0;
    for (const std::string& name : *names) {
        if (!name.starts_with(prefix)) continue;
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

const std::filesystem::path& ProcessTemporaryFolder::sharedParent() { return sharedParentOfProgram().path; }

const std::filesystem::path& ProcessTemporaryFolder::ofProcess() {
    // Made after the shared parent, so removed before it as the process exits.
    static const std::unique_ptr<ProcessTemporaryFolder> folder = []() -> std::unique_ptr<ProcessTemporaryFolder> {
        const std::filesystem::path& parent = sharedParent();
        (void)removeAbandoned(parent);
        // The parents of runs that had to make their own, when theirs is gone (this run's is held).
        (void)removeAbandoned(systemTemporaryDirectory(), privateParentPrefix());
        Result<std::unique_ptr<ProcessTemporaryFolder>> made = make(parent);
        if (made) return std::move(*made);
        logProblem(made.error().message);
        return nullptr;
    }();
    return folder ? folder->path() : unusable();
}

Result<std::filesystem::path> ProcessTemporaryFolder::newFolderOfProcess(std::string_view area, std::string_view prefix,
                                                                         const std::filesystem::path& root) {
    const std::filesystem::path within = root / area;
    if (const Status made = fs::makeFolders(within); !made) return made.error();
    std::string pattern = (within / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Error::io("Cannot make a folder in " + within.string() + ": " + std::strerror(errno));
    return std::filesystem::path(pattern);
}

const std::filesystem::path& ProcessTemporaryFolder::workOfProcess() {
    static const std::unique_ptr<ProcessTemporaryFolder> folder = []() -> std::unique_ptr<ProcessTemporaryFolder> {
        const std::optional<std::filesystem::path> parent = namedWorkParent();
        if (!parent) return nullptr;
        // Made directly, as the run's temporary folder is.
        std::error_code error;
        std::filesystem::create_directories(*parent, error);
        (void)removeAbandoned(*parent);
        Result<std::unique_ptr<ProcessTemporaryFolder>> made = make(*parent);
        if (made) return std::move(*made);
        logProblem(made.error().message + "; large work files go to the temporary folder");
        return nullptr;
    }();
    return folder ? folder->path() : ofProcess();
}

void ProcessTemporaryFolder::setWorkParent(std::filesystem::path parent) {
    WorkParent& named = workParent();
    const std::lock_guard lock(named.mutex);
    if (!named.path) named.path = std::move(parent);
}

}  // namespace pemlark
