#pragma once
// POSIX file-system queries and changes the engine's file layer is built on, and the decoding of
// text files. Every change is made through the installed FileCalls (FileCalls.hpp). Any thread;
// nothing is cached.
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::fs {

enum class FileKind { regular, directory, symlink, other };

// What lstat reports of one item; links are not followed.
struct FileInfo {
    FileKind kind = FileKind::other;
    uint64_t byteSize = 0;       // the length of its data
    uint64_t allocatedSize = 0;  // the space its blocks take on the volume (st_blocks × 512)
    Date modified;
};

// The item at path, or notFound / io with the system's reason.
[[nodiscard]] Result<FileInfo> fileInfo(const std::filesystem::path& path);
// Whether anything (a dangling link too) stands at path.
[[nodiscard]] bool itemExists(const std::filesystem::path& path);
// Whether the process may create and remove entries in the folder.
[[nodiscard]] bool isWritableFolder(const std::filesystem::path& folder);

// The names of a folder's entries, hidden ones included, sorted by their bytes so that listings
// are the same on every file system.
[[nodiscard]] Result<std::vector<std::string>> listFolder(const std::filesystem::path& folder);

// Sets the item's modification time to now.
Status touch(const std::filesystem::path& path);

// Creates the folder with every missing parent; an existing folder counts. The error names the
// folder that could not be made and the system's reason.
Status makeFolders(const std::filesystem::path& folder);
// The error makeFolders gives for a folder on the way whose name is longer than the system takes
// (a whole name of PATH_MAX bytes or more, a part of more than NAME_MAX), found from the text
// alone; none otherwise.
Status checkFolderName(const std::filesystem::path& folder);

// Flushes a file's data, or a folder's entries, to the disk.
Status syncFile(const std::filesystem::path& path);
Status syncFolder(const std::filesystem::path& folder);
// Flushes the data of every file, several at once: each flush of one file waits for a flush of
// the disk's cache, which flushes made together share. Every file is tried; the first failure.
Status syncFiles(std::span<const std::filesystem::path> files);
// Flushes everything written to the volume the item is on (one call for many new files).
Status syncVolume(const std::filesystem::path& path);
// The bytes the process may still write to the volume the item is on.
[[nodiscard]] Result<uint64_t> freeBytes(const std::filesystem::path& path);

// The room the hidden names made beside a file take past its own name: the partial files'
// ".<name>.<pid>-<n>.partial" (FileHandle.hpp: a process id of up to 7 digits, a counter of up
// to 20) is the longest, above the atomic writes' ".<name>.tmp-<pid>-<n>" and a saved copy's
// ".<name>.saving".
constexpr size_t HIDDEN_NAME_EXTRA_BYTES = 38;
// The longest name, in bytes, a file in folder may take with the hidden names beside it fitting
// too: the folder's limit of a name component (pathconf of the folder, else of its nearest
// existing parent), at most the 255 bytes every common file system takes (a file moves on to
// other disks and archives), less HIDDEN_NAME_EXTRA_BYTES.
[[nodiscard]] size_t fileNameLimit(const std::filesystem::path& folder);
// name cut at a whole UTF-8 character so that it and suffix take at most limit bytes, followed
// by suffix. A suffix that alone takes more keeps its last characters that fit; a byte that is
// no part of a well-formed character counts as one.
[[nodiscard]] std::string fitName(std::string_view name, std::string_view suffix, size_t limit);

// Copies a file, or a folder with everything in it (links as links); fails when something stands
// at to, and then changes nothing. A copy that fails part way removes what it made. With sync,
// every file and folder made is flushed to the disk before the copy reports success.
Status copyItem(const std::filesystem::path& from, const std::filesystem::path& to, bool sync = false);
// Moves an item in one step when both lie on one volume, else by copying and removing the source;
// fails when something stands at to.
Status moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames from onto to in one step, replacing a file that stands there (both on one volume).
Status renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file, a link or a folder with its contents.
Status removeItem(const std::filesystem::path& path);

// The whole file, read in one pass with no lock.
[[nodiscard]] Result<std::vector<std::byte>> readWholeFile(const std::filesystem::path& path);

// Text of a file's bytes as UTF-8: by its byte-order mark (UTF-8, UTF-16 or UTF-32 of either
// order), else the bytes when they are valid UTF-8, else the bytes read as Latin-1. Bytes a
// marked encoding cannot decode become U+FFFD.
[[nodiscard]] std::string decodeText(std::span<const std::byte> bytes);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::span<const std::byte> bytes);

}  // namespace pemlark::fs
