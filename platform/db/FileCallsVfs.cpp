/*
 * Routes the file-changing system calls of SQLite's unix layer through fs::calls() and remembers
 * why the system last refused one. It works at two levels: setUp replaces entries in the unix
 * layer's own table of system calls, and it registers a second layer whose files wrap the unix
 * layer's files and forward to them, adding a flush through the seam before each sync of a named
 * file. The reason is kept per thread, so it must be cleared, provoked and read on the same
 * thread. The layer exists only once fileCallsVfsName has been called, so its name must be taken
 * from there before a database is opened.
 */
#include "platform/db/FileCallsVfs.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/FileCalls.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace pemlark::db {
namespace {

constexpr const char* VFS_NAME = "pemlark-file-calls";

// The system's reason of the last call through the seam that failed on this thread, 0 for none.
thread_local int tRefusal = 0;

// The call's result, its failure's reason kept (errno left as the call set it). A file or folder
// that is not there, or one that is, is no refusal: SQLite removes a journal that may be gone.
template <class R>
R kept(R result) {
    // EINTR says only that a signal broke the call off, not that the file refused. A success
    // leaves an earlier reason in place, so tRefusal holds the last failure, not the outcome of
    // the last call.
    if (result < 0 && errno != ENOENT && errno != EEXIST && errno != EINTR) tRefusal = errno;
    return result;
}

// The system calls of SQLite's unix layer that change files, each made through the seam.
int seamOpen(const char* path, int flags, int mode) {
    // Opens that only read bypass the seam and leave no reason. When SQLite falls back to reading
    // after a refused read-write open, the reason of the first attempt therefore survives and can
    // explain why the database is read only.
    if (fs::opensForChange(flags)) return kept(fs::calls().open(path, flags, mode_t(mode)));
    return ::open(path, flags, mode_t(mode));
}
ssize_t seamWrite(int fd, const void* data, size_t size) { return kept(fs::calls().write(fd, data, size)); }
ssize_t seamPwrite(int fd, const void* data, size_t size, off_t offset) {
    return kept(fs::calls().pwrite(fd, data, size, offset));
}
ssize_t seamPwrite64(int fd, const void* data, size_t size, off64_t offset) {
    return kept(fs::calls().pwrite(fd, data, size, off_t(offset)));
}
int seamFtruncate(int fd, off_t size) { return kept(fs::calls().ftruncate(fd, size)); }
int seamUnlink(const char* path) { return kept(fs::calls().unlink(path)); }
int seamMkdir(const char* path, mode_t mode) { return kept(fs::calls().mkdir(path, mode)); }
int seamRmdir(const char* path) { return kept(fs::calls().rmdir(path)); }

// Null until setUp has run; every forwarder below depends on it.
sqlite3_vfs* gUnix = nullptr;

// A file of the layer: the unix layer's own file follows it in the same allocation.
struct SeamFile {
    // Must stay the first member: SQLite holds the file as a sqlite3_file*, and the casts to
    // SeamFile need both to share one address.
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // SQLite keeps the name alive while the file is open; null for temporary files
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<SeamFile*>(file)->real; }

// The flush SQLite makes is asked of the seam first: a flush the seam refuses fails SQLite's.
int seamSync(sqlite3_file* file, int flags) {
    // SQLite's table of system calls has no entry for fsync, so the flush is caught here, at the
    // file's method, instead of being routed in setUp.
    const char* name = reinterpret_cast<SeamFile*>(file)->name;
    if (name) {
        int fd;
        do {
            fd = ::open(name, O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            const int flushed = kept(fs::calls().fsync(fd));
            // Saved because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            if (flushed != 0) {
                errno = code;
                return SQLITE_IOERR_FSYNC;
            }
        }
    }
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}

// SQLite owns the one allocation that holds both files, so nothing is freed here.
int seamClose(sqlite3_file* file) { return realOf(file)->pMethods->xClose(realOf(file)); }
int seamRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
// Not sent to the seam at this level: the unix layer's write calls get there through seamWrite,
// seamPwrite or seamPwrite64.
int seamWriteAt(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int seamTruncate(sqlite3_file* f, sqlite3_int64 n) { return realOf(f)->pMethods->xTruncate(realOf(f), n); }
int seamFileSize(sqlite3_file* f, sqlite3_int64* n) { return realOf(f)->pMethods->xFileSize(realOf(f), n); }
int seamLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int seamUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int seamCheckReservedLock(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int seamFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int seamSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int seamDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int seamShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
    return realOf(f)->pMethods->xShmMap(realOf(f), i, s, e, p);
}
int seamShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void seamShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int seamShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }
int seamFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return realOf(f)->pMethods->xFetch(realOf(f), o, n, p); }
int seamUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); }

// Versions 1 to 3 of the methods share their first members; only what the real file has is given.
sqlite3_io_methods gMethods[4];

const sqlite3_io_methods* methodsLike(const sqlite3_io_methods* real) {
    // SQLite reads iVersion to learn which methods it may call, so the wrapper must not claim more
    // than the real file has. A real version of 2 selects gMethods[2], with the shared-memory
    // methods but no xFetch; a version above 3 is treated as 3, the last one known here.
    const int version = real->iVersion < 1 ? 1 : (real->iVersion > 3 ? 3 : real->iVersion);
    sqlite3_io_methods& m = gMethods[version];
    if (m.iVersion == 0) {
        m.iVersion = version;
        m.xClose = seamClose;
        m.xRead = seamRead;
        m.xWrite = seamWriteAt;
        m.xTruncate = seamTruncate;
        m.xSync = seamSync;
        m.xFileSize = seamFileSize;
        m.xLock = seamLock;
        m.xUnlock = seamUnlock;
        m.xCheckReservedLock = seamCheckReservedLock;
        m.xFileControl = seamFileControl;
        m.xSectorSize = seamSectorSize;
        m.xDeviceCharacteristics = seamDeviceCharacteristics;
        if (version >= 2) {
            m.xShmMap = seamShmMap;
            m.xShmLock = seamShmLock;
            m.xShmBarrier = seamShmBarrier;
            m.xShmUnmap = seamShmUnmap;
        }
        if (version >= 3) {
            m.xFetch = seamFetch;
            m.xUnfetch = seamUnfetch;
        }
    }
    return &m;
}

int seamOpenFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* seam = reinterpret_cast<SeamFile*>(file);
    // The real file starts right behind this struct, in the room that szOsFile reserves for it.
    seam->real = reinterpret_cast<sqlite3_file*>(seam + 1);
    seam->name = name;
    // Null methods tell SQLite that there is nothing to close, which holds until the unix layer
    // has set its own.
    seam->base.pMethods = nullptr;
    // name must go on as the very pointer SQLite gave: URI parameters are stored behind its text,
    // and a copy would lose them.
    const int code = gUnix->xOpen(gUnix, name, seam->real, flags, outFlags);
    // A failed open may still have methods, whose close SQLite then calls.
    if (seam->real->pMethods) seam->base.pMethods = methodsLike(seam->real->pMethods);
    return code;
}

// These forwarders pass gUnix, not the layer they were called on, because the unix layer's methods
// expect their own sqlite3_vfs. The unlink made by this one still reaches the seam through
// seamUnlink.
int seamDelete(sqlite3_vfs*, const char* name, int syncDir) { return gUnix->xDelete(gUnix, name, syncDir); }
int seamAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gUnix->xAccess(gUnix, name, flags, out); }
int seamFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gUnix->xFullPathname(gUnix, name, n, out);
}
void* seamDlOpen(sqlite3_vfs*, const char* name) { return gUnix->xDlOpen(gUnix, name); }
void seamDlError(sqlite3_vfs*, int n, char* out) { gUnix->xDlError(gUnix, n, out); }
void (*seamDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return gUnix->xDlSym(gUnix, handle, symbol); }
void seamDlClose(sqlite3_vfs*, void* handle) { gUnix->xDlClose(gUnix, handle); }
int seamRandomness(sqlite3_vfs*, int n, char* out) { return gUnix->xRandomness(gUnix, n, out); }
int seamSleep(sqlite3_vfs*, int microseconds) { return gUnix->xSleep(gUnix, microseconds); }
int seamCurrentTime(sqlite3_vfs*, double* out) { return gUnix->xCurrentTime(gUnix, out); }
int seamGetLastError(sqlite3_vfs*, int n, char* out) { return gUnix->xGetLastError(gUnix, n, out); }
int seamCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gUnix->xCurrentTimeInt64(gUnix, out); }

// Needs static storage, as SQLite links the object itself into its list of layers.
sqlite3_vfs gVfs;

void setUp() {
    gUnix = sqlite3_vfs_find("unix");
    // Version 3 is the first with xGetSystemCall and xSetSystemCall, which the routing needs.
    if (!gUnix || gUnix->iVersion < 3) fatalError("FileCallsVfs: SQLite has no unix file layer of version 3");
    const auto route = [](const char* call, auto* thunk) {
        // A call that this build of SQLite does not use, often pwrite64, has no entry and is
        // passed over. The cast drops the type, so each thunk must have exactly the signature
        // SQLite calls it with.
        if (gUnix->xGetSystemCall(gUnix, call))
            if (gUnix->xSetSystemCall(gUnix, call, reinterpret_cast<sqlite3_syscall_ptr>(thunk)) != SQLITE_OK)
                fatalError(std::string("FileCallsVfs: SQLite refused to route ") + call);
    };
    // The table belongs to the unix layer, so these replacements hold for the whole process,
    // including connections opened without this layer's name.
    route("open", seamOpen);
    route("write", seamWrite);
    route("pwrite", seamPwrite);
    route("pwrite64", seamPwrite64);
    route("ftruncate", seamFtruncate);
    route("unlink", seamUnlink);
    route("mkdir", seamMkdir);
    route("rmdir", seamRmdir);

    gVfs.iVersion = 3;
    // If SeamFile takes 24 bytes and the unix file 120, SQLite allocates 144 and real points at
    // byte 24.
    gVfs.szOsFile = int(sizeof(SeamFile)) + gUnix->szOsFile;
    gVfs.mxPathname = gUnix->mxPathname;
    gVfs.zName = VFS_NAME;
    gVfs.xOpen = seamOpenFile;
    gVfs.xDelete = seamDelete;
    gVfs.xAccess = seamAccess;
    gVfs.xFullPathname = seamFullPathname;
    gVfs.xDlOpen = seamDlOpen;
    gVfs.xDlError = seamDlError;
    gVfs.xDlSym = seamDlSym;
    gVfs.xDlClose = seamDlClose;
    gVfs.xRandomness = seamRandomness;
    gVfs.xSleep = seamSleep;
    gVfs.xCurrentTime = seamCurrentTime;
    gVfs.xGetLastError = seamGetLastError;
    gVfs.xCurrentTimeInt64 = seamCurrentTimeInt64;
    // The system-call entries stay empty: SQLite's own calls are routed in the unix layer above.
    if (sqlite3_vfs_register(&gVfs, 0) != SQLITE_OK) fatalError("FileCallsVfs: SQLite refused the file layer");
}

}  // namespace

// Called before an operation, so that an older failure on this thread is not given as its reason.
void forgetFileRefusal() { tRefusal = 0; }

std::string fileRefusalWords(int code) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_FSYNC, 1034, gives 10,
    // SQLITE_IOERR.
    const int primary = code & 0xff;
    const bool files = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL ||
                       primary == SQLITE_READONLY;
    // Other codes, such as SQLITE_BUSY, get no words even when a reason is stored, since it would
    // not explain them.
    if (tRefusal == 0 || !files) return {};
    // Starts with a colon so that callers can append it to a message as it is.
    return std::string(": ") + std::strerror(tRefusal);
}

const char* fileCallsVfsName() {
    static std::once_flag once;
    // Callers on other threads wait here until setUp is done, so the name is registered by the
    // time anyone receives it.
    std::call_once(once, setUp);
    return VFS_NAME;
}

}  // namespace pemlark::db
