// Keeping the clipboard when its project closes: the clipboard's files are copied into the
// temporary clipboard folder as a small project of their own, and the clipboard waits in the
// engine for the next project.
#include "engine/editor/commands/Stash.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/ResourceSubset.hpp"
#include "engine/editor/commands/Stash+Private.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/foundation/Log.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pemlark {

namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

void stashLog(const std::string& message) {
    logWrite(LogHandle::defaultLog(), LogType::error, "Clipboard stash: " + message);
}

// The target folder is made first because the stash starts out empty. The result of that call is
// ignored: if the folder is lacking, the copy fails and is logged.
bool stashCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    (void)FileIO::createDirectory(to.parent_path());
    const Status copied = FileIO::copy(from, to);
    if (!copied) stashLog(copied.error().message);
    return copied.ok();
}

// Copies a medium stored under two names (without and with an extension): each that exists;
// false when neither does or a copy fails.
bool stashCopyMedium(const std::filesystem::path& source, const std::filesystem::path& stash, std::string_view folder,
                     const GUID& id, std::string_view extension) {
    bool any = false;
    // For a video this tries the bare name and then the name with ".mov". One existing file is
    // enough and both are copied if both exist, so the stash offers the same names as the source.
    for (const std::string_view ext : {std::string_view{}, extension}) {
        const auto from = stashResourcePath(source, folder, id, ext);
        const auto to = stashResourcePath(stash, folder, id, ext);
        if (!from || !to) return false;
        std::error_code error;
        // The error_code overload does not throw; a path that cannot be examined counts as absent
        // and the next name is tried.
        if (!std::filesystem::exists(*from, error)) continue;
        if (!stashCopy(*from, *to)) return false;
        any = true;
    }
    if (!any) stashLog("no file of " + std::string(folder) + " " + id.text() + " in " + source.string());
    return any;
}

// Copies the files the clipboard project's resources name, each from the newest version the
// source project's saves wrote; false at the first that fails.
bool copyStashFiles(const ProjectResources& resources, const GUID& sourceProject, const std::filesystem::path& source,
                    const std::filesystem::path& stash) {
    for (const TextureHandle& texture : resources.textures.value()) {
        const auto from = stashResourcePath(source, "Textures", texture.id());
        const auto to = stashResourcePath(stash, "Textures", texture.id());
        // currentPath chooses which saved version to read, while the target keeps the plain name,
        // so the stash can be read without knowing the source project's saves. Clips below are
        // handled the same way; videos and audio are copied from their plain paths.
        if (!from || !to || !stashCopy(ProjectSaves::currentPath(*from, sourceProject), *to)) return false;
    }
    for (const AnimationClipHandle& clip : resources.animations.value()) {
        const auto from = stashResourcePath(source, "Animations", clip.id, "fmanim");
        const auto to = stashResourcePath(stash, "Animations", clip.id, "fmanim");
        if (!from || !to || !stashCopy(ProjectSaves::currentPath(*from, sourceProject), *to)) return false;
    }
    for (const VideoClipHandle& video : resources.videos.value())
        if (!stashCopyMedium(source, stash, "Videos", video.id(), "mov")) return false;
    for (const AudioClipHandle& audio : resources.audioClips.value())
        if (!stashCopyMedium(source, stash, "Audio", audio.id(), toString(audio.fileType()))) return false;
    return true;
}

// Builds the stash in the emptied folder; false when something it needs cannot be written.
bool writeStash(const Project& project, const Clipboard& clipboard, EditorEngine& engine,
                const std::filesystem::path& folder) {
    const auto sourceResources = project.resources();
    if (!sourceResources) return false;

    // What the copies refer to, and the textures the clipboard owns for them.
    std::vector<AnyProjectResourceHandle> handles;
    std::vector<CopiedSharedTexture> copied;
    // The clipboard's three kinds of content are each optional and add to the same two lists:
    // handles decides which resources the stash gets, copied which textures need a clipboard
    // owner.
    if (clipboard.copiedAnimationLayers)
        for (const auto& entry : clipboard.copiedAnimationLayers->layers)
            collectStashResources(entry.copyData, *sourceResources, handles, copied);
    if (clipboard.copiedDrawings)
        for (const auto& entry : clipboard.copiedDrawings->drawings)
            collectStashResources(entry.copyData, *sourceResources, handles, copied);
    if (clipboard.copiedContentLayers)
        for (const auto& entry : clipboard.copiedContentLayers->layers)
            collectStashResources(entry.duplicationData, *sourceResources, handles, copied);
    const std::shared_ptr<ProjectResources> resources =
        exportResourceSubset(handles, {}, project, *engine.animationClips());

    // The clipboard owners, each joining the owners its texture already has here.
    ProjectResources::OwnerLists owners = resources->getOwnersPerSharedTexture();
    for (const CopiedSharedTexture& texture : copied) {
        // Indexing creates an empty list for a texture that has no owner yet. The reference must
        // stay tied to the map so that a later copy of the same texture sees the owners added
        // before it.
        std::vector<Owner>& list = owners[texture.texture.id()];
        const Owner owner{OwnerType::clipboard, texture.ids.newOwnerId};
        // An existing owner is passed along when there is one. For a texture without owners copied
        // twice under new ids A and B, the first call passes none and the list becomes A; the
        // second passes A and the list becomes A, B.
        resources->addSharedOwner(texture.texture, list.empty() ? std::nullopt : std::optional<Owner>(list.front()), owner);
        list.push_back(owner);
    }

    Project stash(GUID("clipboard"), "Clipboard", project.fps(), project.resolution(), project.pixelFormat(), resources);
    stash.setMinutesOpenSinceLastBackupNotification(0);
    // The resource files go first and "data" is saved last, so a failed copy ends the work before
    // there is a project file for an import to load.
    if (!copyStashFiles(*resources, project.id(), ProjectPaths::projectFolderPath(project.id()), folder)) return false;
    if (const Status saved = stash.save(folder / "data"); !saved) {
        stashLog("cannot write the clipboard's project: " + saved.error().message);
        return false;
    }
    return true;
}

}  // namespace

// Gives root/folder/name, or root/folder/name.extension when an extension is passed; an empty one
// adds no dot. Both the stash and its import build paths here, so a file is found under the name
// it was stored by.
std::optional<std::filesystem::path> stashResourcePath(const std::filesystem::path& root, std::string_view folder,
                                                       const GUID& id, std::string_view extension) {
    auto name = FileIO::fileNameForId(id.text());
    if (!name) {
        stashLog("the resource id \"" + id.text() + "\" is not a file name: " + name.error().message);
        return std::nullopt;
    }
    std::string file = std::move(*name);
    if (!extension.empty()) file.append(".").append(extension);
    return root / folder / file;
}

bool stashClipboard(const Project& project, const Clipboard& clipboard, EditorEngine& engine) {
    // This check has to precede the deletion below: the files of a clipboard that is already
    // stashed lie in the very folder about to be emptied. An empty clipboard also counts as
    // success and leaves an earlier stash as it is.
    if (clipboard.isEmpty() || clipboard.isStashed) return true;
    const std::filesystem::path& folder = ProjectPaths::tempClipboardDir();
    std::error_code error;
    // The folder is removed whole so that files of an earlier stash do not mix with the new ones.
    // A failed removal is only printed, and the stash is attempted anyway.
    if (std::filesystem::exists(folder, error)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
    if (!FileIO::createDirectory(folder) || !writeStash(project, clipboard, engine, folder)) {
        stashLog("the clipboard is not kept for the next project");
        // The earlier stash's files were deleted above, so its clipboard must not stay on offer
        // either. The half-written folder is then removed and made anew, empty.
        engine.stashedClipboard.reset();
        if (std::filesystem::exists(folder, error)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
        (void)FileIO::createDirectory(folder);
        return false;
    }
    // Set only once the files are complete, since a clipboard waiting here promises a readable
    // stash. It is a copy, so it outlives the closing project's clipboard; its isStashed is still
    // false.
    engine.stashedClipboard = std::make_shared<const Clipboard>(clipboard);
    return true;
}

// Replaces the project's clipboard with a copy of the waiting one, or leaves it alone when none
// waits. The engine keeps its own, so a further project can take the same stash.
void takeStashedClipboard(ProjectEditContext& context, const EditorEngine& engine) {
    if (!engine.stashedClipboard) return;
    context.clipboard = *engine.stashedClipboard;
    // The flag goes on the project's copy only. It makes a paste import the resources first, and
    // makes stashClipboard leave the folder alone when this project closes with the same
    // clipboard.
    context.clipboard.isStashed = true;
}

}  // namespace pemlark
