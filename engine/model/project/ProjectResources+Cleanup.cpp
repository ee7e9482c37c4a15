// ProjectResources: deletion marks, the save hook and the deferred deletion of files.
#include "engine/model/project/ProjectResources.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The file in folder of the project named by id and extension; an error for an id that is not one
// plain name component ("", ".", "..", a "/" or a NUL byte): such an id never becomes a path.
Result<std::filesystem::path> resourceFile(const std::filesystem::path& projectFolder, std::string_view folder,
                                           const GUID& id, std::string_view extension = {}) {
    // The message carries the folder and the id because queueRemoval logs it as it stands and has
    // neither of them itself.
    auto name = FileIO::fileNameForId(id.text());
    if (!name)
        return Error(name.error().code, "project resources: the file of resource id \"" + id.text() + "\" in " +
                                            std::string(folder) + " is skipped: " + name.error().message);
    std::string file = std::move(*name);
    // The extension comes without its dot: id X with "png" gives X.png, and an empty extension
    // leaves X.
    if (!extension.empty()) {
        file.push_back('.');
        file.append(extension);
    }
    return projectFolder / folder / file;
}

// The file goes once a save has committed that its resource left: until then the last save may
// still name it. A file that has no path is logged and skipped.
void queueRemoval(std::vector<std::filesystem::path>& queue, const Result<std::filesystem::path>& file) {
    if (!file) {
        Logger::shared().warning(file.error().message);
        return;
    }
    // The error_code overloads report a failed lookup as false instead of throwing. exists follows
    // links, so is_symlink is needed to catch a link whose target is gone. The search keeps each
    // path in the queue once, as the queue outlives a single cleanup call.
    std::error_code error;
    if ((std::filesystem::exists(*file, error) || std::filesystem::is_symlink(*file, error)) &&
        std::find(queue.begin(), queue.end(), *file) == queue.end())
        queue.push_back(*file);
}

// Lets go of the loaded resource of a handle: what loads it finishes first, a loaded resource is
// destroyed once nobody captures it, and its chunks or frames are unloaded with it.
void releaseLoadedProjectResource(ResourceManager& manager, const ResourceHandle& handle) {
    // The wait has to come before the lookup: a load still under way would not be found as loaded,
    // and could finish afterwards and leave the resource in memory.
    manager.waitForLoadingTask(handle.id());
    if (const std::shared_ptr<Resource> resource = manager.tryGetAndCaptureLoadedResource(handle)) {
        // The policy is set before the release so that it already holds when this capture is given
        // back. The release pairs with the capture taken by the lookup in the condition.
        resource->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
        manager.release(*resource);
    }
    // Chunks and frames are resources of their own types, so releasing the clip does not cover
    // them. The call names only the type, not this clip.
    if (handle.type() == ResourceType::audioClip)
        manager.unloadResources(ResourceType::audioChunk);
    else if (handle.type() == ResourceType::videoClip)
        manager.unloadResources(ResourceType::videoFrame);
    // Returning only after the unloading task lets the caller go on to queue the resource's files.
    manager.waitForUnloadingTask(handle.id());
}

// Both directions go through one update of the set, so reading and changing it are a single step.
// Marking an id twice or unmarking one without a mark changes nothing.
void markProjectResourceDeleted(Atomic<std::unordered_set<GUID>>& marks, const GUID& id, bool marked) {
    marks.update([&](std::unordered_set<GUID>& ids) {
        if (marked)
            ids.insert(id);
        else
            ids.erase(id);
    });
}

}  // namespace

// Only the id is recorded; the clip stays in the registered set. Clips, textures, videos and audio
// share the one set of marks, so an id is looked up there without its kind. Marks still held later
// are acted on by removeResourcesMarkedAsDeletedWhenAppWasQuit.
void ProjectResources::markAsDeleted(const AnimationClipHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id, true);
}

void ProjectResources::markAsDeleted(const ResourceHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id(), true);
}

void ProjectResources::unmarkAsDeleted(const AnimationClipHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id, false);
}

void ProjectResources::unmarkAsDeleted(const ResourceHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id(), false);
}

bool ProjectResources::isMarkedAsDeleted(const AnimationClipHandle& resource) const {
    return deletedResourceIds.value().contains(resource.id);
}

bool ProjectResources::isMarkedAsDeleted(const ResourceHandle& resource) const {
    return deletedResourceIds.value().contains(resource.id());
}

// Takes a snapshot of the textures whose deletion the save has recorded. If texture A is pending
// at the save and B is added after it, the next cleanup handles A, while B waits for another save.
// The entries stay in texturesToDelete until cleanup has dealt with them.
void ProjectResources::onProjectWasSaved() {
    texturesSafeToDelete.insert(texturesToDelete.begin(), texturesToDelete.end());
}

// Unloads what is pending deletion and queues its files in filesToRemoveAfterSave; nothing is
// deleted from disk here. Textures pass through texturesSafeToDelete first, whereas clips, videos
// and audio are taken straight from their pending sets. Each set is emptied after its loop, so a
// second call without new deletions finds nothing to do.
void ProjectResources::cleanup(ResourceManager& resourceManager, AnimationClipManager& clips,
                               ProjectEditState& editState, const std::filesystem::path& projectFolder) {
    std::vector<std::filesystem::path>& queue = filesToRemoveAfterSave;
    for (const TextureHandle& texture : texturesSafeToDelete) {
        releaseLoadedProjectResource(resourceManager, texture);
        queueRemoval(queue, resourceFile(projectFolder, "Textures", texture.id()));
        // The loop walks texturesSafeToDelete, so erasing from the other set does not disturb the
        // iteration. A texture still waiting for its save stays there.
        texturesToDelete.erase(texture);
    }
    texturesSafeToDelete.clear();

    for (const AnimationClipHandle& clip : animationsToDelete) {
        (void)clips.removeCached(clip);
        // The timeline state is keyed by clip id and would otherwise stay in the project's edit
        // state, and be stored with it, after the clip is gone.
        editState.perClipState.erase(clip.id);
        queueRemoval(queue, resourceFile(projectFolder, "Animations", clip.id, "fmanim"));
        queueRemoval(queue, resourceFile(projectFolder, "Thumbnails", clip.id, "png"));
    }
    animationsToDelete.clear();

    for (const VideoClipHandle& video : videosToDelete) {
        releaseLoadedProjectResource(resourceManager, video);
        // A video may be stored under its bare id or with an extension, so both names are tried;
        // queueRemoval passes over the one that is not on disk.
        queueRemoval(queue, resourceFile(projectFolder, "Videos", video.id()));
        queueRemoval(queue, resourceFile(projectFolder, "Videos", video.id(), "mov"));
    }
    videosToDelete.clear();

    for (const AudioClipHandle& audio : audioClipsToDelete) {
        releaseLoadedProjectResource(resourceManager, audio);
        queueRemoval(queue, resourceFile(projectFolder, "Audio", audio.id()));
        // The extension follows the handle's own file type, which is why the handle has to carry
        // the right one.
        queueRemoval(queue, resourceFile(projectFolder, "Audio", audio.id(), toString(audio.fileType())));
    }
    audioClipsToDelete.clear();
}

namespace {

// Finds a registered handle from its id alone. The search is linear because the sets are keyed by
// whole handles, and an audio handle, for one, also needs a file type that a bare id does not
// give. idOf hides whether a handle keeps its id as a field or behind a method.
template <class H>
std::optional<H> registeredWithId(const Atomic<std::unordered_set<H>>& set, const GUID& id,
                                  const GUID& (*idOf)(const H&)) {
    // The local copy keeps the iterators valid whatever happens to the registered set meanwhile;
    // the handle found is copied out before the local set goes.
    const std::unordered_set<H> handles = set.value();
    const auto found = std::find_if(handles.begin(), handles.end(), [&](const H& h) { return idOf(h) == id; });
    return found == handles.end() ? std::nullopt : std::optional<H>(*found);
}

const GUID& clipIdOf(const AnimationClipHandle& h) { return h.id; }
const GUID& videoIdOf(const VideoClipHandle& h) { return h.id(); }
const GUID& audioIdOf(const AudioClipHandle& h) { return h.id(); }

// The ids are copied into a vector, so callers can go on to change owners without walking the
// clip's layers. Null layer entries are passed over.
std::vector<GUID> pixelLayerIdsOf(const AnimationClip& clip) {
    std::vector<GUID> ids;
    for (const auto& [id, layer] : clip.layers)
        if (layer && layer->type() == LayerType::pixel)
            ids.push_back(id);
    return ids;
}

}  // namespace

// Carries out the deletions that were only marked. Each id is tried as a clip, then a video, then
// audio, and the first match is removed; an id registered as none of these is left alone.
void ProjectResources::removeResourcesMarkedAsDeletedWhenAppWasQuit(AnimationClipManager& clips, const GUID& projectId) {
    for (const GUID& id : deletedResourceIds.value()) {
        if (const auto clip = registeredWithId(animations, id, clipIdOf)) {
            // The clip is needed to learn its pixel layers, so their texture ownership is given up
            // before the clip is removed. When no clip comes back, the removal still goes ahead.
            if (const std::shared_ptr<AnimationClip> loaded = clips.get(*clip, projectId))
                for (const GUID& layer : pixelLayerIdsOf(*loaded))
                    removeSharedOwner(Owner{Owner::OwnerType::layer, layer});
            remove(*clip);
        } else if (const auto video = registeredWithId(videos, id, videoIdOf)) {
            remove(*video);
        } else if (const auto audio = registeredWithId(audioClips, id, audioIdOf)) {
            remove(*audio);
        }
    }
}

namespace {

// Text for the log: the owner type as its number, a colon and the layer id, with entries joined by
// a comma and a space. No owners give an empty text.
std::string ownerListText(const std::vector<SharedTexture::Owner>& owners) {
    std::string text;
    for (const SharedTexture::Owner& owner : owners) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(int(owner.type)) + ":" + owner.layer.text();
    }
    return text;
}

}  // namespace

// Compares the owner lists, the shared textures, the clips' pixel layers and the Textures folder
// with one another. Without repair it only logs; with repair it also drops short lists, removes
// owners whose layers are gone and deletes unknown files. Clips are loaded along the way, so the
// call can be costly. deletedPixelLayerIds may be null.
void ProjectResources::checkSharedTextureConsistency(AnimationClipManager& clips, const GUID& projectId,
                                                     const std::filesystem::path& projectFolder,
                                                     const std::unordered_set<GUID>* deletedPixelLayerIds,
                                                     bool repair) {
    // Copied before the first loop can erase entries, so the owner test further down still sees
    // the lists as they were on entry.
    const OwnerLists startingOwners = sharedTextureOwners;

    // Owner lists too short to be lists.
    for (auto entry = sharedTextureOwners.begin(); entry != sharedTextureOwners.end();) {
        if (entry->second.size() >= 2) {
            ++entry;
            continue;
        }
        Logger::shared().warning("sharedTextureOwners entry for texture " + entry->first.text() + " has " +
                                 std::to_string(entry->second.size()) + " owners! (min 2 required)");
        if (!repair) {
            ++entry;
            continue;
        }
        // The owners are noted as having left before the entry holding them is erased; the change
        // flags are what tells the next save of an existing file which rows to touch.
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) {
            flags.sharedOwnersLeft.insert(entry->second.begin(), entry->second.end());
        });
        entry = sharedTextureOwners.erase(entry);
    }

    // The pixel layers that exist: in the clips, and deleted by edits that can be undone.
    std::unordered_set<AnimationClipHandle> visited = animations.value();
    // Clips pending deletion count too, or their layers would look gone and their textures would
    // lose their owners. A clip in both sets is visited once.
    visited.insert(animationsToDelete.begin(), animationsToDelete.end());
    std::unordered_set<GUID> existingLayers;
    // One clip that is missing or damaged blocks every owner removal, because any absent layer
    // might belong to it.
    bool everyClipRead = true;
    for (const AnimationClipHandle& clip : visited) {
        const std::shared_ptr<AnimationClip> loaded = clips.get(clip, projectId);
        // A clip read with damage (a placeholder among them) may lack the layers that own textures.
        if (!loaded || !loaded->damageFoundOnLoad.empty()) everyClipRead = false;
        if (!loaded) continue;
        for (const GUID& layer : pixelLayerIdsOf(*loaded))
            existingLayers.insert(layer);
    }
    if (deletedPixelLayerIds)
        existingLayers.insert(deletedPixelLayerIds->begin(), deletedPixelLayerIds->end());

    // Owners whose layer is gone. A clip that could not be read may hold them: then nothing goes.
    std::unordered_map<GUID, std::vector<GUID>> actualOwners;
    std::vector<Owner> removals;
    for (const auto& [owner, shared] : sharedTextures.value()) {
        // Recorded before the checks below, so the later count covers every owner, including those
        // of another type and those whose layer is gone.
        actualOwners[shared.id()].push_back(owner.layer);
        if (owner.type != Owner::OwnerType::layer || existingLayers.contains(owner.layer))
            continue;
        Logger::shared().warning("texture " + shared.id().text() + " owner PixelLayer " + owner.layer.text() +
                                 " doesn't exist in the project any more!");
        if (!repair || !everyClipRead)
            continue;
        const auto start = startingOwners.find(shared.id());
        const bool anotherExists = start != startingOwners.end() &&
                                   std::any_of(start->second.begin(), start->second.end(), [&](const Owner& o) {
                                       return existingLayers.contains(o.layer);
                                   });
        if (!anotherExists)
            removals.push_back(owner);
    }
    if (repair && !everyClipRead)
        Logger::shared().warning("some clips of the project could not be read; no texture owner is removed");

    // Sharing that the owner lists do not record.
    for (const auto& [texture, owners] : actualOwners) {
        if (owners.size() < 2)
            continue;
        const auto recorded = sharedTextureOwners.find(texture);
        // A texture without a list counts as 0 recorded owners, so 2 actual owners without a list
        // are logged, as are 3 against 2. This step logs in repair mode too and changes no list.
        const size_t count = recorded == sharedTextureOwners.end() ? 0 : recorded->second.size();
        if (count == owners.size())
            continue;
        std::string ids;
        for (const GUID& id : owners)
            ids += (ids.empty() ? "" : ", ") + id.text();
        Logger::shared().warning("texture " + texture.text() +
                                 " has multiple owners but they are not properly tracked in sharedTextureOwners map!. actual owner "
                                 "ids: [" +
                                 ids + "] - sharedTextureOwners[textureId]: [" +
                                 (recorded == sharedTextureOwners.end() ? std::string() : ownerListText(recorded->second)) + "]");
    }

    // Removals, then texture files no texture of the project names.
    for (const Owner& owner : removals)
        removeSharedOwner(owner);
    // Built after the removals so that it reflects them. Textures pending deletion are included
    // because the last save may still name their files.
    std::unordered_set<std::string> known;
    for (const TextureHandle& texture : texturesToDelete)
        known.insert(texture.id().text());
    for (const auto& [owner, shared] : sharedTextures.value())
        known.insert(shared.id().text());
    for (const std::filesystem::path& entry : FileIO::getURLsRecursive(projectFolder / "Textures", true)) {
        // A path ending in a separator has no filename, so "Textures/X/" is first cut to
        // "Textures/X" and then gives X. Without this the name would be empty and match no known
        // texture.
        const std::filesystem::path plain = entry.has_filename() ? entry : entry.parent_path();
        const std::string name = plain.filename().string();
        if (known.contains(name))
            continue;
        Logger::shared().warning("texture " + name + " in project folder is not known by project.");
        // The path is deleted as it was listed; the shortened form serves only for the name. A
        // failed deletion is reported and the loop goes on to the next entry.
        if (repair)
            FileIO::printIfFailed(FileIO::deleteFile(entry));
    }
}

}  // namespace pemlark
