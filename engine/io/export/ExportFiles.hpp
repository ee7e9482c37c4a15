#pragma once
// Where exports are written: "Exports/" in the work folder (every exported file, working folders:
// on the library's disk, whatever room the temporary folder has), "ExportPreview/" in the
// temporary folder (the small preview files), and the name of an output file. Any thread;
// the folders are made only by makeExportFileURL.
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace pemlark {

// FileIO::workDir() + "Exports/", and FileIO::tempDir() + "ExportPreview/".
[[nodiscard]] const std::filesystem::path& exportsDirectory();
[[nodiscard]] const std::filesystem::path& exportPreviewDirectory();

// exportsDirectory + the sanitised name + "." + extension (sanitised together, so a name and
// extension of forbidden characters only become "_"), the name cut at a whole character so that
// the file and the hidden names written beside it fit the folder (FileIO::fittedFileName).
// Creates the folder and deletes a file of that name; failures of both are printed and left to
// the write that follows.
[[nodiscard]] std::filesystem::path makeExportFileURL(std::string_view name, std::string_view fileExtension);
// The working folder of files that are zipped into makeExportFileURL(name, archiveExtension):
// exportsDirectory + the sanitised name, cut to leave room for "." + archiveExtension, so that
// it never takes the archive's name. Made empty: an older item of that name is deleted first.
[[nodiscard]] std::filesystem::path makeExportFolderURL(std::string_view name, std::string_view archiveExtension);

// The sentence an export's failure is told by, never empty: its own sentence when it carries one;
// a layer limit; a write the system refused, as the disk of exportsDirectory full or refusing
// writes (what is the localized noun phrase of the file: "the movie"); the movie writer's
// reason; a range with nothing in it; else that the file could not be made, with the system's
// reason (failureReason). No path of the program's work shows in it (withoutWorkPaths).
[[nodiscard]] std::string exportFailureSentence(const Error& error, std::string_view what);

}  // namespace pemlark
