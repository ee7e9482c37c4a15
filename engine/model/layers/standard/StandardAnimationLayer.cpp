// The animation layer's record, its update, its transform pass, visible layers and bounds.
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace pemlark {
namespace {

using AnimationRenderData = StandardAnimationLayer::RenderData;

// A damaged count never asks for more slots than the settings can show.
int64_t onionSkinCount(int64_t count) { return std::clamp<int64_t>(count, 0, OnionSkin::max); }

// A work item of the transform walk.
struct LayerInHierarchy {
    GUID id;
    AffineTransform parentToWorld;
};

}  // namespace

// Record.

void StandardAnimationLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    // Each optional key is written only when its field differs from the value tested here, so a
    // reader has to treat a missing key as that value. Changing a field's default would change
    // what existing records mean.
    if (isAudioLayer) o.set("iA", json::Value(true));
    if (muted) o.set("mu", json::Value(true));
    if (opacity != 1.0f) o.set("op", json::Value(opacity));
    if (blendMode != BlendMode::passthrough) o.set("bM", blendModeToJson(blendMode));
    if (onionSkinEnabled) o.set("oS", json::Value(true));
    if (alphaLock) o.set("aL", json::Value(true));
    // Written even when the list is empty, because decode fails without this key.
    o.set("dr", json::encode(drawings));
}

Status StandardAnimationLayer::decode(const json::Value& o) {
    PEMLARK_TRY(stored::requireObject(o, "StandardAnimationLayer"));
    auto version = stored::readVersion(o, CURRENT_VERSION);
    if (!version) return version.error();
    PEMLARK_TRY(stored::readIfPresent(o, "iA", isAudioLayer));
    PEMLARK_TRY(stored::readIfPresent(o, "mu", muted));
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    // A missing or null mode leaves blendMode as it was, while a malformed one fails the decode
    // with the key attached to the error.
    if (const json::Value* mode = o.find("bM"); mode && !mode->isNull()) {
        auto decoded = blendModeFromJson(*mode);
        if (!decoded) return stored::withKey(decoded.error(), "bM");
        blendMode = *decoded;
    }
    // Records before version 3 kept an unrelated flag under "oS".
    if (*version == 3) PEMLARK_TRY(stored::readIfPresent(o, "oS", onionSkinEnabled));
    PEMLARK_TRY(stored::readIfPresent(o, "aL", alphaLock));
    PEMLARK_TRY(stored::readRequired(o, "dr", drawings));
    // The base properties are read last, so a failure here or above returns with the fields read
    // so far already changed.
    return BaseLayer::decode(o);
}

// Update.

void StandardAnimationLayer::update(LayerUpdateContext& context) {
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    RenderDataSet& set = context.renderData;
    // The frames list is taken out of the entry while the drawing's layers write into the set,
    // and put back with its storage.
    std::vector<FrameToRender> frames = set.withRenderData<AnimationRenderData>(id(), [&](AnimationRenderData& d) {
        // A set can stand for one frame while the layer is evaluated at another: a set for frame
        // 30 updated with current frame 6 is marked as looped, and render then calls the override
        // even over a drawing with layers.
        d.isLoopedFrame = context.currentFrame != set.frame();
        return std::move(d.framesToRender);
    });
    frames.clear();

    const std::optional<OnionSkin>& onionSkin = context.onionSkin;
    // The selected animation layer shows onion skins even with its own switch off, but no layer
    // does when the context carries no onion-skin settings.
    const bool withOnionSkins = onionSkin && (onionSkinEnabled || context.selectedAnimationLayer == id());
    int64_t before = 0;
    OnionSkin::Order order = OnionSkin::Order::behind;
    OnionSkinSlots slots;
    if (withOnionSkins) {
        before = onionSkinCount(onionSkin->before);
        const int64_t after = onionSkinCount(onionSkin->after);
        order = onionSkin->order;
        slots = onionSkin->mode == OnionSkin::Mode::frames
                    ? collectOnionSkinFrames(context.currentFrame, before, after, onionSkin->loop, *clip)
                    : collectOnionSkinDrawings(context.currentFrame, before, after, onionSkin->loop, *clip);
    } else {
        // Zero before and zero after give a single slot, the current one, so the loop below needs
        // no separate path. `before` stays 0, which makes that slot's offset 0.
        slots = collectOnionSkinDrawings(context.currentFrame, 0, 0, false, *clip);
    }

    const RenderDataServices* services = context.services;
    std::optional<FrameToRender> current;
    for (size_t i = 0; i < slots.size(); ++i) {
        // Slots run from the earliest to the latest with the current one at index `before`. With 2
        // before and 1 after there are four slots, and indexes 0 to 3 become offsets -2, -1, 0 and
        // 1.
        const int64_t offset = static_cast<int64_t>(i) - before;
        const std::optional<DrawingIdAndFrameNumber>& slot = slots[i];
        const std::shared_ptr<AnimationDrawing> drawing = slot ? clip->getDrawing(slot->drawingId) : nullptr;
        if (!drawing) {
            // Empty slots keep an entry without an id, so an empty current frame is still recorded
            // as current and render can offer it to the override.
            if (offset == 0) current = FrameToRender{0, std::nullopt, std::nullopt};
            else frames.push_back({offset, std::nullopt, std::nullopt});
            continue;
        }
        // The drawing at the current frame is evaluated into this very set, unlike the skins
        // below. Its layers see time counted from the drawing's start: a drawing starting at 10
        // has local frame 2 at frame 12.
        if (slot->frameNumber == context.currentFrame) {
            context.localFrame = context.currentFrame - drawing->start;
            for (const GUID& layerId : flatten(drawing->layers, *clip, false)) {
                const std::shared_ptr<BaseLayer> layer = clip->layers[layerId];
                if (!layer) continue;
                if (context.isDirty(*layer)) layer->update(context);
                // Runs for clean layers too; only the layer's own update depends on the dirty
                // check.
                updateEffectsAfterLayerUpdate(*layer, context);
            }
            // Ends the drawing-relative time, so that what is updated next with this context does
            // not inherit it: at frame 12 the value becomes 11, counted from frame 1.
            context.localFrame = context.currentFrame - 1;
            current = FrameToRender{0, drawing->id(), std::nullopt};
            continue;
        }
        // An onion skin: its frame evaluated in a set of its own, shared through the engine.
        FrameToRender skin{offset, drawing->id(), std::nullopt};
        if (services && services->renderDataSets) {
            RenderDataSetHandle handle{clip->id(), slot->frameNumber, set.realtime(), std::nullopt,
                                       context.effectsEnabled};
            const std::shared_ptr<RenderDataSet> frameSet = set.getDependent(handle, *services->renderDataSets);
            // The clip's refresh flags stay pending for the whole update: applied again for each
            // layer that shows this frame they would only mark and evaluate the set anew.
            if (context.updatedDependentSets.insert(frameSet.get()).second)
                frameSet->updateIfNecessary(*services, context.projectId, {}, std::nullopt);
            // The handle is moved only after getDependent has used it. Render later finds the same
            // set through it.
            skin.renderDataHandle = std::move(handle);
        }
        frames.push_back(std::move(skin));
    }

    set.withRenderData<AnimationRenderData>(id(), [&](AnimationRenderData& d) {
        d.framesToRender = std::move(frames);
        if (!current) return;  // a well-formed slot array always has its current slot
        // List order is drawing order. With skins at -2, -1 and 1, front gives 0, -2, -1, 1 with
        // current index 0, so the skins cover the drawing; otherwise the list is -2, -1, 1, 0 with
        // current index 3. The index must follow the insertion, as the transform, bounds and
        // hit-test code finds the drawing through it.
        if (order == OnionSkin::Order::front) {
            d.framesToRender.insert(d.framesToRender.begin(), std::move(*current));
            d.currentFrameToRenderIndex = 0;
        } else {
            d.framesToRender.push_back(std::move(*current));
            d.currentFrameToRenderIndex = static_cast<int64_t>(d.framesToRender.size()) - 1;
        }
    });
}

// Transform pass.

AffineTransform StandardAnimationLayer::effectiveLocalToParent(RenderDataSet& renderData) const {
    // The value is stored by updateChildTransformsAndGetLocalToParent; until that has run for this
    // set, the identity stands in.
    return renderData.withRenderData<RenderData>(
        id(), [](RenderData& d) { return d.effectiveLocalToParent.value_or(AffineTransform::identity); });
}

namespace {

// The drawing the set's entry names as current, when the clip holds it.
std::shared_ptr<AnimationDrawing> animationLayerDrawingOf(const AnimationRenderData& d, const AnimationClip* clip) {
    // The range check covers an entry whose frames list is still empty or whose index does not
    // point into it. A null clip also gives no drawing, so callers holding a drawing may
    // dereference their clip.
    if (!clip || d.currentFrameToRenderIndex < 0 ||
        d.currentFrameToRenderIndex >= static_cast<int64_t>(d.framesToRender.size()))
        return nullptr;
    const std::optional<GUID>& id = d.framesToRender[static_cast<size_t>(d.currentFrameToRenderIndex)].id;
    return id ? clip->getDrawing(*id) : nullptr;
}

std::shared_ptr<AnimationDrawing> animationLayerCurrentDrawing(RenderDataSet& set, const GUID& layer, const AnimationClip* clip) {
    return set.withRenderData<AnimationRenderData>(layer,
                                                   [clip](AnimationRenderData& d) { return animationLayerDrawingOf(d, clip); });
}

}  // namespace

// Needs update to have run on this set, since the current drawing is read from its entry. It then
// places the drawing's layers and everything nested in their groups with an explicit stack instead
// of recursion.
AffineTransform StandardAnimationLayer::updateChildTransformsAndGetLocalToParent(const AffineTransform& parentToWorld,
                                                                                Float2 maxParallaxOffset,
                                                                                LayerUpdateContext& context) const {
    RenderDataSet& set = context.renderData;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    const std::shared_ptr<AnimationDrawing> drawing = animationLayerCurrentDrawing(set, id(), clip.get());
    AffineTransform local = AffineTransform::identity;
    if (drawing) {
        // The first layer the clip still holds lends its local transform to the whole animation
        // layer; ids that resolve to nothing are passed over, and with none left the identity
        // remains.
        for (const GUID& layerId : drawing->layers)
            if (const std::shared_ptr<BaseLayer> first = clip->layers[layerId]) {
                local = first->getLocalToParent(set);
                break;
            }
        const bool parallax = maxParallaxOffset.x != 0 || maxParallaxOffset.y != 0;
        std::vector<LayerInHierarchy> stack;
        stack.reserve(drawing->layers.size());
        for (const GUID& layerId : drawing->layers) stack.push_back({layerId, parentToWorld});
        // Each layer once: damaged groups that contain themselves, or a layer listed twice,
        // never place a layer again or walk forever.
        std::unordered_set<GUID> placed;
        while (!stack.empty()) {
            LayerInHierarchy item = std::move(stack.back());
            stack.pop_back();
            const std::shared_ptr<BaseLayer> layer = clip->layers[item.id];
            // The last pushed item is handled first, so for a layer reachable twice the placement
            // popped first is the one that stays.
            if (!layer || !placed.insert(item.id).second) continue;
            // Layers without an entry in the set get no transform written, but a group among them
            // is still walked for its children.
            if (set.hasEntry(item.id)) {
                AffineTransform matrix = item.parentToWorld;
                if (parallax)
                    if (const auto it = context.parallaxEntries.find(item.id); it != context.parallaxEntries.end()) {
                        // Parallax shifts only the translation, by the layer's share of the
                        // largest offset: an offset of 10 with amount 0.5 moves it by 5.
                        matrix.tx += maxParallaxOffset.x * it->second.amount;
                        matrix.ty += maxParallaxOffset.y * it->second.amount;
                    }
                set.withRenderTransforms(item.id, [&](RenderTransforms& t) { t.parentToWorld = matrix; });
            }
            if (layer->type() != LayerType::group) continue;
            const auto* group = dynamic_cast<const GroupLayer*>(layer.get());
            if (!group) continue;
            // Asked of the set instead of using item.parentToWorld, which lacks the parallax
            // shift. In the product below the group's local transform acts first; with no stored
            // parent transform, the children are placed by the local one alone.
            const std::optional<AffineTransform> groupToWorld = group->getParentToWorld(set);
            const AffineTransform groupLocal = group->getLocalToParent(set);
            const AffineTransform childrenToWorld = groupToWorld ? *groupToWorld * groupLocal : groupLocal;
            for (const GUID& child : group->children) stack.push_back({child, childrenToWorld});
        }
    }
    // Done without a drawing too, so that an emptied frame resets the local transform to the
    // identity instead of keeping that of the last drawing.
    set.withAllRenderData<AnimationRenderData>(id(), [&](AllRenderData<AnimationRenderData>& all) {
        all.renderData.effectiveLocalToParent = local;
        all.transforms.parentToWorld = parentToWorld;
    });
    return local;
}

// Visible layers, bounds and hit tests.

void StandardAnimationLayer::addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const {
    if (!visible || opacity == 0) return;
    // Shown layers come from the last update of this set, not from a fresh search of the drawings,
    // so update has to come first.
    const std::shared_ptr<AnimationDrawing> drawing = animationLayerCurrentDrawing(renderData, id(), &clip);
    if (!drawing) return;
    for (const GUID& layerId : drawing->layers)
        if (const std::shared_ptr<BaseLayer> layer = clip.layers[layerId]) layer->addVisibleLayers(renderData, clip);
}

Rect StandardAnimationLayer::calculateBoundsBody(BoundsQueryContext& context,
                                                 const std::optional<AffineTransform>& concatenatedWith) const {
    RenderDataSet& set = *context.renderData;
    const std::shared_ptr<AnimationDrawing> drawing = animationLayerCurrentDrawing(set, id(), context.clip);
    // Past this check context.clip is known to be non-null, because without a clip no drawing is
    // found.
    if (!drawing) return Rect::zero;
    Rect result = Rect::zero;
    for (const GUID& layerId : drawing->layers)
        if (const std::shared_ptr<BaseLayer> layer = context.clip->layers[layerId])
            result = result.unionWith(calculateWorldBoundsWithEffects(context, *layer, true, concatenatedWith));
    return result;
}

std::optional<Rect> StandardAnimationLayer::calculateBoundsInWorldSpace(
    BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const {
    return calculateBoundsBody(context, concatenatedWith);
}

Rect StandardAnimationLayer::calculateBounds(BoundsQueryContext& context) const {
    // The layers report world bounds, so the inverse of this layer's parent-to-world transform is
    // passed along to bring each box into the parent's space before the union. Without a stored
    // transform, world and parent space are taken as the same.
    const AffineTransform toWorld = getParentToWorld(*context.renderData).value_or(AffineTransform::identity);
    return calculateBoundsBody(context, toWorld.inverted());
}

// Where one of the shown layers of its current drawing is hit where it is drawn: the union of
// their hit tests, not of their boxes.
bool StandardAnimationLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const std::shared_ptr<AnimationDrawing> drawing = animationLayerCurrentDrawing(*context.renderData, id(), context.clip);
    if (!drawing) return false;
    for (const GUID& layerId : drawing->layers) {
        const std::shared_ptr<BaseLayer> layer = context.clip->layers[layerId];
        // Hidden layers cannot be hit, but this layer's own visibility is not consulted here; a
        // caller that cares has to check it.
        if (layer && layer->visible && isPointInsideWithEffects(context, *layer, pointInWorldSpace)) return true;
    }
    return false;
}

bool StandardAnimationLayer::hasDrawingsInFrameRange(int64_t lower, int64_t upper, const AnimationClip& clip) const {
    return std::any_of(drawings.begin(), drawings.end(), [&](const GUID& drawingId) {
        const std::shared_ptr<AnimationDrawing> d = clip.getDrawing(drawingId);
        // Both ranges include their ends: a drawing over frames 5 to 8 matches 8 to 12 but not 9
        // to 12. The first comparison drops reversed drawings, since one with start 8 and end 5
        // would otherwise match 5 to 8.
        return d && d->start <= d->end && d->start <= upper && d->end >= lower;
    });
}

}  // namespace pemlark
