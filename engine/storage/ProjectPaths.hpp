#pragma once
// Every folder and file name of the projects library: the documents folder's "Projects/" (one
// package folder per project, named by its id, and the library database "libraryData") and
// "Backup/", the files of a package, the per-project caches and the library's work folders (in
// FileIO::workDir, on the library's disk: what is made there becomes part of a package, or is
// large, and reaches its place by a rename).
// Built once, or pure; only the backup folder searches look at the disk. Any thread.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class AudioClipHandle;

class ProjectPaths {
public:
    ProjectPaths() = delete;

    static const std::filesystem::path& rootProjectsDir();             // documents + "Projects/"
    static const std::filesystem::path& projectsLibraryMetadataURL();  // rootProjectsDir + "libraryData"
    static const std::filesystem::path& rootBackupDir();               // documents + "Backup/"
    // The bundle's resource folder + "Projects/": the built-in projects.
    static const std::filesystem::path& projectsBundleResourcesUrl();
    static const std::filesystem::path& tempProjectImportDir();     // work + "ProjectImport/"
    static const std::filesystem::path& tempProjectDuplicateDir();  // work + "ProjectDuplication/"
    static const std::filesystem::path& tempHistoryDir();           // work + "HistoryData/"
    static const std::filesystem::path& tempClipboardDir();         // work + "ClipboardData/"
    static constexpr std::string_view projectFileUTI = "com.vantorel.pemlark.project";
    static constexpr std::string_view projectFileExtension = "fmproj";
    // The id of the one built-in project.
    static const GUID demoProjectId;

    // rootProjectsDir + id + "/".
    [[nodiscard]] static std::filesystem::path projectFolderPath(const GUID& projectId);
    // cachesDir + id + "/": the layer and drawing thumbnails of a project.
    [[nodiscard]] static std::filesystem::path cacheFolderPath(const GUID& projectId);
    // The files of a package, in a given package folder or in the package of a project:
    // "Textures/<id>", "Videos/<id>", "Videos/<id>.mov", "Audio/<id>", "Audio/<id>.<file type>",
    // "Animations/<id>.fmanim", "Thumbnails/<clip id>.png".
    [[nodiscard]] static std::filesystem::path pathForTexture(const GUID& texture, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForTexture(const GUID& texture, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForVideo(const GUID& video, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForVideo(const GUID& video, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForVideoData(const GUID& video, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForVideoData(const GUID& video, const GUID& in);
    // The description file's path with the extension "mov".
    [[nodiscard]] static std::filesystem::path pathForVideoDataGivenVideoClipPath(const GUID& video,
                                                                                 const std::filesystem::path& clipPath);
    [[nodiscard]] static std::filesystem::path pathForAudio(const GUID& audio, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAudio(const GUID& audio, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForAudioData(const AudioClipHandle& audio,
                                                                const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAudioData(const AudioClipHandle& audio, const GUID& in);
    // The description file's path with the extension of the handle's file type.
    [[nodiscard]] static std::filesystem::path pathForAudioDataGivenAudioClipPath(const AudioClipHandle& audio,
                                                                                 const std::filesystem::path& clipPath);
    [[nodiscard]] static std::filesystem::path pathForAnimation(const GUID& clip, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForAnimation(const GUID& clip, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForClipThumbnail(const GUID& clip, const std::filesystem::path& inProjectAt);
    [[nodiscard]] static std::filesystem::path pathForClipThumbnail(const GUID& clip, const GUID& in);
    // In the project's cache folder: "Thumbnails/Layers/<layer id>.png" and
    // "Thumbnails/Drawings/<id>-fr<local frame>.png".
    [[nodiscard]] static std::filesystem::path pathForLayerThumbnail(const GUID& layer, const GUID& in);
    [[nodiscard]] static std::filesystem::path pathForDrawingThumbnail(const GUID& drawingOrGroup, int64_t localFrame,
                                                                       const GUID& in);
    // tempHistoryDir + the texture id.
    [[nodiscard]] static std::filesystem::path pathForHistoryTexture(const GUID& texture);
    // rootBackupDir + the name made a file name + " (" + id + ")" + "/"; the name is shortened so
    // that the folder name fits 255 bytes.
    [[nodiscard]] static std::filesystem::path projectBackupFolderPath(const GUID& projectId, std::string_view projectName);
    // The first listed folder whose name ends with "(" + id + ")".
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindBackupFolderOfCorruptedProject(
        const GUID& projectId, const std::vector<std::filesystem::path>& backupFolderURLs);
    // The same search over the entries of rootBackupDir.
    [[nodiscard]] static std::optional<std::filesystem::path> tryToFindBackupFolderOfCorruptedProject(
        const GUID& projectId);
};

}  // namespace pemlark
