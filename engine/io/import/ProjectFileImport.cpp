#include "engine/io/import/ProjectFileImport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace pemlark {
namespace {

// Far more entries than a package has, far fewer than a hostile archive would make.
constexpr uint64_t MAX_ARCHIVE_ENTRIES = 1'000'000;

std::string lowercasedEntryName(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

Result<GUID> importProjectFile(ProjectManager& library, const std::filesystem::path& url, Progress* progress) {
    const std::string extension = lowercasedEntryName(url.extension().string());
    if (extension.size() < 2 || std::string_view(extension).substr(1) != ProjectManager::projectFileExtension)
        return Error(ErrorCode::unsupported, "unsupportedFileType: " + url.string() + " is not a project file");
    // A scratch folder of this import's own, removed again whatever happens.
    const std::filesystem::path scratch = ProjectManager::tempProjectImportDir() / GUID().text();
    struct RemovedAtEnd {
        const std::filesystem::path& folder;
        ~RemovedAtEnd() {
            if (fs::itemExists(folder)) FileIO::printIfFailed(fs::removeItem(folder));
        }
    } removedAtEnd{scratch};
    if (const std::optional<Zip::ZipError> error =
            Zip::unzip(url, scratch, progress, Zip::UnpackLimits{.maxEntries = MAX_ARCHIVE_ENTRIES}))
        return Error(ErrorCode::invalid,
                     "The project file " + url.string() + " cannot be unpacked: " + std::string(Zip::toString(*error)));
    // The package is the one folder at the archive's top that holds a project database.
    std::optional<std::filesystem::path> package;
    for (const std::filesystem::path& entry : FileIO::getURLs(scratch)) {
        if (!fs::itemExists(entry / "data")) continue;
        if (package) return Error(ErrorCode::invalid, "The project file " + url.string() + " holds several projects");
        package = entry;
    }
    if (!package) return Error(ErrorCode::invalid, "The project file " + url.string() + " holds no project");
    const std::optional<GUID> id = library.duplicateProject(*package, progress, false);
    if (!id) return Error(ErrorCode::invalid, "The project in " + url.string() + " cannot be read");
    return *id;
}

}  // namespace pemlark
