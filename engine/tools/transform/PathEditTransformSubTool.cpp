/*
 * Turns gizmo input into a temporary transform, perspective or warp on one layer, or on only the
 * part of it that the current selection covers. Editing starts by fixing the layer id, which the
 * other methods look up again when they need the layer. A refresh then brings the bounds, the
 * layer's transform and the inside/outside stroke split up to date and puts the gizmos on the
 * canvas. Gizmo callbacks store the new value in a member and pass the old ones to
 * applyTemporaryState. Undo restores the same members as one state, and a flag keeps the next
 * refresh from wiping them.
 */
#include "engine/tools/transform/PathEditTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/SelectionCut+Private.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <algorithm>
#include <utility>

namespace pemlark {

namespace {

// The box of the positions of the selected points that lie in the path (a point or a line when
// they line up); none without one.
std::optional<Rect> pathEditSelectedPointsBox(const Path& path, const PathControlPointIndexSet& selected) {
    // Both corners start empty so that the first valid point seeds them, not the origin. Points
    // (2,5) and (4,1) give low (2,1) and high (4,5), so the result has origin (2,1) and size
    // (2,4).
    std::optional<Float2> low, high;
    for (const Path::ControlPointIndex& index : selected) {
        // An index that doesn't fit the path is skipped, not clamped, so a selection that no
        // longer matches the path gives a smaller box or none instead of a read past the end.
        if (index.subpathIndex < 0 || size_t(index.subpathIndex) >= path.subpaths.size()) continue;
        const auto& points = path.subpaths[size_t(index.subpathIndex)].controlPoints;
        if (index.pointIndex < 0 || size_t(index.pointIndex) >= points.size()) continue;
        const Float2 p = points[size_t(index.pointIndex)].position;
        low = low ? Float2{std::min(low->x, p.x), std::min(low->y, p.y)} : p;
        high = high ? Float2{std::max(high->x, p.x), std::max(high->y, p.y)} : p;
    }
    if (!low) return std::nullopt;
    return Rect{*low, *high - *low};
}

// The precise box of an entry's strokes drawn with corner radii and trims, through a matrix.
std::optional<Rect> pathEditStrokesBox(const Path& strokes, float startTrim, float endTrim, const AffineTransform& toSpace) {
    // The copy is transformed before corners and trims are worked out, so the box is measured on
    // the outline in the target space. Transforming a finished box instead would make it too large
    // under rotation.
    Path placed = strokes;
    placed.transformInPlace(toSpace);
    VectorPath outline;
    (void)PathLayer::calculateVectorPathWithCornerRadius(placed, startTrim, endTrim, outline);
    return outline.calculatePreciseAABB();
}

}  // namespace

// The tool is held weakly, so each method that uses it locks it first and copes with null. When
// controlsGizmo is false, hostGizmos does nothing and endEditing leaves the transform gizmo alone.
PathEditTransformSubTool::PathEditTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo)
    : mTransformTool(std::move(transformTool)), mControlsGizmo(controlsGizmo) {}

PathEditTransformSubTool::~PathEditTransformSubTool() = default;

// Looks the layer up by id on each call, so no stale pointer is kept. The result is null without a
// tool or an id, or when the layer is gone or isn't a TransformableLayer; a non-null result can
// therefore be cast to that type by reference.
std::shared_ptr<BaseLayer> PathEditTransformSubTool::transformableLayer() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mLayerId) return nullptr;
    std::shared_ptr<BaseLayer> l = t->editor().layerResolver()->getLayer(*mLayerId);
    return dynamic_cast<TransformableLayer*>(l.get()) ? l : nullptr;
}

// An override wins even when the tool is gone; it is then updated with a null editor. The pointer
// is borrowed, so callers test it and don't keep it.
RenderDataSet* PathEditTransformSubTool::renderData() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (renderDataOverride) return updatedRenderDataOverride(renderDataOverride, t ? &t->editor() : nullptr);
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    return ae ? &ae->currentRenderData() : nullptr;
}

// Gives none without an animation editor, a current clip or render data. Both callers then keep
// the previous mContentBounds instead of replacing it with an empty box.
std::optional<Rect> PathEditTransformSubTool::measureBounds(const BaseLayer& layer, bool plainContext) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    if (!ae || !ae->currentClip()) return std::nullopt;
    // The refresh measures in the animation editor's own set; starting reads the set in use.
    RenderDataSet* data = plainContext ? renderData() : &ae->currentRenderData();
    if (!data) return std::nullopt;
    const AnimationClip& clip = *ae->currentClip();
    BoundsQueryContext context(clip, *data, ae->project()->id());
    context.parentClipIds = {clip.id()};
    context.projectResources = t->editor().projectResources().get();
    context.services = &ae->renderDataServices();
    return layer.calculateBounds(context);
}

// Returns the edit to identity and drops the recorded "before edits" values with it, so the next
// change starts from a clean base. mContentBounds and mLayerTransform are left as they are;
// callers that need new ones set them separately.
void PathEditTransformSubTool::resetTemporaryState() {
    mTemporaryTransform = Transform::identity;
    mPerspectiveOffsets.reset();
    mWarpOffsets.reset();
    mPathLayerToGroupTransformsBeforeEdits.clear();
    mPathsBeforeEdits.clear();
    mSelectionToWorldBeforeEdits.reset();
}

// Leaving mNonSelectedRegionStrokes empty is what makes the next refresh compute the region again.
// The control-point flag is cleared here too, as computeRegion only sets it.
void PathEditTransformSubTool::discardRegion() {
    mSelectedRegionStrokes.reset();
    mNonSelectedRegionStrokes.reset();
    mNewLayerIdsForSelectionStrokes.clear();
    mOriginalPathLayerIds.clear();
    mIsEditingSelectedControlPoints = false;
}

// The counterpart of applyPathTransformToolState: a field added to one must be added to the other,
// or undo would restore only part of the state. The selection is read live from the editor, not
// from a member.
PathTransformToolState PathEditTransformSubTool::currentState() const {
    PathTransformToolState state;
    state.selectedRegionStrokes = mSelectedRegionStrokes;
    state.nonSelectedRegionStrokes = mNonSelectedRegionStrokes;
    state.newLayerIdsForSelectionStrokes = mNewLayerIdsForSelectionStrokes;
    state.originalPathLayerIds = mOriginalPathLayerIds;
    if (const std::shared_ptr<TransformTool> t = tool()) state.selection = pemlark::selection(t->editor());
    state.contentBounds = mContentBounds;
    state.layerTransform = mLayerTransform;
    state.temporaryTransform = mTemporaryTransform;
    state.perspectiveOffsets = mPerspectiveOffsets;
    state.warpOffsets = mWarpOffsets;
    return state;
}

// Matrices apply right to left: the layer's own transform first, then its parent's. The own part
// comes from mLayerTransform, so it is as fresh as the last refresh or undo restore. Without a
// parent matrix the own transform stands alone.
AffineTransform PathEditTransformSubTool::layerToWorldTransform() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !t->editor().animationEditor()) return AffineTransform::identity;
    const AffineTransform own = mLayerTransform.getAffineTransform();
    const std::shared_ptr<BaseLayer> layer = transformableLayer();
    RenderDataSet* data = renderData();
    if (!layer || !data) return own;
    const std::optional<AffineTransform> parent = layer->getParentToWorld(*data);
    return parent ? *parent * own : own;
}

// --- Editing ---------------------------------------------------------------------------------

void PathEditTransformSubTool::startEditing(BaseLayer& layer) {
    mLayerId = layer.id();
    resetTemporaryState();
    // The region and mLayerTransform aren't set here; they wait for the next refresh.
    if (const std::optional<Rect> bounds = measureBounds(layer, true)) mContentBounds = *bounds;
}

void PathEditTransformSubTool::endEditing() {
    // Cleared first, so that a refresh arriving during the teardown below finds no layer and
    // computes no new region.
    mLayerId.reset();
    const std::shared_ptr<TransformTool> t = tool();
    if (mControlsGizmo && t)
        if (const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo(); gizmo && gizmo->superview()) {
            // A gizmo can still have a superview when its canvas is gone; it is then detached
            // directly, and there is no canvas to redraw.
            if (const std::shared_ptr<Canvas> canvas = gizmo->canvas()) {
                canvas->removeGizmo(*gizmo);
                canvas->setNeedsRender(std::nullopt, true, true);
            } else {
                gizmo->removeFromSuperview();
            }
            gizmo->setDelegate({});
        }
    // Must come before resetTemporaryState, after which nothing would count as pending. Without a
    // pending change the user's selection stays.
    if (t && hasPendingTemporaryChange())
        if (const std::shared_ptr<Tool> selection = t->editor().getTool(ToolType::selection);
            dynamic_cast<SelectionTool*>(selection.get()))
            selection->clearSelection();
    removePathGizmo();
    discardRegion();
    mLastManualSelectionChange.reset();
    mDidApplyTemporaryStateDuringUndoRedo = false;
    resetTemporaryState();
}

// For perspective and warp only their presence counts, so offsets that are set but all zero still
// make this true.
bool PathEditTransformSubTool::hasPendingTemporaryChange() const {
    const Transform& T = mTemporaryTransform;
    return T.position != Transform::identity.position || T.rotation != Transform::identity.rotation ||
           T.scale != Transform::identity.scale || mPerspectiveOffsets || mWarpOffsets;
}

void PathEditTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !t->editor().animationEditor()) return;
    Editor& ed = t->editor();
    const bool relevant =
        flags.contains(RefreshFlags::changeFrame | RefreshFlags::modifyAnimation | RefreshFlags::modifyLayerProperty |
                       RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea |
                       RefreshFlags::changeDrawingLayer);
    const bool undoOrRedo = flags.contains(RefreshFlags::undoOrRedo);
    const bool selectionChangeFlag = flags.contains(RefreshFlags::changeSelectionArea);
    // mLastManualSelectionChange holds the selection restored by applyPathTransformToolState. When
    // the editor reports that same selection, it isn't treated as a new one and the restored state
    // survives.
    const bool selectionAreaChanged = selectionChangeFlag && mLastManualSelectionChange != pemlark::selection(ed);

    // 1. Bounds and temporary state start again.
    if (flags.contains(RefreshFlags::changeFrame) || selectionAreaChanged ||
        (undoOrRedo && !mDidApplyTemporaryStateDuringUndoRedo))
        if (const std::shared_ptr<BaseLayer> layer = transformableLayer()) {
            // If measuring fails the old bounds stay, but the temporary state is reset all the
            // same.
            if (const std::optional<Rect> bounds = measureBounds(*layer, false)) mContentBounds = *bounds;
            resetTemporaryState();
        }

    // 2. The layer's own transform.
    bool layerTransformRefreshed = false;
    if (relevant || undoOrRedo) {
        const std::shared_ptr<BaseLayer> layer = transformableLayer();
        RenderDataSet* data = renderData();
        mLayerTransform = layer && data ? dynamic_cast<TransformableLayer&>(*layer).getCurrentTransform(*data)
                                        : Transform::identity;
        layerTransformRefreshed = true;
    }

    // 3. A region someone else made stale.
    if (mSelectedRegionStrokes || mNonSelectedRegionStrokes) {
        const std::shared_ptr<BaseLayer> layer = transformableLayer();
        const Date modified = layer ? layer->lastModifiedDate : Date{};
        // The region goes stale when the selection is gone, when it changed to one not set from
        // here, or when the layer is newer than the region. A region stamped 10 is dropped once
        // the layer is dated 12, except right after an undo restore, which brings back strokes
        // without a timestamp.
        if (!pemlark::selection(ed) || (selectionChangeFlag && pemlark::selection(ed) != mLastManualSelectionChange) ||
            (modified > mSelectionRegionTempApplyTimestamp && !mDidApplyTemporaryStateDuringUndoRedo))
            discardRegion();
    }

    // 4. The region of the current selection.
    if (pemlark::selection(ed) && mLayerId && !mNonSelectedRegionStrokes) computeRegion();

    // 5.
    if (selectionChangeFlag) {
        if (t->transformGizmo()) t->transformGizmo()->refresh();
        // Used up by this refresh. It must stay until here because steps 1 and 3 compare against
        // it, and keeping it longer would hide a later change back to the same selection.
        mLastManualSelectionChange.reset();
    }
    // 6.
    if (layerTransformRefreshed) hostGizmos();
    // 7.
    if (undoOrRedo) mDidApplyTemporaryStateDuringUndoRedo = false;
}

// Splits the target's strokes into a part inside the selection and a part outside, then fits the
// content bounds to the inside part. The inside, outside and placement lists run in parallel:
// index i means the same path layer or shape in all three.
void PathEditTransformSubTool::computeRegion() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mLayerId) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae || !pemlark::selection(ed)) return;
    const std::optional<CopyPasteType> target = selectionTarget(*ae, mLayerId);
    // Leaves the region unset, so later refreshes try again for as long as there is a selection
    // and a layer.
    if (!target || std::holds_alternative<CopyPasteType::Raster>(target->value)) return;
    RenderDataSet* data = renderData();
    if (!data) return;
    // Copied, so the split works on one fixed selection even though updateSelectionArea is called
    // further down.
    const Selection selection = *pemlark::selection(ed);

    RegionStrokes inside, outside;
    std::optional<Rect> controlPointBox;
    // Entry boxes: the entry's strokes, its trims and the matrix into content space.
    struct EntryPlacement {
        float startTrim = 0, endTrim = 1;
        AffineTransform toContent;
    };
    std::vector<EntryPlacement> placements;

    if (const auto* group = std::get_if<CopyPasteType::VectorGroup>(&target->value)) {
        PathLayerSplit split = splitPathLayersBySelection(selection, group->layersToCopyOrCut, *data, true);
        inside = std::move(split.inside);
        outside = std::move(split.outside);
        const AffineTransform G = group->group->getLocalToWorld(*data);
        const AffineTransform W = G.inverted();  // G itself when singular
        for (const std::shared_ptr<PathLayer>& child : group->layersToCopyOrCut) {
            // The newest child date stands for the whole group, so children dated 5, 9 and 7 give
            // at least 9. Taking the last child's date instead would depend on child order.
            mSelectionRegionTempApplyTimestamp = std::max(mSelectionRegionTempApplyTimestamp, child->lastModifiedDate);
            // Ids are appended without clearing, so the list has to be empty on entry;
            // discardRegion sees to that.
            mOriginalPathLayerIds.push_back(child->id());
            const auto [start, end] = data->withRenderData<PathLayer::RenderData>(
                child->id(), [](PathLayer::RenderData& d) { return std::pair{d.startTrim, d.endTrim}; });
            // Goes from child space to world and then back into group space, so all children are
            // measured in one space. With the group moved by (10,0) and the child at (13,0) in the
            // world, the child lands at (3,0).
            placements.push_back({start, end, W * child->getLocalToWorld(*data)});
        }
    } else if (const auto* vector = std::get_if<CopyPasteType::Vector>(&target->value)) {
        const VectorLayer& layer = *vector->layerToCopyOrCut;
        const SelectionCutRegion region(selection);
        data->withRenderData<VectorLayer::RenderData>(layer.id(), [](VectorLayer::RenderData&) {});  // made when absent
        const AffineTransform toWorld = layer.getLocalToWorld(*data);
        for (const VectorLayerShape& shape : layer.shapes) {
            // Cuts the same shape twice, once per side. Both results are pushed even when one side
            // is empty, which keeps the indices aligned.
            const auto part = [&](bool keepInside) {
                return cutPathBySelection(region, keepInside, shape.path, shape.fill, shape.strokeColor,
                                          shape.strokeWidth, toWorld, std::nullopt);
            };
            inside.push_back(part(true));
            outside.push_back(part(false));
            // Shape paths are already in the layer's own space, which is the content space here,
            // and are measured untrimmed.
            placements.push_back({0, 1, AffineTransform::identity});
        }
        mSelectionRegionTempApplyTimestamp = layer.lastModifiedDate;
    } else if (const auto* path = std::get_if<CopyPasteType::Path>(&target->value)) {
        const std::shared_ptr<PathLayer>& layer = path->layerToCopyOrCut;
        if (ed.selectedLayer() == layer->id())
            if (const std::shared_ptr<Tool> tool = ed.getTool(ToolType::selection))
                if (auto* selectionTool = dynamic_cast<SelectionTool*>(tool.get())) selectionTool->updateSelectionArea();
        const PathControlPointIndexSet& points = ae->editState().selectedPathControlPoints;
        // With two or more selected control points, the points themselves are transformed and the
        // path isn't cut. With fewer, the selection area splits the strokes, since a single point
        // would give a box of zero size.
        if (points.size() < 2) {
            PathLayerSplit split = splitPathLayersBySelection(selection, {layer}, *data, true);
            inside = std::move(split.inside);
            outside = std::move(split.outside);
            const auto [start, end] = data->withRenderData<PathLayer::RenderData>(
                layer->id(), [](PathLayer::RenderData& d) { return std::pair{d.startTrim, d.endTrim}; });
            placements.push_back({start, end, AffineTransform::identity});
        } else {
            Path current = data->withRenderData<PathLayer::RenderData>(layer->id(),
                                                                       [](PathLayer::RenderData& d) { return d.path; });
            controlPointBox = pathEditSelectedPointsBox(current, points).value_or(Rect());
            // The whole path counts as outside and the inside gets one empty entry. The lists keep
            // equal length, and the region still counts as present.
            inside = {std::nullopt};
            outside = {std::move(current)};
            mIsEditingSelectedControlPoints = true;
        }
        mSelectionRegionTempApplyTimestamp = layer->lastModifiedDate;
        mOriginalPathLayerIds.push_back(layer->id());
    }

    // Once set, even to an empty list, this tells refresh that the region is computed and needn't
    // be built again.
    mNonSelectedRegionStrokes = std::move(outside);
    mSelectedRegionStrokes = std::move(inside);
    mNewLayerIdsForSelectionStrokes.clear();

    if (mIsEditingSelectedControlPoints) {
        mContentBounds = controlPointBox.value_or(Rect());
    } else {
        // Joins the boxes of the entries that have strokes inside. Boxes from (0,0) to (2,2) and
        // from (5,1) to (6,5) give (0,0) to (6,5). If nothing lies inside, the bounds become a
        // default Rect.
        std::optional<Rect> box;
        for (size_t i = 0; i < mSelectedRegionStrokes->size() && i < placements.size(); ++i) {
            const std::optional<Path>& entry = (*mSelectedRegionStrokes)[i];
            if (!entry) continue;
            const EntryPlacement& p = placements[i];
            if (const std::optional<Rect> b = pathEditStrokesBox(*entry, p.startTrim, p.endTrim, p.toContent))
                box = box ? box->unionWith(*b) : *b;
        }
        mContentBounds = box.value_or(Rect());
    }
    // The old temporary transform belonged to the old box, so it is dropped before the gizmo
    // refreshes and reads from here.
    resetTemporaryState();
    if (t->transformGizmo()) t->transformGizmo()->refresh();
}

// --- Gizmos ----------------------------------------------------------------------------------

bool PathEditTransformSubTool::gizmoIsOnCanvas() const {
    const std::shared_ptr<TransformTool> t = tool();
    return t && t->transformGizmo() && t->transformGizmo()->superview();
}

// Can run on each refresh: a gizmo is added only when it has no superview, while its delegate is
// set every time because endEditing clears it.
void PathEditTransformSubTool::hostGizmos() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!mControlsGizmo || !t) return;
    Editor& ed = t->editor();
    const std::shared_ptr<Canvas>& canvas = ed.canvas();
    if (const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo(); gizmo && canvas) {
        if (!gizmo->superview()) {
            gizmo->setCanvas(canvas);
            canvas->addGizmo(gizmo, false);
        }
        gizmo->setDelegate(shared_from_this());
        gizmo->refresh();
    }
    const std::shared_ptr<BaseLayer> layer = transformableLayer();
    if (layer && layer->type() == LayerType::path && mIsEditingSelectedControlPoints && canvas) {
        // Made once and reused; removePathGizmo takes it off the canvas but keeps the object.
        if (!mPathGizmo) mPathGizmo = PathGizmo::make(ed.history(), {});
        mPathGizmo->canvas = canvas;
        mPathGizmo->delegate = std::static_pointer_cast<PathGizmoDelegate>(shared_from_this());
        // This gizmo only shows the points; input is left to the transform gizmo.
        mPathGizmo->setUserInteractionEnabled(false);
        mPathGizmo->renderMode = PathGizmoRenderMode::transform;
        if (!mPathGizmo->superview()) canvas->addGizmo(mPathGizmo, true);
        mPathGizmo->refresh();
    } else {
        removePathGizmo();
    }
}

void PathEditTransformSubTool::removePathGizmo() {
    if (!mPathGizmo || !mPathGizmo->superview()) return;
    // The gizmo doesn't keep its canvas alive, so the canvas may be gone by now.
    const std::shared_ptr<Canvas> canvas = mPathGizmo->canvas.lock();
    if (canvas) {
        canvas->removeGizmo(*mPathGizmo);
        canvas->setNeedsRender(std::nullopt, true, true);
    } else {
        mPathGizmo->removeFromSuperview();
    }
    mPathGizmo->delegate.reset();
}

// --- Answers ---------------------------------------------------------------------------------

std::unordered_set<GUID> PathEditTransformSubTool::getTransformedLayerIds() const {
    if (!mLayerId) return {};
    return {*mLayerId};
}

// False only while a region exists and the temporary transform has moved, rotated or scaled it. A
// move by (5,0) with a region gives false, and the same move without one gives true. Perspective
// and warp don't count here.
bool PathEditTransformSubTool::shouldEditorVisualizeSelection() const {
    const Transform& T = mTemporaryTransform;
    const bool identity = T.position == Transform::identity.position && T.rotation == Transform::identity.rotation &&
                          T.scale == Transform::identity.scale;
    return identity || !mSelectedRegionStrokes;
}

std::optional<Float2> PathEditTransformSubTool::getTemporaryRelativePivot() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->temporaryRelativePivot : std::nullopt;
}

ScalingMode PathEditTransformSubTool::getScalingMode() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->scalingMode : ScalingMode::uniform;
}

// Answers with defaults without storing them, so merely asking doesn't create a pending change.
// getWarpOffsets does the same with the rest grid.
PerspectiveTransformOffsets PathEditTransformSubTool::getPerspectiveOffsets() {
    return mPerspectiveOffsets.value_or(PerspectiveTransformOffsets{});
}

WarpTransformOffsets PathEditTransformSubTool::getWarpOffsets() { return mWarpOffsets.value_or(restWarpGrid()); }

// Only path layers switch to the path tool; for other layer types a double tap does nothing.
void PathEditTransformSubTool::handleDoubleTap(std::optional<Float2>) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> layer = transformableLayer();
    if (t && layer && layer->type() == LayerType::path) t->editor().setSelectedTool(ToolType::path);
}

// --- Gizmo input -----------------------------------------------------------------------------

void PathEditTransformSubTool::setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState>) {
    if (!gizmoIsOnCanvas()) return;
    // The old value is copied before the member is overwritten, because applyTemporaryState takes
    // the previous values as arguments while the members already hold the new ones.
    const Transform old = mTemporaryTransform;
    mTemporaryTransform = transform;
    applyTemporaryState(old, mPerspectiveOffsets, mWarpOffsets);
}

void PathEditTransformSubTool::flip(Float2 scale) {
    const std::shared_ptr<TransformTool> t = tool();
    flipTemporaryTransform(*this, t ? t->temporaryRelativePivot : std::nullopt, scale);
}

void PathEditTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    if (!gizmoIsOnCanvas()) return;
    // Builds on the current temporary transform, where setTemporaryTransform replaces it. The
    // change must therefore be a step, not a total: two moves by (2,0) from (3,0) end at (7,0).
    const Transform next = mTemporaryTransform.applying(change.currentValue);
    const Transform old = mTemporaryTransform;
    mTemporaryTransform = next;
    applyTemporaryState(old, mPerspectiveOffsets, mWarpOffsets);
}

void PathEditTransformSubTool::applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) {
    const std::optional<PerspectiveTransformOffsets> old = mPerspectiveOffsets;
    // Invalid offsets are ignored and the last valid ones stay, yet the state is still applied,
    // with old and new being equal.
    if (offsets.currentValue.isValid()) mPerspectiveOffsets = offsets.currentValue;
    applyTemporaryState(mTemporaryTransform, old, mWarpOffsets);
}

void PathEditTransformSubTool::applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) {
    const std::optional<WarpTransformOffsets> old = mWarpOffsets;
    mWarpOffsets = offsets.currentValue;
    applyTemporaryState(mTemporaryTransform, mPerspectiveOffsets, old);
}

// --- Undo ------------------------------------------------------------------------------------

void PathEditTransformSubTool::applyPathTransformToolState(const GUID& layerId, const PathTransformToolState& state) {
    // A state for a layer that isn't being edited is ignored, as its strokes and bounds would not
    // fit the current one.
    if (!mLayerId || *mLayerId != layerId) return;
    mSelectedRegionStrokes = state.selectedRegionStrokes;
    mNonSelectedRegionStrokes = state.nonSelectedRegionStrokes;
    mNewLayerIdsForSelectionStrokes = state.newLayerIdsForSelectionStrokes;
    mOriginalPathLayerIds = state.originalPathLayerIds;
    mLastManualSelectionChange = state.selection;
    mContentBounds = state.contentBounds;
    mLayerTransform = state.layerTransform;
    mTemporaryTransform = state.temporaryTransform;
    mPerspectiveOffsets = state.perspectiveOffsets;
    mWarpOffsets = state.warpOffsets;
    // Keeps the next refresh from resetting this state in step 1 or dropping the region for its
    // date in step 3. Refresh clears the flag once it has handled the undo or redo.
    mDidApplyTemporaryStateDuringUndoRedo = true;
}

// --- The path gizmo of control-point mode ----------------------------------------------------

std::shared_ptr<ui::ViewController> PathEditTransformSubTool::getViewController() {
    return getPresentingViewController();
}

// Returns a copy of the path from the animation editor's current render data, not from an
// override. Layers that aren't path layers give none.
std::optional<Path> PathEditTransformSubTool::getPath() {
    const auto layer = layerAs<PathLayer>(transformableLayer());
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    if (!layer || !ae) return std::nullopt;
    return ae->currentRenderData().withRenderData<PathLayer::RenderData>(layer->id(),
                                                                        [](PathLayer::RenderData& d) { return d.path; });
}

PathControlPointIndexSet PathEditTransformSubTool::getSelectedControlPointIndices() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    return ae ? ae->editState().selectedPathControlPoints : PathControlPointIndexSet{};
}

// Reads the matrix from the same render data as getPath, so path and matrix belong together.
// layerToWorldTransform differs in using the cached mLayerTransform.
AffineTransform PathEditTransformSubTool::getLayerToWorldTransform() {
    const auto layer = layerAs<PathLayer>(transformableLayer());
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    if (!layer || !ae) return AffineTransform::identity;
    return layer->getLocalToWorld(ae->currentRenderData());
}

GizmoHandleImageKey PathEditTransformSubTool::getControlPointAtlasKey(const PathGizmo&) {
    return GizmoHandleImageKey::handle;
}

}  // namespace pemlark
