#pragma once
// File operations of the engine. A namespace: later areas add their own functions to it. Failures
// are printed (one line on the standard output) where a function reports only success. Any
// thread; writes and deletes go through file coordination.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::FileIO {

// The app's documents folder: $PEMLARK_DOCUMENTS_DIR, else "flickmoth/Documents" in the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share). Not created.
[[nodiscard]] const std::filesystem::path& documentsDir();
// The user's data folder followed by appSupportFolderName of the bundle identifier. Not created.
[[nodiscard]] const std::filesystem::path& appSupportDir();
// The bundle identifier when it is 1 to 255 of A-Z a-z 0-9 . _ - and neither "." nor holds "..",
// else Logger::DEFAULT_SUBSYSTEM.
[[nodiscard]] std::string appSupportFolderName(const std::optional<std::string>& bundleIdentifier);
// "flickmoth" in the system's temporary folder. Not created.
[[nodiscard]] const std::filesystem::path& tempDir();

// Writes data atomically under file coordination, creating the missing folders first; the file
// keeps its previous contents when the write fails. A failure is printed and returned.
Status safeWrite(std::span<const std::byte> data, const std::filesystem::path& url);

// True at once when something exists at url; otherwise creates the folder (for a file path, the
// one that will contain it; a path ending in a separator names a folder) with its missing parents.
bool createAllIntermediateDirectories(const std::filesystem::path& url);
// Creates one directory whose parent exists; false (printed) when it cannot.
bool createDirectory(const std::filesystem::path& url);
// Every file and empty folder below dir, and the non-empty folders too when asked; sorted.
// Empty when dir cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> getURLsRecursive(const std::filesystem::path& dir,
                                                                  bool includeNonEmptyDirectories);
// Delete a directory with its contents, or one file, under file coordination; a failure is
// printed.
bool deleteDirectory(const std::filesystem::path& url);
bool deleteFile(const std::filesystem::path& url);

// A text usable as a file name: NUL bytes dropped, split at \ / < > : " | ? *, empty pieces
// dropped, joined with "_"; "_" when nothing is left or the result is "." or ".."; cut to at most
// 255 bytes at a character boundary.
[[nodiscard]] std::string sanitized(std::string_view filename);

// The file name of a stored object (project, brush, ...) named by id: the id itself when it is one
// plain name component of 1 to 255 bytes; an error for "", ".", "..", a "/" or a NUL byte.
[[nodiscard]] Result<std::string> fileNameForId(std::string_view id);

}  // namespace pemlark::FileIO
