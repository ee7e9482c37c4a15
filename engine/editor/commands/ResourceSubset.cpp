/*
 * Builds a fresh registry by a worklist walk that starts from the given handles. Each accepted
 * handle goes into the result and onto the list; clip entries are then opened, and the layers in
 * them feed further handles back into the same list until it runs dry. One set of seen ids covers
 * the whole walk, so shared or mutually nested clips are opened once. Folders are copied in a
 * second pass, and a last pass trims their children against what the first two gathered, so the
 * three must run in this order.
 */
#include "engine/editor/commands/ResourceSubset.hpp"

#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace {

using Owner = SharedTexture::Owner;

// Copies the typed handle to the heap and wraps it as the shared alternative of the project
// handle. The concrete type survives behind the base pointer, which is what lets add() tell video
// from audio again with handleAs.
template <class Handle>
AnyProjectResourceHandle subsetResourceHandle(const Handle& handle) {
    return AnyProjectResourceHandle{std::shared_ptr<const ResourceHandle>(std::make_shared<Handle>(handle))};
}

// The walk over the subset: what was added, what is still to be walked, and the first owner met
// of each texture.
struct SubsetWalk {
    // A reference, so the registry has to outlive the walk.
    ProjectResources& result;
    std::vector<AnyProjectResourceHandle> worklist;
    std::unordered_set<GUID> seen;
    // Keyed by texture id, not by layer: it tells whether a texture is already in the result and
    // through which owner.
    std::unordered_map<GUID, Owner> firstOwners;

    void add(const AnyProjectResourceHandle& handle) {
        // The id is marked before anything else happens. A clip reached again through another
        // symbol, even one nested in itself, stops here, which is what ends the walk on cycles.
        if (!seen.insert(handle.id()).second) return;
        worklist.push_back(handle);
        if (const auto* clip = std::get_if<AnimationClipHandle>(&handle.handle)) {
            result.add(*clip);
            return;
        }
        const auto& resource = std::get<std::shared_ptr<const ResourceHandle>>(handle.handle);
        if (!resource) return;
        if (const auto* video = handleAs<VideoClipHandle>(*resource)) result.add(*video);
        else if (const auto* audio = handleAs<AudioClipHandle>(*resource)) result.add(*audio);
    }

    // One level only: symbol clips found here are queued, not entered, and the loop in
    // exportResourceSubset opens them later.
    void addLayersOf(const AnimationClip& clip, const ProjectResources& source) {
        for (const auto& [id, layer] : clip.layers) {
            switch (layer->type()) {
            case LayerType::pixel:
                if (const auto* pixel = layerAs<PixelLayer>(layer.get())) addTextureOf(*pixel, source);
                break;
            case LayerType::symbol:
                if (const auto* symbol = layerAs<SymbolLayer>(layer.get()))
                    add(AnyProjectResourceHandle{symbol->clip});
                break;
            case LayerType::audioClip:
                // The sound may come from an audio clip or from a video, so the two are tested
                // separately.
                if (const auto* audio = layerAs<AudioClipLayer>(layer.get())) {
                    if (audio->audioClip) add(subsetResourceHandle(*audio->audioClip));
                    if (audio->videoClip) add(subsetResourceHandle(*audio->videoClip));
                }
                break;
            case LayerType::video:
                if (const auto* video = layerAs<VideoLayer>(layer.get())) add(subsetResourceHandle(video->clip));
                break;
            default:
                break;
            }
        }
    }

    // The layer's texture joins the result, the layer as its owner, beside the owner that
    // brought it in first.
    void addTextureOf(const PixelLayer& layer, const ProjectResources& source) {
        const Owner owner = layer.owner();
        // The texture is looked up and copied out inside the read callback, so nothing refers to
        // the map after read returns.
        const std::optional<SharedTexture> shared = source.sharedTextures.read(
            [&](const auto& map) -> std::optional<SharedTexture> {
                const auto found = map.find(owner);
                return found == map.end() ? std::nullopt : std::optional<SharedTexture>(found->second);
            });
        if (!shared) return;
        // Empty for the first layer met with this texture, else that first layer's owner. With
        // layers A and B sharing texture T, the calls are (T, none, A) and then (T, A, B).
        std::optional<Owner> current;
        if (const auto first = firstOwners.find(shared->id()); first != firstOwners.end()) current = first->second;
        else firstOwners.emplace(shared->id(), owner);
        result.addSharedOwner(*shared, current, owner);
    }
};

// Decides what a caller may name directly. Animation clips are the other alternative of the
// variant and pass at once; a null resource pointer is turned away before its type is read.
bool isKeptDirectly(const AnyProjectResourceHandle& handle) {
    const auto* resource = std::get_if<std::shared_ptr<const ResourceHandle>>(&handle.handle);
    if (!resource) return true;
    if (!*resource) return false;
    const ResourceType type = (*resource)->type();
    return type == ResourceType::videoClip || type == ResourceType::audioClip;
}

}  // namespace

std::shared_ptr<ProjectResources> exportResourceSubset(std::span<const AnyProjectResourceHandle> handles,
                                                       std::span<const GUID> folderIds, const Project& project,
                                                       AnimationClipManager& clips) {
    auto result = std::make_shared<ProjectResources>();
    const auto source = project.resources();
    SubsetWalk walk{*result, {}, {}, {}};

    std::unordered_set<GUID> given;
    for (const AnyProjectResourceHandle& handle : handles) {
        if (!given.insert(handle.id()).second || !isKeptDirectly(handle)) continue;
        walk.add(handle);
    }
    // Entries appended during the walk are walked too.
    for (size_t i = 0; i < walk.worklist.size(); ++i) {
        const auto* handle = std::get_if<AnimationClipHandle>(&walk.worklist[i].handle);
        if (!handle) continue;
        // push_back in add() may reallocate the vector, which would leave the pointer into it
        // dangling.
        const AnimationClipHandle clipHandle = *handle;  // the worklist may grow below
        const std::shared_ptr<AnimationClip> clip = clips.get(clipHandle, project.id());
        if (!clip || !source) continue;
        walk.addLayersOf(*clip, *source);
    }

    if (source) {
        // Depth first with an explicit stack. The child list of a folder mixes folders and
        // resources, so a child is pushed when the project knows it as a folder.
        std::vector<GUID> stack(folderIds.begin(), folderIds.end());
        while (!stack.empty()) {
            const GUID id = stack.back();
            stack.pop_back();
            const Folder* folder = source->folders.getFolder(id);
            if (!folder) continue;
            result->folders.add(*folder);
            for (const GUID& child : folder->children)
                if (source->folders.getFolder(child)) stack.push_back(child);
        }
    }
    // The folders were copied with their full child lists. Once the ids of all clips, audio and
    // videos in the result are known, children outside the subset can be dropped; running this
    // before the walk ends would drop too much.
    std::unordered_set<GUID> kept;
    for (const AnimationClipHandle& h : result->animations.value()) kept.insert(h.id);
    for (const AudioClipHandle& h : result->audioClips.value()) kept.insert(h.id());
    for (const VideoClipHandle& h : result->videos.value()) kept.insert(h.id());
    result->folders.removeUnknownItems(kept);
    return result;
}

}  // namespace pemlark
