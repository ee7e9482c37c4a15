/*
 * Ties one transformable layer to the transform gizmo. startEditing stores the layer's id, and
 * later calls resolve it afresh, so once the layer is gone they do nothing or return rest values.
 * refresh measures the content, then attaches and refreshes the gizmo and shows or hides the
 * motion path. The getters read the values from render data. Transform changes, including those of
 * motion path handles, meet in applyTransformEdit, while perspective and warp offsets are written
 * to the layer's effect. endEditing forgets the layer and releases the gizmo.
 */
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"

#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/tools/transform/EffectOffsetWriting.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/PerspectiveEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

namespace pemlark {

// With controlsGizmo false the object still answers for and edits its layer, but it neither
// attaches nor detaches the shared gizmo and does not change the selected effect to suit the
// scaling mode.
TransformableLayerTransformSubTool::TransformableLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool,
                                                                       bool controlsGizmo)
    : mTransformTool(std::move(transformTool)), mControlsGizmo(controlsGizmo) {}

// Null without a tool, before startEditing, when the id no longer resolves, or when the layer is
// not transformable. Callers that cast the result to TransformableLayer by reference depend on
// this last check; without it the cast would throw.
std::shared_ptr<BaseLayer> TransformableLayerTransformSubTool::layer() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mLayerId) return nullptr;
    std::shared_ptr<BaseLayer> l = t->editor().layerResolver()->getLayer(*mLayerId);
    return dynamic_cast<TransformableLayer*>(l.get()) ? l : nullptr;
}

// An override set on this object takes precedence over the editor's current render data. The
// pointer is borrowed: fetch it again in each call, and expect null when there is no animation
// editor.
RenderDataSet* TransformableLayerTransformSubTool::renderData() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (renderDataOverride) return updatedRenderDataOverride(renderDataOverride, t ? &t->editor() : nullptr);
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    return ae ? &ae->currentRenderData() : nullptr;
}

// The id is stored first because layer() returns null until then, and getTransform would answer
// with identity.
void TransformableLayerTransformSubTool::startEditing(BaseLayer& layer) {
    mLayerId = layer.id();
    if (const std::shared_ptr<TransformTool> t = tool()) t->updateTemporaryRelativePivot();
    selectEffectForScalingMode(layer);
}

// Brings the selected effect in line with a perspective or warp mode. In the other modes, or when
// the layer has no effect of that kind, the selection stays as it is.
void TransformableLayerTransformSubTool::selectEffectForScalingMode(const BaseLayer& layer) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!mControlsGizmo || !t) return;
    std::shared_ptr<BaseLayer> effect;
    if (t->scalingMode == ScalingMode::perspective) effect = findEffect(layer, t->editor(), LayerType::perspectiveEffect);
    if (t->scalingMode == ScalingMode::warp) effect = findEffect(layer, t->editor(), LayerType::warpEffect);
    if (effect) selectEffectIfChanged(t->editor(), effect->id());
}

// A selected effect wins if it belongs to this layer and is of the kind; otherwise the first of
// the kind in the layer's list is taken. For effects P, W1 and W2, asking for warp gives W2 while
// W2 is selected, but W1 while P is. Visibility is not considered here, so a hidden effect can be
// returned.
std::shared_ptr<BaseLayer> TransformableLayerTransformSubTool::findEffect(const BaseLayer& layer, Editor& editor,
                                                                         LayerType kind) {
    if (!layer.effects) return nullptr;
    const std::vector<GUID>& effects = *layer.effects;
    const LayerResolver& resolver = *editor.layerResolver();
    if (const std::optional<GUID> selected = currentEditState(editor).selectedEffect;
        selected && std::find(effects.begin(), effects.end(), *selected) != effects.end())
        if (auto e = resolver.getLayer(*selected); e && e->type() == kind) return e;
    for (const GUID& id : effects)
        if (auto e = resolver.getLayer(id); e && e->type() == kind) return e;
    return nullptr;
}

// Safe to call when nothing is attached: the path and the gizmo are each taken down only if they
// have a superview.
void TransformableLayerTransformSubTool::endEditing() {
    mLayerId.reset();
    mContentBounds = Rect();
    mSkinnedFrame.reset();
    const std::shared_ptr<TransformTool> t = tool();
    if (t) hideMotionPath();
    if (!mControlsGizmo || !t) return;
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (gizmo && gizmo->superview()) {
        if (const std::shared_ptr<Canvas> canvas = gizmo->canvas()) canvas->removeGizmo(*gizmo);
        else gizmo->removeFromSuperview();
        // The gizmo outlives this editing session because the tool owns it, so its delegate is
        // cleared to keep it from calling a sub-tool that has no layer.
        gizmo->setDelegate({});
    }
}

// The order matters: the content is measured before the gizmo refreshes, so that its box follows
// the state this refresh reports and not the one before.
void TransformableLayerTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l) return;
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                        RefreshFlags::modifyLayerProperty | RefreshFlags::changeToolState |
                        RefreshFlags::changeDrawingLayer))
        return;
    Editor& ed = t->editor();
    if (RenderDataSet* data = renderData())
        if (const std::optional<Rect> bounds = calculateContentBounds(*l, ed, *data)) {
            mContentBounds = *bounds;
            mSkinnedFrame = calculateSkinnedFrame(*l, ed, *data);
        }
    // The effect is chosen again only when the mode differs from the one last recorded, so another
    // change of tool state does not override the user's choice of effect. With no mode recorded
    // yet, the first such refresh counts as a change.
    if (flags.contains(RefreshFlags::changeToolState) &&
        (!mPreviousScalingMode || *mPreviousScalingMode != t->scalingMode))
        selectEffectForScalingMode(*l);
    if (mControlsGizmo && t->transformGizmo() && ed.canvas()) {
        const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
        if (!gizmo->superview()) {
            gizmo->setCanvas(ed.canvas());
            ed.canvas()->addGizmo(gizmo, false);
        }
        // Set on each refresh, even when the gizmo is already on the canvas, because the sub-tools
        // share it and endEditing clears the delegate.
        gizmo->setDelegate(shared_from_this());
        gizmo->refresh();
    }
    if (shouldShowMotionPath()) showMotionPath();
    else hideMotionPath();
    // Recorded last, since the comparison above needs the earlier mode.
    mPreviousScalingMode = t->scalingMode;
}

std::unordered_set<GUID> TransformableLayerTransformSubTool::getTransformedLayerIds() const {
    if (!mLayerId) return {};
    return {*mLayerId};
}

Transform TransformableLayerTransformSubTool::getTransform() {
    const std::shared_ptr<BaseLayer> l = layer();
    RenderDataSet* data = renderData();
    if (!l || !data) return Transform::identity;
    return dynamic_cast<TransformableLayer&>(*l).getCurrentTransform(*data);
}

// Maps the space in which the layer's position is expressed to world space. Identity stands in
// when there is no layer, no render data or no parent transform, so callers can multiply by it
// without a check.
AffineTransform TransformableLayerTransformSubTool::getLayerParentToWorld() {
    const std::shared_ptr<BaseLayer> l = layer();
    RenderDataSet* data = renderData();
    if (!l || !data) return AffineTransform::identity;
    return l->getParentToWorld(*data).value_or(AffineTransform::identity);
}

namespace {

// The effect of the kind whose values the gizmo shows: visible, and selected or none selected.
std::shared_ptr<BaseLayer> shownEffect(const BaseLayer& layer, Editor& editor, LayerType kind) {
    std::shared_ptr<BaseLayer> effect = TransformableLayerTransformSubTool::findEffect(layer, editor, kind);
    if (!effect || !effect->visible) return nullptr;
    const std::optional<GUID> selected = currentEditState(editor).selectedEffect;
    // While a different effect is selected this gives null, and the two getters below then return
    // rest values, so the gizmo shows an undistorted shape instead of values the user is not
    // editing.
    return !selected || *selected == effect->id() ? effect : nullptr;
}

}  // namespace

// Reads a copy out of the effect's render data, not the effect's stored properties. An empty value
// means no distortion.
PerspectiveTransformOffsets TransformableLayerTransformSubTool::getPerspectiveOffsets() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    RenderDataSet* data = renderData();
    if (!t || !l || !data) return {};
    const std::shared_ptr<BaseLayer> effect = shownEffect(*l, t->editor(), LayerType::perspectiveEffect);
    if (!effect) return {};
    return data->withRenderData<PerspectiveEffect::RenderData>(effect->id(),
                                                               [](PerspectiveEffect::RenderData& d) { return d.perspective; });
}

// Takes the same path as the perspective getter, but its fallback is the rest grid, not a
// default-constructed value.
WarpTransformOffsets TransformableLayerTransformSubTool::getWarpOffsets() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    RenderDataSet* data = renderData();
    if (!t || !l || !data) return restWarpGrid();
    const std::shared_ptr<BaseLayer> effect = shownEffect(*l, t->editor(), LayerType::warpEffect);
    if (!effect) return restWarpGrid();
    return data->withRenderData<WarpEffect::RenderData>(effect->id(), [](WarpEffect::RenderData& d) { return d.warp; });
}

// Looks the effect up with findEffect, not shownEffect, so it can also write to one that is hidden
// or not selected. It does not create an effect: without one the offsets are dropped. Only the
// current value is used; the input state is not passed on.
void TransformableLayerTransformSubTool::applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l) return;
    const auto effect = layerAs<PerspectiveEffect>(findEffect(*l, t->editor(), LayerType::perspectiveEffect));
    if (!effect) return;
    selectEffectIfChanged(t->editor(), effect->id());
    writeOffsets(*effect, offsets.currentValue, t->editor());
}

void TransformableLayerTransformSubTool::applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l) return;
    const auto effect = layerAs<WarpEffect>(findEffect(*l, t->editor(), LayerType::warpEffect));
    if (!effect) return;
    // Once this effect is the selected one, getWarpOffsets returns its grid again, provided it is
    // visible; with another effect still selected the gizmo would read back the rest grid after
    // the write.
    selectEffectIfChanged(t->editor(), effect->id());
    writeOffsets(*effect, offsets.currentValue, t->editor());
}

ScalingMode TransformableLayerTransformSubTool::getScalingMode() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->scalingMode : ScalingMode::uniform;
}

// Takes an absolute target and turns it into a change against the present transform. Ignored while
// the gizmo is not on a canvas.
void TransformableLayerTransformSubTool::setTemporaryTransform(const Transform& transform,
                                                               std::optional<ContinuousInputState> state) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !t->transformGizmo() || !t->transformGizmo()->superview()) return;
    // Read before the edit, because it is the base for both the change and the diff, and the edit
    // alters what getTransform returns.
    const Transform current = getTransform();
    std::optional<TransformDiff> diff;
    // The relative diff is needed only when all transform keyframes are edited: their values
    // differ from the current one, so they cannot all take the absolute target.
    if (applyEditToAllTransformKeyframes) diff = transform.getDiff(current);
    applyTransformEdit(transform.getChange(current), std::nullopt, diff, current, state);
}

void TransformableLayerTransformSubTool::flip(Float2 scale) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    flipTemporaryTransform(*this, std::nullopt, scale);
}

void TransformableLayerTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    applyTransformEdit(change.currentValue, std::nullopt, std::nullopt, std::nullopt, change.state);
    // A transform layer's content box stays centred on its pivot; the edit is unnamed, so that an
    // enclosing named group keeps its name.
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    auto* transformLayer = l ? layerAs<TransformLayer>(l.get()) : nullptr;
    // A change that leaves the pivot alone, such as a plain move, needs no new box.
    if (!t || !transformLayer || !change.currentValue.newPivot) return;
    const Rect old = transformLayer->contentBounds;
    // Half the size is taken off the pivot to get the origin: a pivot at (50, 30) with a 40 by 20
    // box puts the origin at (30, 20), so the box spans 30 to 70 and 20 to 40. The size itself
    // does not change.
    const Rect centred(*change.currentValue.newPivot - old.size * 0.5f, old.size);
    // Skipped when the box is already centred, so that no edit is made without a change.
    if (centred != old) (void)edit(t->editor(), "", *transformLayer, transformLayerProperties().contentBounds, centred);
}

// The common end of gizmo and motion path edits. A frame is given only by the motion path, which
// aims at a particular keyframe; the diff and the earlier transform come only from
// setTemporaryTransform. The input state is handed on with the edit and also decides below whether
// a hint is due.
void TransformableLayerTransformSubTool::applyTransformEdit(const TransformChange& change, std::optional<int64_t> frame,
                                                            std::optional<TransformDiff> diff,
                                                            std::optional<Transform> transformBefore,
                                                            std::optional<ContinuousInputState> state) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l) return;
    Editor& ed = t->editor();
    applyToTransformableLayer(change, *l, ed,
                              {.localFrame = frame,
                               .diff = diff,
                               .oldTransform = transformBefore,
                               .applyEditToAllTransformKeyframes = applyEditToAllTransformKeyframes,
                               .inputState = state});
    // A pixel layer moved as a whole for the first time: say how its pixels are edited instead.
    if (l->type() != LayerType::pixel || !state || *state != ContinuousInputState::ended ||
        shouldAutoAddKeyframes(ed) || hasTransformKeyframes(*l))
        return;
    // Reached only at the end of a gesture, so a drag of many steps gives one hint, and a call
    // without an input state gives none. Layers with transform keyframes, or with automatic
    // keyframes on, are left out too.
    const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
    if (!preferences) return;
    Preferences::QuickGuideOptions shown = preferences->alreadyShownQuickGuides();
    ToolScreen* screen = toolScreenOf(ed);
    // The guide appears once; after that, or when there is no tool screen to show it, the text
    // goes out as a banner. Without a screen the guide is not marked as shown, so it can still
    // appear later.
    if (shown.contains(Preferences::QuickGuideOptions::pixelLayerTransform) || !screen) {
        ed.notifications().post(EDITOR_MESSAGE_NOTIFICATION, localized("alert.transform_editing_pixel_layer_transform"));
        return;
    }
    screen->showQuickGuide(Preferences::QuickGuideOptions::pixelLayerTransform.rawValue);
    // The set is a local copy, so the insertion lasts only because the whole set is stored back.
    shown.insert(Preferences::QuickGuideOptions::pixelLayerTransform);
    preferences->setAlreadyShownQuickGuides(shown);
}

// Goes one level deeper into the layer: text and path layers switch to their own tool, a symbol is
// entered, and a group passes the selection to a child. Other kinds do nothing.
void TransformableLayerTransformSubTool::handleDoubleTap(std::optional<Float2> point) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l) return;
    Editor& ed = t->editor();
    switch (l->type()) {
    case LayerType::text: ed.setSelectedTool(ToolType::text); break;
    case LayerType::path: ed.setSelectedTool(ToolType::path); break;
    case LayerType::symbol: enterSymbol(ed, l->id()); break;
    case LayerType::group: {
        const auto* group = layerAs<GroupLayer>(l.get());
        if (!group || group->children.empty()) return;
        // The first child is the fallback for a double tap without a point or one that hits no
        // child; the check for an empty group above makes front() valid.
        GUID target = group->children.front();
        const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
        if (point && ae)
            if (const std::optional<GUID> child = childLayer(*ae, *group, *point)) target = *child;
        // A group with a drawing id selects through the editor and needs no animation editor; any
        // other group selects through the animation editor and does nothing when there is none.
        if (group->drawingId) ed.setSelectedLayer(target);
        else if (ae) selectLayer(*ae, target, true);
        break;
    }
    default: break;
    }
}

}  // namespace pemlark
