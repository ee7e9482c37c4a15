#pragma once
// The one seam through which the program changes files: every create, write, sync, truncation,
// rename, link, removal and folder creation of the file layers (FileSystem, FileHandle,
// FileCoordination and the engine's FileIO above them) and of SQLite's files (platform/db routes
// them here) is made through the installed FileCalls. The default makes the system calls; a test
// installs one that fails or stops at a chosen call. Any thread; a test installs its calls while no
// file work runs.
#include <cstddef>
#include <cstdint>

namespace pemlark::fs {

class FileCalls {
public:
    FileCalls() = default;
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;
    virtual ~FileCalls() = default;

    // Each as its system call (results as ssize_t, offsets as off_t, modes as mode_t): the result, or
    // -1 with errno set. rename takes renameat2's flags (RENAME_NOREPLACE). Opens for reading only
    // may bypass the seam.
    virtual int open(const char* path, int flags, unsigned mode);
    virtual std::ptrdiff_t write(int fd, const void* data, size_t size);
    virtual std::ptrdiff_t pwrite(int fd, const void* data, size_t size, int64_t offset);
    virtual int fsync(int fd);
    virtual int syncfs(int fd);  // the whole volume the descriptor's file is on
    // sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE): starts writing the file's changed pages
    // and returns; nothing is on the disk for it until the file's fsync.
    virtual int startWriteback(int fd);
    virtual int ftruncate(int fd, int64_t size);
    virtual int rename(const char* from, const char* to, unsigned flags);
    virtual int link(const char* from, const char* to);
    virtual int symlink(const char* target, const char* path);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, unsigned mode);
    virtual int rmdir(const char* path);
};

// The installed calls.
[[nodiscard]] FileCalls& calls();
// Installs calls (null: the system's own) and gives the ones installed before.
FileCalls* installCalls(FileCalls* calls);

// Whether an open with these flags may change the file system (write access, O_CREAT or O_TRUNC).
[[nodiscard]] bool opensForChange(int flags);

}  // namespace pemlark::fs
