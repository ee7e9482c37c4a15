#pragma once
// File operations of the engine: its one gateway to the file system. A namespace: later areas add
// their own functions to it. A change that can fail returns a Status whose error names the path and
// the system's reason; nothing here logs it (printIfFailed is for callers that only log). Every
// change goes through the file-system seam (platform/foundation/FileCalls.hpp). Any thread.
//
// Coordination is a lock per path within the process (FileCoordination), re-entrant on its thread:
// writes, deletes, moves, safe replaces, coordinated reads and the coordinated accessors take it;
// a move takes both of its paths in one fixed order. Copies, queries and plain reads take none.
//
// A path that ends with a separator, or that names an existing folder, is a folder path.
#include "platform/foundation/Date.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pemlark {
class Bundle;
}

namespace pemlark::FileIO {

// The app's documents folder: $PEMLARK_DOCUMENTS_DIR, else "flickmoth" in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). Not created.
[[nodiscard]] const std::filesystem::path& documentsDir();
// The fonts the user imported: "Fonts" in documentsDir. Not created.
[[nodiscard]] const std::filesystem::path& fontsDir();
// The program's log of errors: "Logs" in documentsDir and "Log.txt" in it. Not created.
[[nodiscard]] const std::filesystem::path& logsDir();
[[nodiscard]] const std::filesystem::path& logFileURL();
// The user's data folder followed by appSupportFolderName of the bundle identifier. Not created.
[[nodiscard]] const std::filesystem::path& appSupportDir();
// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache) followed by the same folder name. Not
// created.
[[nodiscard]] const std::filesystem::path& cachesDir();
// The bundle identifier when it is 1 to 255 of A-Z a-z 0-9 . _ - and neither "." nor holds "..",
// else Logger::DEFAULT_SUBSYSTEM.
[[nodiscard]] std::string appSupportFolderName(const std::optional<std::string>& bundleIdentifier);
// The per-user temporary folder every running program shares (ProcessTemporaryFolder::sharedParent:
// "flickmoth-<uid>" in $TMPDIR, else in $XDG_RUNTIME_DIR, else in the cache folder), made on first
// use: it holds each program's own folder, and the hand-over sockets where no runtime folder
// holds them (an earlier version's always). When every one is refused (another user's, a link,
// open to others, unusable), a new private one for the run.
[[nodiscard]] const std::filesystem::path& temporaryRootDir();
// This process's own temporary folder (a ProcessTemporaryFolder in temporaryRootDir), made with it;
// on first use here the folders of programs that have ended are removed. Removed when the process
// exits.
// Every temporary file of the program lies below it, so programs on other libraries never meet.
[[nodiscard]] const std::filesystem::path& tempDir();
// This process's work folder of large work files, on the disk of the library (documentsDir):
// what becomes a file of the library or an exported file is made here, so that it fits where the
// library fits and reaches a package by a rename. A ProcessTemporaryFolder::workOfProcess in
// ".work" of documentsDir, made on first use, removed as the process exits; tempDir when it cannot
// be made. Every large work file lies below it (exports, unpacked packages, copies of picked or
// dropped files, recordings, the undo history's and the clipboard's pixels); small scratch files
// stay in tempDir.
[[nodiscard]] const std::filesystem::path& workDir();
// documentsDir with the relative path appended, ending with a separator when isDirectory.
[[nodiscard]] std::filesystem::path documentURL(std::string_view path, bool isDirectory);

// Queries. None takes a lock, none prints.
[[nodiscard]] bool fileExists(const std::filesystem::path& url);
// For a folder path, whether the folder is writable; else whether the parent folder is.
[[nodiscard]] bool isWritable(const std::filesystem::path& url);
// The entries of a folder sorted by name, hidden ones included; empty when it cannot be listed.
[[nodiscard]] std::vector<std::filesystem::path> getURLs(const std::filesystem::path& dir);
// Breadth-first, level by level, each level in getURLs order: every file and every empty (or
// unreadable) folder below dir, and the non-empty folders too when asked. Empty when dir cannot
// be read.
[[nodiscard]] std::vector<std::filesystem::path> getURLsRecursive(const std::filesystem::path& dir,
                                                                  bool includeNonEmptyDirectories);
[[nodiscard]] std::optional<Date> lastModifiedDate(const std::filesystem::path& url);
// Logs "Error updating last modified date of file: " and the reason as an error on failure.
void setLastModifiedDateToNow(const std::filesystem::path& url);
// The space a regular file's blocks take on the volume; 0 for anything else or a missing item.
[[nodiscard]] int64_t getFileSize(const std::filesystem::path& url);
// The sum of getFileSize over every regular file below a folder (unreadable sub-folders skipped);
// 0 for a missing folder.
[[nodiscard]] uint64_t getSizeOfDirectory(const std::filesystem::path& url);

// Whole-file reads, uncoordinated. The first and third give nothing on any error, silently.
[[nodiscard]] std::optional<std::vector<std::byte>> readFile(const std::filesystem::path& url);
[[nodiscard]] Result<std::vector<std::byte>> readFileWithError(const std::filesystem::path& url);
// The file as UTF-8 text, decoded by its byte-order mark, else as UTF-8, else as Latin-1.
[[nodiscard]] std::optional<std::string> readTextFile(const std::filesystem::path& url);

// Writes data atomically under file coordination, creating the missing folders first; the file
// keeps its previous contents when the write fails. The file and its folder entry are on the disk
// when it succeeds.
Status safeWrite(std::span<const std::byte> data, const std::filesystem::path& url);
// safeWrite in pieces, for data too large to hold at once: the file is replaced at the writer's
// commit().
[[nodiscard]] Result<AtomicFileWriter> beginSafeWrite(const std::filesystem::path& url);
// safeWrite that ends the program when the write fails.
void safeWriteOrCrashOnFailure(std::span<const std::byte> data, const std::filesystem::path& url);

// Success at once when something exists at url; otherwise creates the folder (for a file path, the
// one that will contain it) with its missing parents.
Status createAllIntermediateDirectories(const std::filesystem::path& url);
// Creates the folder with every missing parent; an existing folder counts.
Status createDirectory(const std::filesystem::path& url);

// Copies a file or a folder with its contents; uncoordinated. Fails when the destination exists.
Status copy(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves an item under the coordination of both paths. Fails when the destination exists.
Status move(const std::filesystem::path& from, const std::filesystem::path& to);
// Delete a directory with its contents, or one file, under file coordination.
Status deleteDirectory(const std::filesystem::path& url);
Status deleteFile(const std::filesystem::path& url);
Status deleteFileUncoordinated(const std::filesystem::path& url);
// Copy or move onto to, replacing what stands there: the old item is set aside as to with the
// extension "cptmp" / "mvtmp", removed after the transfer and put back when the transfer fails.
// The error is the transfer's (or the set-aside move's).
Status safeCopyAndReplace(const std::filesystem::path& from, const std::filesystem::path& to);
Status safeMoveAndReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Logs a failure's message as an error of the logger: for callers that go on whatever the outcome.
void printIfFailed(const Status& status);

// Runs access once, on this thread, while url's coordination lock is held, and gives its value.
template <class Access>
auto coordinatedFileWriteAccess(const std::filesystem::path& url, Access&& access)
    -> std::optional<std::invoke_result_t<Access&, const std::filesystem::path&>> {
    FileCoordination coordination(url);
    return access(url);
}
// Readers and writers of one path share the lock: the same as the write access.
template <class Access>
auto coordinatedFileReadAccess(const std::filesystem::path& url, Access&& access)
    -> std::optional<std::invoke_result_t<Access&, const std::filesystem::path&>> {
    FileCoordination coordination(url);
    return access(url);
}

// The bundle's resource folder with name appended (as a folder when asked); nothing when the
// bundle has no resource folder.
[[nodiscard]] std::optional<std::filesystem::path> resourceURL(std::string_view name, const Bundle& bundle);
[[nodiscard]] std::optional<std::filesystem::path> resourceDirectoryURL(std::string_view name, const Bundle& bundle);
// Prints the tree below url, four spaces per level; sub-folders only when recursive.
void debug_print_bundle_resources(const std::filesystem::path& url, bool recursive);

// A text usable as a file name: NUL bytes dropped, split at \ / < > : " | ? *, empty pieces
// dropped, joined with "_"; "_" when nothing is left or the result is "." or ".."; cut to at most
// 255 bytes at a character boundary.
[[nodiscard]] std::string sanitized(std::string_view filename);
// The longest name a file in folder may take so that the hidden names written beside it fit too
// (fs::fileNameLimit).
[[nodiscard]] size_t fileNameLimit(const std::filesystem::path& folder);
// name followed by suffix as a file name of at most limit bytes: sanitised as one text as
// sanitized does, then the part before suffix cut at a whole UTF-8 character (fs::fitName); "_"
// where nothing, "." or ".." would be left. suffix is the program's own ("." and an extension,
// a frame number before it) and holds none of the separators.
[[nodiscard]] std::string fittedFileName(std::string_view name, std::string_view suffix, size_t limit);
// The same within the names folder takes.
[[nodiscard]] std::string fittedFileName(std::string_view name, std::string_view suffix,
                                         const std::filesystem::path& folder);

// The file name of a stored object (project, brush, ...) named by id: the id itself when it is one
// plain name component of 1 to 255 bytes; an error for "", ".", "..", a "/" or a NUL byte.
[[nodiscard]] Result<std::string> fileNameForId(std::string_view id);

}  // namespace pemlark::FileIO
