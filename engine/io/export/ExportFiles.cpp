#include "engine/io/export/ExportFiles.hpp"

#include "engine/core/FileIO.hpp"

#include <string>

namespace pemlark {

const std::filesystem::path& exportsDirectory() {
    static const std::filesystem::path folder = FileIO::tempDir() / "Exports" / "";
    return folder;
}

const std::filesystem::path& exportPreviewDirectory() {
    static const std::filesystem::path folder = FileIO::tempDir() / "ExportPreview" / "";
    return folder;
}

std::filesystem::path makeExportFileURL(std::string_view name, std::string_view fileExtension) {
    std::string file(name);
    file.append(".").append(fileExtension);
    const std::filesystem::path url = exportsDirectory() / FileIO::sanitized(file);
    (void)FileIO::createAllIntermediateDirectories(url);
    if (FileIO::fileExists(url)) FileIO::printIfFailed(FileIO::deleteFile(url));
    return url;
}

}  // namespace pemlark
