/*
 * Brings a render data set up to date with its clip. updateIfNecessary passes the clip's pending
 * changes on as dirty marks and, when the set needs it, runs update, which widens those marks to
 * the layers they affect, lets the clip evaluate them through a LayerUpdateContext and then clears
 * them. Sets that this one depends on are kept alive here unless that would make an ownership
 * cycle. The list of visible content layers is dropped by each update and rebuilt on request.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

// Calls body with each ancestor of the layer that the clip holds, innermost first; a parent link
// that names a missing layer or one already visited ends the walk.
template <class Body>
void walkUpDirtyAncestors(const BaseLayer& from, const AnimationClip& clip, Body&& body) {
    // The starting layer counts as visited, so with parent links A to B to A, body sees B once and
    // the walk ends.
    std::unordered_set<GUID> visited{from.id()};
    const BaseLayer* current = &from;
    // Owns the ancestor that current points at until its own parent has been looked up.
    std::shared_ptr<BaseLayer> hold;
    while (current->parentGroupId) {
        hold = clip.layers[*current->parentGroupId];
        if (!hold || !visited.insert(hold->id()).second) return;
        body(*hold);
        current = hold.get();
    }
}

constexpr size_t PARALLAX_RAW = static_cast<size_t>(LayerType::parallaxEffect);
constexpr size_t BONE_RAW = static_cast<size_t>(LayerType::boneEffect);

}  // namespace

// Audio frames that fall within one frame of the clip, rounded down: 48000 Hz at 30 fps gives
// 1600, or 4600 in realtime, where 3000 are added. A rate that is zero, negative, infinite or not
// a number gives 0.
int64_t RenderDataSet::audioFrameCount(const AudioOutputSettings& output, float fps, bool realtime) {
    const double rate = static_cast<double>(fps);
    if (!(rate > 0) || !std::isfinite(rate)) return 0;
    const double count = std::trunc(output.samplingRate / rate);
    // 2^63 is the first double past the range; a count beyond it, or not a number, has no value.
    if (!(count >= 0) || count >= 9223372036854775808.0) return 0;
    const int64_t frames = static_cast<int64_t>(count);
    if (!realtime) return frames;
    // Near the top of the range the 3000 is left out, as adding it would overflow.
    return frames > std::numeric_limits<int64_t>::max() - 3000 ? frames : frames + 3000;
}

std::shared_ptr<RenderDataSet> RenderDataSet::getDependent(const RenderDataSetHandle& handle,
                                                           RenderDataSetManager& manager) {
    if (auto it = capturedRenderDataSets.find(handle); it != capturedRenderDataSets.end()) return it->second;
    std::shared_ptr<RenderDataSet> set = manager.get(handle);
    // A set that already reaches this one is returned but not stored: two sets owning each other
    // through shared pointers would never be freed. Such a set is asked of the manager again on
    // each call.
    if (!set->holds(*this)) capturedRenderDataSets.emplace(handle, set);
    return set;
}

// Depth-first search through the captured sets, with a set counting as holding itself. The seen
// set makes a set reached along two paths be expanded once and ends the search even if there is a
// loop.
bool RenderDataSet::holds(const RenderDataSet& other) const {
    std::vector<const RenderDataSet*> pending{this};
    std::unordered_set<const RenderDataSet*> seen{this};
    while (!pending.empty()) {
        const RenderDataSet* set = pending.back();
        pending.pop_back();
        if (set == &other) return true;
        for (const auto& [handle, captured] : set->capturedRenderDataSets)
            if (captured && seen.insert(captured.get()).second) pending.push_back(captured.get());
    }
    return false;
}

void RenderDataSet::updateIfNecessary(const RenderDataServices& services, const GUID& projectId,
                                      const std::unordered_set<GUID>& parentClipIds,
                                      const std::optional<GUID>& selectedAnimationLayer) {
    if (!services.animationClips) return;
    const std::shared_ptr<AnimationClip> clip = services.animationClips->get(AnimationClipHandle{mClipId}, projectId);
    if (!clip) return;
    // Runs before needsUpdate is tested, so that what the clip's changes mark counts in this same
    // call. With a manager the flags go through it; without one only this set is marked.
    if (clip->refreshFlags.holdsAnything()) {
        const AnimationClipRefreshFlags flags = clip->refreshFlags;
        if (services.renderDataSets) services.renderDataSets->setNeedsUpdate(*this, &flags);
        else markDirty(&flags);
        clip->cachedData.reset();
    }
    if (!needsUpdate) return;
    // Cleared before the update, so a nested call for this set returns at the test above unless
    // something marks it again. The earlier returns leave the flag as it was, and a later call
    // tries again.
    needsUpdate = false;
    update(services, projectId, clip, parentClipIds, selectedAnimationLayer);
}

void RenderDataSet::update(const RenderDataServices& services, const GUID& projectId,
                           const std::shared_ptr<AnimationClip>& clip, const std::unordered_set<GUID>& parentClipIds,
                           const std::optional<GUID>& selectedAnimationLayer) {
    visibleContentLayers.initialized = false;
    visibleContentLayers.layers.clear();
    // The caller's set is copied, so this clip's id reaches only what is updated beneath it.
    std::unordered_set<GUID> parents = parentClipIds;
    parents.insert(clip->id());
    const int64_t audioFrames = audioFrameCount(services.audioOutputSettings, clip->data.fps, mRealtime);
    // Must come before the context is built: resolving can set allAreDirty or
    // allTransformsAreDirty, and both decide what the context receives.
    resolveDirtyIds(*clip);
    noteChanges(*clip);

    // No set at all means that everything is dirty; an empty set would mean that no layer is.
    std::optional<std::unordered_set<GUID>> contextDirtyIds;
    if (!allAreDirty) contextDirtyIds = resolvedDirtyIds;
    LayerUpdateContext context(mFrame, mOnionSkin, services.audioOutputSettings, audioFrames, *this,
                               std::move(parents), std::move(contextDirtyIds), allAreDirty || allTransformsAreDirty,
                               projectId, clip);
    context.effectsEnabled = mEffects;
    context.selectedAnimationLayer = selectedAnimationLayer;
    context.services = &services;
    context.resources = services.projectResources;
    clip->update(context);

    allAreDirty = false;
    allTransformsAreDirty = false;
    dirtyIds.clear();
    resolvedDirtyIds.clear();
}

// Widens dirtyIds into resolvedDirtyIds. An id may name a layer or a drawing. A layer marks its
// drawing, the layer owning that drawing and the ancestors, but not its neighbours in the drawing.
// A drawing's own id (drawingMode) also marks its contents and their effects.
void RenderDataSet::resolveDirtyIds(const AnimationClip& clip) {
    for (const GUID& id : dirtyIds) {
        if (allAreDirty) return;  // nothing more is consulted
        resolvedDirtyIds.insert(id);
        GUID drawingId = id;
        bool drawingMode = true;
        if (const auto layer = clip.layers[id]) {
            if (std::optional<GUID> d = resolveDirtyLayer(*layer, clip, mFrame)) {
                drawingId = std::move(*d);
                drawingMode = false;
            }
        }
        const auto drawing = clip.drawings[drawingId];
        if (!drawing) continue;
        if (drawing->layerId) {
            resolvedDirtyIds.insert(drawing->id());
            resolvedDirtyIds.insert(*drawing->layerId);
            if (const auto owner = clip.layers[*drawing->layerId])
                walkUpDirtyAncestors(*owner, clip, [&](const BaseLayer& ancestor) {
                    resolvedDirtyIds.insert(ancestor.id());
                    if (!drawingMode) return;
                    const auto* group = dynamic_cast<const GroupLayer*>(&ancestor);
                    // A drawing that changed inside a looping group redoes everything; a change to
                    // just one layer of the drawing does not take this path.
                    if (group && group->loopMode) allAreDirty = true;
                });
        }
        if (!drawingMode) continue;
        for (const GUID& inner : flatten(drawing->layers, clip, false)) {
            resolvedDirtyIds.insert(inner);
            const auto layer = clip.layers[inner];
            if (!layer) continue;
            // Called for the marks it leaves; the drawing is already known, so the returned id is
            // dropped.
            resolveDirtyLayer(*layer, clip, mFrame);
            if (!layer->effects) continue;
            for (const GUID& effectId : *layer->effects) {
                resolvedDirtyIds.insert(effectId);
                if (const auto effect = clip.layers[effectId]) resolveDirtyLayer(*effect, clip, mFrame);
            }
        }
    }
}

// Marks what a changed layer affects and returns the drawing it lies in, which for an effect is
// that of its target. Returns nothing when everything is already dirty, when the target is
// missing, when a bone effect changed or when there is no such drawing.
std::optional<GUID> RenderDataSet::resolveDirtyLayer(const BaseLayer& layer, const AnimationClip& clip, int64_t) {
    if (allAreDirty) return std::nullopt;
    const auto& counts = clip.layers.typeCounts();
    switch (layer.type()) {
    case LayerType::camera:
        // Without a parallax effect in the clip, a camera change stays limited to the marked ids.
        if (counts[PARALLAX_RAW] >= 1) allAreDirty = true;
        break;
    case LayerType::group:
        if (const auto* group = dynamic_cast<const GroupLayer*>(&layer); group && !group->drawingId) {
            // Compares the group with its last evaluated state. A looping group whose end frame
            // moves from 10 to 12 redoes everything; the same edit with looping off before and
            // after does not.
            if (const auto* e = findEntry<GroupLayer::RenderData>(group->id())) {
                const auto& last = e->renderData;
                if ((last.loopMode || group->loopMode) &&
                    (last.loopMode != group->loopMode || last.startFrame != group->startFrame ||
                     last.endFrame != group->endFrame))
                    allAreDirty = true;
            }
        }
        // Applies to any changed group, looping or not. It forces transforms only, so the context
        // still receives the narrower set of dirty ids.
        allTransformsAreDirty = true;
        break;
    default:
        break;
    }
    auto addAncestors = [&](const BaseLayer& from) {
        walkUpDirtyAncestors(from, clip, [&](const BaseLayer& ancestor) { resolvedDirtyIds.insert(ancestor.id()); });
    };
    if (!layer.effectTargetId) {
        addAncestors(layer);
        return layer.drawingId;
    }
    // An effect alters what its target draws, so the target is marked too, and below the target's
    // ancestors rather than the effect's.
    resolvedDirtyIds.insert(*layer.effectTargetId);
    const auto target = clip.layers[*layer.effectTargetId];
    if (!target) return std::nullopt;
    // The layers a rig deforms are not listed by the bone effect yet: a changed rig redoes all.
    if (layer.type() == LayerType::boneEffect) {
        allAreDirty = true;
        return std::nullopt;
    }
    // A mesh or warp on a group or an animation layer with bones takes the bones from the layers
    // inside, or hands them back: those layers are skinned anew, or no longer.
    const bool holdsContent = target->type() == LayerType::group || target->type() == LayerType::standard;
    // The clip-wide count of bone effects comes first and spares the search through the target's
    // effects when there are none.
    if (layer.type() != LayerType::boneEffect && isSkinningDeformedKind(layer.type()) && holdsContent &&
        counts[BONE_RAW] >= 1 && target->effects) {
        for (const GUID& effectId : *target->effects) {
            const auto effect = clip.layers[effectId];
            if (effect && effect->type() == LayerType::boneEffect) allAreDirty = true;
        }
    }
    addAncestors(*target);
    return target->drawingId;
}

// The returned reference points into this set, and the next update empties the list behind it.
const std::vector<GUID>& RenderDataSet::getVisibleContentLayers(const RenderDataServices& services,
                                                                const GUID& projectId) {
    if (visibleContentLayers.initialized) return visibleContentLayers.layers;
    visibleContentLayers.layers.clear();
    const std::shared_ptr<AnimationClip> clip =
        services.animationClips ? services.animationClips->get(AnimationClipHandle{mClipId}, projectId) : nullptr;
    // The list stays uninitialised here, so a later call looks for the clip again instead of
    // keeping an empty answer.
    if (!clip) return visibleContentLayers.layers;
    // Layers are visited in the clip's animationLayerOrder, and ids without a layer are passed
    // over.
    for (const GUID& id : clip->data.animationLayerOrder)
        if (const auto layer = clip->layers[id]) layer->addVisibleLayers(*this, *clip);
    visibleContentLayers.initialized = true;
    return visibleContentLayers.layers;
}

}  // namespace pemlark
