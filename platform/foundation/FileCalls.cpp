/*
 * Passes each change to a file on to the matching system call, through virtual methods that a
 * replacement object can override. Callers reach them by calls(), which reads one atomic pointer
 * and falls back to a shared default object while that pointer is null; installCalls swaps the
 * pointer.
 */
#include "platform/foundation/FileCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <type_traits>

namespace pemlark::fs {
namespace {

static_assert(std::is_same_v<std::ptrdiff_t, ssize_t> && std::is_same_v<int64_t, off_t> && std::is_same_v<unsigned, mode_t>,
              "FileCalls: the seam's types are the system's");

FileCalls& systemCalls() {
    static FileCalls calls;
    return calls;
}

// Holds a bare pointer and owns nothing: an installed object must live until another one, or null,
// has taken its place.
std::atomic<FileCalls*>& installed() {
    static std::atomic<FileCalls*> current{nullptr};
    return current;
}

}  // namespace

int FileCalls::open(const char* path, int flags, unsigned mode) { return ::open(path, flags, mode); }
std::ptrdiff_t FileCalls::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
std::ptrdiff_t FileCalls::pwrite(int fd, const void* data, size_t size, int64_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::syncfs(int fd) { return ::syncfs(fd); }
int FileCalls::startWriteback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
int FileCalls::ftruncate(int fd, int64_t size) { return ::ftruncate(fd, size); }
// Without flags the plain call is made, so an ordinary replacing rename does not depend on the
// file system supporting renameat2.
int FileCalls::rename(const char* from, const char* to, unsigned flags) {
    if (flags == 0) return ::rename(from, to);
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
int FileCalls::link(const char* from, const char* to) { return ::link(from, to); }
int FileCalls::symlink(const char* target, const char* path) { return ::symlink(target, path); }
int FileCalls::unlink(const char* path) { return ::unlink(path); }
int FileCalls::mkdir(const char* path, unsigned mode) { return ::mkdir(path, mode); }
int FileCalls::rmdir(const char* path) { return ::rmdir(path); }

// O_RDONLY with O_CREAT or O_TRUNC counts too, since it can make or empty a file without write
// access.
bool opensForChange(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

FileCalls& calls() {
    FileCalls* current = installed().load(std::memory_order_acquire);
    return current ? *current : systemCalls();
}

// The exchange pairs with the acquiring load in calls(): a thread that sees the new pointer also
// sees the object as it was set up before.
FileCalls* installCalls(FileCalls* calls) { return installed().exchange(calls, std::memory_order_acq_rel); }

}  // namespace pemlark::fs
