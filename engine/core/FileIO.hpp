#pragma once
// File operations of the engine. A namespace: later areas add their own functions to it. Failures
// are printed (one line on the standard output) where a function reports only success. Any
// thread; writes and deletes go through file coordination.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::FileIO {

// The app's documents folder: $PEMLARK_DOCUMENTS_DIR, else "flickmoth/Documents" in the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share). Not created.
[[nodiscard]] const std::filesystem::path& documentsDir();
// The user's data folder followed by the bundle identifier (Logger::DEFAULT_SUBSYSTEM when the
// bundle has none). Not created.
[[nodiscard]] const std::filesystem::path& appSupportDir();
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

// A text usable as a file name: split at \ / < > : " | ? *, empty pieces dropped, joined with
// "_"; "_" when nothing is left.
[[nodiscard]] std::string sanitized(std::string_view filename);

}  // namespace pemlark::FileIO
