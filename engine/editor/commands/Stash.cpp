// Keeping the clipboard when its project closes: the clipboard's files are copied into the
// temporary clipboard folder as a small project of their own, and the clipboard waits in the
// engine for the next project.
#include "engine/editor/commands/Stash.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Stash+Private.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/foundation/Log.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
using TextureMap = std::unordered_map<Owner, SharedTexture>;

void stashLog(const std::string& message) {
    logWrite(LogHandle::defaultLog(), LogType::error, "Clipboard stash: " + message);
}

// A copied pixel layer's texture, and the clipboard owner it is kept under.
struct CopiedSharedTexture {
    SharedTexture sharedTexture;
    DuplicationResult::DuplicatedSharedTexture ids;
};

// What the copies need of the closed project: the textures of the copied pixel layers and the
// clips and media the copied layers show.
struct StashCollection {
    std::vector<CopiedSharedTexture> textures;
    std::vector<AnimationClipHandle> clips;
    std::vector<VideoClipHandle> videos;
    std::vector<AudioClipHandle> audioClips;
    std::unordered_set<GUID> seen;

    void addLayer(const BaseLayer& layer) {
        if (const auto* symbol = dynamic_cast<const SymbolLayer*>(&layer)) {
            if (seen.insert(symbol->clip.id).second) clips.push_back(symbol->clip);
        } else if (const auto* audio = dynamic_cast<const AudioClipLayer*>(&layer)) {
            if (audio->audioClip && seen.insert(audio->audioClip->id()).second) audioClips.push_back(*audio->audioClip);
            if (audio->videoClip && seen.insert(audio->videoClip->id()).second) videos.push_back(*audio->videoClip);
        } else if (const auto* video = dynamic_cast<const VideoLayer*>(&layer)) {
            if (seen.insert(video->clip.id()).second) videos.push_back(video->clip);
        }
    }
    void add(const DuplicationResult& result, const TextureMap& snapshot) {
        for (const DuplicationResult::DuplicatedSharedTexture& ids : result.textures) {
            const auto found = snapshot.find(Owner{OwnerType::clipboard, ids.newOwnerId});
            if (found != snapshot.end()) textures.push_back({found->second, ids});
        }
        for (const auto& [_, layer] : result.layers) addLayer(*layer);
    }
};

// The resources of the clipboard project: the copied textures and every clip, video and audio
// clip collected, with the clips the collected clips show in turn and their pixel layers'
// textures under the same owners as in the closed project. False when a clip cannot be read.
bool exportResourceSubsetStandIn(StashCollection& collected, const Project& project, const TextureMap& snapshot,
                                 AnimationClipManager& clips, ProjectResources& into) {
    for (const CopiedSharedTexture& copied : collected.textures)
        into.textures.update([&](auto& set) { set.insert(copied.sharedTexture.texture); });
    for (size_t i = 0; i < collected.clips.size(); ++i) {
        const AnimationClipHandle handle = collected.clips[i];
        const auto clip = clips.get(handle, project.id());
        if (!clip) {
            stashLog("the clip " + handle.id.text() + " cannot be read");
            return false;
        }
        into.add(handle);
        for (const auto& [id, layer] : clip->layers) {
            if (layer->type() == LayerType::pixel) {
                const Owner owner{OwnerType::layer, id};
                if (const auto found = snapshot.find(owner); found != snapshot.end()) {
                    const std::optional<Owner> current = into.sharedTextures.read([&](const TextureMap& map) {
                        for (const auto& [o, t] : map)
                            if (t.id() == found->second.id()) return std::optional<Owner>(o);
                        return std::optional<Owner>();
                    });
                    into.addSharedOwner(found->second, current, owner);
                }
            }
            collected.addLayer(*layer);
        }
    }
    for (const VideoClipHandle& video : collected.videos) into.add(video);
    for (const AudioClipHandle& audio : collected.audioClips) into.add(audio);
    return true;
}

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
    for (const std::string_view ext : {std::string_view{}, extension}) {
        const auto from = stashResourcePath(source, folder, id, ext);
        const auto to = stashResourcePath(stash, folder, id, ext);
        if (!from || !to) return false;
        std::error_code error;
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
        if (!from || !to || !stashCopy(ProjectManager::currentPath(*from, sourceProject), *to)) return false;
    }
    for (const AnimationClipHandle& clip : resources.animations.value()) {
        const auto from = stashResourcePath(source, "Animations", clip.id, "fmanim");
        const auto to = stashResourcePath(stash, "Animations", clip.id, "fmanim");
        if (!from || !to || !stashCopy(ProjectManager::currentPath(*from, sourceProject), *to)) return false;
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
    const auto sourceResources = std::dynamic_pointer_cast<ProjectResources>(project.resources());
    if (!sourceResources) return false;
    const TextureMap snapshot = sourceResources->sharedTextures.value();

    auto resources = std::make_shared<ProjectResources>();
    Project stash(GUID("clipboard"), "Clipboard", project.fps(), project.resolution(), project.pixelFormat(), resources);
    stash.setMinutesOpenSinceLastBackupNotification(0);

    StashCollection collected;
    if (clipboard.copiedAnimationLayers)
        for (const auto& entry : clipboard.copiedAnimationLayers->layers) collected.add(entry.copyData, snapshot);
    if (clipboard.copiedDrawings)
        for (const auto& entry : clipboard.copiedDrawings->drawings) collected.add(entry.copyData, snapshot);
    if (clipboard.copiedContentLayers)
        for (const auto& entry : clipboard.copiedContentLayers->layers) collected.add(entry.duplicationData, snapshot);
    if (!exportResourceSubsetStandIn(collected, project, snapshot, *engine.animationClips(), *resources)) return false;

    // The clipboard owners, each joining the owners its texture already has here.
    ProjectResources::OwnerLists owners = resources->getOwnersPerSharedTexture();
    for (const CopiedSharedTexture& copied : collected.textures) {
        std::vector<Owner>& list = owners[copied.sharedTexture.id()];
        const Owner owner{OwnerType::clipboard, copied.ids.newOwnerId};
        resources->addSharedOwner(copied.sharedTexture, list.empty() ? std::nullopt : std::optional<Owner>(list.front()),
                                  owner);
        list.push_back(owner);
    }

    if (!copyStashFiles(*resources, project.id(), ProjectManager::projectFolderPath(project.id()), folder)) return false;
    if (const Status saved = stash.save(folder / "data"); !saved) {
        stashLog("cannot write the clipboard's project: " + saved.error().message);
        return false;
    }
    return true;
}

}  // namespace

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
    if (clipboard.isEmpty() || clipboard.isStashed) return true;
    const std::filesystem::path& folder = ProjectManager::tempClipboardDir();
    std::error_code error;
    if (std::filesystem::exists(folder, error)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
    if (!FileIO::createDirectory(folder) || !writeStash(project, clipboard, engine, folder)) {
        stashLog("the clipboard is not kept for the next project");
        engine.stashedClipboard.reset();
        if (std::filesystem::exists(folder, error)) FileIO::printIfFailed(FileIO::deleteDirectory(folder));
        (void)FileIO::createDirectory(folder);
        return false;
    }
    engine.stashedClipboard = std::make_shared<const Clipboard>(clipboard);
    return true;
}

void takeStashedClipboard(ProjectEditContext& context, const EditorEngine& engine) {
    if (!engine.stashedClipboard) return;
    context.clipboard = *engine.stashedClipboard;
    context.clipboard.isStashed = true;
}

}  // namespace pemlark
