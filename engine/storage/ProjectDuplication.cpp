// ProjectDuplication: the copy of a project package under fresh ids for everything that carries one,
// built in the temporary duplicate folder and moved into the library only when complete.
#include "engine/storage/ProjectDuplication.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/StoredClipId.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>
#include <system_error>

namespace pemlark {
namespace {

bool isFolder(const std::filesystem::path& url) {
    std::error_code error;
    // The error_code overload answers false for a path that is missing or can't be inspected,
    // instead of throwing, so a folder deleted earlier in a loop is simply passed over.
    return std::filesystem::is_directory(url, error);
}

// One project package being copied: the id map (each old id entered once, under a fresh id) and
// the steps that rewrite the copy. A step that fails gives the reason, which duplicateProject prints.
class PackageCopy {
public:
    // The project and its resources are held by reference and rewritten in place, so both must
    // outlive this object. The source path only serves to check which files the package had; files
    // are moved, written and deleted under the copy path alone.
    PackageCopy(Project& project, ProjectResources& resources, std::filesystem::path source, std::filesystem::path copy)
        : mProject(project), mResources(resources), mSource(std::move(source)), mCopy(std::move(copy)) {}

    [[nodiscard]] static Error fail(const std::string& why) { return Error::io(why); }

    // A fresh id for old; fails when old was entered before (ids shared by two things).
    Status enter(const GUID& old, const GUID& fresh) {
        // emplace never overwrites, so a second entry for an id leaves the first in place and
        // reports failure. That stops the duplication before two things of the package could end
        // up sharing one fresh id.
        if (mMap.emplace(old, fresh).second) return {};
        return fail("the id " + old.text() + " is used twice");
    }
    [[nodiscard]] std::optional<GUID> mapped(const GUID& old) const {
        const auto it = mMap.find(old);
        // An empty result means the id was never entered. Callers choose what that means: most
        // drop the entry, scenes fails, and remapReferences leaves the old reference standing.
        return it == mMap.end() ? std::nullopt : std::optional<GUID>(it->second);
    }
    [[nodiscard]] bool contains(const GUID& old) const { return mMap.contains(old); }
    // A fresh id for an id that names files of the package.
    Result<GUID> enterFileId(const GUID& old) {
        // The check comes before the id is entered, because the id's text becomes part of paths
        // inside the copy. An id refused here leaves the map unchanged.
        if (!FileIO::fileNameForId(old.text())) return fail("the id \"" + old.text() + "\" cannot name a file");
        GUID fresh;
        PEMLARK_TRY(enter(old, fresh));
        return fresh;
    }

    // Moves a file of the copy to its new name; a file the source package lacks is not looked
    // for, one it has must arrive.
    Status moveFile(const std::filesystem::path& inSource, const std::filesystem::path& from,
                    const std::filesystem::path& to) const {
        // Existence is tested in the source, not in the copy. A file the package never had counts
        // as success, while one that is there but can't be moved in the copy is an error.
        if (!FileIO::fileExists(inSource)) return {};
        if (FileIO::move(from, to)) return {};
        return fail("cannot move " + from.string() + " to " + to.string());
    }
    [[nodiscard]] std::filesystem::path inSource(const std::filesystem::path& fileOfCopy) const {
        // This works on the path text alone and never touches the disk. With the copy at "tmp/N/",
        // the file "tmp/N/a/b" becomes "a/b" under the source folder.
        return mSource / fileOfCopy.lexically_relative(mCopy);
    }

    // These steps share the id map, so their order matters. Textures, videos and audio clips are
    // entered before clips, whose layers refer to them; clips adds the layer and drawing ids; the
    // later steps mostly translate what is in the map by then.
    Status textures();
    Status videos();
    Status audioClips();
    Status clips();
    void sharedTextures();
    void deletionBookkeeping();
    Status folders();
    Status scenes();
    void editState();
    Status thumbnails() const;

private:
    // The stored description of a video or audio clip, under the new id; it must be there.
    template <class Clip>
    Status rewriteDescription(const std::filesystem::path& from, const std::filesystem::path& to,
                              const GUID& fresh) const;
    Status copyClip(const GUID& old, const GUID& fresh);
    // The copies of a duplication join the clip's new drawings and layers and the id map.
    Status record(const DuplicationResult& result, IdSet<AnimationDrawing>& drawings, LayerStorage& layers);
    void remapReferences(const LayerStorage& layers) const;
    void remapData(AnimationClip& clip) const;
    [[nodiscard]] std::unordered_set<GUID> mappedSet(const std::unordered_set<GUID>& ids) const;
    [[nodiscard]] ProjectEditState::TrackSet mappedTracks(const ProjectEditState::TrackSet& tracks) const;
    [[nodiscard]] std::optional<KeyframeTrack> mappedTrack(const KeyframeTrack& track) const;

    Project& mProject;
    ProjectResources& mResources;
    std::filesystem::path mSource;
    std::filesystem::path mCopy;
    // One map serves every kind of id: project, textures, videos, audio clips, animation clips,
    // layers, drawings and folders. An id used by both a texture and a layer is therefore refused
    // just like one used by two textures.
    std::unordered_map<GUID, GUID> mMap;
    std::unordered_set<AnimationClipHandle> mClips;
};

Status PackageCopy::textures() {
    std::unordered_set<TextureHandle> copies;
    // The loop reads the old set and collects the new handles aside, so the resources still list
    // the old textures if a step fails midway.
    for (const TextureHandle& texture : mResources.textures.value()) {
        const Result<GUID> fresh = enterFileId(texture.id());
        if (!fresh) return fresh.error();
        copies.insert(TextureHandle(*fresh, texture.size(), mProject.pixelFormat(), false));
        const std::filesystem::path from = ProjectPaths::pathForTexture(texture.id(), mCopy);
        PEMLARK_TRY(moveFile(inSource(from), from, ProjectPaths::pathForTexture(*fresh, mCopy)));
    }
    mResources.textures.set(std::move(copies));
    return {};
}

// The id is stored inside the description as well as in its file name, so moving the file would
// not be enough. It is decoded, given the fresh id and encoded again under the new name.
template <class Clip>
Status PackageCopy::rewriteDescription(const std::filesystem::path& from, const std::filesystem::path& to,
                                       const GUID& fresh) const {
    const std::optional<std::vector<std::byte>> bytes = FileIO::readFile(from);
    if (!bytes) return fail("cannot read " + from.string());
    auto value = Serialization::parseJson(*bytes);
    if (!value) return fail(from.string() + ": " + value.error().message);
    // A JSON null parses without error, so it needs its own check before the clip is decoded from
    // it.
    if (value->isNull()) return fail(from.string() + " holds no description");
    auto clip = Clip::fromJson(*value);
    if (!clip) return fail(from.string() + ": " + clip.error().message);
    (*clip)->setId(fresh);
    auto encoded = Serialization::toBytes((*clip)->toJson());
    if (!encoded) return fail(to.string() + ": " + encoded.error().message);
    // The new file is written before the old one is deleted. A failed write ends the duplication,
    // while a failed delete is only printed, since the new description is already in place.
    if (Status written = FileIO::safeWrite(*encoded, to); !written) return fail(written.error().message);
    FileIO::printIfFailed(FileIO::deleteFile(from));
    return {};
}

Status PackageCopy::videos() {
    std::unordered_set<VideoClipHandle> copies;
    for (const VideoClipHandle& video : mResources.videos.value()) {
        const Result<GUID> fresh = enterFileId(video.id());
        if (!fresh) return fresh.error();
        copies.insert(VideoClipHandle(*fresh));
        const std::filesystem::path movie = ProjectPaths::pathForVideoData(video.id(), mCopy);
        // The movie data may be absent from the source package and is then passed over, but the
        // description rewritten next has to be readable.
        PEMLARK_TRY(moveFile(inSource(movie), movie, ProjectPaths::pathForVideoData(*fresh, mCopy)));
        PEMLARK_TRY(rewriteDescription<VideoClip>(ProjectPaths::pathForVideo(video.id(), mCopy),
                                                  ProjectPaths::pathForVideo(*fresh, mCopy), *fresh));
    }
    mResources.videos.set(std::move(copies));
    return {};
}

Status PackageCopy::audioClips() {
    std::unordered_set<AudioClipHandle> copies;
    for (const AudioClipHandle& audio : mResources.audioClips.value()) {
        const Result<GUID> fresh = enterFileId(audio.id());
        if (!fresh) return fresh.error();
        // The copy keeps the file type, because the path of the sound data is worked out from both
        // the handle and the path of the description. The old pair gives the place to move from
        // and the new pair the place to move to.
        const AudioClipHandle copy(*fresh, audio.fileType());
        copies.insert(copy);
        const std::filesystem::path from = ProjectPaths::pathForAudio(audio.id(), mCopy);
        const std::filesystem::path to = ProjectPaths::pathForAudio(*fresh, mCopy);
        const std::filesystem::path data = ProjectPaths::pathForAudioDataGivenAudioClipPath(audio, from);
        PEMLARK_TRY(moveFile(inSource(data), data, ProjectPaths::pathForAudioDataGivenAudioClipPath(copy, to)));
        PEMLARK_TRY(rewriteDescription<AudioClip>(from, to, *fresh));
    }
    mResources.audioClips.set(std::move(copies));
    return {};
}

// One duplicated layer can bring further layers and drawings with it, so a result is taken over as
// a whole. Afterwards contains() is true for every original the result names, which copyClip uses
// to find what is still left.
Status PackageCopy::record(const DuplicationResult& result, IdSet<AnimationDrawing>& drawings, LayerStorage& layers) {
    drawings.add(result.drawings);
    layers.add(result.layers);
    // The result lists copy first and original second, while the map runs from original to copy,
    // hence the swapped arguments. An original that was already copied makes this fail.
    for (const auto& [copy, original] : result.originalLayerIds)
        PEMLARK_TRY(enter(original, copy));
    for (const auto& [copy, original] : result.originalDrawingIds)
        PEMLARK_TRY(enter(original, copy));
    return {};
}

// Runs on the copied layers, which still refer to the package's old videos, audio clips and clips.
// A reference whose id is not in the map is left as it is. The casts rely on type() matching the
// layer's real class.
void PackageCopy::remapReferences(const LayerStorage& layers) const {
    for (const auto& [_, layer] : layers) {
        switch (layer->type()) {
        case LayerType::video: {
            auto& video = static_cast<VideoLayer&>(*layer);
            if (const auto id = mapped(video.clip.id())) video.clip = VideoClipHandle(*id);
            break;
        }
        case LayerType::audioClip: {
            auto& audio = static_cast<AudioClipLayer&>(*layer);
            if (audio.audioClip)
                if (const auto id = mapped(audio.audioClip->id())) audio.audioClip = AudioClipHandle(*id, audio.audioClip->fileType());
            if (audio.videoClip)
                if (const auto id = mapped(audio.videoClip->id())) audio.videoClip = VideoClipHandle(*id);
            break;
        }
        case LayerType::symbol: {
            auto& symbol = static_cast<SymbolLayer&>(*layer);
            // The target clip may not have been copied yet. Its id is known all the same, because
            // clips() enters every clip id before the first copy.
            if (const auto id = mapped(symbol.clip.id)) symbol.clip = AnimationClipHandle{*id};
            break;
        }
        default:
            break;
        }
    }
}

// Needs the ids of all the clip's copied layers in the map. Layers without a copy drop out and the
// rest keep their order: a parent P with children A and B, where B has no copy, becomes P' with A'
// alone.
void PackageCopy::remapData(AnimationClip& clip) const {
    AnimationClip::Data& data = clip.data;
    TransformHierarchy hierarchy;
    for (const GUID& root : data.transformHierarchy.roots)
        if (const auto id = mapped(root)) hierarchy.roots.push_back(*id);
    for (const auto& [parent, children] : data.transformHierarchy.children) {
        const auto id = mapped(parent);
        if (!id) continue;
        // Indexing creates the entry at once, so a mapped parent stays in the hierarchy with an
        // empty list even when none of its children were copied.
        std::vector<GUID>& list = hierarchy.children[*id];
        for (const GUID& child : children)
            if (const auto c = mapped(child)) list.push_back(*c);
    }
    data.transformHierarchy = std::move(hierarchy);
    data.cameraLayer = data.cameraLayer ? mapped(*data.cameraLayer) : std::nullopt;
    std::vector<GUID> order;
    for (const GUID& layer : data.animationLayerOrder)
        if (const auto id = mapped(layer)) order.push_back(*id);
    data.animationLayerOrder = std::move(order);
}

// How many enclosing groups and effect targets of the clip's layers lead up from a layer (a
// cycle in damaged data stops at the layer count), so that a layer is copied after the layers
// that copy it along.
int64_t nestingDepth(const BaseLayer& layer, const LayerStorage& layers) {
    int64_t depth = 0;
    const BaseLayer* at = &layer;
    // A sound chain through n layers takes at most n - 1 steps, so the limit never cuts one short.
    // Two layers that name each other, in a clip of three, end at depth 3 instead of looping
    // forever.
    while (depth < layers.count()) {
        // An effect target takes precedence over the parent group when a layer has both.
        const std::optional<GUID>& up = at->effectTargetId ? at->effectTargetId : at->parentGroupId;
        const std::shared_ptr<BaseLayer> next = up ? layers[*up] : nullptr;
        if (!next) break;
        at = next.get();
        ++depth;
    }
    return depth;
}

// Expects the ids of all clips, videos and audio clips to be in the map. The clip is loaded from
// its old file, its layers and drawings are duplicated into new containers while the originals
// stay readable in the clip, and the containers are then exchanged and the clip saved under the
// fresh id.
Status PackageCopy::copyClip(const GUID& old, const GUID& fresh) {
    const std::filesystem::path from = ProjectPaths::pathForAnimation(old, mCopy);
    const std::shared_ptr<AnimationClip> clip = AnimationClipLoader::load(from);
    if (!clip) return fail("cannot read the clip " + from.string());
    clip->setId(fresh);

    IdSet<AnimationDrawing> drawings;
    LayerStorage layers;
    // The ordered layers come first, along with whatever their duplication brings. An id listed
    // here without a layer is an error, unlike the unused layers and drawings handled below.
    for (const GUID& id : clip->data.animationLayerOrder) {
        const std::shared_ptr<BaseLayer> layer = clip->getLayer(id);
        if (!layer) return fail("the clip " + old.text() + " has no layer " + id.text());
        PEMLARK_TRY(record(duplicateLayer(*layer, *clip, {true}), drawings, layers));
    }
    // Fewer copies than originals means that some drawings were not reached through any ordered
    // layer. If the clip has five and the layers brought four, the fifth is missing from the map
    // and is duplicated on its own, so nothing is lost.
    if (drawings.count() != clip->drawings.count()) {
        for (const auto& [id, drawing] : clip->drawings)
            if (!contains(id)) PEMLARK_TRY(record(duplicateDrawing(*drawing, *clip), drawings, layers));
        Logger::shared().warning("Animation clip " + old.text() + " has unused drawings!");
    }
    if (layers.count() != clip->layers.count()) {
        std::vector<std::pair<int64_t, std::shared_ptr<BaseLayer>>> unused;
        for (const auto& [id, layer] : clip->layers)
            if (!contains(id)) unused.emplace_back(nestingDepth(*layer, clip->layers), layer);
        // Outer layers go first, and ties are settled by id text so that the order does not depend
        // on how the storage iterates.
        std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->id().text() < b.second->id().text();
        });
        // The second check is needed because an earlier round may have copied this layer along.
        // With an unused group G at depth 0 and its child C at depth 1, G brings C and C is
        // skipped. Starting with C would make G's copy enter C again and fail.
        for (const auto& [_, layer] : unused)
            if (!contains(layer->id())) PEMLARK_TRY(record(duplicateLayer(*layer, *clip, {true}), drawings, layers));
        Logger::shared().warning("Animation clip " + old.text() + " has unused layers!");
    }
    // From here the clip no longer needs its original layers. References are changed while the
    // copies are still in the local container, and remapData comes last because it translates the
    // clip's remaining ids through the map that record filled.
    remapReferences(layers);
    clip->drawings = std::move(drawings);
    clip->layers = std::move(layers);
    remapData(*clip);

    const std::filesystem::path to = ProjectPaths::pathForAnimation(fresh, mCopy);
    if (FileIO::fileExists(to)) FileIO::printIfFailed(FileIO::deleteFile(to));
    if (Status saved = AnimationClipLoader::save(*clip, to); !saved) return fail(to.string() + ": " + saved.error().message);
    // The old file goes only after the new one is saved, and the folder loop below depends on it
    // being gone to find its folder empty.
    FileIO::printIfFailed(FileIO::deleteFile(from));
    // The folders an older nested id made, once empty.
    const std::filesystem::path folder = ProjectPaths::pathForAnimation(fresh, mCopy).lexically_normal().parent_path();
    // For a plain id the old file lies in the same folder as the new one and the loop does not
    // run. For "V/C" the folder V is removed once empty, and the climb ends at the clip folder.
    // Both paths are normalised because they are compared as text. A folder that can't be deleted
    // keeps its parent from being empty, which also ends the climb.
    for (std::filesystem::path up = from.lexically_normal().parent_path(); up != folder && up.has_relative_path() &&
                                                                          FileIO::getURLs(up).empty();
         up = up.parent_path())
        FileIO::printIfFailed(FileIO::deleteDirectory(up));
    return {};
}

Status PackageCopy::clips() {
    // Two passes: all clip ids are entered first and the clips copied afterwards. If the first
    // clip holds a symbol of the last one, the last one's fresh id is already known when that
    // symbol is remapped.
    std::vector<std::pair<GUID, GUID>> pairs;
    for (const AnimationClipHandle& clip : mResources.animations.value()) {
        // Older saves kept a movie's clip at "<video id>/<id>": its copy takes a plain fresh id.
        if (const auto nested = nestedPathForClipId(clip.id.text()); !nested)
            return fail("the id \"" + clip.id.text() + "\" cannot name a file");
        const GUID fresh;
        PEMLARK_TRY(enter(clip.id, fresh));
        pairs.emplace_back(clip.id, fresh);
        mClips.insert(AnimationClipHandle{fresh});
    }
    for (const auto& [old, fresh] : pairs)
        PEMLARK_TRY(copyClip(old, fresh));
    mResources.animations.set(mClips);
    return {};
}

// Runs after textures and clips, since an entry survives only if both its texture and its owning
// layer are in the map. Anything else is dropped with a warning and does not fail the duplication.
void PackageCopy::sharedTextures() {
    using Owner = SharedTexture::Owner;
    std::unordered_map<Owner, SharedTexture> shared;
    for (const auto& [owner, texture] : mResources.sharedTextures.value()) {
        const auto layer = mapped(owner.layer);
        const auto id = mapped(texture.id());
        if (!layer || !id) {
            Logger::shared().warning("Texture " + texture.id().text() + " has no existing owner!");
            continue;
        }
        shared.emplace(Owner{owner.type, *layer},
                       SharedTexture{TextureHandle(*id, texture.texture.size(), texture.texture.pixelFormat(), false),
                                     texture.contentArea});
    }
    ProjectResources::OwnerLists owners;
    for (const auto& [textureId, list] : mResources.sharedTextureOwners) {
        const auto id = mapped(textureId);
        if (!id) {
            Logger::shared().warning("Texture " + textureId.text() + " has no existing owner!");
            continue;
        }
        // The entry is created before the owners are looked at, so a texture with a copy keeps a
        // list even if none of its owners has one. Owners without a copy are left out without a
        // warning.
        std::vector<Owner>& copies = owners[*id];
        for (const Owner& owner : list)
            if (const auto layer = mapped(owner.layer)) copies.push_back(Owner{owner.type, *layer});
    }
    mResources.sharedTextures.set(std::move(shared));
    mResources.sharedTextureOwners = std::move(owners);
}

// Pending deletions carry over only for resources that were copied. A texture waiting to be
// deleted that is absent from the project's texture list has no fresh id, so the copy forgets it.
void PackageCopy::deletionBookkeeping() {
    std::unordered_set<TextureHandle> textures;
    for (const TextureHandle& t : mResources.texturesToDelete)
        if (const auto id = mapped(t.id())) textures.insert(TextureHandle(*id, t.size(), t.pixelFormat(), false));
    std::unordered_set<AnimationClipHandle> clips;
    for (const AnimationClipHandle& c : mResources.animationsToDelete)
        if (const auto id = mapped(c.id)) clips.insert(AnimationClipHandle{*id});
    std::unordered_set<VideoClipHandle> videos;
    for (const VideoClipHandle& v : mResources.videosToDelete)
        if (const auto id = mapped(v.id())) videos.insert(VideoClipHandle(*id));
    std::unordered_set<AudioClipHandle> audio;
    for (const AudioClipHandle& a : mResources.audioClipsToDelete)
        if (const auto id = mapped(a.id())) audio.insert(AudioClipHandle(*id, a.fileType()));
    mResources.texturesToDelete = std::move(textures);
    mResources.animationsToDelete = std::move(clips);
    mResources.videosToDelete = std::move(videos);
    mResources.audioClipsToDelete = std::move(audio);
    mResources.texturesSafeToDelete.clear();
    mResources.deletedResourceIds.set(mappedSet(mResources.deletedResourceIds.value()));
}

Status PackageCopy::folders() {
    // All folder ids are entered before any folder is rebuilt, because a folder's children may be
    // folders that come later in the iteration.
    for (const auto& [id, _] : mResources.folders.folders)
        PEMLARK_TRY(enter(id, GUID()));
    Folders copies;
    for (const auto& [id, folder] : mResources.folders.folders) {
        Folder copy = folder;
        // Dereferencing without a check holds because the loop above entered every id that this
        // one visits.
        copy.id = *mapped(id);
        copy.children = mappedSet(folder.children);
        copies.add(std::move(copy));
    }
    mResources.folders = std::move(copies);
    // The open-folder stack and the change flags start empty in the copy instead of being
    // translated.
    mResources.folderStack = {};
    mResources.changeFlags.set({});
    return {};
}

Status PackageCopy::scenes() {
    std::vector<AnimationClipHandle> scenes;
    for (const AnimationClipHandle& scene : mProject.scenes()) {
        const auto id = mapped(scene.id);
        // A scene without a copied clip is an error and is not dropped, so the copy has exactly as
        // many scenes as the original, in the same order.
        if (!id) return fail("the scene " + scene.id.text() + " is no clip of the project");
        scenes.push_back(AnimationClipHandle{*id});
    }
    mProject.setScenes(std::move(scenes));
    return {};
}

// Ids without a copy are left out, so the result can be smaller than the input.
std::unordered_set<GUID> PackageCopy::mappedSet(const std::unordered_set<GUID>& ids) const {
    std::unordered_set<GUID> out;
    for (const GUID& id : ids)
        if (const auto m = mapped(id)) out.insert(*m);
    return out;
}

// The track on the new layer; none when it names no layer that was copied.
std::optional<KeyframeTrack> PackageCopy::mappedTrack(const KeyframeTrack& track) const {
    const auto fresh = mapped(track.layerId);
    if (!fresh) return std::nullopt;
    return KeyframeTrack{*fresh, track.channel};
}

ProjectEditState::TrackSet PackageCopy::mappedTracks(const ProjectEditState::TrackSet& tracks) const {
    ProjectEditState::TrackSet out;
    for (const KeyframeTrack& track : tracks)
        if (auto copy = mappedTrack(track)) out.insert(std::move(*copy));
    return out;
}

// Has to follow clips, which enters the layers and drawings that the selections name. An id
// without a copy clears a single selection or disappears from a set, and never fails the
// duplication.
void PackageCopy::editState() {
    ProjectEditState& s = mProject.mutableEditState();
    auto one = [&](std::optional<GUID>& id) { id = id ? mapped(*id) : std::nullopt; };
    one(s.selectedClip);
    one(s.selectedAnimationLayer);
    one(s.selectedDrawingLayer);
    one(s.selectedDrawing);
    one(s.selectedEffect);
    for (std::unordered_set<GUID>* set :
         {&s.secondarySelectedAnimationLayers, &s.secondarySelectedDrawingLayers, &s.secondarySelectedAnimationDrawings,
          &s.secondarySelectedEffects, &s._legacyCollapsedAnimationLayerGroups, &s._legacyCollapsedContentLayerGroups})
        *set = mappedSet(*set);
    s.selectedChannelsOrGroups = mappedTracks(s.selectedChannelsOrGroups);

    std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>> keyframes;
    // The keyframe indices are kept unchanged, as only the layer that the track belongs to gets a
    // new id.
    for (const auto& [track, indices] : s.selectedKeyframeIndices)
        if (auto copy = mappedTrack(track)) keyframes.emplace(std::move(*copy), indices);
    s.selectedKeyframeIndices = std::move(keyframes);
    // Two ids are translated here: the layer used as key and the layer named in each track. A key
    // without a copy takes its whole set with it.
    for (auto* perLayer : {&s.hiddenChannelsOrGroupsPerAnimationLayer, &s.expandedChannelGroupsPerAnimationLayer}) {
        std::unordered_map<GUID, ProjectEditState::TrackSet> out;
        for (const auto& [layer, tracks] : *perLayer)
            if (const auto fresh = mapped(layer)) out.emplace(*fresh, mappedTracks(tracks));
        *perLayer = std::move(out);
    }
    std::unordered_map<GUID, PerClipEditState> perClip;
    for (const auto& [clip, state] : s.perClipState)
        if (const auto id = mapped(clip)) perClip.emplace(*id, state);
    s.perClipState = std::move(perClip);
}

// The clip thumbnails directly in "Thumbnails/" follow their clips; the folders left empty go.
Status PackageCopy::thumbnails() const {
    const std::filesystem::path folder = mCopy / "Thumbnails" / "";
    const std::filesystem::path base = folder.lexically_normal();
    // The list is taken before anything is moved, so the thumbnails placed by this loop are not
    // visited a second time under their new names.
    const std::vector<std::filesystem::path> entries = FileIO::getURLsRecursive(folder, true);
    for (const std::filesystem::path& entry : entries) {
        if (isFolder(entry)) continue;
        // What remains is the path below "Thumbnails/" without its extension. "x.png" gives "x",
        // one part, and is handled; "a/x.png" gives two parts and stays where it is.
        const std::filesystem::path name = entry.lexically_normal().replace_extension().lexically_relative(base);
        if (name.empty() || std::distance(name.begin(), name.end()) != 1) continue;
        const auto id = mapped(GUID(name.string()));
        if (!id) continue;
        const std::filesystem::path to = ProjectPaths::pathForClipThumbnail(*id, mCopy);
        // The result is ignored because a folder that could not be created shows up as a failed
        // move on the next line.
        if (!FileIO::fileExists(to)) (void)FileIO::createAllIntermediateDirectories(to);
        if (!FileIO::move(entry, to)) return fail("cannot move " + entry.string() + " to " + to.string());
    }
    // A separate loop, run after all the moves, so that folders emptied by them are found as well.
    for (const std::filesystem::path& entry : entries)
        if (isFolder(entry) && entry.lexically_normal() != base && FileIO::getURLs(entry).empty())
            FileIO::printIfFailed(FileIO::deleteDirectory(entry));
    return {};
}

// Progress is optional, so callers can report a value without testing for null.
void setProgress(Progress* progress, float value) {
    if (progress) progress->setValue(value);
}

}  // namespace

ProjectDuplication::ProjectDuplication(std::shared_ptr<ProjectLibrary> library) : mLibrary(std::move(library)) {}

Result<GUID> ProjectDuplication::duplicateProject(const std::filesystem::path& projectFolder, Progress* progress,
                                                  bool addPostfixToName) {
    return duplicatePackage(*mLibrary, projectFolder, progress, addPostfixToName);
}

// The steps change only the loaded project object and the temporary copy, and the library learns
// of the copy at the very end. Their changes to the project and its resources stay in memory until
// the save near the end writes them into the copy's database.
Result<GUID> ProjectDuplication::duplicatePackage(ProjectLibrary& library, const std::filesystem::path& projectFolder,
                                                  Progress* progress, bool addPostfixToName) {
    if (progress) progress->beginLocalRanges(std::nullopt);
    // Closes the progress range opened above, so every return from here on has to pass through it.
    // A plain return would leave the range open.
    auto finish = [&](Result<GUID> result) {
        if (progress) progress->endLocalRanges();
        return result;
    };
    const std::shared_ptr<ProjectLibraryServices> services = library.engine();
    // Changes still in memory are written out before the package is copied, here for loaded
    // resources and further down for animation clips. Without services there is nothing to flush
    // and the files are copied as they stand.
    if (services) services->resourceManager().saveLoadedResources();

    const std::shared_ptr<Project> project =
        Project::load(projectFolder / "data", nullptr, ProjectResources::registryFactory());
    const auto resources = project ? project->resources() : nullptr;
    const auto failure = [&](const Error& error) {
        return Error(error.code, "Project duplication of " + projectFolder.string() + " failed: " + error.message);
    };
    if (!resources) return finish(failure(Error::invalid("the project cannot be read")));
    const GUID oldId = project->id();
    // Looked up under the old id, since the library tree does not know the new one. The result is
    // empty when the project lies in no folder, and the copy is then not put in one either.
    const std::optional<GUID> parentFolder = library.folders.read([&](const Folders& tree) -> std::optional<GUID> {
        const auto it = tree.parentFolders.find(oldId);
        return it == tree.parentFolders.end() ? std::nullopt : std::optional<GUID>(it->second);
    });
    if (services)
        if (Status saved = services->animationClips().saveAllChanges(oldId); !saved)
            Logger::shared().error(saved.error().message);

    const GUID newId;
    project->setId(newId);
    const std::filesystem::path copy = ProjectPaths::tempProjectDuplicateDir() / newId.text() / "";
    PackageCopy steps(*project, *resources, projectFolder, copy);
    // The project's own id is entered first, so a resource that reuses it is refused later as a
    // duplicate.
    if (Status entered = steps.enter(oldId, newId); !entered) return finish(failure(entered.error()));

    // The whole temporary folder is emptied, not just this copy's part of it, so only one
    // duplication may be under way at a time.
    if (FileIO::fileExists(ProjectPaths::tempProjectDuplicateDir())) FileIO::printIfFailed(FileIO::deleteDirectory(ProjectPaths::tempProjectDuplicateDir()));
    (void)FileIO::createDirectory(ProjectPaths::tempProjectDuplicateDir());
    // From here on every failure removes the copy.
    auto fail = [&](const Error& error) {
        // The copy may not exist yet, for instance when copying the package failed at once, hence
        // the test.
        if (FileIO::fileExists(copy)) FileIO::printIfFailed(FileIO::deleteDirectory(copy));
        return finish(failure(error));
    };
    if (!FileIO::copy(projectFolder, copy)) return fail(Error::io("cannot copy the package to " + copy.string()));
    // The copy is of the last save: its committed files in place, nothing staged for a later one.
    if (Status complete = ProjectSaves::completeCommittedSave(*project, copy); !complete)
        return fail(Error::io("cannot finish the last save in the copy: " + complete.error().message));
    // Unlike most deletions here, this one must succeed, or the copy would carry staged files
    // along into the library.
    if (const std::filesystem::path staging = copy / std::string(ProjectSaves::stagingFolderName); FileIO::fileExists(staging))
        if (Status removed = FileIO::deleteDirectory(staging); !removed) return fail(removed.error());
    // The generation number is kept and also recorded for the new id, so the copy's database and
    // the record of its last save start out equal.
    project->setSaveCommit({project->saveCommit().generation, {}, {}});
    ProjectSaves::setSavedGeneration(newId, project->saveCommit().generation);
    setProgress(progress, 0.2f);
    if (Status done = steps.textures(); !done) return fail(done.error());
    setProgress(progress, 0.4f);
    if (Status done = steps.videos(); !done) return fail(done.error());
    setProgress(progress, 0.5f);
    if (Status done = steps.audioClips(); !done) return fail(done.error());
    setProgress(progress, 0.6f);
    if (Status done = steps.clips(); !done) return fail(done.error());
    setProgress(progress, 0.8f);
    // These steps rely on the texture, clip and layer ids entered above. Folders and scenes follow
    // because they translate ids of the same map.
    steps.sharedTextures();
    steps.deletionBookkeeping();
    if (Status done = steps.folders(); !done) return fail(done.error());
    if (Status done = steps.scenes(); !done) return fail(done.error());
    steps.editState();
    setProgress(progress, 0.9f);

    // Done before the save below, which is what stores the new name.
    if (addPostfixToName) project->setName(project->name() + " " + localized("action.duplicate_item.postfix"));
    // The copied database still holds the old ids. It is removed so that the save writes a new one
    // from the project in memory, where all the steps above left their results.
    FileIO::printIfFailed(FileIO::deleteFile(copy / "data"));
    if (Status saved = project->save(copy / "data"); !saved)
        return fail(Error::io("cannot write the project database: " + saved.error().message));
    // This step only moves files and changes nothing in the project, so it can follow the save.
    if (Status done = steps.thumbnails(); !done) return fail(done.error());
    if (!FileIO::move(copy, ProjectPaths::projectFolderPath(newId))) return fail(Error::io("cannot move the copy into the library"));

    // The project is listed only once its folder is in place, and nothing after the move can fail,
    // so a failure never leaves an entry in the library to be undone.
    library.projects.update([&](ProjectLibrary::ProjectsCollection& list) { list.append(project); });
    if (parentFolder) library.folders.update([&](Folders& tree) { tree.add(newId, *parentFolder); });
    setProgress(progress, 1.0f);
    return finish(newId);
}

}  // namespace pemlark
