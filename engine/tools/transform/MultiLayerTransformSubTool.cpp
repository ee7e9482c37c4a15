/*
 * Transforms several layers together through one shared box. startEditing makes a member sub tool
 * for each layer of a supported kind, gives it a render data set for that layer's frame, and ends
 * in refresh, which records where each member starts and joins their drawn rectangles into the
 * box. setTemporaryTransform derives the members' transforms from those starts and the whole box,
 * while flip works from their present transforms and mirrors the box to match. A member that
 * follows another member is left for that one to move. renderOverlay draws an outline round each
 * member.
 */
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {

// Splits a matrix into position, turn and scale, measured on its columns (a, c) and (b, d). Any
// shear is lost, because the turn is read from one axis only. The arcsine covers a quarter turn
// either way, and the signs of a and d make up for the rest: a half turn has a = d = -1 and comes
// back as scale (-1, -1) with rotation 0.
Transform transformFromMatrix(const AffineTransform& n, const Transform& pivotSource) {
    const float sx = n.a >= 0 ? 1.0f : -1.0f;
    const float sy = n.d >= 0 ? 1.0f : -1.0f;
    const Float2 scale{sx * std::sqrt(n.a * n.a + n.c * n.c), sy * std::sqrt(n.b * n.b + n.d * n.d)};
    // Rounding can put the sine a hair beyond ±1.
    const auto arcsin = [](float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); };
    float rotation = 0;
    // The x axis gives the angle unless it has shrunk to nothing; then the y axis does, and with
    // both at zero the rotation stays 0. The tests also keep the divisions from a zero divisor.
    if (scale.x != 0) rotation = arcsin(n.c / scale.x);
    else if (scale.y != 0) rotation = -arcsin(n.b / scale.y);
    const Float2 pivot = pivotSource.pivot.value_or(Float2{});
    Transform out;
    // The position is where the pivot lands, not the matrix's own offset: an offset of (5, 5)
    // without turn or scale and a pivot of (10, 0) give (15, 5).
    out.position = Float2{n.tx, n.ty} + n.transformVector(pivot);
    out.rotation = rotation;
    out.scale = scale;
    out.pivot = pivotSource.pivot;
    out.autoUpdatePivot = pivotSource.autoUpdatePivot;
    return out;
}

namespace {

// Bones of another layer carry the member from its parent's space, where they stay while its
// transform changes: the map they take that space by at the pivot, and its inverse. None for a
// member drawn where its transform places it, for one its own bones carry (they move with the
// transform and take its changes along) and for bones that squash the plane there.
struct StandingBones {
    AffineTransform map, back;
};
std::optional<StandingBones> standingBones(const MultiLayerTransformSubTool::LayerInfo& info) {
    if (!info.skinned || info.skinned->byOwnBones) return std::nullopt;
    const std::optional<AffineTransform> back = info.skinned->bonesAtPivot.inverse();
    if (!back) return std::nullopt;
    return StandingBones{info.skinned->bonesAtPivot, *back};
}

// The transform as bones with the map carry a layer as a whole: its pivot's place mapped, its x
// axis turned along the map's image of it (by the least turn), its scale kept. The inverse map
// takes it back.
Transform carriedBy(const Transform& t, const AffineTransform& map) {
    const Float2 axis = map.transformVector({std::cos(t.rotation), std::sin(t.rotation)});
    Transform out = t;
    out.position = map * t.position;
    // atan2 answers within half a turn of zero, while the stored angle may lie beyond. remainder
    // takes the nearest equivalent: at 190 degrees under a map that turns by 10, atan2 gives -160,
    // the difference of -350 becomes 10, and the result is 200 rather than a jump to -160.
    out.rotation = t.rotation + std::remainder(std::atan2(axis.y, axis.x) - t.rotation, 2 * std::numbers::pi_v<float>);
    return out;
}

}  // namespace

MultiLayerTransformSubTool::MultiLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool)
    : mTransformTool(std::move(transformTool)) {}

void MultiLayerTransformSubTool::requestFullRender() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, true);
}

// Marks each layer's set as out of date after a change. With no current clip the flags are null,
// and with no manager the sets are marked directly.
void MultiLayerTransformSubTool::markRenderDataSetsForUpdate() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const AnimationClipRefreshFlags* flags = ae && ae->currentClip() ? &ae->currentClip()->refreshFlags : nullptr;
    RenderDataSetManager* manager = ed.engine() ? ed.engine()->renderDataSets().get() : nullptr;
    for (const auto& [id, set] : mLayerRenderDataSets) {
        if (manager) manager->setNeedsUpdate(*set, flags);
        else set->markDirty(flags);
    }
}

// --- Start, keep, end -------------------------------------------------------------------------

void MultiLayerTransformSubTool::startEditing(const std::vector<TransformTool::LayerToTransform>& layers) {
    // Replaces any earlier edit: members, bounds and box are reset first, then built anew from the
    // layers. Without a current clip nothing is touched; without a render data manager the reset
    // stands, but no members are made and refresh is not called.
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae || !ae->currentClip()) return;
    AnimationClip& clip = *ae->currentClip();

    mLayerIds.clear();
    for (const TransformTool::LayerToTransform& entry : layers) mLayerIds.insert(entry.layer->id());
    mContentBounds = Rect();
    mTemporaryTransform = Transform::identity;
    t->updateTemporaryRelativePivot();
    mSubTools.clear();
    mContainsPixelLayer = false;
    mContainsPathLayer = false;

    const int64_t currentFrame = ae->editState().currentFrame;
    // One layer at another frame is enough to turn this on for all transformable members: with
    // current frame 5 and entries at frames 5 and 8, both members get
    // applyEditToAllTransformKeyframes.
    const bool atOtherFrame = std::any_of(layers.begin(), layers.end(),
                                          [&](const TransformTool::LayerToTransform& e) { return e.frame != currentFrame; });
    mLayerRenderDataSets.clear();
    mSubToolRenderDataHasEffectsEnabled = ae->currentRenderData().effects();
    const std::shared_ptr<RenderDataSetManager> manager = ed.engine() ? ed.engine()->renderDataSets() : nullptr;
    if (!manager) return;

    for (const TransformTool::LayerToTransform& entry : layers) {
        BaseLayer& layer = *entry.layer;
        const GUID& id = layer.id();
        // A layer listed twice is taken at its first entry's frame; later entries are passed over.
        if (mLayerRenderDataSets.contains(id)) continue;
        std::shared_ptr<RenderDataSet> set =
            manager->get(RenderDataSetHandle{clip.id(), entry.frame, false, std::nullopt, mSubToolRenderDataHasEffectsEnabled});
        manager->setNeedsUpdate(*set, &clip.refreshFlags);
        mLayerRenderDataSets.insert_or_assign(id, set);

        const std::optional<TransformSubToolType> kind = t->subToolType(layer);
        std::shared_ptr<TransformSubTool> member;
        if (kind == TransformSubToolType::transformableLayer || kind == TransformSubToolType::pathEdit) {
            auto transformable = std::make_shared<TransformableLayerTransformSubTool>(t, false);
            transformable->applyEditToAllTransformKeyframes = atOtherFrame;
            member = std::move(transformable);
        } else if (kind == TransformSubToolType::pixelLayer) {
            member = std::make_shared<PixelLayerTransformSubTool>(t, false);
        }
        // A layer of another kind gets no member, yet its render data set stays in the map and is
        // marked with the rest.
        if (!member) continue;
        member->renderDataOverride = set;
        member->startEditing(layer);
        mSubTools.insert_or_assign(id, std::move(member));
        // Noted by layer type, not by the member's type; canKeepEditing uses both to choose its
        // tests.
        if (layer.type() == LayerType::path) mContainsPathLayer = true;
        if (layer.type() == LayerType::pixel) mContainsPixelLayer = true;
    }
    refresh(RefreshFlags::changeToolState);
}

// Tells whether the present members still suit the layers. Pixel layers' members must agree with
// what shouldTransformPixelContents says now, and layers without a member are passed over. If
// there is a path layer, a selection calls for at least one member of type pathEdit, and no
// selection calls for none.
bool MultiLayerTransformSubTool::canKeepEditing(const std::vector<TransformTool::LayerToTransform>& layers) const {
    if (!mContainsPixelLayer && !mContainsPathLayer) return true;
    const std::shared_ptr<TransformTool> t = tool();
    if (mContainsPixelLayer)
        for (const TransformTool::LayerToTransform& entry : layers) {
            const auto* pixel = layerAs<PixelLayer>(entry.layer.get());
            if (!pixel) continue;
            const auto it = mSubTools.find(pixel->id());
            if (it == mSubTools.end()) continue;
            if (!t) return false;
            const bool isPixelMember = it->second->type() == TransformSubToolType::pixelLayer;
            if (isPixelMember != t->shouldTransformPixelContents(*pixel)) return false;
        }
    if (!mContainsPathLayer) return true;
    const bool hasPathEdit = std::any_of(mSubTools.begin(), mSubTools.end(), [](const auto& member) {
        return member.second->type() == TransformSubToolType::pathEdit;
    });
    if (t && selection(t->editor())) return hasPathEdit;
    return !hasPathEdit;
}

bool MultiLayerTransformSubTool::hasPixelAndNonPixelSubTools() const {
    bool pixel = false, other = false;
    for (const auto& [id, member] : mSubTools) {
        if (member->type() == TransformSubToolType::pixelLayer) pixel = true;
        else other = true;
    }
    return pixel && other;
}

// Members end first, so the marking that follows takes in what they change. The marking in turn
// needs mLayerRenderDataSets and has to come before that map is cleared. The state is emptied even
// when the tool is gone.
void MultiLayerTransformSubTool::endEditing() {
    for (const auto& [id, member] : mSubTools) member->endEditing();
    markRenderDataSetsForUpdate();
    mLayerRenderDataSets.clear();
    if (const std::shared_ptr<TransformTool> t = tool()) {
        const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
        const std::shared_ptr<Canvas>& canvas = t->editor().canvas();
        if (gizmo && gizmo->superview() && canvas) {
            canvas->removeGizmo(*gizmo);
            canvas->setNeedsRender(std::nullopt, true, true);
        }
    }
    mLayerIds.clear();
    mAnimationLayersOfSelectedLayers.clear();
    mSubTools.clear();
    mLayerInfoForIdentityTempTransform.clear();
    mContainsPixelLayer = false;
    mContainsPathLayer = false;
}

// --- Refresh --------------------------------------------------------------------------------

void MultiLayerTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !t->transformGizmo()) return;
    Editor& ed = t->editor();
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    // Members are passed every refresh that gets this far. The box is rebuilt only past the flag
    // test below, since a rebuild resets the temporary transform and takes new start placements.
    for (const auto& [id, member] : mSubTools) member->refresh(flags);
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::changeToolState)) return;

    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const AnimationClip* clip = ae ? ae->currentClip().get() : nullptr;
    std::unordered_map<GUID, GUID> parentOf;
    if (clip)
        for (const auto& [parent, children] : clip->data.transformHierarchy.children)
            for (const GUID& child : children) parentOf.insert_or_assign(child, parent);
    const auto animationLayerOf = [&](const GUID& id) -> GUID {
        if (!clip) return id;
        if (const std::shared_ptr<BaseLayer> layer = clip->layers[id])
            if (std::optional<GUID> holder = clip->findAnimationLayerOfDrawingLayer(*layer)) return *holder;
        return id;
    };
    // Some group around the layer (the layer itself not tested) is a member.
    const auto groupIsMember = [&](const GUID& id) {
        if (!clip) return false;
        std::unordered_set<GUID> seen;
        std::shared_ptr<BaseLayer> layer = clip->layers[id];
        while (layer && layer->parentGroupId && seen.insert(*layer->parentGroupId).second) {
            if (mSubTools.contains(*layer->parentGroupId)) return true;
            layer = clip->layers[*layer->parentGroupId];
        }
        return false;
    };

    // Filled for all members before the next loop, which asks whether a member's ancestor is also
    // selected; the answer must not depend on the map's order.
    mAnimationLayersOfSelectedLayers.clear();
    for (const auto& [id, member] : mSubTools) mAnimationLayersOfSelectedLayers.insert(animationLayerOf(id));

    mLayerInfoForIdentityTempTransform.clear();
    std::optional<Rect> box;
    for (const auto& [id, member] : mSubTools) {
        LayerInfo info;
        info.bounds = member->getContentBounds();
        info.parentToWorld = member->getParentToWorld();
        info.localToParent = member->getTransform();
        // The box stands round what is drawn: a member its bones carry by its drawn rectangle,
        // not by the box round it in its own frame.
        info.skinned = member->getSkinnedFrame();
        if (info.skinned) info.bounds = info.skinned->bounds;
        const AffineTransform carry = info.skinned ? info.skinned->carry : AffineTransform::identity;
        // Read right to left: the layer's own transform, then the bones if they carry it, then
        // parent to world. The box is the axis-aligned rectangle round all these results.
        const Rect placed = info.bounds.aabbAfterTransform(info.parentToWorld * carry * info.localToParent.getAffineTransform());
        box = Rect::unionWith(box, placed);

        const GUID a = animationLayerOf(id);
        bool child = false;
        GUID top = a;
        // Climbs the transform parents until one is selected. For A over B over C with A and C
        // selected, C passes B and stops at A, so it is a child. Starting seen with the layer
        // itself ends the climb if the parents form a ring.
        std::unordered_set<GUID> seen{a};
        for (auto it = parentOf.find(a); it != parentOf.end() && seen.insert(it->second).second;
             it = parentOf.find(it->second)) {
            top = it->second;
            if (mAnimationLayersOfSelectedLayers.contains(top)) {
                child = true;
                break;
            }
        }
        // With no selected parent, groups are tested round the topmost ancestor, and then round
        // the layer itself if the climb began at another layer that holds it.
        if (!child) child = groupIsMember(top);
        if (!child && a != id) child = groupIsMember(id);
        info.isChildOfOtherSelectedLayer = child;
        mLayerInfoForIdentityTempTransform.insert_or_assign(id, info);
    }
    mContentBounds = mSubTools.empty() ? Rect() : box.value_or(Rect());
    // The start placements were just taken, so the box has to start from identity again; an older
    // transform would be applied to them a second time.
    mTemporaryTransform = Transform::identity;
    t->updateTemporaryRelativePivot();

    if (!gizmo->superview() && ed.canvas()) {
        gizmo->setCanvas(ed.canvas());
        ed.canvas()->addGizmo(gizmo, false);
    }
    // shared_from_this requires that a shared_ptr already owns this object, so refresh, and with
    // it startEditing, must not run before then.
    gizmo->setDelegate(shared_from_this());
    gizmo->refresh();
}

// --- The box --------------------------------------------------------------------------------

void MultiLayerTransformSubTool::setTemporaryTransform(const Transform& transform,
                                                       std::optional<ContinuousInputState> state) {
    // Works from the placements refresh recorded, not from the last call, so repeated calls do not
    // add up: a box moved to 10 and then to 20 leaves the members 20 from their start. Members
    // that follow another member are skipped, or they would take the change twice.
    const AffineTransform box = transform.getAffineTransform();
    for (const auto& [id, member] : mSubTools) {
        const auto it = mLayerInfoForIdentityTempTransform.find(id);
        if (it == mLayerInfoForIdentityTempTransform.end() || it->second.isChildOfOtherSelectedLayer) continue;
        const LayerInfo& info = it->second;
        const AffineTransform p = member->getParentToWorld();
        // The world change seen from the parent's space: if the parent doubles sizes, a box move
        // of (10, 0) becomes (5, 0) for the member.
        const AffineTransform change = p.inverted() * box * p;  // in the parent's space
        AffineTransform n = change * info.localToParent.getAffineTransform();
        // Bones of another layer carry the member after its transform without moving with it: the
        // box changes the member as drawn, and the bones' inverse takes that back to the transform.
        if (const std::optional<StandingBones> bones = standingBones(info)) {
            const Transform drawn = carriedBy(info.localToParent, bones->map);
            n = carriedBy(transformFromMatrix(change * drawn.getAffineTransform(), drawn), bones->back).getAffineTransform();
        }
        // n becomes position, rotation and scale again, so shear from an uneven scale of a turned
        // member is dropped.
        member->setTemporaryTransform(transformFromMatrix(n, info.localToParent), state);
    }
    markRenderDataSetsForUpdate();
    mTemporaryTransform = transform;
    requestFullRender();
}

void MultiLayerTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    const Transform next = mTemporaryTransform.applying(change.currentValue);
    setTemporaryTransform(next, change.state);
}

void MultiLayerTransformSubTool::flip(Float2 f) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    const std::shared_ptr<HistoryManager> history = t->editor().history();
    if (history) history->beginEdits();
    const AffineTransform g = mTemporaryTransform.getAffineTransform();
    // The centre of the box in world space as it stands now. It is taken before the loop and stays
    // the one mirror centre for the members and the box.
    const Float2 c = g * (mContentBounds.origin + mContentBounds.size * 0.5f);
    for (const auto& [id, member] : mSubTools) {
        const auto it = mLayerInfoForIdentityTempTransform.find(id);
        if (it == mLayerInfoForIdentityTempTransform.end() || it->second.isChildOfOtherSelectedLayer) continue;
        const AffineTransform p = member->getParentToWorld();
        // A member that bones of another layer carry is mirrored as drawn, then taken back.
        if (const std::optional<StandingBones> bones = standingBones(it->second)) {
            const Transform drawn = carriedBy(member->getTransform(), bones->map);
            const Float2 pivot = (p * drawn.getAffineTransform()).inverted() * c;
            member->setTemporaryTransform(carriedBy(flippedTransformAbout(drawn, p, pivot, f), bones->back), std::nullopt);
            continue;
        }
        const Float2 pivot = (p * member->getTransform().getAffineTransform()).inverted() * c;
        flipTemporaryTransformAbout(*member, pivot, f);
    }
    markRenderDataSetsForUpdate();

    // The box itself, mirrored across the world-axis line through c.
    const Float2 flipped{std::max(-f.x, 0.0f), std::max(-f.y, 0.0f)};
    // Components of f are expected to be 1 or -1. For a flip in x, flipped is (1, 0) and kept is
    // (0, 1); k is then the box's turned y axis, and alpha its rotation. A flip of both axes
    // leaves kept at zero, and the box's direction is not turned.
    const Float2 kept{std::max(f.x, 0.0f), std::max(f.y, 0.0f)};
    const Float2 k = g.transformVector(kept);
    const float alpha = f.x < 0 ? std::atan2(-k.x, k.y) : std::atan2(k.y, k.x);
    Transform box = mTemporaryTransform;
    // With centre x 50, a box at x 10 turned by 30 degrees ends at x 90, turned by -30, its x
    // scale negated. The box must follow its members here, because the next setTemporaryTransform
    // builds them from their start placements and this box alone; without it the flip would be
    // lost.
    box.position = box.position + flipped * 2.0f * (c - box.position);
    box.rotation = box.rotation - 2 * alpha;
    box.scale = box.scale * f;
    mTemporaryTransform = box;

    requestFullRender();
    if (const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo()) gizmo->refresh();
    if (history) history->endEdits();
}

void MultiLayerTransformSubTool::applyTemporaryTransformState(const GUID& layerId, const Transform& transform,
                                                              const PerspectiveTransformOffsets& perspectiveOffsets,
                                                              const WarpTransformOffsets& warpOffsets) {
    if (const auto it = mSubTools.find(layerId); it != mSubTools.end())
        it->second->applyTemporaryTransformState(layerId, transform, perspectiveOffsets, warpOffsets);
}

// --- Drawing and questions --------------------------------------------------------------------

std::optional<std::unordered_set<GUID>> MultiLayerTransformSubTool::getLayersForRenderOverride() const {
    std::unordered_set<GUID> all;
    for (const auto& [id, member] : mSubTools)
        if (std::optional<std::unordered_set<GUID>> own = member->getLayersForRenderOverride())
            all.insert(own->begin(), own->end());
    // When no member names a layer, the answer is no set at all, not an empty one.
    if (all.empty()) return std::nullopt;
    return all;
}

void MultiLayerTransformSubTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                                     const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                                     Editor& editor) {
    if (!layer) return;
    if (const auto it = mSubTools.find(layer->id()); it != mSubTools.end())
        it->second->renderSelectedLayer(layer, context, overrides, queue, editor);
    else
        TransformSubTool::renderSelectedLayer(layer, context, overrides, queue, editor);
}

bool MultiLayerTransformSubTool::shouldEditorVisualizeSelection() const {
    // One member that objects decides for all; with no members the answer is true.
    return std::all_of(mSubTools.begin(), mSubTools.end(),
                       [](const auto& member) { return member.second->shouldEditorVisualizeSelection(); });
}

bool MultiLayerTransformSubTool::supportsEffects() const {
    return std::all_of(mSubTools.begin(), mSubTools.end(),
                       [](const auto& member) { return member.second->supportsEffects(); });
}

std::optional<Float2> MultiLayerTransformSubTool::getTemporaryRelativePivot() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->temporaryRelativePivot : std::nullopt;
}

void MultiLayerTransformSubTool::showActionsPopover() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    const std::shared_ptr<Preferences> preferences = t->editor().engine() ? t->editor().engine()->preferences() : nullptr;
    if (preferences && preferences->showTemporaryPivotsInTransformTool()) t->showActions();
}

// Corners go round the rectangle, so renderOverlay can join each to the next and the last to the
// first.
std::array<Float2, 4> MultiLayerTransformSubTool::outlineCorners(const GUID& id, const LayerInfo& info) {
    const auto cornersOf = [](const AffineTransform& m, const Rect& b) {
        return std::array<Float2, 4>{m * b.origin, m * (b.origin + Float2{b.size.x, 0}), m * (b.origin + b.size),
                                     m * (b.origin + Float2{0, b.size.y})};
    };
    // The box's change carries the start placement in world space, which is where the member is
    // drawn unless bones carry it: they do so after its transform, from where it is now.
    const AffineTransform box = mTemporaryTransform.getAffineTransform();
    const std::shared_ptr<TransformTool> t = tool();
    const auto member = mSubTools.find(id);
    const auto set = mLayerRenderDataSets.find(id);
    if (!info.skinned || !t || member == mSubTools.end() || set == mLayerRenderDataSets.end())
        return cornersOf(box * info.parentToWorld * info.localToParent.getAffineTransform(), info.bounds);
    Editor& ed = t->editor();
    const std::shared_ptr<BaseLayer> layer = ed.layerResolver()->getLayer(id);
    RenderDataSet* data = updatedRenderDataOverride(set->second, &ed);
    // Worked out anew from the updated render data, as where the bones carry the layer depends on
    // its present transform. If that gives nothing, the carry recorded at refresh stands in.
    const std::optional<SkinnedFrame> frame = layer && data ? calculateSkinnedFrame(*layer, ed, *data) : std::nullopt;
    if (!frame)
        return cornersOf(box * info.parentToWorld * info.skinned->carry * info.localToParent.getAffineTransform(), info.bounds);
    return cornersOf(member->second->getParentToWorld() * frame->carry * member->second->getTransform().getAffineTransform(),
                     frame->bounds);
}

void MultiLayerTransformSubTool::renderOverlay(RenderQueue& queue) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    const std::shared_ptr<Canvas>& canvas = t->editor().canvas();
    if (!canvas) return;
    const Int2 size = canvas->size();
    if (size.x <= 0 || size.y <= 0) return;
    const AffineTransform view = canvas->worldToCanvas();
    // Takes canvas positions to clip space with y turned over: on a 200 x 100 canvas the middle,
    // (100, 50), becomes (0, 0).
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // Lines are given in world units, so one canvas unit is taken back through the view: at a zoom
    // of 4 the width is 0.25.
    const float width = view.inverted().transformedLength(1);
    std::vector<LineNode::Line> lines;
    lines.reserve(mLayerInfoForIdentityTempTransform.size() * 4);
    for (const auto& [id, info] : mLayerInfoForIdentityTempTransform) {
        const std::array<Float2, 4> corners = outlineCorners(id, info);
        for (size_t k = 0; k < 4; ++k) lines.push_back({corners[k], corners[(k + 1) % 4], width});
    }
    LineNode node(view, projection, std::move(lines), RGBColor(0, 0, 0), 0.3f);
    node.aaWeight = 1;
    node.invertColorWeight = 0;
    queue.push(std::move(node));
}

}  // namespace pemlark
