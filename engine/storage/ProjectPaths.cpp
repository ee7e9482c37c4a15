// ProjectPaths: every folder and file name of the projects library, of a package, of the
// per-project caches and of the library's work folders.
#include "engine/storage/ProjectPaths.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/media/AudioClip.hpp"
#include "platform/system/Bundle.hpp"

#include <system_error>

namespace pemlark {
namespace {

// Composes the paths of the projects library by joining fixed folder names and ids onto a few base
// folders. The root folders are computed on first use and kept, while the paths of packages and
// their files are built anew at each call. The overloads that take a project id resolve its
// package folder and pass it to the ones that take a folder, so both forms give the same layout.
// Only the search for a backup folder reads the disk; composing a path neither creates nor checks
// anything.
constexpr size_t MAX_FOLDER_NAME_BYTES = 255;

// Appending an empty component adds the ending separator: "/a/b" becomes "/a/b/", while "/a/b/"
// has no filename and stays as it is.
std::filesystem::path asFolder(std::filesystem::path path) {
    if (path.has_filename()) path /= "";
    return path;
}

// The id goes in as it is, so a caller holding an id from stored data has to check first that it
// is a file name. An empty extension adds no dot.
std::filesystem::path inPackage(const std::filesystem::path& package, std::string_view folder, const GUID& id,
                                std::string_view extension = {}) {
    std::string name = id.text();
    if (!extension.empty()) {
        name.push_back('.');
        name.append(extension);
    }
    return asFolder(package) / folder / name;
}

// Appends to the whole name instead of replacing what follows its last dot, so "clip.v2" becomes
// "clip.v2.mov".
std::filesystem::path withExtension(std::filesystem::path path, std::string_view extension) {
    path += ".";
    path += std::string(extension);
    return path;
}

// The length of text cut to at most limit bytes at a UTF-8 character boundary.
size_t utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // The byte at end is the first one dropped; while it is a continuation byte, the cut would
    // split a character and moves back. For "abcé", 5 bytes long, and a limit of 4, byte 4
    // continues the é, so the result is 3. The early return above keeps this index inside the
    // text.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

const GUID ProjectPaths::demoProjectId{"A467A49D-26CC-4DB4-B128-A5238F01A211"};

const std::filesystem::path& ProjectPaths::rootProjectsDir() {
    // A local static is initialised once even when threads race for it, and the returned reference
    // stays valid until the program's static objects are destroyed.
    static const std::filesystem::path dir = asFolder(FileIO::documentsDir()) / "Projects" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::projectsLibraryMetadataURL() {
    static const std::filesystem::path url = rootProjectsDir() / "libraryData";
    return url;
}

const std::filesystem::path& ProjectPaths::rootBackupDir() {
    static const std::filesystem::path dir = asFolder(FileIO::documentsDir()) / "Backup" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::projectsBundleResourcesUrl() {
    static const std::filesystem::path dir = asFolder(Bundle::main().resourcePath()) / "Projects" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::tempProjectImportDir() {
    static const std::filesystem::path dir = asFolder(FileIO::workDir()) / "ProjectImport" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::tempProjectDuplicateDir() {
    static const std::filesystem::path dir = asFolder(FileIO::workDir()) / "ProjectDuplication" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::tempHistoryDir() {
    static const std::filesystem::path dir = asFolder(FileIO::workDir()) / "HistoryData" / "";
    return dir;
}

const std::filesystem::path& ProjectPaths::tempClipboardDir() {
    static const std::filesystem::path dir = asFolder(FileIO::workDir()) / "ClipboardData" / "";
    return dir;
}

std::filesystem::path ProjectPaths::projectFolderPath(const GUID& projectId) {
    return rootProjectsDir() / projectId.text() / "";
}

std::filesystem::path ProjectPaths::cacheFolderPath(const GUID& projectId) {
    return asFolder(FileIO::cachesDir()) / projectId.text() / "";
}

std::filesystem::path ProjectPaths::pathForTexture(const GUID& texture, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Textures", texture);
}
std::filesystem::path ProjectPaths::pathForTexture(const GUID& texture, const GUID& in) {
    return pathForTexture(texture, projectFolderPath(in));
}

std::filesystem::path ProjectPaths::pathForVideo(const GUID& video, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Videos", video);
}
std::filesystem::path ProjectPaths::pathForVideo(const GUID& video, const GUID& in) {
    return pathForVideo(video, projectFolderPath(in));
}

std::filesystem::path ProjectPaths::pathForVideoData(const GUID& video, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Videos", video, "mov");
}
std::filesystem::path ProjectPaths::pathForVideoData(const GUID& video, const GUID& in) {
    return pathForVideoData(video, projectFolderPath(in));
}
// The id is not used: the data file sits next to the given description file, whatever that file is
// called.
std::filesystem::path ProjectPaths::pathForVideoDataGivenVideoClipPath(const GUID&,
                                                                        const std::filesystem::path& clipPath) {
    return withExtension(clipPath, "mov");
}

std::filesystem::path ProjectPaths::pathForAudio(const GUID& audio, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Audio", audio);
}
std::filesystem::path ProjectPaths::pathForAudio(const GUID& audio, const GUID& in) {
    return pathForAudio(audio, projectFolderPath(in));
}

// The extension comes from the handle's file type, so a handle with another type for the same id
// leads to a different file.
std::filesystem::path ProjectPaths::pathForAudioData(const AudioClipHandle& audio,
                                                       const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Audio", audio.id(), toString(audio.fileType()));
}
std::filesystem::path ProjectPaths::pathForAudioData(const AudioClipHandle& audio, const GUID& in) {
    return pathForAudioData(audio, projectFolderPath(in));
}
std::filesystem::path ProjectPaths::pathForAudioDataGivenAudioClipPath(const AudioClipHandle& audio,
                                                                        const std::filesystem::path& clipPath) {
    return withExtension(clipPath, toString(audio.fileType()));
}

std::filesystem::path ProjectPaths::pathForAnimation(const GUID& clip, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Animations", clip, "fmanim");
}
std::filesystem::path ProjectPaths::pathForAnimation(const GUID& clip, const GUID& in) {
    return pathForAnimation(clip, projectFolderPath(in));
}

std::filesystem::path ProjectPaths::pathForClipThumbnail(const GUID& clip, const std::filesystem::path& inProjectAt) {
    return inPackage(inProjectAt, "Thumbnails", clip, "png");
}
std::filesystem::path ProjectPaths::pathForClipThumbnail(const GUID& clip, const GUID& in) {
    return pathForClipThumbnail(clip, projectFolderPath(in));
}

std::filesystem::path ProjectPaths::pathForLayerThumbnail(const GUID& layer, const GUID& in) {
    return cacheFolderPath(in) / "Thumbnails" / "Layers" / (layer.text() + ".png");
}

// Frame 12 gives "<id>-fr12.png"; a negative frame keeps its sign, as in "<id>-fr-3.png".
std::filesystem::path ProjectPaths::pathForDrawingThumbnail(const GUID& drawingOrGroup, int64_t localFrame,
                                                              const GUID& in) {
    return cacheFolderPath(in) / "Thumbnails" / "Drawings" /
           (drawingOrGroup.text() + "-fr" + std::to_string(localFrame) + ".png");
}

std::filesystem::path ProjectPaths::pathForHistoryTexture(const GUID& texture) {
    return tempHistoryDir() / texture.text();
}

// The id closes the folder name because the backup search matches on that ending; only the project
// name gives way when space is short.
std::filesystem::path ProjectPaths::projectBackupFolderPath(const GUID& projectId, std::string_view projectName) {
    const std::string suffix = " (" + projectId.text() + ")";
    std::string name = FileIO::sanitized(projectName);
    // With a 36-character id the suffix takes 39 bytes and leaves 216 for the name. The comparison
    // keeps the unsigned subtraction from wrapping around when the suffix alone fills the limit.
    const size_t room = suffix.size() < MAX_FOLDER_NAME_BYTES ? MAX_FOLDER_NAME_BYTES - suffix.size() : 0;
    name.resize(utf8Prefix(name, room));
    return rootBackupDir() / (name + suffix) / "";
}

std::optional<std::filesystem::path> ProjectPaths::tryToFindBackupFolderOfCorruptedProject(
    const GUID& projectId, const std::vector<std::filesystem::path>& backupFolderURLs) {
    // The space before the parenthesis is left out, so a folder named only "(<id>)" matches too.
    // The project name plays no part, so a backup made under an earlier name is still found.
    const std::string suffix = "(" + projectId.text() + ")";
    for (const std::filesystem::path& url : backupFolderURLs) {
        std::error_code error;
        // The error_code overload does not throw: an entry that cannot be examined is passed over
        // like a plain file.
        if (!std::filesystem::is_directory(url, error)) continue;
        const std::filesystem::path plain = url.lexically_normal();
        // A path with an ending separator has an empty filename, so the name is taken from its
        // parent path: "Backup/Cat (<id>)/" gives "Cat (<id>)".
        const std::string name = (plain.has_filename() ? plain : plain.parent_path()).filename().string();
        // The length test comes first because a name shorter than the suffix would wrap the start
        // position around and make compare throw.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return url;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> ProjectPaths::tryToFindBackupFolderOfCorruptedProject(const GUID& projectId) {
    return tryToFindBackupFolderOfCorruptedProject(projectId, FileIO::getURLs(rootBackupDir()));
}

}  // namespace pemlark
