/*
 * Lets the transform gizmo edit the offsets of a perspective or warp effect instead of the
 * transform of the layer it targets. Only the effect's id is kept between calls; the effect, its
 * target and the render data are looked up again each time. A refresh measures the target's bounds
 * and connects the gizmo, which then reads offsets and sends changes through the delegate methods.
 * Moves, rotations and scalings are turned into corner offsets relative to those bounds, starting
 * from offsets captured at the first change of a gesture.
 */
#include "engine/tools/transform/PerspectiveWarpEffectTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/PerspectiveEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/tools/transform/EffectOffsetWriting.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <array>
#include <utility>

namespace pemlark {

namespace {

// The order must match the index order of the offsets, since corner k is paired with start[k] and
// out[k].
constexpr std::array<Float2, 4> UNIT_CORNERS{Float2{0, 0}, Float2{1, 0}, Float2{0, 1}, Float2{1, 1}};

}  // namespace

// Offsets are fractions of the bounds, measured from each corner's rest place. Every corner is
// taken to absolute coordinates, moved by the change and converted back. With bounds at (0, 0) of
// size (100, 50), zero start offsets and a new x position of 10, corner 1 goes from (100, 0) to
// (110, 0), which is (1.1, 0) in relative terms, so its offset becomes (0.1, 0). Bounds without
// width or height cannot be divided by and leave the offsets as they were.
PerspectiveTransformOffsets movedPerspectiveOffsets(const PerspectiveTransformOffsets& start, const Rect& bounds,
                                                    const TransformChange& change) {
    if (bounds.size.x == 0 || bounds.size.y == 0) return start;
    Transform moved;
    // Fields missing from the change become identity values, so a pure move neither rotates nor
    // scales.
    moved.position = {change.newPositionX.value_or(0), change.newPositionY.value_or(0)};
    moved.rotation = change.newRotation.value_or(0);
    moved.scale = {change.newScaleX.value_or(1), change.newScaleY.value_or(1)};
    moved.pivot = change.newPivot;
    const AffineTransform m = moved.getAffineTransform();
    PerspectiveTransformOffsets out;
    for (int64_t k = 0; k < 4; ++k) {
        const Float2 u = UNIT_CORNERS[size_t(k)];
        const Float2 point = m * (bounds.origin + (u + start[k]) * bounds.size);
        out[k] = bounds.absoluteToRelative(point).value_or(u + start[k]) - u;
    }
    return out;
}

PerspectiveWarpEffectTransformSubTool::PerspectiveWarpEffectTransformSubTool(std::weak_ptr<TransformTool> transformTool,
                                                                             bool controlsGizmo)
    : mTransformTool(std::move(transformTool)), mControlsGizmo(controlsGizmo) {}

// Null when the tool is gone, no edit has started, or the id no longer resolves to an effect
// layer. The other methods rely on this check and do nothing or return a neutral value.
std::shared_ptr<BaseLayer> PerspectiveWarpEffectTransformSubTool::effect() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mEffectId) return nullptr;
    std::shared_ptr<BaseLayer> e = t->editor().layerResolver()->getLayer(*mEffectId);
    return e && isEffect(e->type()) ? e : nullptr;
}

std::shared_ptr<BaseLayer> PerspectiveWarpEffectTransformSubTool::target() const {
    const std::shared_ptr<BaseLayer> e = effect();
    if (!e || !e->effectTargetId) return nullptr;
    return tool()->editor().layerResolver()->getLayer(*e->effectTargetId);
}

// An override takes precedence over the animation editor's current data, and it is used even when
// the tool is gone. The caller gets a borrowed pointer and must handle null.
RenderDataSet* PerspectiveWarpEffectTransformSubTool::renderData() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (renderDataOverride) return updatedRenderDataOverride(renderDataOverride, t ? &t->editor() : nullptr);
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    return ae ? &ae->currentRenderData() : nullptr;
}

void PerspectiveWarpEffectTransformSubTool::startEditingEffect(const BaseLayer& effect) {
    mEffectId = effect.id();
    if (const std::shared_ptr<TransformTool> t = tool()) t->updateTemporaryRelativePivot();
}

// The editing state is cleared before the early return, so an instance that does not control the
// gizmo also forgets its effect, bounds and captured offsets.
void PerspectiveWarpEffectTransformSubTool::endEditing() {
    mEffectId.reset();
    mContentBounds = Rect();
    mPerspectiveOffsetAtStartOfTransformEdits.reset();
    const std::shared_ptr<TransformTool> t = tool();
    if (!mControlsGizmo || !t) return;
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (gizmo && gizmo->superview()) {
        if (const std::shared_ptr<Canvas> canvas = gizmo->canvas()) {
            canvas->removeGizmo(*gizmo);
            canvas->setNeedsRender(std::nullopt, true, true);
        } else {
            gizmo->removeFromSuperview();
        }
        gizmo->setDelegate({});
    }
}

void PerspectiveWarpEffectTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !effect()) return;
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                        RefreshFlags::modifyLayerProperty | RefreshFlags::changeToolState |
                        RefreshFlags::changeDrawingLayer))
        return;
    Editor& ed = t->editor();
    // A failed measurement keeps the previous bounds. This runs before the gizmo is refreshed, so
    // the gizmo is not redrawn with bounds from an earlier frame, and also without gizmo control,
    // because transform changes are computed from the same bounds.
    if (const std::shared_ptr<BaseLayer> layer = target())
        if (RenderDataSet* data = renderData())
            if (const std::optional<Rect> bounds = calculateContentBounds(*layer, ed, *data)) mContentBounds = *bounds;
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (!mControlsGizmo || !gizmo || !ed.canvas()) return;
    if (!gizmo->superview()) {
        gizmo->setCanvas(ed.canvas());
        ed.canvas()->addGizmo(gizmo, false);
    }
    gizmo->setDelegate(shared_from_this());
    gizmo->refresh();
}

std::unordered_set<GUID> PerspectiveWarpEffectTransformSubTool::getTransformedLayerIds() const {
    if (const std::shared_ptr<BaseLayer> layer = target()) return {layer->id()};
    return {};
}

AffineTransform PerspectiveWarpEffectTransformSubTool::getLayerParentToWorld() {
    const std::shared_ptr<BaseLayer> layer = target();
    RenderDataSet* data = renderData();
    if (!layer || !data) return AffineTransform::identity;
    return layer->getParentToWorld(*data).value_or(AffineTransform::identity);
}

// Expresses the centre of the starting box inside the current one, so the pivot stays put while
// the corners move. If a box from (0, 0) to (100, 100) is stretched to a width of 200, the old
// centre (50, 50) becomes (0.25, 0.5). Between gestures both boxes are the same.
std::optional<Float2> PerspectiveWarpEffectTransformSubTool::getTemporaryRelativePivot() {
    const PerspectiveTransformOffsets current = getPerspectiveOffsets();
    const PerspectiveTransformOffsets start = mPerspectiveOffsetAtStartOfTransformEdits.value_or(current);
    const Rect a = start.transformedGridPoints(mContentBounds);
    const Rect b = current.transformedGridPoints(mContentBounds);
    return b.absoluteToRelative(a.center());
}

ScalingMode PerspectiveWarpEffectTransformSubTool::getScalingMode() {
    const std::shared_ptr<BaseLayer> e = effect();
    return e && e->type() == LayerType::perspectiveEffect ? ScalingMode::perspective : ScalingMode::warp;
}

// A hidden effect reports default offsets, not its stored ones. The lambda returns a copy, so
// callers never hold a reference into the render data.
PerspectiveTransformOffsets PerspectiveWarpEffectTransformSubTool::getPerspectiveOffsets() {
    const std::shared_ptr<BaseLayer> e = effect();
    RenderDataSet* data = renderData();
    if (!e || !data || e->type() != LayerType::perspectiveEffect || !e->visible) return {};
    return data->withRenderData<PerspectiveEffect::RenderData>(e->id(),
                                                               [](PerspectiveEffect::RenderData& d) { return d.perspective; });
}

WarpTransformOffsets PerspectiveWarpEffectTransformSubTool::getWarpOffsets() {
    const std::shared_ptr<BaseLayer> e = effect();
    RenderDataSet* data = renderData();
    if (!e || !data || e->type() != LayerType::warpEffect || !e->visible) return restWarpGrid();
    return data->withRenderData<WarpEffect::RenderData>(e->id(), [](WarpEffect::RenderData& d) { return d.warp; });
}

std::unique_ptr<SnappingContext> PerspectiveWarpEffectTransformSubTool::getSnappingContext(bool, bool) { return nullptr; }

void PerspectiveWarpEffectTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    const std::shared_ptr<TransformTool> t = tool();
    if (const auto perspective = layerAs<PerspectiveEffect>(effect()); t && perspective) {
        // Captured once per gesture, because each change is applied to the starting offsets and
        // not to the last result. Positions of 10 and then 15 therefore end at 15, not 25.
        if (!mPerspectiveOffsetAtStartOfTransformEdits) mPerspectiveOffsetAtStartOfTransformEdits = getPerspectiveOffsets();
        writeOffsets(*perspective,
                     movedPerspectiveOffsets(*mPerspectiveOffsetAtStartOfTransformEdits, mContentBounds, change.currentValue),
                     t->editor());
    }
    // Stands outside the condition above so that the capture is dropped even when the effect
    // disappeared during the gesture; otherwise the next gesture would start from old offsets.
    if (change.state.contains(ContinuousInputState::ended)) mPerspectiveOffsetAtStartOfTransformEdits.reset();
}

// The values are complete offsets, not a change, so they are written as they come and need no
// captured start.
void PerspectiveWarpEffectTransformSubTool::applyPerspectiveOffsets(
    const ContinuousValue<PerspectiveTransformOffsets>& offsets) {
    const std::shared_ptr<TransformTool> t = tool();
    if (const auto perspective = layerAs<PerspectiveEffect>(effect()); t && perspective)
        writeOffsets(*perspective, offsets.currentValue, t->editor());
}

void PerspectiveWarpEffectTransformSubTool::applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) {
    const std::shared_ptr<TransformTool> t = tool();
    if (const auto warp = layerAs<WarpEffect>(effect()); t && warp) writeOffsets(*warp, offsets.currentValue, t->editor());
}

}  // namespace pemlark
