#pragma once
// A folder of temporary files owned by one running process: made in a private parent as
// "run-<pid>-<random>" (mode 0700) and held by an exclusive lock (flock) on the folder itself for
// as long as its owner keeps it. A process that ends, however it ends, lets go of the lock, so a
// folder of that name whose lock can be taken is a left-over, and removeAbandoned deletes it; a
// live owner's folder is never touched. Forked children share the lock; only the process that made
// the folder removes it. The program's own two (the parent its runs share and the run's folder in
// it) are made here on first use, so that every layer puts its temporary files in the run's
// folder. Any thread.
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace pemlark {

class ProcessTemporaryFolder {
public:
    static constexpr std::string_view NAME_PREFIX = "run-";
    // The name of the program's folders in the system's temporary folder.
    static constexpr std::string_view PROGRAM_NAME = "flickmoth";

    // A new folder "<prefix><pid>-<random>" in parent, which must exist; the error names the folder
    // and the system's reason.
    static Result<std::unique_ptr<ProcessTemporaryFolder>> make(const std::filesystem::path& parent,
                                                                std::string_view prefix = NAME_PREFIX);
    // Deletes, with everything in it, every folder of parent whose name starts with prefix and whose
    // owner is gone (a real folder of this user whose lock can be taken). Links, other users'
    // folders, other names and live owners' folders stay. Gives how many went.
    static size_t removeAbandoned(const std::filesystem::path& parent, std::string_view prefix = NAME_PREFIX);

    // The folder every run of the program shares, made on first use with the run's own folder in
    // it: it holds each run's folder, and the hand-over sockets where no runtime folder holds
    // them. The first of userTemporaryPlaces (PROGRAM_NAME) that is taken and where the run's
    // folder can be made: the system's temporary folder, then $XDG_RUNTIME_DIR, then the user's
    // cache folder. When every one is refused (another user's, a link, open to others, not
    // there, read-only), a parent of this run alone, made and
    // locked as a run's folder is: "<PROGRAM_NAME>-<uid>-run-<pid>-<random>" in the system's
    // temporary folder, removed as the process exits and swept once its owner is gone. A path below
    // which nothing can be made when neither can be (status says why).
    [[nodiscard]] static const std::filesystem::path& sharedParent();
    // This process's own folder in sharedParent, made with it; on first use here the folders of
    // runs that have ended (in every place that is taken, and the parents of their own) are
    // removed. Removed as the process exits. Every temporary file of the program lies below it. A
    // path below which nothing can be made when it cannot be made.
    [[nodiscard]] static const std::filesystem::path& ofProcess();
    // Whether the two were made; the error names every folder tried and why it was not taken.
    [[nodiscard]] static const Status& status();
    // A new folder "<prefix>XXXXXX" (mode 0700) in the folder area of root (ofProcess() or
    // workOfProcess()), made with it: a place of one job's files that no other job meets. The
    // error names the folder and the system's reason, or says why the process has no folder.
    [[nodiscard]] static Result<std::filesystem::path> newFolderOfProcess(std::string_view area, std::string_view prefix,
                                                                          const std::filesystem::path& root = ofProcess());

    // Large work files (an export's render, unpacked packages, copies of picked files, the undo
    // history's pixels) do not belong in the system's temporary folder, which is often small and
    // in memory: they go to this process's own work folder on the disk of the files they become,
    // so that they fit where those fit and reach their place by a rename. The folder is made,
    // locked and swept as ofProcess() is, in the parent named by setWorkParent (made when
    // missing), on first use after the folders of runs that have ended there are removed; removed
    // as the process exits. ofProcess() when no parent was named or the folder cannot be made.
    // Small scratch files stay in ofProcess().
    [[nodiscard]] static const std::filesystem::path& workOfProcess();
    // Names the parent of workOfProcess; only a call before its first use counts.
    static void setWorkParent(std::filesystem::path parent);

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
