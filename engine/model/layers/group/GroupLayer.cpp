/*
 * Evaluates, draws, measures, hit-tests and stores a layer that holds other layers by id. An
 * update writes the group's evaluated opacity, transform and loop frame into the render data under
 * its id, then updates the children at the looped frame; rendering reads those values back, so it
 * needs an update first. Children are looked up by id on each walk, and ids that resolve to
 * nothing are passed over. Recursive walks enter a group through a scoped guard on a per-thread
 * path, which ends stored cycles. Bounds and hit tests share one choice of which children to
 * measure.
 */
#include "engine/model/layers/group/GroupLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/effects/RenderEffect.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// The kinds of walk through a group's tree. Each kind keeps its own path: a walk of one kind
// asked while another is inside a group (the clip's last frames asked by a group's update for
// its loop, bounds measured during a render) walks that group whole.
enum class GroupWalk : size_t { update, render, visibleLayers, bounds, hitTest, thumbnailDate, lastFrames, count };

// The groups each kind of walk of this thread is inside; a group met again on its own path is a
// stored cycle and is skipped, and so is a group nested deeper than MAX_GROUP_DEPTH, so that no
// walk's recursion outgrows the thread's stack.
thread_local std::array<std::vector<const GroupLayer*>, size_t(GroupWalk::count)> gGroupPaths;

// How often this thread's last-frames walks skipped a group; what was worked out while the count
// grew is partial.
thread_local uint64_t gLastFramesWalksCut = 0;

// Puts a group on its walk's path for one scope. Callers must test entered() before descending,
// since a refused entry leaves the path as it was. Entries have to end in reverse order of their
// making, as the destructor pops whatever is last; keeping them as locals ensures that.
class GroupPathEntry {
public:
    // The depth is tested before the push, so a path holds at most MAX_GROUP_DEPTH groups. Groups
    // are compared by address, not by id.
    GroupPathEntry(const GroupLayer& group, GroupWalk walk)
        : mPath(gGroupPaths[size_t(walk)]),
          mEntered(int64_t(mPath.size()) < MAX_GROUP_DEPTH &&
                   std::find(mPath.begin(), mPath.end(), &group) == mPath.end()) {
        if (mEntered) mPath.push_back(&group);
    }
    ~GroupPathEntry() {
        if (mEntered) mPath.pop_back();
    }
    // A copy would pop the same path a second time and take off an outer group.
    GroupPathEntry(const GroupPathEntry&) = delete;
    GroupPathEntry& operator=(const GroupPathEntry&) = delete;
    [[nodiscard]] bool entered() const { return mEntered; }

private:
    // Must stay declared before mEntered: members are initialised in declaration order, and
    // mEntered's initialiser reads mPath.
    std::vector<const GroupLayer*>& mPath;
    bool mEntered;
};

// Half away from zero, saturating; NaN gives none.
std::optional<int64_t> roundedFrame(double r) {
    // NaN would fail both range tests below and reach the cast, where converting it to an integer
    // is undefined.
    if (std::isnan(r)) return std::nullopt;
    const double rounded = std::round(r);
    // As a double this literal is 2^63, one more than the largest int64_t, so the test has to be
    // >= for the cast to stay in range. In the middle range 2.5 gives 3 and -2.5 gives -3.
    if (rounded >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

ResourceManager* resourcesOf(const LayerUpdateContext& context) {
    return context.services ? context.services->resources : nullptr;
}

// The effect's reach around r, snapped outwards to whole units.
Rect snappedOutwards(const Rect& r) {
    // The far corner is rounded, not the size: an origin of 0.6 with a size of 1 spans 0.6 to 1.6
    // and becomes 0 to 2. Rounding the size alone would give 0 to 1 and cut off the rest.
    const Float2 lo{std::floor(r.origin.x), std::floor(r.origin.y)};
    const Float2 hi{std::ceil(r.origin.x + r.size.x), std::ceil(r.origin.y + r.size.y)};
    return Rect(lo, hi - lo);
}

}  // namespace

GroupLayer::GroupLayer(GUID id) : KindLayer(std::move(id)) {
    transform.pivot = Float2{0, 0};
    name = localized("layer.group.short");
}

std::string GroupLayer::description() const {
    return "GroupLayer " + name + " - " + id().text() + " - " + std::to_string(children.size()) + " children";
}

// Takes the latest frame of the children through the clip, which leads back here for nested
// groups. A group without children gives 0.
AnimationClipLastFrames GroupLayer::getLastFrames(AnimationClip& clip, ResourceManager* resources) const {
    int64_t m = 0;
    const GroupPathEntry entry(*this, GroupWalk::lastFrames);
    if (entry.entered()) {
        for (const GUID& id : children)
            if (const auto child = clip.layers[id])
                m = std::max(m, clip.getLastFrames(*child, resources).lastGloballyVisibleFrame);
    } else {
        // The children count as 0 in this case, so the result may be too low; the raised count
        // lets a caller notice.
        ++gLastFramesWalksCut;
    }
    // An end frame sets the first value, but never hides later children from the second: with an
    // end of 10, children lasting to 25 give {10, 25} and children lasting to 4 give {10, 10}.
    if (!endFrame) return {m, m};
    return {*endFrame, std::max(m, *endFrame)};
}

uint64_t GroupLayer::lastFramesWalksCut() { return gLastFramesWalksCut; }

// Maps a frame after the children's last frame back into the range from the group's start to that
// last frame. None means the children play at f itself: no loop mode, a group of a drawing, or a
// frame outside the group's or the clip's range.
std::optional<int64_t> GroupLayer::calculateLoopedFrameOn(int64_t f, AnimationClip& clip,
                                                          ResourceManager* resources) const {
    if (!loopMode || drawingId) return std::nullopt;
    if (endFrame && f > *endFrame) return std::nullopt;
    if (startFrame && f < *startFrame) return std::nullopt;
    const int64_t clipLast = clip.cachedData && clip.cachedData->lastFrames
                                 ? clip.cachedData->lastFrames->lastGloballyVisibleFrame
                                 : clip.getLastFrames(resources).lastGloballyVisibleFrame;
    if (clipLast < f) return std::nullopt;
    if (children.empty()) return std::nullopt;
    // Frames count from 1, so an unset start loops back to the first frame.
    const int64_t s = startFrame.value_or(1);
    int64_t l = 0;
    for (const GUID& id : children)
        if (const auto child = clip.layers[id])
            l = std::max(l, clip.getLastFrames(*child, resources).lastGloballyVisibleFrame);
    if (s >= f) return std::nullopt;
    // With l < 1 the children have no frame to repeat; with l >= f they still have frames of their
    // own to show.
    if (l < 1 || l >= f) return std::nullopt;

    // The differences are taken in double because stored frames near the int64_t limits could
    // overflow in integer arithmetic.
    const double span = static_cast<double>(l) - static_cast<double>(s) + 1;
    const double offset = static_cast<double>(f) - static_cast<double>(s);
    double r = static_cast<double>(f);
    // A start after the children's last frame, such as s = 10 and l = 4, leaves no range to
    // repeat; r then stays f and the result is none.
    if (s <= l) {
        if (*loopMode == LoopMode::normal) {
            // With s = 1, l = 4 and f = 6, span is 4 and offset 5, so r = 1 + 1 = 2.
            r = static_cast<double>(s) + std::fmod(offset, span);
        } else if (span > 1) {
            // Back and forth, with the frames at the turns shown once: one pass is span - 1 steps.
            // With s = 1 and l = 4, p is 3; frame 6 has offset 5, cycle 1 and m 2, giving 4 - 2 =
            // 2. Frames 4 to 7 thus show 4, 3, 2, 1.
            const double p = span - 1;
            const double cycle = std::trunc(offset / p);
            const double m = std::fmod(offset, p);
            r = std::fmod(cycle, 2) != 0 ? static_cast<double>(l) - m : static_cast<double>(s) + m;
        } else {
            // A single frame would make p 0, and fmod by 0 gives NaN.
            r = static_cast<double>(s);
        }
    }
    const std::optional<int64_t> result = roundedFrame(r);
    if (!result || *result == f) return std::nullopt;
    return result;
}

// Stores the group's own values first, then updates the children and binds the bones. The own
// values use the incoming local frame, so looping affects the children but not the group's own
// opacity and transform keyframes. They are stored even when the clip is gone or the path refuses
// the group.
void GroupLayer::update(LayerUpdateContext& context) {
    const int64_t frame = context.localFrame;
    // The stored opacity stands unless the "op" channel holds at least one float keyframe and
    // yields a float at this frame.
    float evaluatedOpacity = opacity;
    if (keyframes) {
        const KeyframeChannelData* op = keyframes->get(KeyframeChannel::channel("op"));
        if (op && op->values.as<float>() && !op->values.as<float>()->empty())
            if (const auto ref = getKeyframePropertyRef(KeyframeChannel::channel("op"))) {
                const KeyframeSingleValue value = findKeyframeValue(*this, *ref, frame);
                if (const float* v = value.as<float>()) evaluatedOpacity = *v;
            }
    }
    context.groups.push_back(id());
    const Transform evaluatedTransform = getTweened(transform, keyframes, frame);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.opacity = evaluatedOpacity;
        d.transform = evaluatedTransform;
        // Cleared first so that a loop frame from an earlier update cannot linger; it is set again
        // below only if this frame loops.
        d.loopFrame.reset();
        d.startFrame = startFrame;
        d.endFrame = endFrame;
        d.loopMode = loopMode;
    });

    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    const GroupPathEntry entry(*this, GroupWalk::update);
    if (!entry.entered()) return;

    const int64_t f = context.currentFrame;
    const std::optional<int64_t> looped = calculateLoopedFrameOn(f, *clip, resourcesOf(context));
    if (looped) {
        context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) { d.loopFrame = looped; });
        // The current frame counts from 1 and the local frame from 0, so a looped frame of 2 means
        // local frame 1. Both must change together, or children would evaluate keyframes at one
        // time and pick frames at another.
        context.currentFrame = *looped;
        context.localFrame = *looped - 1;
    }
    updateChildren(context, *clip);
    // Has to follow the children's update: binding reads which drawing each animation layer has
    // chosen for this frame.
    bindBones(context, *clip);
    // The caller goes on using this context for other layers, so the looped frame must not outlast
    // the children.
    if (looped) {
        context.currentFrame = f;
        context.localFrame = f - 1;
    }
}

// Outside a drawing every child is updated. In a drawing's group, a child is skipped if a dirty
// set exists and neither names it nor, for a group child, marks all groups dirty. Effects are
// handled for skipped children too.
void GroupLayer::updateChildren(LayerUpdateContext& context, AnimationClip& clip) const {
    for (const GUID& childId : children) {
        const std::shared_ptr<BaseLayer> child = clip.layers[childId];
        if (!child) continue;
        bool updateIt = !drawingId;
        if (drawingId) {
            updateIt = !context.dirtyIds ||
                       (context.allGroupsAreDirty && child->type() == LayerType::group) ||
                       context.dirtyIds->contains(childId);
        }
        if (updateIt) child->update(context);
        updateEffectsAfterLayerUpdate(*child, context);
    }
}

// Records which layers the group's bone effect moves. Only visible effects count, and if several
// bone effects are visible the last in the list wins.
void GroupLayer::bindBones(LayerUpdateContext& context, AnimationClip& clip) const {
    if (!effects) return;
    std::optional<GUID> bone;
    bool deformed = false;
    for (const GUID& effectId : *effects) {
        const std::shared_ptr<BaseLayer> effect = clip.layers[effectId];
        if (!effect || !isEffect(effect->type()) || !effect->visible) continue;
        if (effect->type() == LayerType::boneEffect) bone = effectId;
        if (effect->type() == LayerType::meshEffect || effect->type() == LayerType::warpEffect) deformed = true;
    }
    if (!bone) return;
    LayerUpdateContext::BoneLayerMapEntry binding{id(), {}};
    if (deformed) {
        // A visible mesh or warp effect deforms the group as one picture, so the bones are bound
        // to the group itself and not to the layers in it.
        binding.boundLayers = {id()};
    } else {
        binding.boundLayers = flatten(children, clip, false);
        // Fixed before the loop because drawings' layers are appended to the same list: only the
        // layers flattened from the children are searched for animation layers. Access is by
        // index, as growth may move the elements.
        const size_t flattenedCount = binding.boundLayers.size();
        for (size_t i = 0; i < flattenedCount; ++i) {
            const GUID layerId = binding.boundLayers[i];
            const std::shared_ptr<BaseLayer> layer = clip.layers[layerId];
            if (!layer || layer->type() != LayerType::standard) continue;
            const auto data = context.renderData.withRenderData<StandardAnimationLayer::RenderData>(
                layerId, [](StandardAnimationLayer::RenderData& d) { return d; });
            appendLayersOfCurrentDrawing(data, context, binding.boundLayers);
        }
    }
    // A bone already in the map has its binding replaced, not extended.
    if (!context.boneLayerMap) context.boneLayerMap.emplace();
    (*context.boneLayerMap)[*bone] = std::move(binding);
}

// Appends the flattened layers of the drawing shown at the current frame. Nothing is added when
// the index is outside the frames, the frame has no drawing, or the clip or drawing cannot be
// found.
void GroupLayer::appendLayersOfCurrentDrawing(const KindRenderData<LayerType::standard>& animationLayer,
                                              const LayerUpdateContext& context, std::vector<GUID>& layers) {
    const int64_t index = animationLayer.currentFrameToRenderIndex;
    if (index < 0 || static_cast<size_t>(index) >= animationLayer.framesToRender.size()) return;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    if (!clip) return;
    const std::optional<GUID>& drawingId = animationLayer.framesToRender[static_cast<size_t>(index)].id;
    if (!drawingId) return;
    const auto drawing = clip->drawings[*drawingId];
    if (!drawing) return;
    const std::vector<GUID> flattened = flatten(drawing->layers, *clip, false);
    layers.insert(layers.end(), flattened.begin(), flattened.end());
}

// Draws the children either straight into the caller's queue or into a queue of their own that
// becomes one composite node.
void GroupLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                        RenderQueue& queue) const {
    if (!context.ignoreVisibilityState && !visible) return;
    if (!context.renderData) return;
    const GroupPathEntry entry(*this, GroupWalk::render);
    if (!entry.entered()) return;
    AnimationRenderContext* animation = context.animationRenderContext;
    if (animation) {
        const int64_t c = animation->currentFrame;
        // Both ends are inclusive: a range of 3 to 8 draws at 3 and 8 but not at 2 or 9. Outside
        // it, an override that replaces this group is still called, with null as its first
        // argument.
        if ((endFrame && *endFrame < c) || (startFrame && c < *startFrame)) {
            if (animation->replaces(*this) && animation->renderOverride->render)
                animation->renderOverride->render(nullptr, queue, const_cast<LayerRenderContext&>(context), overrides);
            return;
        }
    }
    LayerRenderContext childContext = context;
    // Ignoring visibility applies to this group alone; hidden children stay hidden.
    childContext.ignoreVisibilityState = false;
    const RenderData data = context.renderData->withRenderData<RenderData>(id(), [](RenderData& d) { return d; });
    // Owns the context that childContext points to, so it must live until both possible
    // renderMasked calls are done.
    std::unique_ptr<AnimationRenderContext> loopedContext;
    if (data.loopFrame && animation) {
        loopedContext = AnimationRenderContext::withParent(*animation, static_cast<double>(*data.loopFrame));
        // Handed on explicitly so that the override still applies to layers inside a looped group.
        loopedContext->renderOverride = animation->renderOverride;
        childContext.animationRenderContext = loopedContext.get();
    }
    const float effectiveOpacity = overrides && overrides->opacity ? *overrides->opacity : data.opacity;
    const BlendMode effectiveBlend = overrides && overrides->blendMode ? *overrides->blendMode : blendMode;
    // At full opacity a passthrough group leaves no trace of its own: its children blend directly
    // with what the queue already holds. An opacity such as 0.5 needs the composite, or
    // overlapping children would each fade and show through one another.
    if (effectiveOpacity == 1 && effectiveBlend == BlendMode::passthrough) {
        LayerRenderUtils::renderMasked(children, childContext, nullptr, queue);
        return;
    }
    RenderQueue inner;
    inner.audioBuffer = queue.audioBuffer;
    LayerRenderUtils::renderMasked(children, childContext, nullptr, inner);
    CompositeGroupNode group(std::move(inner.nodes));
    group.opacity = effectiveOpacity;
    // Once composited, the group is a single picture, so passthrough has no children left to let
    // through and becomes normal.
    group.blendMode = effectiveBlend == BlendMode::passthrough ? BlendMode::normal : effectiveBlend;
    group.selectionIdRendering = childContext.selectionRenderContext != nullptr;
    group.optimizable = true;
    queue.push(std::move(group));
}

AffineTransform GroupLayer::getLocalToParent(RenderDataSet& renderData) const {
    return getCurrentTransform(renderData).getAffineTransform();
}

// A hidden group leaves out its whole subtree. The children are added before the group itself, and
// a group refused by the path is not added on that visit.
void GroupLayer::addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const {
    if (!visible) return;
    const GroupPathEntry entry(*this, GroupWalk::visibleLayers);
    if (!entry.entered()) return;
    for (const GUID& childId : children)
        if (const auto child = clip.layers[childId]) child->addVisibleLayers(renderData, clip);
    BaseLayer::addVisibleLayers(renderData, clip);
}

// Chooses the children by transform hierarchy when the context asks for it, except in a drawing's
// group: those the hierarchy puts under this group, then stored children that are in no hierarchy.
// With stored children A, B and C, D placed under this group, and A and D in the hierarchy, the
// result is D, B, C.
std::vector<GUID> GroupLayer::measuredChildren(const BoundsQueryContext& context) const {
    if (!context.onlyIncludeGroupTransformChildrenInHierarchy || drawingId) return children;
    std::vector<GUID> measured;
    const auto& hierarchy = context.clip->data.transformHierarchy.children;
    if (auto it = hierarchy.find(id()); it != hierarchy.end()) measured = it->second;
    const auto& all = context.onlyIncludeGroupTransformChildrenInHierarchy->allLayersInHierarchy;
    for (const GUID& child : children)
        if (!all.contains(child)) measured.push_back(child);
    return measured;
}

// Joins the children's boxes in world space, with c applied after the world transform when given.
// Gives none when no child is found or the group is already on the bounds path.
std::optional<Rect> GroupLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                            const std::optional<AffineTransform>& c) const {
    const GroupPathEntry entry(*this, GroupWalk::bounds);
    if (!entry.entered()) return std::nullopt;
    const AnimationClip& clip = *context.clip;
    RenderDataSet& set = *context.renderData;
    const std::vector<GUID> measured = measuredChildren(context);

    std::optional<Rect> result;
    for (const GUID& childId : measured) {
        const std::shared_ptr<BaseLayer> x = clip.layers[childId];
        if (!x) continue;
        Rect r;
        if (!set.effects() || !x->effects || x->effects->empty()) {
            // Without effects the child measures itself in the target space, so a nested group can
            // join its own children there instead of turning a box already drawn round them.
            r = x->calculateBoundsInWorldSpace(context, c).value_or(Rect::zero);
        } else {
            // Effects work in the child's own space, so its box is taken there, grown by each
            // visible render effect in list order, and only then transformed. Each effect receives
            // the box left by the one before.
            r = x->calculateBounds(context);
            const std::optional<AffineTransform> p = x->getParentToWorld(set);
            const AffineTransform l = x->getLocalToParent(set);
            const AffineTransform m = p ? *p * l : l;
            const EffectOutputBoundsQueryContext effectContext{m, 1.0f, &set};
            for (const GUID& effectId : *x->effects) {
                const std::shared_ptr<BaseLayer> effect = clip.layers[effectId];
                if (!effect || !effect->visible || !dynamic_cast<const RenderEffect*>(effect.get())) continue;
                r = snappedOutwards(effect->effectOutputBounds(r, effectContext));
            }
            r = r.aabbAfterTransform(c ? *c * m : m);
        }
        result = result ? result->unionWith(r) : r;
    }
    return result;
}

// Measures in the group's own space by passing the inverse of its local-to-world transform as the
// extra transform.
Rect GroupLayer::calculateBounds(BoundsQueryContext& context) const {
    RenderDataSet& set = *context.renderData;
    const std::optional<AffineTransform> p = getParentToWorld(set);
    const AffineTransform l = getLocalToParent(set);
    const AffineTransform localToWorld = p ? *p * l : l;
    // This call must come before the path entry below. The function it calls enters the same
    // bounds path, so a group already entered here would be refused and measure as zero. A scale
    // of 0 on one axis is a case with no inverse.
    if (const std::optional<AffineTransform> worldToLocal = localToWorld.inverse())
        return calculateBoundsInWorldSpace(context, *worldToLocal).value_or(Rect::zero);
    // Squashed flat, the group's space has no picture in the world to take back: its children
    // are measured where their own transforms place them in it.
    const GroupPathEntry entry(*this, GroupWalk::bounds);
    if (!entry.entered()) return Rect::zero;
    std::optional<Rect> result;
    for (const GUID& childId : measuredChildren(context)) {
        const std::shared_ptr<BaseLayer> x = context.clip->layers[childId];
        if (!x) continue;
        // Each child is measured in its own space with its effects, then taken only one step up,
        // into this group's space, so the inverse is not needed.
        const Rect r = calculateWorldBoundsWithEffects(context, *x, false, std::nullopt)
                           .aabbAfterTransform(x->getLocalToParent(set));
        result = result ? result->unionWith(r) : r;
    }
    return result.value_or(Rect::zero);
}

// Where one of its shown children is hit, each where it is drawn (through its effects): the box
// round the children would take in what lies beside a turned child or between two of them.
bool GroupLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const GroupPathEntry entry(*this, GroupWalk::hitTest);
    if (!entry.entered()) return false;
    // Any one shown child that is hit is enough, so the search stops at the first and order does
    // not affect the answer.
    for (const GUID& childId : measuredChildren(context)) {
        const std::shared_ptr<BaseLayer> child = context.clip->layers[childId];
        if (child && child->visible && isPointInsideWithEffects(context, *child, pointInWorldSpace)) return true;
    }
    return false;
}

// The newest date among the group, its children and their effects. The group's own date is the
// lower limit, and is the whole answer for a group met again on its path.
Date GroupLayer::getLastModifiedDateForThumbnail(const LayerResolver& resolver) const {
    Date latest = lastModifiedDate;
    const GroupPathEntry entry(*this, GroupWalk::thumbnailDate);
    if (!entry.entered()) return latest;
    for (const GUID& childId : children) {
        const std::shared_ptr<BaseLayer> child = resolver.getLayer(childId);
        if (!child) continue;
        latest = std::max(latest, child->getLastModifiedDateForThumbnailWithEffects(resolver));
    }
    return latest;
}

std::vector<KeyframeChannel> GroupLayer::getChannelsForTimeline() const {
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s"),
            KeyframeChannel::channel("op")};
}

// Only opacity is named here; the other timeline channels give none.
std::optional<std::string> GroupLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind == KeyframeChannel::Kind::channel && channel.name == "op") return localized("property.opacity");
    return std::nullopt;
}

void GroupLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                 const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

// True when the children found are all paths or placeholders. A nested group makes it false
// whatever it contains, and so does an empty child list.
bool GroupLayer::isVectorGroup(const LayerResolver& resolver) const {
    if (children.empty()) return false;
    for (const GUID& childId : children) {
        const std::shared_ptr<BaseLayer> child = resolver.getLayer(childId);
        if (child && child->type() != LayerType::path && child->type() != LayerType::placeholder) return false;
    }
    return true;
}

bool GroupLayer::isVectorGroup(const AnimationClip& clip) const { return isVectorGroup(clip.layers); }

// Values at their defaults are left out, while "tf" and "ch" are always written because decoding
// requires them.
void GroupLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    if (opacity != 1) o.set("op", json::Value(opacity));
    if (blendMode != BlendMode::passthrough) o.set("bM", stored::raw(blendMode));
    o.set("tf", transform.toJson());
    if (loopMode) o.set("lm", stored::raw(*loopMode));
    if (startFrame) o.set("sF", json::Value(*startFrame));
    if (endFrame) o.set("eF", json::Value(*endFrame));
    if (collapsed) o.set("co", json::Value(true));
    o.set("ch", json::encode(children));
}

// Reads the version before anything else, since version 1 has its own reader after the base
// fields. Members are assigned as they are read, so an error part way leaves the earlier ones
// changed.
Status GroupLayer::decode(const json::Value& o) {
    PEMLARK_TRY(stored::requireObject(o, "group layer"));
    auto version = stored::readVersion(o, CURRENT_VERSION);
    if (!version) return version.error();
    PEMLARK_TRY(BaseLayer::decode(o));
    if (*version == 1) return decodeLegacy(o);
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    PEMLARK_TRY(stored::readRawIfPresent(o, "bM", blendModeFromRaw, "BlendMode", blendMode));
    PEMLARK_TRY(stored::readRequired(o, "tf", transform));
    if (const json::Value* lm = o.find("lm")) {
        // A null clears the loop mode, whereas a missing key leaves the member as it is. A value
        // that is no known mode is an error naming the key.
        if (lm->isNull()) {
            loopMode.reset();
        } else {
            auto mode = stored::decodeRaw<LoopMode>(*lm, loopModeFromRaw, "LoopMode");
            if (!mode) return stored::withKey(mode.error(), "lm");
            loopMode = *mode;
        }
    }
    // The key is looked for first because the read that follows demands it; a missing start or end
    // leaves the member untouched.
    if (o.find("sF")) PEMLARK_TRY(stored::readRequired(o, "sF", startFrame));
    if (o.find("eF")) PEMLARK_TRY(stored::readRequired(o, "eF", endFrame));
    // From frame 1, as the retiming commands set them.
    for (std::optional<int64_t>* frame : {&startFrame, &endFrame})
        if (*frame) **frame = boundedStoredFrame(**frame, 1);
    PEMLARK_TRY(stored::readIfPresent(o, "co", collapsed));
    PEMLARK_TRY(stored::readRequired(o, "ch", children));
    return {};
}

}  // namespace pemlark
