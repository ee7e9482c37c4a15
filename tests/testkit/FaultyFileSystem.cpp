/*
 * Stands between the code under test and the system's file calls: a constructor installs the
 * object as the current FileCalls, and its destructor puts the previous one back. In the fault
 * injector, each overridden call first asks faulty(), directly with its paths or through
 * faultyAt() with a descriptor, and then either returns -1 with errno set or goes on to the base
 * class. The trigger never refuses a call; it runs its action once and then lets the call through.
 */
#include "tests/testkit/FaultyFileSystem.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pemlark::testkit {
namespace {

// Works on the text alone, so symbolic links are not resolved. A trailing slash is dropped:
// "/t/a/" and "/t/a" both give "/t/a", while "/" stays.
std::filesystem::path normal(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

// The folder must already be normal. Below "/t/a", "/t/a/f" gives "f" and matches, while "/t/ab"
// gives "../ab" and does not. An empty path, such as the unused second one, never matches.
bool isAtOrBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (path.empty()) return false;
    const std::filesystem::path relative = normal(path).lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

std::filesystem::path pathOf(int fd) {
    std::string target(4096, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    // readlink writes no terminating zero, so its count sets the length.
    target.resize(size_t(n));
    return target;
}

}  // namespace

FaultyFileSystem::Plan FaultyFileSystem::failingCall(int64_t n, int error, bool sticky) {
    Plan plan;
    plan.error = error;
    plan.first = n;
    plan.count = sticky ? std::numeric_limits<int64_t>::max() : 1;
    return plan;
}

FaultyFileSystem::Plan FaultyFileSystem::failingUnder(const std::filesystem::path& folder, int error) {
    Plan plan;
    plan.error = error;
    plan.under = folder;
    return plan;
}

FaultyFileSystem::Plan FaultyFileSystem::fullUnder(const std::filesystem::path& folder) {
    // The number range stays off (first is -1), so the folder alone decides.
    Plan plan = failingUnder(folder, ENOSPC);
    plan.opensOfExistingFiles = false;
    return plan;
}

FaultyFileSystem::Plan FaultyFileSystem::killingAt(int64_t n) {
    Plan plan;
    plan.action = Action::kill;
    plan.first = n;
    // No error is set, as the process ends before errno would be.
    plan.count = 1;
    return plan;
}

FaultyFileSystem::Plan FaultyFileSystem::counting() { return Plan{}; }

FaultyFileSystem::FaultyFileSystem(Plan plan) : mPlan(std::move(plan)) {
    // Resolved before installation, since other threads may call as soon as the object is
    // installed.
    if (mPlan.under) mUnder = normal(*mPlan.under);
    mPrevious = fs::installCalls(this);
}

// Nested installations must end in reverse order, or a destroyed object could be put back.
FaultyFileSystem::~FaultyFileSystem() { fs::installCalls(mPrevious); }

bool FaultyFileSystem::faulty(const std::filesystem::path& first, const std::filesystem::path& second, bool mayFail) {
    const int64_t n = mCalls.fetch_add(1);
    if (!mayFail) return false;
    // Subtracting avoids the overflow that first + count would meet with a sticky plan's maximal
    // count. With first 3 and count 1, call 3 gives 0 < 1 and fails; call 4 gives 1 and passes.
    bool hit = mPlan.first >= 0 && n >= mPlan.first && n - mPlan.first < mPlan.count;
    if (mUnder && (isAtOrBelow(first, *mUnder) || isAtOrBelow(second, *mUnder))) hit = true;
    if (!hit) return false;
    mFaults.fetch_add(1);
    if (mPlan.action == Action::kill) ::kill(::getpid(), SIGKILL);
    errno = mPlan.error;
    return true;
}

// The number range needs no path, so the link is read only for a folder plan.
bool FaultyFileSystem::faultyAt(int fd) { return faulty(mUnder ? pathOf(fd) : std::filesystem::path()); }

int FaultyFileSystem::open(const char* path, int flags, unsigned mode) {
    std::error_code ec;
    // Must be asked before the real open, which would itself create the file.
    const bool createsOrTruncates =
        (flags & O_TRUNC) != 0 || ((flags & O_CREAT) != 0 && !std::filesystem::exists(path, ec));
    // Opens that are not for change are neither counted nor failed.
    if (fs::opensForChange(flags) && faulty(path, {}, mPlan.opensOfExistingFiles || createsOrTruncates)) return -1;
    return FileCalls::open(path, flags, mode);
}
std::ptrdiff_t FaultyFileSystem::write(int fd, const void* data, size_t size) {
    return faultyAt(fd) ? -1 : FileCalls::write(fd, data, size);
}
std::ptrdiff_t FaultyFileSystem::pwrite(int fd, const void* data, size_t size, int64_t offset) {
    return faultyAt(fd) ? -1 : FileCalls::pwrite(fd, data, size, offset);
}
int FaultyFileSystem::fsync(int fd) {
    // Counted before the fault is decided, so failed flushes are included.
    mFileSyncs.fetch_add(1);
    return faultyAt(fd) ? -1 : FileCalls::fsync(fd);
}
int FaultyFileSystem::syncfs(int fd) {
    mVolumeSyncs.fetch_add(1);
    return faultyAt(fd) ? -1 : FileCalls::syncfs(fd);
}
int FaultyFileSystem::startWriteback(int fd) { return faultyAt(fd) ? -1 : FileCalls::startWriteback(fd); }
int FaultyFileSystem::ftruncate(int fd, int64_t size) { return faultyAt(fd) ? -1 : FileCalls::ftruncate(fd, size); }
int FaultyFileSystem::rename(const char* from, const char* to, unsigned flags) {
    return faulty(from, to) ? -1 : FileCalls::rename(from, to, flags);
}
int FaultyFileSystem::link(const char* from, const char* to) { return faulty(from, to) ? -1 : FileCalls::link(from, to); }
int FaultyFileSystem::symlink(const char* target, const char* path) {
    return faulty(path) ? -1 : FileCalls::symlink(target, path);
}
int FaultyFileSystem::unlink(const char* path) { return faulty(path) ? -1 : FileCalls::unlink(path); }
int FaultyFileSystem::mkdir(const char* path, unsigned mode) { return faulty(path) ? -1 : FileCalls::mkdir(path, mode); }
int FaultyFileSystem::rmdir(const char* path) { return faulty(path) ? -1 : FileCalls::rmdir(path); }

FileCallTrigger::FileCallTrigger(Call call, std::function<bool(const std::filesystem::path&)> matches,
                                 std::function<void()> action)
    : mCall(call), mMatches(std::move(matches)), mAction(std::move(action)) {
    mPrevious = fs::installCalls(this);
}

FileCallTrigger::~FileCallTrigger() { fs::installCalls(mPrevious); }

int FileCallTrigger::open(const char* path, int flags, unsigned mode) {
    if (mCall == Call::create && fs::opensForChange(flags)) at(path);
    return FileCalls::open(path, flags, mode);
}

int FileCallTrigger::fsync(int fd) {
    if (mCall == Call::flush) at(pathOf(fd));
    return FileCalls::fsync(fd);
}

void FileCallTrigger::at(const std::filesystem::path& path) {
    // The exchange comes last, so a path that does not match leaves the trigger armed, and of
    // several threads only one runs the action. File calls made by the action itself find mFired
    // set and do not start it again.
    if (mFired.load() || path.empty() || !mMatches(path) || mFired.exchange(true)) return;
    mAction();
}

}  // namespace pemlark::testkit
