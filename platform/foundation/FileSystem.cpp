/*
 * Wraps the system's file calls into operations that return a Status or Result: looking at,
 * listing, making, copying, moving, removing, flushing and reading items, and decoding text of
 * several encodings. Calls that change the disk go through calls(), while those that only look or
 * read go straight to the system. A move tries a rename and falls back to copy and removal between
 * volumes; copy and removal in turn build on the folder listing. Failures carry the path and the
 * system's reason, with errno saved before any cleanup call can change it. Decoded text always
 * comes out as UTF-8.
 */
#include "platform/foundation/FileSystem.hpp"

#include "platform/foundation/FileCalls.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace pemlark::fs {
namespace {

// The code is a parameter because callers often close a descriptor before they build the error.
// ENOTDIR counts as notFound beside ENOENT: with a file where a parent folder should be, the item
// cannot exist either.
Error systemError(const std::string& what, const std::filesystem::path& path, int code) {
    std::string message = what + " " + path.string() + ": " + std::strerror(code);
    if (code == ENOENT || code == ENOTDIR) return Error::notFound(std::move(message));
    return Error::io(std::move(message));
}

// Surrogates and values past U+10FFFF have no UTF-8 form and become U+FFFD, so the output stays
// valid whatever the caller passes. Example: U+20AC lies below 0x10000 and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Works on the bytes after the byte order mark. Units are put together from single bytes, so
// neither the machine's byte order nor the data's alignment matters.
std::string decodeUtf16(std::span<const std::byte> b, bool bigEndian) {
    std::string out;
    const auto unit = [&](size_t i) {
        const auto hi = static_cast<uint16_t>(b[bigEndian ? i : i + 1]);
        const auto lo = static_cast<uint16_t>(b[bigEndian ? i + 1 : i]);
        return static_cast<uint16_t>(hi << 8 | lo);
    };
    size_t i = 0;
    for (; i + 1 < b.size(); i += 2) {
        const uint16_t u = unit(i);
        // A high surrogate counts only with a low one right after it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. If the next unit is no low surrogate, only the first is
        // consumed and the next is decoded by itself.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
            const uint16_t v = unit(i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(v) - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    // An odd byte at the end is half a unit and shows as one U+FFFD rather than vanishing.
    if (i < b.size()) appendUtf8(out, 0xFFFD);
    return out;
}

std::string decodeUtf32(std::span<const std::byte> b, bool bigEndian) {
    std::string out;
    size_t i = 0;
    for (; i + 3 < b.size(); i += 4) {
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            // Takes the most significant byte first in both orders: forward from i for big endian,
            // backward from i + 3 for little endian.
            const size_t at = bigEndian ? i + size_t(k) : i + 3 - size_t(k);
            cp = cp << 8 | static_cast<uint32_t>(b[at]);
        }
        appendUtf8(out, cp);
    }
    // One to three bytes left over become a single U+FFFD.
    if (i < b.size()) appendUtf8(out, 0xFFFD);
    return out;
}

bool startsWith(std::span<const std::byte> b, std::initializer_list<uint8_t> prefix) {
    if (b.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t p : prefix)
        if (static_cast<uint8_t>(b[i++]) != p) return false;
    return true;
}

}  // namespace

Result<FileInfo> fileInfo(const std::filesystem::path& path) {
    struct stat st {};
    // lstat describes a link itself, not what it points to; without it the symlink kind could
    // never come up.
    if (::lstat(path.c_str(), &st) != 0) return systemError("cannot look at", path, errno);
    FileInfo info;
    if (S_ISREG(st.st_mode))
        info.kind = FileKind::regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = FileKind::directory;
    else if (S_ISLNK(st.st_mode))
        info.kind = FileKind::symlink;
    info.byteSize = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // st_blocks counts units of 512 bytes whatever the file system's block size. A sparse file can
    // therefore show less here than in byteSize.
    info.allocatedSize = st.st_blocks > 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
    info.modified.timeIntervalSince1970 = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
    return info;
}

// A link whose target is missing still counts as existing, because its name is taken.
bool itemExists(const std::filesystem::path& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Follows links, so a link to a folder passes. Making an entry in a folder needs both the write
// and the search permission, hence both bits.
bool isWritableFolder(const std::filesystem::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

Result<std::vector<std::string>> listFolder(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return systemError("cannot list", folder, errno);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero beforehand.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved before closedir, which may set errno itself.
    const int code = errno;
    ::closedir(dir);
    if (code != 0) return systemError("cannot list", folder, code);
    // readdir gives names in no defined order; sorting makes listings, and the copies and removals
    // that walk them, repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Status touch(const std::filesystem::path& path) {
    // Null times set both the access and the modification time to now. A missing file is not
    // created but reported as an error.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return systemError("cannot touch", path, errno);
    return {};
}

namespace {

// A failure to make a folder is the system's refusal, whatever the reason: never notFound.
Error folderFailure(const char* at, int code) {
    return Error::io("cannot make the folder " + std::string(at) + ": " + std::strerror(code));
}

// The folder's text without trailing separators, and the lengths of its parents' texts within
// it followed by its own.
std::vector<size_t> folderLevels(std::string& text) {
    // Example: "/a//b/" is cut to "/a//b" and gives the lengths 2 and 5. The second slash of a
    // pair starts no level, and the root's leading slash is none either; "/" alone stays and gives
    // 1.
    size_t length = text.size();
    while (length > 1 && text[length - 1] == '/')
        --length;
    text.resize(length);
    std::vector<size_t> levels;
    for (size_t i = 1; i < length; ++i)
        if (text[i] == '/' && text[i - 1] != '/') levels.push_back(i);
    levels.push_back(length);
    return levels;
}

}  // namespace

// Judges the text alone, without asking the disk, so it also works for folders still to be made.
// The error names the path up to the first level that is too long.
Status checkFolderName(const std::filesystem::path& folder) {
    std::string text = folder.native();
    size_t start = 0;
    for (const size_t level : folderLevels(text)) {
        // Skips the separators, so that level - start is the length of the component alone. In
        // "/a//b" the second level ends at 5 and starts at 4, one byte long.
        while (start < level && text[start] == '/')
            ++start;
        // PATH_MAX includes the terminating null, so a text of exactly that length is already too
        // long; NAME_MAX does not, hence the different comparisons.
        if (level >= PATH_MAX || level - start > NAME_MAX) {
            text.resize(level);
            return folderFailure(text.c_str(), ENAMETOOLONG);
        }
        start = level;
    }
    return {};
}

Status makeFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    struct stat st {};
    // stat follows links, so a link to a folder serves as the folder. This one call settles the
    // common case where the folder is already there.
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return folderFailure(folder.c_str(), ENOTDIR);
    }
    // The folder and its parents are prefixes of one text, each ended by cutting the text at its
    // length, so that a deep folder costs no more than its text.
    std::string text = folder.native();
    const std::vector<size_t> levels = folderLevels(text);
    const size_t length = text.size();
    // Calls use with the text of one level: the text cut short at its length for the call.
    const auto cutAt = [&](size_t level, auto&& use) {
        // Each level but the last ends at a separator, which is replaced by a null for the call
        // and put back afterwards. The text must be whole again before the next level is used.
        const size_t at = levels[level];
        if (at == length) return use(text.c_str());
        text[at] = '\0';
        auto result = use(text.c_str());
        text[at] = '/';
        return result;
    };
    // The parents from the deepest up: the first one that exists ends the climb.
    size_t first = levels.size() - 1;
    for (; first > 0; --first) {
        // Any failure of stat counts as not found here; the mkdir that follows meets the same
        // obstacle and reports its reason. For "/a/b/c" with only "/a" there, the climb stops with
        // first = 1, and "/a/b" and "/a/b/c" are made in that order.
        const int found = cutAt(first - 1, [&](const char* parent) { return ::stat(parent, &st) == 0 ? 1 : 0; });
        if (!found) continue;
        if (!S_ISDIR(st.st_mode)) return cutAt(first - 1, [&](const char* parent) { return folderFailure(parent, ENOTDIR); });
        break;
    }
    for (size_t level = first; level < levels.size(); ++level) {
        Status made = cutAt(level, [&](const char* at) -> Status {
            // EEXIST is no failure: another thread or process may have made the folder since the
            // climb. The stat then makes sure that it is a folder and not a file of that name.
            if (calls().mkdir(at, 0777) == 0 || errno == EEXIST) {
                if (::stat(at, &st) == 0 && S_ISDIR(st.st_mode)) return {};
                return folderFailure(at, ENOTDIR);
            }
            return folderFailure(at, errno);
        });
        if (!made) return made;
    }
    return {};
}

namespace {

// Reading access is enough for fsync, and a folder cannot be opened for writing at all. The code
// is saved before the close so that the error names the flush's reason.
Status syncOpened(const std::filesystem::path& path, int flags, const char* what) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError(what, path, errno);
    // A file system that cannot flush folders says EINVAL: nothing more can be done there.
    const bool flushed = calls().fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd);
    if (!flushed) return systemError(what, path, code);
    return {};
}

// On false, errno still holds the failed write's reason, which copyFile reads right after the
// call.
bool writeAllThrough(int fd, const std::byte* data, size_t size) {
    while (size > 0) {
        const ssize_t n = calls().write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

Status copyFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode, bool sync) {
    int in;
    do {
        in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    } while (in < 0 && errno == EINTR);
    if (in < 0) return systemError("cannot copy", from, errno);
    int out;
    do {
        // O_EXCL refuses a name that exists, so the removal after a failure deletes a file this
        // call made. The mask drops the file type from the mode and keeps the permission bits,
        // which the umask may still narrow.
        out = calls().open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    } while (out < 0 && errno == EINTR);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return systemError("cannot copy " + from.string() + " to", to, code);
    }
    std::vector<std::byte> buffer(256 * 1024);
    // Zero means no failure so far. The first failure's code is kept: the flush is skipped after
    // it, and a failing close does not overwrite it.
    int code = 0;
    bool readFailed = false;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        if (!writeAllThrough(out, buffer.data(), static_cast<size_t>(n))) {
            code = errno;
            break;
        }
    }
    if (code == 0 && sync && calls().fsync(out) != 0) code = errno;
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts as part of the
    // copy.
    if (::close(out) != 0 && code == 0 && errno != EINTR) code = errno;
    if (code != 0) {
        (void)calls().unlink(to.c_str());
        if (readFailed) return systemError("cannot read", from, code);
        return systemError("cannot copy " + from.string() + " to", to, code);
    }
    return {};
}

// Copies by the item's own kind, judged without following links: a link becomes a link with the
// same text. The first failure ends the walk and leaves what was copied so far; copyItem removes
// it.
Status copyTree(const std::filesystem::path& from, const std::filesystem::path& to, bool sync) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return systemError("cannot copy", from, errno);
    if (S_ISLNK(st.st_mode)) {
        // Some file systems give a link the size 0, so 255 is assumed then. readlink adds no
        // terminating null and returns the length, to which the text is cut before use.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return systemError("cannot copy", from, errno);
        target.resize(static_cast<size_t>(n));
        if (calls().symlink(target.c_str(), to.c_str()) != 0)
            return systemError("cannot copy " + from.string() + " to", to, errno);
        return {};
    }
    // Pipes, sockets and devices are no files to copy: opening a pipe would wait for a writer.
    if (S_ISREG(st.st_mode)) return copyFile(from, to, st.st_mode, sync);
    if (!S_ISDIR(st.st_mode)) return Error::io("cannot copy " + from.string() + ": not a file, folder or link");
    if (calls().mkdir(to.c_str(), st.st_mode & 07777) != 0)
        return systemError("cannot copy " + from.string() + " to", to, errno);
    Result<std::vector<std::string>> names = listFolder(from);
    if (!names) return names.error();
    for (const std::string& name : *names)
        if (Status copied = copyTree(from / name, to / name, sync); !copied) return copied;
    // Flushed after the children, when all their names are in the folder; each subfolder has
    // flushed its own by then.
    if (sync) return syncFolder(to);
    return {};
}

}  // namespace

Status syncFile(const std::filesystem::path& path) { return syncOpened(path, O_RDONLY, "cannot flush"); }

Status syncFiles(std::span<const std::filesystem::path> files) {
    // Threads that wait on the disk, not on a core: as many on one core as on many.
    constexpr size_t FLUSHING_THREADS = 16;
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    std::optional<std::pair<size_t, Error>> first;  // the failure of the earliest file
    const auto flush = [&] {
        // The shared counter hands each index to exactly one thread. A failure does not stop the
        // others: every file is still tried.
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            Status synced = syncFile(files[i]);
            if (synced) continue;
            std::lock_guard lock(failureMutex);
            // Keeps the failure of the lowest index, not of the thread that failed first. If files
            // 3 and 7 both fail, the error is that of file 3 in whatever order they end.
            if (!first || i < first->first) first.emplace(i, synced.error());
        }
    };
    std::vector<std::thread> threads;
    // The calling thread flushes too, so one helper fewer is started: 5 files take 4 helpers, 40
    // files take 15. With no files nothing is subtracted, as 0 - 1 would wrap to a huge count.
    const size_t helpers = std::min(FLUSHING_THREADS, files.size()) - (files.empty() ? 0 : 1);
    threads.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) threads.push_back(startThread(flush));
    flush();
    for (std::thread& thread : threads) thread.join();
    // Needs no lock: the joined threads can no longer write it.
    if (first) return std::move(first->second);
    return {};
}

// An empty path, as parent_path() gives for a bare file name, means the current folder.
// O_DIRECTORY makes the open fail on anything that is no folder.
Status syncFolder(const std::filesystem::path& folder) {
    return syncOpened(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY, "cannot flush the folder");
}

// syncfs flushes the whole file system that holds the opened item, so any file or folder on it
// will do as path.
Status syncVolume(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError("cannot flush the volume of", path, errno);
    const bool flushed = calls().syncfs(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!flushed) return systemError("cannot flush the volume of", path, code);
    return {};
}

Result<uint64_t> freeBytes(const std::filesystem::path& path) {
    struct statvfs volume {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &volume) != 0)
        return systemError("cannot tell the free space of", path, errno);
    // f_bavail leaves out the blocks reserved for privileged users, and is counted in units of
    // f_frsize. Widening before the multiplication keeps large volumes from overflowing.
    return uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize);
}

size_t fileNameLimit(const std::filesystem::path& folder) {
    constexpr long COMMON_NAME_MAX = 255;
    // A folder still to be made lies on the disk of the nearest one that exists.
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
    long limit = -1;
    for (;;) {
        limit = ::pathconf(at.c_str(), _PC_NAME_MAX);
        if (limit > 0) break;
        const std::filesystem::path parent = at.parent_path();
        // Stops at the root, which is its own parent, and at the first part of a relative path,
        // whose parent is empty. Without an answer the common limit of 255 applies.
        if (parent.empty() || parent == at) break;
        at = parent;
    }
    const auto component = size_t(limit > 0 ? std::min(limit, COMMON_NAME_MAX) : COMMON_NAME_MAX);
    // Holds back the room that hidden temporary names add around a file's own name. The comparison
    // keeps the unsigned subtraction from wrapping, and the result is at least 1.
    return component > HIDDEN_NAME_EXTRA_BYTES ? component - HIDDEN_NAME_EXTRA_BYTES : 1;
}

namespace {

// The bytes of the UTF-8 character a byte starts: 1 for any byte that starts none.
size_t sequenceLength(char first) {
    const auto byte = static_cast<unsigned char>(first);
    if (byte >= 0xF0 && byte <= 0xF7) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

// Where the character holding the byte at begins: at itself unless it continues a character
// begun at most three bytes before (a stray continuation byte stands alone).
size_t characterStart(std::string_view text, size_t at) {
    const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (at >= text.size() || !continues(text[at])) return at;
    for (size_t back = 1; back <= 3 && back <= at; ++back) {
        const size_t first = at - back;
        if (continues(text[first])) continue;
        // The character found must reach as far as at. In C3 A9 the byte at 1 belongs to the
        // character at 0, since 0 + 2 > 1; in 61 A9 it does not, since 0 + 1 is not past 1, so the
        // stray byte stands alone.
        return first + sequenceLength(text[first]) > at ? first : at;
    }
    return at;
}

}  // namespace

std::string fitName(std::string_view name, std::string_view suffix, size_t limit) {
    if (suffix.size() >= limit) {
        // The suffix's end: from the first character that lies wholly in the last limit bytes.
        size_t from = suffix.size() - limit;
        // A character cut by the limit is skipped whole. For the suffix C3 A9 61 and limit 2, from
        // is 1, inside the character at 0, and moves to 2, leaving "a".
        if (const size_t first = characterStart(suffix, from); first < from) from = first + sequenceLength(suffix[first]);
        return std::string(suffix.substr(from));
    }
    const size_t room = limit - suffix.size();
    // The name gives way and the suffix stays whole. With limit 6 and suffix ".x", room is 4; for
    // the name 61 62 63 C3 A9 the cut at 4 would split the last character, so it moves to 3 and
    // the result is "abc.x".
    std::string fitted(name.substr(0, room < name.size() ? characterStart(name, room) : name.size()));
    return fitted.append(suffix);
}

Status copyItem(const std::filesystem::path& from, const std::filesystem::path& to, bool sync) {
    // Must come before the copy: the cleanup below removes whatever is at to, which without this
    // test could be an item that was there before.
    if (itemExists(to)) return Error::io("cannot copy " + from.string() + " to " + to.string() + ": the destination exists");
    if (Status copied = copyTree(from, to, sync); !copied) {
        if (itemExists(to)) (void)removeItem(to);
        return copied;
    }
    // The new name lives in the parent folder, which needs its own flush for the copy to be found
    // after a power loss.
    if (sync) return syncFolder(to.has_parent_path() ? to.parent_path() : std::filesystem::path("."));
    return {};
}

Status moveItem(const std::filesystem::path& from, const std::filesystem::path& to) {
    // With the flag, the test for a taken name and the rename are one step in the kernel.
    if (calls().rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int code = errno;
    if (code == EEXIST) return Error::io("cannot move " + from.string() + " to " + to.string() + ": the destination exists");
    // EINVAL is also the answer for a folder moved into itself; the plain rename below then fails
    // for the same reason and that error is returned.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // A file system without the flag.
        if (itemExists(to)) return Error::io("cannot move " + from.string() + " to " + to.string() + ": the destination exists");
        if (calls().rename(from.c_str(), to.c_str(), 0) == 0) return {};
        code = errno;
    }
    // Only a move between file systems goes on to the copy; any other failure ends here.
    if (code != EXDEV) return systemError("cannot move " + from.string() + " to", to, code);
    if (Status copied = copyItem(from, to); !copied) return copied;
    if (Status removed = removeItem(from); !removed) {
        (void)removeItem(to);
        return removed;
    }
    return {};
}

// A rename to another file system fails here with EXDEV and is not turned into a copy, as a copy
// could not replace the destination in one step.
Status renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (calls().rename(from.c_str(), to.c_str(), 0) == 0) return {};
    return systemError("cannot move " + from.string() + " to", to, errno);
}

Status removeItem(const std::filesystem::path& path) {
    // Depth first over one text of the item at hand and the names left at each folder on the way,
    // so that a deep tree costs no more than its text and its listings.
    struct Folder {
        std::vector<std::string> names;
        size_t next = 0;
        size_t length = 0;  // of the folder's text
    };
    std::vector<Folder> folders;
    std::string text = path.native();
    const auto failure = [&](int code) { return systemError("cannot delete", text, code); };
    // Removes a file or link at once; a folder is listed, to be emptied first.
    const auto enter = [&]() -> Status {
        struct stat st {};
        // Because lstat does not follow links, a link to a folder is unlinked itself and the
        // folder it points to keeps its content.
        if (::lstat(text.c_str(), &st) != 0) return failure(errno);
        if (!S_ISDIR(st.st_mode)) {
            if (calls().unlink(text.c_str()) != 0) return failure(errno);
            return {};
        }
        Result<std::vector<std::string>> names = listFolder(text);
        // A folder that cannot be listed is reported as not empty, whatever kept the listing from
        // working.
        if (!names) return failure(ENOTEMPTY);
        folders.push_back({std::move(*names), 0, text.size()});
        return {};
    };
    if (Status entered = enter(); !entered) return entered;
    while (!folders.empty()) {
        Folder& folder = folders.back();
        // Cuts off the child handled last. For "d" holding "x", the text grows to "d/x" for the
        // unlink, returns to "d" here, and with no names left "d" itself is removed.
        text.resize(folder.length);
        if (folder.next < folder.names.size()) {
            if (!text.empty() && text.back() != '/') text += '/';
            text += folder.names[folder.next++];
            // enter() may grow folders and so move its elements: the reference folder must not be
            // used after this call.
            if (Status entered = enter(); !entered) return entered;
            continue;
        }
        if (calls().rmdir(text.c_str()) != 0) return failure(errno);
        folders.pop_back();
    }
    return {};
}

Result<std::vector<std::byte>> readWholeFile(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError("cannot read", path, errno);
    std::vector<std::byte> out;
    struct stat st {};
    // Opening a folder for reading succeeds, so it is refused here, before the first read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return systemError("cannot read", path, EISDIR);
    }
    // The stat size is a hint; the file is read to its end whatever it says.
    size_t capacity = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024;
    out.resize(capacity);
    size_t used = 0;
    for (;;) {
        // The buffer must have room before each read, as a read of length 0 returns 0 and would
        // pass for the end of the file.
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return systemError("cannot read", path, code);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
}

bool isValidUtf8(std::span<const std::byte> bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // C0 and C1 could only begin forms longer than needed, and bytes from F5 up only values
        // past U+10FFFF, so none of them is accepted as a first byte.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto t = static_cast<uint8_t>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // Refuses forms longer than needed, surrogates and values out of range. E0 80 80 decodes
        // to 0, below 0x800; ED A0 80 decodes to D800, a surrogate.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// A byte order mark decides first and is not part of the result. Without one, valid UTF-8 is taken
// as it is, and anything else is read byte by byte, so that no input fails.
std::string decodeText(std::span<const std::byte> bytes) {
    // UTF-32 LE's mark begins with UTF-16 LE's, so it is tested first.
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return decodeUtf32(bytes.subspan(4), false);
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return decodeUtf32(bytes.subspan(4), true);
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        const auto rest = bytes.subspan(3);
        if (isValidUtf8(rest)) return std::string(reinterpret_cast<const char*>(rest.data()), rest.size());
        std::string out;
        // The mark has claimed UTF-8, so the bytes are not reread in another encoding: ASCII is
        // kept and each other byte becomes U+FFFD.
        for (std::byte b : rest) appendUtf8(out, static_cast<uint8_t>(b) < 0x80 ? static_cast<uint8_t>(b) : 0xFFFD);
        return out;
    }
    if (startsWith(bytes, {0xFF, 0xFE})) return decodeUtf16(bytes.subspan(2), false);
    if (startsWith(bytes, {0xFE, 0xFF})) return decodeUtf16(bytes.subspan(2), true);
    if (isValidUtf8(bytes)) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(bytes.size() * 2);
    // Each byte stands for the code point of the same number, as in Latin-1: E9 becomes U+00E9,
    // written C3 A9. No byte needs more than two, which is what the reserve counts on.
    for (std::byte b : bytes) appendUtf8(out, static_cast<uint8_t>(b));
    return out;
}

}  // namespace pemlark::fs
