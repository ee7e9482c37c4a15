#pragma once
// Bringing the clips, videos, audio clips and shared textures of another project's package into
// the open project under fresh ids, in three steps: plan (the id mapping, the files to copy, the
// clips copied in memory, the texture owners to register), write (every file copied or written;
// any failure removes what was written and changes nothing), apply (the open project's resources
// take the planned entries). Files the package lacks are skipped and named. One context serves
// one import, on the main thread. The paste of another project's stashed clipboard and the merge
// of a project file both use it.
#include "engine/foundation/GUID.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {

class AnimationClip;
class Project;
class ProjectResources;

class ResourceImportContext {
public:
    using Owner = SharedTexture::Owner;
    // A texture file rewritten in the open project's pixel format on the way.
    struct TextureConversion {
        Int2 size;
        TexturePixelFormat from = TexturePixelFormat::bgra8;
        TexturePixelFormat to = TexturePixelFormat::bgra8;
    };
    struct FileToCopy {
        std::filesystem::path from;  // in the source package
        std::filesystem::path to;    // in the open project's package
        std::optional<TextureConversion> conversion;
    };
    struct TextureShare {
        SharedTexture texture;  // under its new id
        std::optional<Owner> currentOwner;
        Owner newOwner;
    };
    // Called with each imported clip before it is written, and the context's mapping.
    using ClipHook = std::function<void(AnimationClip&, const std::function<GUID(const GUID&)>&)>;

    // source: the package folder read from (its project is sourceProject); target: the open one.
    ResourceImportContext(std::filesystem::path sourceFolder, Project& sourceProject, const Project& target);
    ~ResourceImportContext();
    ResourceImportContext(const ResourceImportContext&) = delete;
    ResourceImportContext& operator=(const ResourceImportContext&) = delete;

    // The id mapped to a source id; a fresh one, kept, on first sight.
    const GUID& mappedID(const GUID& source);

    // Each plans one item: the new handle. Media the package lacks are named in missingFiles.
    VideoClipHandle importVideoClip(const GUID& source);
    AudioClipHandle importAudioClip(const GUID& source, AudioFileType fileType);
    // The new clip's id; none when the package's clip file is missing or does not load (named in
    // missingFiles). The clip's layers are copied under new ids, their references re-pointed
    // through the mapping and their textures planned.
    std::optional<GUID> importClip(const GUID& source, const ClipHook& hook = {});
    // A texture of the package's set (one a stash holds without an owner): planned once.
    TextureHandle importTexture(const TextureHandle& source);

    // Copies and writes what was planned. The first failure removes every file written and is
    // returned; nothing of the open project's model has changed then.
    Status write();
    // Registers the planned videos, audio clips, clips and texture owners in the open project.
    void apply(ProjectResources& target) const;
    // Removes the files write() made (an import given up after it).
    void removeWrittenFiles();

    std::vector<FileToCopy> filesToCopy;
    std::unordered_map<GUID, GUID> mappedIDs;
    std::unordered_map<GUID, Owner> currentTextureToOwnerMap;  // source texture id to its last owner here
    std::vector<VideoClipHandle> videos;
    std::vector<AudioClipHandle> audioClips;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    std::vector<TextureHandle> textures;  // each new texture once
    std::vector<TextureShare> shares;
    std::vector<std::string> missingFiles;  // relative to the package folder

private:
    struct FileToWrite {
        std::filesystem::path to;
        std::vector<std::byte> bytes;
    };
    std::optional<std::filesystem::path> sourcePath(std::string_view folder, const GUID& id,
                                                    std::string_view extension = {}) const;
    std::optional<std::filesystem::path> targetPath(std::string_view folder, const GUID& id,
                                                    std::string_view extension = {}) const;
    void planMedium(std::string_view folder, const GUID& source, const GUID& target, std::string_view extension,
                    bool isVideo);
    const GUID& planTexture(const GUID& source, Int2 size);
    Status writeOne(const FileToCopy& file);

    std::filesystem::path mSourceFolder;
    std::filesystem::path mTargetFolder;
    Project& mSource;
    TexturePixelFormat mTargetFormat;
    std::vector<FileToWrite> mFilesToWrite;
    std::vector<std::filesystem::path> mWritten;
};

// The file of a resource in a folder of a package, named by its id and the extension when given;
// none for an id that is not one plain file name.
std::optional<std::filesystem::path> packageResourcePath(const std::filesystem::path& root, std::string_view folder,
                                                         const GUID& id, std::string_view extension = {});

// What a merge of a whole package brings: its files named for the note of those it lacks.
struct ProjectContentsImport {
    std::vector<std::string> missingFiles;
};

// Merges the package's project (source, read from sourceFolder) into the open project: videos,
// audio clips, clips (each clip id mapped first, so a symbol layer points to a clip imported
// after it), shared textures, scenes (only at the same resolution and frame rate), folders; with
// targetFolder the items and folders at the source's top level go into it. Every file is written
// before the model changes; a failed write changes nothing and is the error. Main thread.
Result<ProjectContentsImport> importProjectContents(Project& source, const std::filesystem::path& sourceFolder,
                                                    Project& open, const std::optional<GUID>& targetFolder);

}  // namespace pemlark
