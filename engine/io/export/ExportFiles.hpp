#pragma once
// Where exports are written: the temporary "Exports/" folder (every exported file, working
// folders), "ExportPreview/" (the preview files), and the name of an output file. Any thread;
// the folders are made only by makeExportFileURL.
#include <filesystem>
#include <string_view>

namespace pemlark {

// The temporary folder + "Exports/", and + "ExportPreview/".
[[nodiscard]] const std::filesystem::path& exportsDirectory();
[[nodiscard]] const std::filesystem::path& exportPreviewDirectory();

// exportsDirectory + the sanitised name + "." + extension (sanitised together, so a name and
// extension of forbidden characters only become "_"). Creates the folder and deletes a file of
// that name; failures of both are printed and left to the write that follows.
[[nodiscard]] std::filesystem::path makeExportFileURL(std::string_view name, std::string_view fileExtension);

}  // namespace pemlark
