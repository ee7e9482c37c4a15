/*
 * Evaluates one frame of a clip and answers questions that depend on a frame. An update runs the
 * top-level layers and their effects, clears the dirty transforms, places layers in passes over
 * the transform hierarchy, the groups and the parallax entries, and last deforms the layers bound
 * to bones. The passes share one propagation object, whose set of placed layers carries over from
 * pass to pass. Skinning stays last because it reads the root layers' matrices from the set that
 * placing fills.
 */
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/effects/RenderEffect.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <cmath>
#include <utility>

namespace pemlark {
namespace {

// A layer to place: its parent-to-world matrix, and whether to go on with its children in the
// transform hierarchy (else with a group's children).
struct LayerTransformUpdateEntry {
    const BaseLayer* layer;  // held by the clip's storage for the whole update
    AffineTransform parentToWorld;
    bool checkTransformHierarchyChildren = false;
};

AffineTransform translatedIdentity(Float2 t) { return {1, 0, 0, 1, t.x, t.y}; }

// The parallax shift of a top-level item: the offset times its entry's amount.
Float2 clipParallaxShift(const LayerUpdateContext& context, Float2 offset, const GUID& id) {
    if (offset.x == 0 && offset.y == 0) return {0, 0};
    const auto it = context.parallaxEntries.find(id);
    if (it == context.parallaxEntries.end()) return {0, 0};
    return {offset.x * it->second.amount, offset.y * it->second.amount};
}

// Places the pending entries; a layer once per update, a group reached again pushing only its
// children not yet placed (from its stored matrices). Ids that name no layer are dropped when
// pushed. Layers are told apart by object: the storage holds one per id.
class ClipTransformPropagation {
public:
    ClipTransformPropagation(const AnimationClip& clip, LayerUpdateContext& context)
        : mClip(clip), mContext(context), mSet(context.renderData) {
        mPlaced.reserve(static_cast<size_t>(clip.layers.count()));
    }

    // Set before the first push: push works the shift into the entry's matrix, so a later change
    // would miss entries already pending. It stays zero without a camera or parallax entries.
    Float2 parallaxOffset{0, 0};

    void push(const GUID& id, bool check) {
        const auto layer = mClip.layers[id];
        if (!layer) return;
        mPending.push_back({layer.get(), translatedIdentity(clipParallaxShift(mContext, parallaxOffset, id)), check});
    }
    [[nodiscard]] bool isPlaced(const GUID& id) const {
        const auto layer = mClip.layers[id];
        return layer && mPlaced.contains(layer.get());
    }

    void propagate() {
        while (!mPending.empty()) {
            // Copied, since the pop ends the element's life and the pushes below can move the
            // whole list.
            const LayerTransformUpdateEntry entry = mPending.back();
            mPending.pop_back();
            const BaseLayer& layer = *entry.layer;
            const bool placedBefore = mPlaced.contains(&layer);
            const bool isGroup = layer.type() == LayerType::group;
            // A plain layer reached again keeps its first placement. A group goes on, because the
            // hierarchy pass places a group without visiting its own children.
            if (placedBefore && !isGroup) continue;
            if (!placedBefore) mPlaced.insert(&layer);

            AffineTransform toWorld;
            if (placedBefore) {
                // The entry's matrix is ignored here: a group placed under a hierarchy parent
                // comes back from the group pass with only its parallax shift, and using that
                // would lose the parent's placement for its children.
                toWorld = layer.getParentToWorld(mSet) * layer.getLocalToParent(mSet);
            } else if (layer.type() == LayerType::standard) {
                const auto& standard = static_cast<const StandardAnimationLayer&>(layer);
                toWorld = entry.parentToWorld * standard.updateChildTransformsAndGetLocalToParent(
                                                    entry.parentToWorld, parallaxOffset, mContext);
            } else {
                const AffineTransform local = layer.getLocalToParent(mSet);
                mSet.withRenderTransforms(layer.id(),
                                          [&](RenderTransforms& t) { t.parentToWorld = entry.parentToWorld; });
                toWorld = entry.parentToWorld * local;
            }

            if (entry.checkTransformHierarchyChildren) {
                // Hierarchy children keep the flag, so the walk stays in the hierarchy all the way
                // down and leaves group contents to a later pass.
                const auto& children = mClip.data.transformHierarchy.children;
                if (auto it = children.find(layer.id()); it != children.end())
                    for (const GUID& child : it->second)
                        if (const auto c = mClip.layers[child]) mPending.push_back({c.get(), toWorld, true});
            } else if (const auto* group = isGroup ? dynamic_cast<const GroupLayer*>(&layer) : nullptr) {
                // Children the hierarchy has placed are passed over, so its matrix wins over the
                // group's; a group listed among its own descendants is also stopped here.
                for (const GUID& child : group->children)
                    if (const auto c = mClip.layers[child]; c && !mPlaced.contains(c.get()))
                        mPending.push_back({c.get(), toWorld, false});
            }
        }
    }

private:
    const AnimationClip& mClip;
    LayerUpdateContext& mContext;
    RenderDataSet& mSet;
    std::vector<LayerTransformUpdateEntry> mPending;
    std::unordered_set<const BaseLayer*> mPlaced;
};

// (frame − 1) × rate ÷ fps truncated; 0 when the frame rate or the result has no value.
int64_t clipAudioSampleFrame(double frame, double samplingRate, float fps) {
    const double rate = static_cast<double>(fps);
    // Written as a negated test so that a NaN rate, which fails the comparison, also ends here.
    if (!(rate > 0) || !std::isfinite(rate)) return 0;
    // Frame 25 at 48000 samples and 24 fps gives 24 × 48000 ÷ 24 = 48000; frame 2 at 44100 gives
    // 1837.5, cut to 1837.
    const double value = std::trunc((frame - 1) * samplingRate / rate);
    // The upper bound is 2 to the 63rd, one past the largest int64_t, hence >= for it and < for
    // the lower one; converting a value outside the range would be undefined.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return 0;
    return static_cast<int64_t>(value);
}

// The rigs of the visible bone effects: each rig's skinning spaces from its root layer's
// local-to-world matrix, then each bound layer deformed by its first visible deforming effect
// or, without one, by itself; only what is dirty runs.
void clipUpdateSkinning(const AnimationClip& clip, LayerUpdateContext& context) {
    if (!context.boneLayerMap || !context.effectsEnabled) return;
    RenderDataSet& set = context.renderData;
    for (const auto& [boneId, entry] : *context.boneLayerMap) {
        const auto bone = clip.layers[boneId];
        if (!bone || bone->type() != LayerType::boneEffect || !bone->visible) continue;
        const auto root = clip.layers[entry.rootLayer];
        if (!root) continue;
        const AffineTransform rootToWorld = root->getParentToWorld(set) * root->getLocalToParent(set);
        const SkinningData skinning = set.withRenderData<BoneEffect::RenderData>(boneId, [&](BoneEffect::RenderData& d) {
            d.skinningData.skinningToWorld = rootToWorld;
            d.skinningData.worldToSkinning = rootToWorld.inverted();  // a singular matrix stays as it is
            d.skinningData.rootLayer = entry.rootLayer;
            return d.skinningData;
        });
        for (const GUID& boundId : entry.boundLayers) {
            const auto bound = clip.layers[boundId];
            if (!bound) continue;
            const RenderEffect* deforming = nullptr;
            // Holds the effect that deforming points into; the break leaves both on the same
            // layer, which the dirty test below relies on.
            std::shared_ptr<BaseLayer> effect;
            if (bound->effects)
                for (const GUID& effectId : *bound->effects) {
                    effect = clip.layers[effectId];
                    if (!effect || !effect->visible || effectTypeOf(effect->type()) != EffectType::render) continue;
                    if (!isSkinningDeformedKind(effect->type())) continue;
                    deforming = dynamic_cast<const RenderEffect*>(effect.get());
                    if (deforming) break;
                }
            if (deforming) {
                if (context.isDirty(*effect)) deforming->updateSkinning(context, skinning, *bound);
            } else if (context.isDirty(*bound)) {
                bound->updateSkinning(context, skinning);
            }
        }
    }
}

}  // namespace

void AnimationClip::update(LayerUpdateContext& context) {
    RenderDataSet& set = context.renderData;
    for (const GUID& id : data.animationLayerOrder) {
        const auto layer = layers[id];
        if (!layer) continue;
        layer->update(context);
        updateEffectsAfterLayerUpdate(*layer, context);
    }
    set.resetDirtyTransforms();

    ClipTransformPropagation placing(*this, context);
    if (!context.parallaxEntries.empty() && data.cameraLayer) {
        if (const auto camera = std::dynamic_pointer_cast<CameraLayer>(layers[*data.cameraLayer])) {
            const AffineTransform m = set.withRenderData<CameraLayer::RenderData>(
                camera->id(), [](CameraLayer::RenderData& d) { return d.transform.getAffineTransform(); });
            // A camera at x 30 with a base offset of 10 gives 20, which an entry with amount 0.5
            // turns into a shift of 10.
            placing.parallaxOffset = {m.tx - camera->baseParallaxOffset.x, m.ty - camera->baseParallaxOffset.y};
        }
    }

    if (!data.transformHierarchy.roots.empty()) {
        // The hierarchy goes first so that layers linked in it take their matrices from there; the
        // group pass then fills in what is left.
        for (const GUID& root : data.transformHierarchy.roots) placing.push(root, true);
        placing.propagate();
    }

    if (!context.groups.empty()) {
        for (const GUID& id : data.animationLayerOrder) {
            const auto layer = layers[id];
            if (layer && layer->type() == LayerType::group) placing.push(id, false);
        }
        // Must run before the loop below, whose isPlaced test would otherwise miss the groups just
        // pushed.
        placing.propagate();
        for (const GUID& groupId : context.groups) {
            const auto layer = layers[groupId];
            if (!layer) continue;
            // A group inside a drawing is reached through the animation layer that holds the
            // drawing; when the drawing or its layer id is missing, the group is passed over.
            GUID owner = groupId;
            if (layer->drawingId) {
                const auto drawing = drawings[*layer->drawingId];
                if (!drawing || !drawing->layerId) continue;
                owner = *drawing->layerId;
            }
            if (!placing.isPlaced(owner)) placing.push(owner, false);
        }
        placing.propagate();
    }

    if (!context.parallaxEntries.empty()) {
        // The shift is looked up under the owner's id: an entry for a layer inside a drawing only
        // makes sure here that its owner is placed. Owners already placed, other than groups, are
        // dropped by propagate.
        for (const auto& [id, _] : context.parallaxEntries)
            if (const std::optional<GUID> owner = findAnimationLayerOfAnyLayer(id)) placing.push(*owner, false);
        placing.propagate();
    }

    clipUpdateSkinning(*this, context);
}

Rect AnimationClip::calculateBounds(int64_t frame, BoundsQueryContext& context, const RenderDataServices& services) {
    const RenderDataSetHandle handle{mId, frame, false, std::nullopt, true};
    std::shared_ptr<RenderDataSet> set = services.renderDataSets
                                             ? services.renderDataSets->get(handle)
                                             : std::make_shared<RenderDataSet>(mId, frame, false, std::nullopt, true);
    if (services.animationClips) {
        if (const auto clip = services.animationClips->get(getHandle(), context.projectId)) {
            if (clip->refreshFlags.holdsAnything()) {
                const AnimationClipRefreshFlags flags = clip->refreshFlags;
                if (services.renderDataSets) services.renderDataSets->setNeedsUpdate(*set, &flags);
                else set->markDirty(&flags);
                // The cached frame ranges were derived from layers that have since changed.
                clip->cachedData.reset();
            }
            if (set->needsUpdate) {
                // Cleared before the update, so that the clearing cannot wipe a mark made while it
                // runs.
                set->needsUpdate = false;
                set->update(services, context.projectId, clip, {}, std::nullopt);
            }
        }
    }
    BoundsQueryContext query = context;
    query.renderData = set.get();
    // Starts empty rather than as the zero rectangle, which would pull the union to the origin:
    // spans 20 to 30 and 40 to 50 join to 20 to 50, not 0 to 50.
    std::optional<Rect> result;
    for (const GUID& id : flatten(data.animationLayerOrder, *this, false)) {
        const auto layer = layers[id];
        if (!layer || layer->type() == LayerType::group) continue;
        if (context.useVisualBounds && !layer->visible) continue;
        if (const std::optional<Rect> r = layer->calculateBoundsInWorldSpace(query, std::nullopt))
            result = result ? result->unionWith(*r) : *r;
    }
    return result.value_or(Rect::zero);
}

bool AnimationClip::needsAudio(AnimationClipManager& clips, const GUID& projectId,
                               const std::unordered_set<GUID>& parentClipIds) const {
    for (const auto& [_, layer] : layers) {
        if (layer->type() == LayerType::standard) {
            if (static_cast<const StandardAnimationLayer&>(*layer).isAudioLayer) return true;
        } else if (layer->type() == LayerType::symbol) {
            const auto& symbol = static_cast<const SymbolLayer&>(*layer);
            const auto nested = clips.get(symbol.clip, projectId);
            // A clip already on the way is not entered again: when A shows B and B shows A, A asks
            // B with A in the set, and B then skips A.
            if (!nested || parentClipIds.contains(nested->id())) continue;
            // A fresh set for each symbol, so a clip reached along two separate branches is asked
            // in both and only a real loop is cut.
            std::unordered_set<GUID> onTheWay = parentClipIds;
            onTheWay.insert(mId);
            if (nested->needsAudio(clips, projectId, onTheWay)) return true;
        }
    }
    return false;
}

int64_t AnimationClip::audioFrame(double frame, double samplingRate) const {
    return clipAudioSampleFrame(frame, samplingRate, data.fps);
}

int64_t AnimationClip::findLocalFrameOfLayer(int64_t absoluteFrame, const BaseLayer& layer) const {
    // Follows effect targets; a chain that comes back to a layer seen counts from that layer.
    std::unordered_set<GUID> seen{layer.id()};
    const BaseLayer* current = &layer;
    std::shared_ptr<BaseLayer> hold;
    while (current->effectTargetId) {
        auto target = layers[*current->effectTargetId];
        if (!target || !seen.insert(target->id()).second) break;
        hold = std::move(target);
        current = hold.get();
    }
    // Both counts start at 0: frame 12 is 2 in a drawing that starts at 10, and 11 in a layer
    // outside drawings. A drawing id that finds nothing counts as outside.
    if (current->drawingId)
        if (const auto drawing = drawings[*current->drawingId]) return absoluteFrame - drawing->start;
    return absoluteFrame - 1;
}

}  // namespace pemlark
