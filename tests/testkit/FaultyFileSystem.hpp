#pragma once
// A file-system seam for tests (platform/foundation/FileCalls.hpp) that fails chosen calls with a
// chosen reason (ENOSPC, EROFS, EIO, ...) or stops the process at one: the Nth call from its
// installation on, a run of calls from the Nth, or every call on a path below a folder. Installed
// while it lives; one at a time. Counts every call it sees, whichever thread makes it. And one
// that makes every call and runs an action at the first of a kind on a chosen path: a stage of
// some work caught as it begins.
#include "platform/foundation/FileCalls.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

namespace pemlark::testkit {

class FaultyFileSystem final : public fs::FileCalls {
public:
    enum class Action {
        fail,  // the call fails with the error and changes nothing
        kill,  // the process is killed (SIGKILL) before the call is made
    };
    struct Plan {
        Action action = Action::fail;
        int error = 0;
        // Calls counted from 0: [first, first + count) are faulty; first -1 for none by number.
        int64_t first = -1;
        int64_t count = std::numeric_limits<int64_t>::max();
        // Every call on a path at or below this folder is faulty (both paths of a rename or link).
        std::optional<std::filesystem::path> under;
        // Whether an open for writing that neither creates nor truncates is faulty too (a full
        // disk lets it through; a read-only one does not).
        bool opensOfExistingFiles = true;
    };

    // The nth call fails, and with sticky every call after it too (a disk that stays full).
    static Plan failingCall(int64_t n, int error, bool sticky = false);
    // Every call on a path below folder fails.
    static Plan failingUnder(const std::filesystem::path& folder, int error);
    // A full disk below folder: every call there fails with ENOSPC but the opening of a file that
    // is there for writing.
    static Plan fullUnder(const std::filesystem::path& folder);
    // The process is killed at the nth call.
    static Plan killingAt(int64_t n);
    // Counts the calls and fails none.
    static Plan counting();

    explicit FaultyFileSystem(Plan plan);
    ~FaultyFileSystem() override;

    [[nodiscard]] int64_t callsMade() const { return mCalls.load(); }
    [[nodiscard]] int64_t faultsMade() const { return mFaults.load(); }
    // The flushes asked for: of one file or folder (fsync), of a whole volume (syncfs).
    [[nodiscard]] int64_t fileSyncsMade() const { return mFileSyncs.load(); }
    [[nodiscard]] int64_t volumeSyncsMade() const { return mVolumeSyncs.load(); }

    int open(const char* path, int flags, unsigned mode) override;
    std::ptrdiff_t write(int fd, const void* data, size_t size) override;
    std::ptrdiff_t pwrite(int fd, const void* data, size_t size, int64_t offset) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int startWriteback(int fd) override;
    int ftruncate(int fd, int64_t size) override;
    int rename(const char* from, const char* to, unsigned flags) override;
    int link(const char* from, const char* to) override;
    int symlink(const char* target, const char* path) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, unsigned mode) override;
    int rmdir(const char* path) override;

private:
    // Counts the call; true when it is to fail (errno is then set). Kills the process when asked.
    // mayFail false counts the call only.
    bool faulty(const std::filesystem::path& first, const std::filesystem::path& second = {}, bool mayFail = true);
    bool faultyAt(int fd);

    Plan mPlan;
    std::optional<std::filesystem::path> mUnder;  // the plan's folder, absolute and normal
    fs::FileCalls* mPrevious = nullptr;
    std::atomic<int64_t> mCalls{0};
    std::atomic<int64_t> mFaults{0};
    std::atomic<int64_t> mFileSyncs{0};
    std::atomic<int64_t> mVolumeSyncs{0};
};

// The system's own calls, and the action run once, on the calling thread, before the first call
// of the kind on a path that matches: a file created or opened for writing, or a file flushed
// (its path read back from its descriptor). Installed while it lives.
class FileCallTrigger final : public fs::FileCalls {
public:
    enum class Call { create, flush };
    FileCallTrigger(Call call, std::function<bool(const std::filesystem::path&)> matches, std::function<void()> action);
    ~FileCallTrigger() override;
    FileCallTrigger(const FileCallTrigger&) = delete;
    FileCallTrigger& operator=(const FileCallTrigger&) = delete;

    // Whether the action ran.
    [[nodiscard]] bool fired() const { return mFired.load(); }

    int open(const char* path, int flags, unsigned mode) override;
    int fsync(int fd) override;

private:
    void at(const std::filesystem::path& path);

    Call mCall;
    std::function<bool(const std::filesystem::path&)> mMatches;
    std::function<void()> mAction;
    fs::FileCalls* mPrevious = nullptr;
    std::atomic<bool> mFired{false};
};

}  // namespace pemlark::testkit
