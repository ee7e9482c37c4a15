/*
 * Puts the transform gizmo's box around the onion-skin drawings of one offset and writes each new
 * box transform into the project's onion-skin settings. startEditing measures the box once and
 * restarts at the identity; refresh then puts the tool's gizmo on the canvas with this object as
 * its delegate. From there the gizmo's changes arrive in applyTransformChange and go on to
 * setTemporaryTransform, which drops them unless the gizmo is on a canvas, so a refresh has to
 * come first. endEditing takes the gizmo off again and leaves the last written transform in place.
 */
#include "engine/tools/transform/OutOfPegsEditTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <algorithm>

namespace pemlark {

Rect outOfPegFallbackBounds(Int2 pixelLayerSize) {
    // The division is done in float, so small sizes keep their fraction. A 1920 × 1080 layer gives
    // min(270, 200) = 200, a 400 × 600 layer gives 100.
    const float side = std::min(float(std::min(pixelLayerSize.x, pixelLayerSize.y)) / 4, 200.0f);
    return Rect(0, 0, side, side);
}

OutOfPegsEditTransformSubTool::OutOfPegsEditTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo)
    : mTransformTool(std::move(transformTool)), mControlsGizmo(controlsGizmo) {}

void OutOfPegsEditTransformSubTool::requestFullRender() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, true);
}

void OutOfPegsEditTransformSubTool::startEditing(int64_t outOfPegIndex) {
    // Index and transform are set before the early returns below, which leave mContentBounds as it
    // was.
    mOutOfPegIndex = outOfPegIndex;
    mTemporaryTransform = Transform::identity;
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae || !ae->currentClip() || !ae->project()) return;
    const std::shared_ptr<AnimationClip>& clip = ae->currentClip();
    const bool effects = effectsEnabled(ed);
    if (renderDataOverride) (void)updatedRenderDataOverride(renderDataOverride, &ed);
    else (void)ae->renderData();

    // The onion-skin settings decide both which slots are collected and how an offset maps to one
    // of them.
    const ProjectEditState& state = ae->editState();
    const OnionSkin& onionSkin = state.onionSkin;
    const std::shared_ptr<RenderDataSetManager> manager = ed.engine() ? ed.engine()->renderDataSets() : nullptr;
    const GUID projectId = ae->project()->id();
    std::optional<Rect> box;
    for (const GUID& id : flatten(clip->data.animationLayerOrder, *clip, false)) {
        const std::shared_ptr<BaseLayer> layer = clip->layers[id];
        const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
        // Only visible standard layers count, and of those only the ones with onion skin enabled
        // or the selected one.
        if (!standard || !(standard->onionSkinEnabled || state.selectedAnimationLayer == id) || !standard->visible) continue;
        const StandardAnimationLayer::OnionSkinSlots slots =
            onionSkin.mode == OnionSkin::Mode::frames
                ? standard->collectOnionSkinFrames(state.currentFrame, onionSkin.before, onionSkin.after, onionSkin.loop, *clip)
                : standard->collectOnionSkinDrawings(state.currentFrame, onionSkin.before, onionSkin.after, onionSkin.loop,
                                                     *clip);
        // Slots start with the drawings before the current frame, so the offset is shifted by
        // their number. With before = 2, offset -2 reads slot 0 and offset 1 reads slot 3; a
        // negative before counts as 0.
        const int64_t position = outOfPegIndex + std::max<int64_t>(onionSkin.before, 0);
        // A layer without a drawing at this offset adds nothing to the box.
        if (position < 0 || position >= int64_t(slots.size()) || !slots[size_t(position)] || !manager) continue;
        const std::shared_ptr<RenderDataSet> set =
            manager->get(RenderDataSetHandle{clip->id(), slots[size_t(position)]->frameNumber, false, std::nullopt, effects});
        // The set belongs to the slot's frame, not the current one, so it is brought up to date
        // before its bounds are read.
        set->updateIfNecessary(ae->renderDataServices(), projectId, {}, std::nullopt);
        BoundsQueryContext context(*clip, *set, projectId);
        context.parentClipIds = {clip->id()};
        context.projectResources = ed.projectResources().get();
        context.services = &ae->renderDataServices();
        if (const std::optional<Rect> bounds = standard->calculateBoundsInWorldSpace(context, std::nullopt))
            box = Rect::unionWith(box, *bounds);
    }
    // A box without width or height is replaced by the fallback too, since it would give the gizmo
    // no area to scale.
    mContentBounds = box && box->size.x > 0 && box->size.y > 0 ? *box : outOfPegFallbackBounds(ed.options().pixelLayerSize);
}

void OutOfPegsEditTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mControlsGizmo) return;
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                        RefreshFlags::modifyLayerProperty | RefreshFlags::changeToolState |
                        RefreshFlags::changeDrawingLayer))
        return;
    Editor& ed = t->editor();
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (!gizmo || !ed.canvas()) return;
    if (!gizmo->superview()) {
        gizmo->setCanvas(ed.canvas());
        ed.canvas()->addGizmo(gizmo, false);
    }
    // The gizmo is the tool's, so the delegate is set on each accepted refresh, even when the
    // gizmo is on the canvas already. shared_from_this needs this object to be held by a
    // shared_ptr.
    gizmo->setDelegate(shared_from_this());
    gizmo->refresh();
}

void OutOfPegsEditTransformSubTool::endEditing() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (mControlsGizmo && gizmo && gizmo->superview()) {
        if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) {
            canvas->removeGizmo(*gizmo);
            canvas->setNeedsRender(std::nullopt, true, true);
        }
        gizmo->setDelegate({});
    }
    // The tool may have moved on to another offset by now; its index is then left alone.
    if (t->editOutOfPegTransformAtIndex == mOutOfPegIndex) {
        t->editOutOfPegTransformAtIndex.reset();
        t->editor().setNeedsRefresh(RefreshFlags::changeToolState);
    }
}

void OutOfPegsEditTransformSubTool::setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState>) {
    const std::shared_ptr<TransformTool> t = tool();
    // Without a gizmo on a canvas the change is neither stored nor written to the settings.
    if (!t || !t->transformGizmo() || !t->transformGizmo()->superview()) return;
    mTemporaryTransform = transform;
    if (const std::shared_ptr<AnimationEditor> ae = t->editor().animationEditor())
        setOnionSkinOutOfPegTransform(*ae, mOutOfPegIndex, transform.getAffineTransform());
    requestFullRender();
}

void OutOfPegsEditTransformSubTool::flip(Float2 scale) {
    flipTemporaryTransform(*this, getTemporaryRelativePivot(), scale);
}

void OutOfPegsEditTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    // The change is applied on top of the current transform, so successive changes add up.
    const Transform next = mTemporaryTransform.applying(change.currentValue);
    setTemporaryTransform(next, change.state);
}

std::optional<Float2> OutOfPegsEditTransformSubTool::getTemporaryRelativePivot() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->temporaryRelativePivot : std::nullopt;
}

ScalingMode OutOfPegsEditTransformSubTool::getScalingMode() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || t->scalingMode == ScalingMode::perspective || t->scalingMode == ScalingMode::warp) return ScalingMode::uniform;
    return t->scalingMode;
}

}  // namespace pemlark
