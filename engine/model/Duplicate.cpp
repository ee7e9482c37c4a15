// Copies of layers and drawings under new ids, and the result that collects them.
#include "engine/model/Duplicate.hpp"

#include "engine/model/BaseLayer.hpp"
#include "engine/model/GroupLayer.hpp"
#include "engine/model/StandardAnimationLayer.hpp"
#include "platform/json/Json.hpp"

#include <unordered_set>

namespace pemlark {
namespace {

// A layer of the original's kind under id, with the original's settings. The record of a layer
// decodes back; should a kind's decoder refuse its own record, the copy keeps the base settings.
std::shared_ptr<BaseLayer> copyLayer(const BaseLayer& original, const GUID& id) {
    const LayerClass& kind = getLayerClass(original.type());
    json::Value record = original.toJson();
    // The new id goes into the record before decoding, so the layer is made under it. Ids of
    // effects, children and drawings that come along still name the originals until duplicateLayer
    // replaces them.
    record.set("Id", id.toJson());
    if (auto decoded = kind.decode(record)) return std::move(*decoded);
    std::shared_ptr<BaseLayer> copy = kind.create(id);
    copy->drawingId = original.drawingId;
    copy->parentGroupId = original.parentGroupId;
    copy->effectTargetId = original.effectTargetId;
    copy->name = original.name;
    copy->visible = original.visible;
    copy->locked = original.locked;
    copy->fillReference = original.fillReference;
    copy->maskingData = original.maskingData;
    copy->lastModifiedDate = original.lastModifiedDate;
    copy->effects = original.effects;
    copy->keyframes = original.keyframes;
    return copy;
}

// The effect layers of the original, copied and attached to the copy.
void duplicateEffects(const BaseLayer& original, BaseLayer& copy, const ClipDataProvider& clip,
                      DuplicationResult& result) {
    // An unset list and an empty one both leave the copy with an unset list.
    if (!original.effects || original.effects->empty()) {
        copy.effects.reset();
        return;
    }
    const LayerStorage& layers = clip.getLayers();
    std::vector<GUID> effects;
    for (const GUID& effectId : *original.effects) {
        const std::shared_ptr<BaseLayer> effect = layers[effectId];
        if (!effect) continue;
        DuplicationResult sub = duplicateLayer(*effect, clip, {true});
        // Until this line the copied effect does not name the copy as its target.
        sub.layers[sub.id]->effectTargetId = copy.id();
        effects.push_back(sub.id);
        result.merge(sub);
    }
    copy.effects = std::move(effects);
}

// Works as duplicateEffects does, for a group's children: each child is copied with its whole
// subtree, linked to the copied group and merged, and the new ids keep the order of the old list.
void duplicateChildren(const GroupLayer& original, GroupLayer& copy, const ClipDataProvider& clip,
                       DuplicationResult& result) {
    const LayerStorage& layers = clip.getLayers();
    std::vector<GUID> children;
    for (const GUID& childId : original.children) {
        const std::shared_ptr<BaseLayer> child = layers[childId];
        if (!child) continue;
        // The option is on here whatever the outer call asked for, so an animation layer inside
        // the group brings its drawings.
        DuplicationResult sub = duplicateLayer(*child, clip, {true});
        sub.layers[sub.id]->parentGroupId = copy.id();
        children.push_back(sub.id);
        result.merge(sub);
    }
    copy.children = std::move(children);
}

// duplicateDrawing leaves the animation layer unset, so it is assigned here. The list is replaced
// at the end, since until then the copy may hold the original's drawing ids.
void duplicateDrawings(const StandardAnimationLayer& original, StandardAnimationLayer& copy,
                       const ClipDataProvider& clip, DuplicationResult& result) {
    const IdSet<AnimationDrawing>& drawings = clip.getDrawings();
    std::vector<GUID> copies;
    for (const GUID& drawingId : original.drawings) {
        const std::shared_ptr<AnimationDrawing> drawing = drawings[drawingId];
        if (!drawing) continue;
        DuplicationResult sub = duplicateDrawing(*drawing, clip);
        sub.drawings[sub.id]->layerId = copy.id();
        copies.push_back(sub.id);
        result.merge(sub);
    }
    copy.drawings = std::move(copies);
}

// Each copy whose original has a parent in the source's hierarchy goes under the copy of that
// parent, or under the parent itself when it was not copied along.
void addHierarchyEntries(const ClipDataProvider& clip, DuplicationResult& result) {
    const TransformHierarchy& source = clip.getTransformHierarchy();
    if (source.children.empty()) return;
    const std::unordered_map<GUID, GUID> parents = source.getParentMap();
    std::unordered_map<GUID, GUID> copies;
    // Turned round, from original to copy, because the source's hierarchy knows a parent by its
    // original id only.
    for (const auto& [copy, original] : result.originalLayerIds) copies.insert_or_assign(original, copy);
    // Holds the ids that nested calls have filed already; without it each outer call would list
    // them again.
    std::unordered_set<GUID> listed;
    for (const auto& [_, list] : result.transformHierarchy.children) listed.insert(list.begin(), list.end());
    for (const auto& [newId, layer] : result.layers) {
        if (listed.contains(newId)) continue;  // entered by a nested copy
        const auto original = result.originalLayerIds.find(newId);
        if (original == result.originalLayerIds.end()) continue;
        const auto parent = parents.find(original->second);
        if (parent == parents.end()) continue;
        const auto parentCopy = copies.find(parent->second);
        const GUID& under = parentCopy == copies.end() ? parent->second : parentCopy->second;
        result.transformHierarchy.children[under].push_back(newId);
    }
}

}  // namespace

// Both id and the map entry read copy, so the move into layers has to come last.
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
    layers.add(other.layers);
    textures.insert(textures.end(), other.textures.begin(), other.textures.end());
    for (const auto& [copy, original] : other.originalLayerIds) originalLayerIds.insert_or_assign(copy, original);
    for (const auto& [copy, original] : other.originalDrawingIds) originalDrawingIds.insert_or_assign(copy, original);
    // Lists are joined without a check for repeats, so merging the same result twice would list
    // its ids twice.
    for (const auto& [parent, list] : other.transformHierarchy.children) {
        std::vector<GUID>& mine = transformHierarchy.children[parent];
        mine.insert(mine.end(), list.begin(), list.end());
    }
    duplicatedBoneEffectsIds.insert(duplicatedBoneEffectsIds.end(), other.duplicatedBoneEffectsIds.begin(),
                                    other.duplicatedBoneEffectsIds.end());
}

// Copies the layer itself first, then its effects, then what its kind owns, all merged into one
// result. Nothing here relinks the copy's own parent group, drawing or effect target; a caller
// that nests the copy sets them, as the helpers above do.
DuplicationResult duplicateLayer(const BaseLayer& layer, const ClipDataProvider& clip, DuplicateOptions options) {
    std::shared_ptr<BaseLayer> copy = copyLayer(layer, GUID());
    // Stays valid after the move below, since the result then owns the layer.
    BaseLayer& made = *copy;
    DuplicationResult result(layer, std::move(copy));
    duplicateEffects(layer, made, clip, result);
    switch (layer.type()) {
    case LayerType::group:
        // Children are copied one at a time, so a child whose hierarchy parent is its sibling has
        // been filed under the original sibling at this point.
        duplicateChildren(static_cast<const GroupLayer&>(layer), static_cast<GroupLayer&>(made), clip, result);
        // The entries of the whole group are made once below, with all its copies known.
        result.transformHierarchy = {};
        break;
    case LayerType::standard: {
        auto& animation = static_cast<StandardAnimationLayer&>(made);
        // Without the option the list is emptied, or the copy could lay claim to the original's
        // drawings.
        if (options.duplicateDrawingsInAnimationLayer)
            duplicateDrawings(static_cast<const StandardAnimationLayer&>(layer), animation, clip, result);
        else
            animation.drawings.clear();
        break;
    }
    case LayerType::pixel:
        // No pixels are copied here; the pair only records which two layers are to share a
        // texture.
        result.textures.push_back({layer.id(), made.id()});
        break;
    default:
        break;
    }
    // Has to run after the steps above, when the id map also holds the effects, children and
    // drawing layers.
    addHierarchyEntries(clip, result);
    return result;
}

DuplicationResult duplicateDrawing(const AnimationDrawing& drawing, const ClipDataProvider& clip) {
    auto copy = std::make_shared<AnimationDrawing>(GUID(), std::nullopt, drawing.start, drawing.end);
    AnimationDrawing& made = *copy;
    DuplicationResult result(drawing, std::move(copy));
    const LayerStorage& layers = clip.getLayers();
    for (const GUID& layerId : drawing.layers) {
        const std::shared_ptr<BaseLayer> layer = layers[layerId];
        if (!layer) continue;
        DuplicationResult sub = duplicateLayer(*layer, clip, {true});
        // sub.id is the copy of the listed layer itself; its group children and effects go into
        // the result without being added to the drawing here.
        made.add(*sub.layers[sub.id]);
        // The drawing's id goes to nested layers too, such as a group's children, while effect
        // layers, told apart by their target, are left as they are.
        for (const auto& [_, content] : sub.layers)
            if (!content->effectTargetId) content->drawingId = made.id();
        result.merge(sub);
    }
    return result;
}

}  // namespace pemlark
