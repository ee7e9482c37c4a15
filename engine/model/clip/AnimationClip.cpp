/*
 * Answers where things sit in a clip and records what changes in it. The lookups go by id through
 * the layer and drawing storages, from effects to their targets and from contents to their
 * drawings and groups. Walks along stored links keep the ids seen, so a loop in the data ends
 * them. The marks feed two records: change flags, which fold several edits between saves into one
 * state, and refresh flags, which tell render data what to redo. The clip's last frames are
 * computed once and kept in its cache.
 */
#include "engine/model/clip/AnimationClip.hpp"

#include "engine/model/layers/LayerKinds.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Looks layers up in a clip it holds weakly; nothing once the clip is gone.
class AnimationLayerResolver final : public LayerResolver {
public:
    explicit AnimationLayerResolver(std::weak_ptr<const AnimationClip> clip) : mClip(std::move(clip)) {}
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override {
        const auto clip = mClip.lock();
        return clip ? clip->layers[id] : nullptr;
    }

private:
    std::weak_ptr<const AnimationClip> mClip;
};

// Gives the element step places from the first match: in a, b, c with step -1, b gives a, while a
// would land at -1 and gives nothing. The sum is signed so that such a position can be tested at
// all.
std::optional<GUID> clipIdAfterFirst(const std::vector<GUID>& list, const GUID& id, std::ptrdiff_t step) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) return std::nullopt;
    const std::ptrdiff_t at = (it - list.begin()) + step;
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(list.size())) return std::nullopt;
    return list[static_cast<size_t>(at)];
}

const StandardAnimationLayer* clipStandardLayer(const std::shared_ptr<BaseLayer>& layer) {
    if (!layer || layer->type() != LayerType::standard) return nullptr;
    return static_cast<const StandardAnimationLayer*>(layer.get());
}

// The change-flag steps of the marks, for either the layer or the drawing sets, under the
// flags' mutex: an item is in at most one of its added, updated and removed sets.
using ClipChangeFlags = AnimationClipChangeFlags;
struct ClipChangeSets {
    std::unordered_set<GUID> ClipChangeFlags::*added;
    std::unordered_set<GUID> ClipChangeFlags::*updated;
    std::unordered_set<GUID> ClipChangeFlags::*removed;
};
constexpr ClipChangeSets CLIP_LAYER_SETS{&ClipChangeFlags::layersAddedSinceLastSerialization,
                                         &ClipChangeFlags::layersUpdatedSinceLastSerialization,
                                         &ClipChangeFlags::layersRemovedSinceLastSerialization};
constexpr ClipChangeSets CLIP_DRAWING_SETS{&ClipChangeFlags::drawingsAddedSinceLastSerialization,
                                           &ClipChangeFlags::drawingsUpdatedSinceLastSerialization,
                                           &ClipChangeFlags::drawingsRemovedSinceLastSerialization};

void clipMarkAdded(Atomic<ClipChangeFlags>& flags, const GUID& id, const ClipChangeSets& s) {
    flags.update([&](ClipChangeFlags& f) {
        // An id removed since the last save is still in the saved clip, so adding it back, as an
        // undo does, counts as an update and not as an addition.
        if ((f.*s.removed).erase(id) > 0) (f.*s.updated).insert(id);
        else (f.*s.added).insert(id);
    });
}

void clipMarkUpdated(Atomic<ClipChangeFlags>& flags, const GUID& id, const ClipChangeSets& s) {
    flags.update([&](ClipChangeFlags& f) {
        // An item added since the last save stays an addition however often it is edited.
        if (!(f.*s.added).contains(id)) (f.*s.updated).insert(id);
    });
}

void clipMarkRemoved(Atomic<ClipChangeFlags>& flags, const GUID& id, const ClipChangeSets& s) {
    flags.update([&](ClipChangeFlags& f) {
        // An addition and a removal between two saves cancel out: an id found in the added set
        // leaves no trace, another becomes a removal. A pending update goes in both cases.
        if ((f.*s.added).erase(id) == 0) (f.*s.removed).insert(id);
        (f.*s.updated).erase(id);
    });
}

}  // namespace

AnimationClip::AnimationClip(GUID id) : AnimationClip(std::move(id), std::string(), 24, Resolution{}) {}

// The modified date copies the created one, which is declared and so initialised before it; two
// clock reads could differ. No modification is counted yet, as only setLastModifiedDate counts.
AnimationClip::AnimationClip(GUID id, std::string name, float fps, Resolution resolution_)
    : resolution(resolution_), mId(std::move(id)), mName(std::move(name)), mCreatedDate(Date::now()),
      mLastModifiedDate(mCreatedDate) {
    data.fps = fps;
}

void AnimationClip::setName(std::string name) {
    // Setting the same text must return here, since stamping the date also counts a modification
    // and would make the clip look unsaved.
    if (name == mName) return;
    mName = std::move(name);
    setLastModifiedDate(Date::now());
}

std::shared_ptr<LayerResolver> AnimationClip::getLayerResolver() const {
    // A clip that no shared pointer owns yields an empty weak pointer, so its resolver finds
    // nothing.
    return std::make_shared<AnimationLayerResolver>(weak_from_this());
}

std::shared_ptr<AnimationDrawing> AnimationClip::findDrawingOfLayerOrEffect(const BaseLayer& layer) const {
    if (layer.effectTargetId)
        if (const auto target = layers[*layer.effectTargetId]; target && target->drawingId)
            return drawings[*target->drawingId];
    // An effect comes here too when its target is missing or has no drawing id, and is then judged
    // by its own.
    return layer.drawingId ? drawings[*layer.drawingId] : nullptr;
}

std::shared_ptr<AnimationDrawing> AnimationClip::findDrawingOfLayerOrEffect(const GUID& id) const {
    const auto layer = layers[id];
    return layer ? findDrawingOfLayerOrEffect(*layer) : nullptr;
}

std::optional<GUID> AnimationClip::findAnimationLayerOfDrawingLayer(const std::optional<GUID>& id) const {
    if (!id) return std::nullopt;
    const auto layer = layers[*id];
    return layer ? findAnimationLayerOfDrawingLayer(*layer) : std::nullopt;
}

std::optional<GUID> AnimationClip::findAnimationLayerOfDrawingLayer(const BaseLayer& layer) const {
    if (!layer.drawingId) return std::nullopt;
    const auto drawing = drawings[*layer.drawingId];
    return drawing ? drawing->layerId : std::nullopt;
}

std::optional<GUID> AnimationClip::findAnimationLayerOfGroupLayer(const GUID& id) const {
    const auto layer = layers[id];
    if (!layer) return std::nullopt;
    if (!layer->drawingId) return id;
    const auto drawing = drawings[*layer->drawingId];
    return drawing ? drawing->layerId : std::nullopt;
}

// For an effect on layer L, where L lies in a drawing of layer A, the walk goes from the effect to
// L and gives A. Were L outside drawings, it would give L.
std::optional<GUID> AnimationClip::findAnimationLayerOfAnyLayer(const std::optional<GUID>& id) const {
    // Follows effect targets; a chain of targets that comes back to an id seen ends with nothing.
    std::optional<GUID> current = id;
    std::unordered_set<GUID> seen;
    while (current) {
        const auto layer = layers[*current];
        if (!layer || !seen.insert(*current).second) return std::nullopt;
        if (layer->effectTargetId) {
            current = layer->effectTargetId;
            continue;
        }
        if (!layer->drawingId) return current;
        const auto drawing = drawings[*layer->drawingId];
        return drawing ? drawing->layerId : std::nullopt;
    }
    return std::nullopt;
}

std::optional<GUID> AnimationClip::getAnimationLayer(const GUID& drawingId) const {
    const auto drawing = drawings[drawingId];
    return drawing ? drawing->layerId : std::nullopt;
}

std::optional<GUID> AnimationClip::findParentGroup(const GUID& id) const {
    const auto layer = layers[id];
    return layer ? layer->parentGroupId : std::nullopt;
}

void AnimationClip::iterateParentGroups(const GUID& id, const std::function<void(const GUID&)>& body) const {
    auto layer = layers[id];
    std::unordered_set<GUID> visited{id};
    while (layer && layer->parentGroupId) {
        // Copied, so that a body which edits the layer's parent link does not change the id
        // followed next. The parent is reported even when the clip holds no layer for it; the walk
        // then ends.
        const GUID parent = *layer->parentGroupId;
        if (!visited.insert(parent).second) return;
        body(parent);
        layer = layers[parent];
    }
}

// The reference leads into the group, the drawing or the clip's data, so it must not be kept
// across an edit of that list. A parent group id that finds no group falls through to the drawing,
// and a missing drawing to the top-level order.
const std::vector<GUID>& AnimationClip::siblingsOf(const BaseLayer& layer) const {
    if (layer.parentGroupId)
        if (const auto parent = layers[*layer.parentGroupId])
            if (const auto* group = dynamic_cast<const GroupLayer*>(parent.get())) return group->children;
    if (layer.drawingId)
        if (const auto drawing = drawings[*layer.drawingId]) return drawing->layers;
    return data.animationLayerOrder;
}

std::optional<int64_t> AnimationClip::findSiblingIndex(const GUID& layerId) const {
    const auto layer = layers[layerId];
    if (!layer) return std::nullopt;
    const std::vector<GUID>& siblings = siblingsOf(*layer);
    const auto it = std::find(siblings.begin(), siblings.end(), layerId);
    if (it == siblings.end()) return std::nullopt;
    return static_cast<int64_t>(it - siblings.begin());
}

std::shared_ptr<BaseLayer> AnimationClip::getSiblingLayer(const BaseLayer& layer, int64_t siblingIndex) const {
    const std::vector<GUID>& siblings = siblingsOf(layer);
    if (siblingIndex < 0 || siblingIndex >= static_cast<int64_t>(siblings.size())) return nullptr;
    return layers[siblings[static_cast<size_t>(siblingIndex)]];
}

std::vector<GUID> AnimationClip::findDrawingsAfter(const GUID& drawingId, const GUID& layerId) const {
    const auto* layer = clipStandardLayer(layers[layerId]);
    if (!layer) return {};
    const auto it = std::find(layer->drawings.begin(), layer->drawings.end(), drawingId);
    if (it == layer->drawings.end()) return {};
    // For a, b, c and the drawing b this is c alone; for the last drawing it is empty.
    return {it + 1, layer->drawings.end()};
}

std::optional<GUID> AnimationClip::findDrawingBefore(const GUID& drawingId, const GUID& layerId) const {
    const auto* layer = clipStandardLayer(layers[layerId]);
    return layer ? clipIdAfterFirst(layer->drawings, drawingId, -1) : std::nullopt;
}

std::unordered_set<GUID> AnimationClip::filterOutChildrenOfSelectedGroups(
    const std::unordered_set<GUID>& layerIds) const {
    std::unordered_set<GUID> out = layerIds;
    for (const GUID& id : layerIds) {
        const auto layer = layers[id];
        if (!layer || layer->type() != LayerType::group) continue;
        const auto& group = static_cast<const GroupLayer&>(*layer);
        // Only the children are expanded, so the group's own id stays: of a group, a nested group
        // and a layer inside that, all selected, just the outer group remains.
        for (const GUID& inner : flatten(group.children, *this, false)) out.erase(inner);
    }
    return out;
}

bool AnimationClip::idIsDrawingOrTimelineGroup(const GUID& id) const {
    if (drawings.contains(id)) return true;
    const auto layer = layers[id];
    return layer && layer->type() == LayerType::group && !layer->drawingId;
}

std::optional<DrawingOrGroup> AnimationClip::getDrawingOrTimelineGroup(const GUID& id) const {
    if (auto drawing = drawings[id]) return DrawingOrGroup{std::move(drawing), nullptr};
    auto group = std::dynamic_pointer_cast<GroupLayer>(layers[id]);
    if (group && !group->drawingId) return DrawingOrGroup{nullptr, std::move(group)};
    return std::nullopt;
}

AnimationClip::LastLayerContentFrames AnimationClip::getLastFrames(const LastFramesOfLayer& ofLayer) {
    if (cachedData && cachedData->lastFrames) return *cachedData->lastFrames;
    // A counter of cut walks; if it has moved by the end, some layer's value is partial and so is
    // the result, which must not reach the cache.
    const uint64_t cutBefore = GroupLayer::lastFramesWalksCut();
    LastLayerContentFrames result;
    for (const GUID& id : data.animationLayerOrder) {
        const auto layer = layers[id];
        if (!layer) continue;
        const LastLayerContentFrames f = ofLayer(*layer);
        // The two maxima are independent: layers with (10, 10) and (5, 40) give (10, 40).
        result.lastGloballyVisibleFrame = std::max(result.lastGloballyVisibleFrame, f.lastGloballyVisibleFrame);
        result.lastPotentiallyHiddenFrame = std::max(result.lastPotentiallyHiddenFrame, f.lastPotentiallyHiddenFrame);
    }
    if (GroupLayer::lastFramesWalksCut() != cutBefore) return result;  // partial, as for one layer
    createCachedDataIfNecessary();
    cachedData->lastFrames = result;
    return result;
}

void AnimationClip::createCachedDataIfNecessary() {
    // An existing cache is kept, as emplace would throw away the per-layer values in it.
    if (!cachedData) cachedData.emplace();
}

void AnimationClip::markLayerAsAdded(const GUID& id) {
    clipMarkAdded(changeFlags, id, CLIP_LAYER_SETS);
    refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
}

void AnimationClip::markLayerAsUpdated(const GUID& id) {
    clipMarkUpdated(changeFlags, id, CLIP_LAYER_SETS);
    refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
}

void AnimationClip::markLayerAsRemoved(const GUID& id, LayerType type) {
    clipMarkRemoved(changeFlags, id, CLIP_LAYER_SETS);
    refreshFlags.layersUpdatedSinceLastRefresh.insert(id);
    // The type goes along because the layer itself may no longer be in the storage when the record
    // is read.
    refreshFlags.layersRemovedSinceLastRefresh.push_back({id, type});
}

void AnimationClip::markDrawingAsAdded(const GUID& id) {
    clipMarkAdded(changeFlags, id, CLIP_DRAWING_SETS);
    refreshFlags.drawingsUpdatedSinceLastRefresh.insert(id);
}

void AnimationClip::markDrawingAsUpdated(const GUID& id) {
    clipMarkUpdated(changeFlags, id, CLIP_DRAWING_SETS);
    refreshFlags.drawingsUpdatedSinceLastRefresh.insert(id);
}

void AnimationClip::markDrawingAsRemoved(const GUID& id) {
    clipMarkRemoved(changeFlags, id, CLIP_DRAWING_SETS);
    // Unlike a layer, a removed drawing gets no entry of its own in the refresh flags; it is
    // listed as updated.
    refreshFlags.drawingsUpdatedSinceLastRefresh.insert(id);
}

}  // namespace pemlark
