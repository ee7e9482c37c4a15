/*
 * Builds the paths exports are written to and words the sentence shown when one fails.
 * makeExportFileURL and makeExportFolderURL clear away an older item of the same name, so that the
 * writer that follows starts fresh. File-system failures on the way are not returned to the
 * caller.
 */
#include "engine/io/export/ExportFiles.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"

#include <string>

namespace pemlark {

const std::filesystem::path& exportsDirectory() {
    // Worked out once, at the first call, even when threads race for it; the empty last part gives
    // the path its trailing separator.
    static const std::filesystem::path folder = FileIO::workDir() / "Exports" / "";
    return folder;
}

const std::filesystem::path& exportPreviewDirectory() {
    static const std::filesystem::path folder = FileIO::tempDir() / "ExportPreview" / "";
    return folder;
}

std::filesystem::path makeExportFileURL(std::string_view name, std::string_view fileExtension) {
    std::string suffix(".");
    suffix.append(fileExtension);
    const std::filesystem::path url = exportsDirectory() / FileIO::fittedFileName(name, suffix, exportsDirectory());
    (void)FileIO::createAllIntermediateDirectories(url);
    if (FileIO::fileExists(url)) FileIO::printIfFailed(FileIO::deleteFile(url));
    return url;
}

std::filesystem::path makeExportFolderURL(std::string_view name, std::string_view archiveExtension) {
    const size_t limit = FileIO::fileNameLimit(exportsDirectory());
    const size_t suffix = archiveExtension.size() + 1;
    // With a limit of 255 and the extension zip, the dot and extension take 4 and the name may use
    // 251. A limit no larger than the suffix gives 1, since the unsigned subtraction would
    // otherwise reach 0 or wrap round.
    const std::string folderName = FileIO::fittedFileName(name, {}, limit > suffix ? limit - suffix : 1);
    const std::filesystem::path folder = exportsDirectory() / folderName;
    if (FileIO::fileExists(folder)) FileIO::printIfFailed(FileIO::deleteFile(folder));
    (void)FileIO::createAllIntermediateDirectories(folder / "");
    return folder;
}

std::string exportFailureSentence(const Error& error, std::string_view what) {
    if (!error.userMessage.empty()) return error.userMessage;
    if (error.code == ErrorCode::exceededLayerLimit) return localized("alert.error.failed_export.psd_layer_limit_exceeded");
    // Asked before the reasons below, so a refused write is reported as such whatever code the
    // error carries, even encodeFailed.
    if (const int cause = systemCause(error); refusesWrites(cause))
        return folderWriteFailureSentence(cause, exportsDirectory(), what);
    // The writer's words name the work files the export was made in: those paths are left out.
    std::string reason = withoutWorkPaths(error.code == ErrorCode::encodeFailed ? error.message : failureReason(error));
    // Stripping the work paths can leave nothing; the name of the error code then fills the gap in
    // the sentence.
    if (reason.empty()) reason = toString(error.code);
    if (error.code == ErrorCode::encodeFailed) return formatted(localized("alert.error.failed_export.writer"), reason);
    if (error.code == ErrorCode::nothingToExport) return localized("alert.error.failed_export.nothing");
    return formatted(localized("alert.error.failed_export.unknown"), reason);
}

}  // namespace pemlark
