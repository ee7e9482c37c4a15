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
#include <vector>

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

// Where no folder could be made: nothing can be made below a device, not even by root, so the
// writes below it fail with their own errors.
const std::filesystem::path& unusable() {
    static const std::filesystem::path path("/dev/null/flickmoth-tmp");
    return path;
}

// The name a run's own parent starts with when every shared one is refused.
std::string privateParentPrefix() {
    return std::string(ProcessTemporaryFolder::PROGRAM_NAME) + "-" + std::to_string(::geteuid()) + "-" +
           std::string(ProcessTemporaryFolder::NAME_PREFIX);
}

void logProblem(const std::string& message) { logWrite(LogHandle::defaultLog(), LogType::error, message); }

// The program's folders of this run, made together so that the socket and the run's folder share
// the parent: the parent and the run's folder in it, or why there are none.
struct ProgramFolders {
    std::filesystem::path parent;
    // This run's own parent, when every shared one was refused.
    std::unique_ptr<ProcessTemporaryFolder> ownParent;
    // Declared after its parent, so removed before it as the process exits.
    std::unique_ptr<ProcessTemporaryFolder> run;
    Status made;
};

ProgramFolders makeProgramFolders() {
    ProgramFolders folders;
    std::string refused;
    const auto refuse = [&refused](const Error& error) { refused += (refused.empty() ? "" : "; ") + error.message; };
    for (const UserTemporaryPlace& place : userTemporaryPlaces(ProcessTemporaryFolder::PROGRAM_NAME)) {
        const Result<std::filesystem::path> shared = userTemporaryDirectory(place, true);
        if (!shared) {
            refuse(shared.error());
            continue;
        }
        Result<std::unique_ptr<ProcessTemporaryFolder>> run = ProcessTemporaryFolder::make(*shared);
        if (!run) {
            refuse(run.error());
            continue;
        }
        if (!refused.empty()) logProblem(refused + "; using " + shared->string());
        folders.parent = *shared;
        folders.run = std::move(*run);
        return folders;
    }
    // Every shared one refused: a parent of this run alone in the system's temporary folder.
    Result<std::unique_ptr<ProcessTemporaryFolder>> own =
        ProcessTemporaryFolder::make(systemTemporaryDirectory(), privateParentPrefix());
    Result<std::unique_ptr<ProcessTemporaryFolder>> run =
        own ? ProcessTemporaryFolder::make((*own)->path()) : Result<std::unique_ptr<ProcessTemporaryFolder>>(own.error());
    if (run) {
        logProblem(refused + "; using a folder of this run's own");
        folders.parent = (*own)->path();
        folders.ownParent = std::move(*own);
        folders.run = std::move(*run);
        return folders;
    }
    refuse(run.error());
    logProblem(refused);
    folders.parent = unusable();
    folders.made = Error::io(refused);
    return folders;
}

const ProgramFolders& programFolders() {
    static const ProgramFolders folders = makeProgramFolders();
    return folders;
}

// The folders of the runs that ended, in every place of the program's that is taken (a run that
// had to take a later place leaves its folder there), and the parents of their own. This run's
// are locked, so they stay.
void removeEndedRuns() {
    for (const UserTemporaryPlace& place : userTemporaryPlaces(ProcessTemporaryFolder::PROGRAM_NAME))
        if (const Result<std::filesystem::path> found = userTemporaryDirectory(place, false))
            (void)ProcessTemporaryFolder::removeAbandoned(*found);
    (void)ProcessTemporaryFolder::removeAbandoned(systemTemporaryDirectory(), privateParentPrefix());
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

const std::filesystem::path& ProcessTemporaryFolder::sharedParent() { return programFolders().parent; }

const std::filesystem::path& ProcessTemporaryFolder::ofProcess() {
    const ProgramFolders& folders = programFolders();
    // Once, after the folders are made: what needs only the parent (the socket) need not wait.
    static const bool swept = (removeEndedRuns(), true);
    (void)swept;
    return folders.run ? folders.run->path() : unusable();
}

const Status& ProcessTemporaryFolder::status() { return programFolders().made; }

Result<std::filesystem::path> ProcessTemporaryFolder::newFolderOfProcess(std::string_view area, std::string_view prefix,
                                                                         const std::filesystem::path& root) {
    // No run's folder at all: the path below which nothing can be made says nothing of why.
    if (const Status& made = status(); !made && root == ofProcess()) return made.error();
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
