/*
 * Collects copied layers and drawings in one bundle and later writes that bundle into a clip. The
 * constructors seed a bundle with a single copy, merge folds one bundle into another, and apply
 * does the writing, leaving the bundle itself unchanged. Inside apply the order counts: layers
 * enter the clip before the hierarchy is grafted, because a parent is accepted only if the clip
 * holds a layer of its id.
 */
#include "engine/model/clip/DuplicationResult.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/ClipEditHistory.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <unordered_set>

namespace pemlark {

// The copy must not be null, as its id is read at once. The move into the storage comes last,
// since the pointer may be empty after it.
DuplicationResult::DuplicationResult(const BaseLayer& original, std::shared_ptr<BaseLayer> copy) : id(copy->id()) {
    originalLayerIds.emplace(copy->id(), original.id());
    layers.add(std::move(copy));
}

DuplicationResult::DuplicationResult(const AnimationDrawing& original, std::shared_ptr<AnimationDrawing> copy)
    : id(copy->id()) {
    originalDrawingIds.emplace(copy->id(), original.id());
    drawings.add(std::move(copy));
}

void DuplicationResult::merge(const DuplicationResult& other) {
    drawings.add(other.drawings);
    for (const auto& [layerId, layer] : other.layers) layers.addOrReplace(layer);
    textures.insert(textures.end(), other.textures.begin(), other.textures.end());
    for (const auto& [newId, originalId] : other.originalLayerIds) originalLayerIds.insert_or_assign(newId, originalId);
    for (const auto& [newId, originalId] : other.originalDrawingIds)
        originalDrawingIds.insert_or_assign(newId, originalId);
    // Lists under a shared parent are joined without looking for duplicates: ours [a, b] and
    // theirs [c] give [a, b, c].
    for (const auto& [parent, children] : other.transformHierarchy.children) {
        std::vector<GUID>& list = transformHierarchy.children[parent];
        list.insert(list.end(), children.begin(), children.end());
    }
    duplicatedBoneEffectsIds.insert(duplicatedBoneEffectsIds.end(), other.duplicatedBoneEffectsIds.begin(),
                                    other.duplicatedBoneEffectsIds.end());
}

std::shared_ptr<BaseLayer> DuplicationResult::getLayer(const GUID& layerId) const { return layers[layerId]; }

namespace {

using Owner = SharedTexture::Owner;

// The copies become further owners of their originals' textures.
void shareTextures(const std::vector<DuplicationResult::DuplicatedSharedTexture>& records, ProjectResources& resources,
                   bool originalIsInClipboard,
                   const std::optional<std::unordered_map<GUID, SharedTexture>>& textureMap) {
    // A local list of owners per texture, fetched once and then kept up to date by the loop. It is
    // filled whenever a map was passed, so the dereference below is valid.
    std::optional<ProjectResources::OwnerLists> owners;
    if (textureMap) owners = resources.getOwnersPerSharedTexture();
    for (const auto& record : records) {
        const Owner newOwner{Owner::OwnerType::layer, record.newOwnerId};
        if (textureMap && !textureMap->empty()) {
            if (const auto found = textureMap->find(record.originalOwnerId); found != textureMap->end()) {
                const SharedTexture& texture = found->second;
                std::vector<Owner>& list = (*owners)[texture.id()];
                // The first listed owner stands for the texture's present owners; with none
                // listed, the new owner is added without one.
                const std::optional<Owner> current = list.empty() ? std::nullopt : std::optional<Owner>(list.front());
                resources.addSharedOwner(texture, current, newOwner);
                // Keeps the local list in step with the registry. If two copies A and B share a
                // texture that had no owner, A is added without a present owner and B is then
                // added with A as that owner.
                list.push_back(newOwner);
                continue;
            }
        }
        // Reached when no map was passed, or when it is empty or lacks this owner. The original is
        // then sought under the one owner type the caller chose, and a record whose owner isn't
        // registered is passed over.
        const Owner original{originalIsInClipboard ? Owner::OwnerType::clipboard : Owner::OwnerType::layer,
                             record.originalOwnerId};
        const std::optional<SharedTexture> texture =
            resources.sharedTextures.read([&](const std::unordered_map<Owner, SharedTexture>& map) {
                const auto it = map.find(original);
                return it == map.end() ? std::nullopt : std::optional<SharedTexture>(it->second);
            });
        if (texture) resources.addSharedOwner(*texture, original, newOwner);
    }
}

}  // namespace

void DuplicationResult::apply(ClipEditHistory* history, AnimationClip& clip, Project& project,
                              bool originalIsInClipboard,
                              const std::optional<std::unordered_map<GUID, SharedTexture>>& originalOwnerToSharedTexture,
                              const std::optional<std::unordered_map<GUID, GUID>>& hierarchyIdRemapping) const {
    // Pairs with endEdits at the bottom; an early return added between them would leave the group
    // open.
    if (history) history->beginEdits();

    for (const auto& [layerId, layer] : layers) {
        if (clip.layers[layerId]) continue;
        clip.layers.add(layer);
        if (history) history->registerAddedLayer(layer, clip, false);
    }
    for (const auto& [drawingId, drawing] : drawings) {
        // Registered while the clip still holds any drawing of the same id, which the next line
        // replaces.
        if (history) history->registerAddedDrawing(*drawing, clip);
        clip.drawings.addOrReplace(drawing);
    }

    if (!textures.empty())
        if (const auto resources = project.resources())
            shareTextures(textures, *resources, originalIsInClipboard, originalOwnerToSharedTexture);

    if (!transformHierarchy.children.empty()) {
        TransformHierarchy& hierarchy = clip.data.transformHierarchy;
        for (const auto& [originalParent, children] : transformHierarchy.children) {
            GUID parent = originalParent;
            if (hierarchyIdRemapping)
                if (const auto it = hierarchyIdRemapping->find(parent); it != hierarchyIdRemapping->end())
                    parent = it->second;
            // The check uses the remapped id. The layers added above count too, so a copied group
            // can be the parent of its copied children.
            if (!clip.layers[parent]) continue;
            // Called before the list changes, so that the history is handed the data as it was.
            if (history) history->registerClipDataChange(clip.data);
            std::vector<GUID>& list = hierarchy.children[parent];
            list.insert(list.end(), children.begin(), children.end());
        }
        // Roots are worked out after all lists are grafted, as only then is it known which parents
        // are themselves children. With G holding [C] and G in no other list, G becomes a root; if
        // P lists G, it does not. Parents already among the roots are skipped, and a layer without
        // a children list is not added here.
        std::unordered_set<GUID> allChildren;
        for (const auto& [parent, children] : hierarchy.children) allChildren.insert(children.begin(), children.end());
        if (history) history->registerClipDataChange(clip.data);
        const std::unordered_set<GUID> roots(hierarchy.roots.begin(), hierarchy.roots.end());
        for (const auto& [parent, children] : hierarchy.children)
            if (!allChildren.contains(parent) && !roots.contains(parent)) hierarchy.roots.push_back(parent);
    }

    if (history) history->endEdits();
}

}  // namespace pemlark
