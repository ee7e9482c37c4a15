#pragma once
// A folder of temporary files owned by one running process: made in a private parent as
// "run-<pid>-<random>" (mode 0700) and held by an exclusive lock (flock) on the folder itself for
// as long as its owner keeps it. A process that ends, however it ends, lets go of the lock, so a
// folder of that name whose lock can be taken is a left-over, and removeAbandoned deletes it; a
// live owner's folder is never touched. Forked children share the lock; only the process that made
// the folder removes it. Any thread.
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace pemlark {

class ProcessTemporaryFolder {
public:
    static constexpr std::string_view NAME_PREFIX = "run-";

    // A new folder in parent, which must exist; the error names the folder and the system's reason.
    static Result<std::unique_ptr<ProcessTemporaryFolder>> make(const std::filesystem::path& parent);
    // Deletes, with everything in it, every folder of parent named as these are whose owner is gone
    // (a real folder of this user whose lock can be taken). Links, other users' folders, other names
    // and live owners' folders stay. Gives how many went.
    static size_t removeAbandoned(const std::filesystem::path& parent);

    // Removes the folder and what it holds, in the process that made it; lets go of the lock.
    ~ProcessTemporaryFolder();
    ProcessTemporaryFolder(const ProcessTemporaryFolder&) = delete;
    ProcessTemporaryFolder& operator=(const ProcessTemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

private:
    ProcessTemporaryFolder(std::filesystem::path path, int lockFd);

    std::filesystem::path mPath;
    int mLockFd = -1;  // the folder, open and locked
    int mOwner = 0;  // the process id of its maker
};

}  // namespace pemlark
