#include "engine/io/import/ProjectFileImport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ResourceImportContext.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace pemlark {
namespace {

// Far more entries than a package has, far fewer than a hostile archive would make.
constexpr uint64_t MAX_ARCHIVE_ENTRIES = 1'000'000;

std::string lowercasedEntryName(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

Error refusedPackage(const std::filesystem::path& url, const std::string& why) {
    return Error(ErrorCode::unsupported, "unsupportedFileType: the project file " + url.string() + " " + why);
}

// A package of a later version is no damage: the refusal keeps its code and tells the user the
// versions, where the database says them.
Error laterVersionPackage(const std::filesystem::path& url, const Error& refusal,
                          const std::optional<Project::LaterVersion>& later) {
    Error error(ErrorCode::unsupportedVersion, "the project file " + url.string() + " is of a later version: " + refusal.message);
    error.userMessage = later ? formatted(formatted(localized("alert.error.failed_import.project_later_version"),
                                                    std::to_string(later->version)),
                                          std::to_string(later->readsUpTo))
                              : localized("alert.error.failed_import.project_part_of_later_version");
    return error;
}

bool isPlainId(const GUID& id) { return FileIO::fileNameForId(id.text()).ok(); }

// A clip id may be made of components ("<video>/<uuid>"), each a plain name.
bool isPlainClipId(const GUID& id) {
    const std::string& text = id.text();
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('/', start);
        if (!FileIO::fileNameForId(std::string_view(text).substr(start, end - start)).ok()) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// The first id of the project's resources that names no plain file, described; none when all do.
std::optional<std::string> unplainResourceId(const Project& project) {
    const auto resources = project.resources();
    if (!resources) return std::string("resources");
    for (const AnimationClipHandle& clip : resources->animations.value())
        if (!isPlainClipId(clip.id)) return "clip id \"" + clip.id.text() + "\"";
    for (const AnimationClipHandle& scene : project.scenes())
        if (!isPlainClipId(scene.id)) return "scene id \"" + scene.id.text() + "\"";
    for (const VideoClipHandle& video : resources->videos.value())
        if (!isPlainId(video.id())) return "video id \"" + video.id().text() + "\"";
    for (const AudioClipHandle& audio : resources->audioClips.value())
        if (!isPlainId(audio.id())) return "audio id \"" + audio.id().text() + "\"";
    for (const TextureHandle& texture : resources->textures.value())
        if (!isPlainId(texture.id())) return "texture id \"" + texture.id().text() + "\"";
    for (const auto& [owner, shared] : resources->sharedTextures.value())
        if (!isPlainId(shared.id())) return "texture id \"" + shared.id().text() + "\"";
    return std::nullopt;
}

// Whether anything below folder is a link: every path read from the package then stays inside.
bool holdsLink(const std::filesystem::path& folder) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error)) return true;
        if (!it->is_directory(error) && !it->is_regular_file(error)) return true;
    }
    return bool(error);
}

// The unpacking's steps in the caller's range (to 0.2, the archive to 0.8, the checks to 0.9),
// ended however the unpacking ends.
class UnpackSteps {
public:
    explicit UnpackSteps(Progress* progress) : mProgress(progress) {
        if (mProgress) mProgress->beginLocalRanges(std::nullopt);
    }
    ~UnpackSteps() {
        if (mProgress) mProgress->popLocalRange();
    }
    UnpackSteps(const UnpackSteps&) = delete;
    UnpackSteps& operator=(const UnpackSteps&) = delete;
    void until(float value) {
        if (mProgress) mProgress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{value});
    }

private:
    Progress* mProgress;
};

}  // namespace

ProjectPackage::~ProjectPackage() {
    if (!mScratch.empty() && fs::itemExists(mScratch)) FileIO::printIfFailed(fs::removeItem(mScratch));
}

Result<std::unique_ptr<ProjectPackage>> ProjectPackage::unpack(const std::filesystem::path& url, Progress* progress) {
    const std::string extension = lowercasedEntryName(url.extension().string());
    if (extension.size() < 2 || std::string_view(extension).substr(1) != ProjectPaths::projectFileExtension)
        return refusedPackage(url, "is not a project file");
    UnpackSteps steps(progress);
    steps.until(0.2f);
    steps.until(0.8f);
    std::unique_ptr<ProjectPackage> package(new ProjectPackage());
    // A scratch folder of this import's own, removed with the package whatever happens.
    package->mScratch = ProjectPaths::tempProjectImportDir() / GUID().text();
    if (const Status unpacked =
            Zip::unzip(url, package->mScratch, progress, Zip::UnpackLimits{.maxEntries = MAX_ARCHIVE_ENTRIES, .refuseLinks = true});
        !unpacked) {
        // A cancel while unpacking (the progress screen's Cancel, a stop as the program ends) says
        // nothing against the file.
        if (unpacked.error().code == ErrorCode::cancelled)
            return Error::cancelled("the unpacking of the project file " + url.string() + " was cancelled");
        if (unpacked.error().code == ErrorCode::tooManyEntries)
            return Error::pastLimit("the project file " + url.string() + " holds more than " +
                                        std::to_string(MAX_ARCHIVE_ENTRIES) + " entries",
                                    formatted(localized("alert.error.failed_import.project_too_many_files"),
                                              countText(int64_t(MAX_ARCHIVE_ENTRIES))));
        // A disk that has no room for the unpacked project, or refuses it, is no damage of the file.
        if (isRefusedWrite(unpacked.error()))
            return writeFailure(ErrorCode::writeFailed,
                                "the project file " + url.string() + " cannot be unpacked: " + unpacked.error().message,
                                unpacked.error(), ProjectPaths::tempProjectImportDir(), localized("import.failed.file.project"));
        return refusedPackage(url, "cannot be unpacked: " + unpacked.error().message);
    }
    steps.until(0.9f);
    // The package is the one folder at the archive's top that holds a project database.
    std::optional<std::filesystem::path> folder;
    for (const std::filesystem::path& entry : FileIO::getURLs(package->mScratch)) {
        if (!fs::itemExists(entry / "data")) continue;
        if (folder) return refusedPackage(url, "holds several projects");
        folder = entry;
    }
    if (!folder) return refusedPackage(url, "holds no project");
    if (holdsLink(package->mScratch)) return refusedPackage(url, "holds a link or a special file");
    package->mFolder = *folder;
    std::optional<Project::LaterVersion> later;
    auto project = Project::loadFromOutside(*folder / "data", ProjectResources::registryFactory(), &later);
    if (!project && project.error().code == ErrorCode::unsupportedVersion)
        return laterVersionPackage(url, project.error(), later);
    if (!project) return refusedPackage(url, "holds no readable project: " + project.error().message);
    package->mProject = std::move(*project);
    if (const auto bad = unplainResourceId(*package->mProject)) return refusedPackage(url, "names a " + *bad);
    return package;
}

Result<GUID> importProjectFile(ProjectManager& manager, const std::filesystem::path& url, Progress* progress) {
    auto package = ProjectPackage::unpack(url, progress);
    if (!package) return package.error();
    const GUID id = (*package)->project().id();
    // A project id that names no folder, or one the library has: the package comes in as a copy.
    if (isPlainId(id) && !fs::itemExists(ProjectPaths::projectFolderPath(id))) {
        const std::filesystem::path target = ProjectPaths::projectFolderPath(id);
        if (Status moved = FileIO::move((*package)->folder(), target); !moved)
            return writeFailure(ErrorCode::writeFailed,
                                "The project in " + url.string() + " cannot be moved into the library: " + moved.error().message,
                                moved.error(), ProjectPaths::rootProjectsDir(), localized("import.failed.file.project"));
        manager.library().loadProjects();
        return id;
    }
    Result<GUID> copy = manager.duplication().duplicateProject((*package)->folder(), progress, false);
    if (!copy && isRefusedWrite(copy.error()))
        return writeFailure(ErrorCode::writeFailed,
                            "the project in " + url.string() + " cannot be copied into the library: " + copy.error().message,
                            copy.error(), ProjectPaths::rootProjectsDir(), localized("import.failed.file.project"));
    if (!copy)
        return Error(ErrorCode::unsupported, "unsupportedFileType: the project in " + url.string() +
                                                 " cannot be copied into the library: " + copy.error().message);
    return copy;
}

Result<std::optional<std::string>> mergeProjectPackage(ProjectPackage& package, Project& open,
                                                       const std::optional<GUID>& targetFolder) {
    auto merged = importProjectContents(package.project(), package.folder(), open, targetFolder);
    if (!merged) return merged.error();
    if (merged->missingFiles.empty()) return std::optional<std::string>();
    std::string names;
    for (const std::string& file : merged->missingFiles) names += (names.empty() ? "" : ", ") + file;
    return std::optional<std::string>(localized("alert.info.import.note.project.missing_files") + " " + names);
}

}  // namespace pemlark
