// The path-edit sub-tool writing its temporary state into the layers: path layers (whole, by
// control point or by picked-up strokes, moved strokes of a filled layer going to a layer of
// their own beside it), the children of a vector group, a vector layer's split shapes; the
// selection outline following, the undo record of the bookkeeping; and the clear command.
#include "engine/tools/transform/PathEditTransformSubTool.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/selection/SelectionEditAction.hpp"
#include "engine/tools/transform/PathDeformation.hpp"
#include "engine/tools/transform/PathEditVectorShapes.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

namespace pemlark {

namespace {

constexpr std::string_view PATH_EDIT_STEP_NAME = "action.layer_path";

// A solid fill shows when its alpha is above zero, a gradient as soon as one stop's is.
// applyToPathLayer uses this to decide whether moved strokes need a layer of their own.
bool pathEditFillShows(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return c->a > 0;
    for (const GradientColor& stop : fill.asGradient()->gradient.colors)
        if (stop.color.a > 0) return true;
    return false;
}

// The place an element of an entry-indexed list takes: grown to the index, absent meanwhile.
template <class T>
std::optional<T>& pathEditEntrySlot(std::vector<std::optional<T>>& list, int64_t index) {
    // Index 3 in an empty list grows it to four entries, all absent. The index must not be
    // negative, and the returned reference holds only until the list grows again.
    if (list.size() <= size_t(index)) list.resize(size_t(index) + 1);
    return list[size_t(index)];
}

}  // namespace

// What one run of applyTemporaryState hands to its helpers. It holds references and lives only for
// that call. pivotAdjustAllowed starts true and, once cleared, stays so for the rest of the run.
struct PathEditTransformSubTool::Application {
    Editor& editor;
    AnimationEditor& animationEditor;
    RenderDataSet& renderData;
    int64_t frame = 0;
    bool pivotAdjustAllowed = true;
    PathDeformation deformation;
};

// Commits the current temporary state to whatever the selection target is: a group's path
// children, one path layer or a vector layer. The old transform and offsets are not used for the
// geometry, which is computed from captured paths; they only go into the undo record made by
// followSelection.
void PathEditTransformSubTool::applyTemporaryState(const Transform& oldTransform,
                                                   const std::optional<PerspectiveTransformOffsets>& oldPerspectiveOffsets,
                                                   const std::optional<WarpTransformOffsets>& oldWarpOffsets) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> layer = transformableLayer();
    if (!t || !layer) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae) return;
    const std::optional<CopyPasteType> target = selectionTarget(*ae, mLayerId);
    // Raster targets are not written here.
    if (!target || std::holds_alternative<CopyPasteType::Raster>(target->value)) return;
    RenderDataSet* data = renderData();
    if (!data) return;

    // Without a current local frame, edits go to frame 0.
    Application application{ed, *ae, *data, ae->currentLocalFrame().value_or(0), true,
                            PathDeformation{mContentBounds, mWarpOffsets, mPerspectiveOffsets, mTemporaryTransform}};
    const std::shared_ptr<HistoryManager> history = ed.history();
    // Everything up to endEdits forms one undo step. All early returns lie above this point, so
    // begin and end stay paired.
    if (history) {
        (void)history->beginEdits();
        history->setEditName(PATH_EDIT_STEP_NAME);
    }
    const std::optional<RegionStrokes> regionBefore = mSelectedRegionStrokes;

    if (const auto* group = std::get_if<CopyPasteType::VectorGroup>(&target->value)) {
        // The group's own space is the content space here, so each child needs the matrix from its
        // space to the group's.
        const AffineTransform G = group->group->getLocalToWorld(*data);
        const AffineTransform W = G.inverted();  // G itself when singular
        data->allAreDirty = true;
        for (size_t i = 0; i < mOriginalPathLayerIds.size(); ++i) {
            // Missing and locked children are skipped, but i still counts them. It indexes the
            // captured paths, matrices and region strokes, so the entries must stay aligned with
            // mOriginalPathLayerIds.
            const auto child = layerAs<PathLayer>(ed.layerResolver()->getLayer(mOriginalPathLayerIds[i]));
            if (!child || child->locked) continue;
            data->withRenderData<PathLayer::RenderData>(child->id(), [](PathLayer::RenderData&) {});  // made when absent
            const AffineTransform L = child->getLocalToWorld(*data);
            // W * L takes the child through the world into the group. Parent groups are not
            // updated per child, since the group's pivot is adjusted once after the loop.
            applyToPathLayer(application, *child, int64_t(i), W * L, false);
        }
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{group->group->id(), std::nullopt}, true);
    } else if (const auto* path = std::get_if<CopyPasteType::Path>(&target->value)) {
        // A single path layer is always entry 0, and its content space is its own space, so it
        // needs no matrix.
        applyToPathLayer(application, *path->layerToCopyOrCut, 0, std::nullopt, true);
    } else if (const auto* vector = std::get_if<CopyPasteType::Vector>(&target->value)) {
        applyToVectorLayer(application, *vector->layerToCopyOrCut);
    }

    // Later than what the commits just wrote: the next refresh keeps the region.
    if (mNonSelectedRegionStrokes) mSelectionRegionTempApplyTimestamp = Date::now();

    // The outline follows only when strokes were picked up by a selection that still exists.
    // currentState() already holds the new transform; the old values are passed beside it.
    if (selection(ed) && mSelectedRegionStrokes)
        followSelection(currentState(), regionBefore, oldTransform, oldPerspectiveOffsets, oldWarpOffsets);
    if (history) history->endEdits();
}

// Moves the selection outline with the strokes and records two undo actions: one for the
// selection, one for this sub-tool's state. Warp and perspective cannot be put into the
// selection's affine matrix exactly, so they are approximated by the map from the content box to
// the box they produce.
void PathEditTransformSubTool::followSelection(const PathTransformToolState& before,
                                               const std::optional<RegionStrokes>& regionBefore,
                                               const Transform& oldTransform,
                                               const std::optional<PerspectiveTransformOffsets>& oldPerspectiveOffsets,
                                               const std::optional<WarpTransformOffsets>& oldWarpOffsets) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !selection(t->editor())) return;
    Editor& ed = t->editor();
    // A copy, because it is needed as the undo value after setSelection has replaced the
    // selection.
    const Selection old = *selection(ed);
    // Captured once and used as the start of every later run. Starting from the already moved
    // selection would apply the whole temporary transform again each time.
    if (!mSelectionToWorldBeforeEdits) mSelectionToWorldBeforeEdits = old.selectionToWorld;
    const AffineTransform L = layerToWorldTransform();
    const AffineTransform T = mTemporaryTransform.getAffineTransform();

    // The map that carries the content box onto the box the warp and perspective make of it.
    AffineTransform Bm = AffineTransform::identity;
    // With a flat content box Bm stays the identity, as the divisions by its size would fail.
    const Rect& content = mContentBounds;
    if (content.size.x > 0 && content.size.y > 0) {
        Rect box = content;
        if (mWarpOffsets) box = mWarpOffsets->getTransformedBounds(content);
        if (mPerspectiveOffsets) {
            const Float3x3 h = mPerspectiveOffsets->homography();
            const std::array<Float2, 4> corners{box.origin, box.origin + Float2{box.size.x, 0},
                                                box.origin + Float2{0, box.size.y}, box.origin + box.size};
            // The quad can turn the box into any four-sided shape, so the upright rectangle around
            // its mapped corners stands for it. Corners are normalised to the content box, as the
            // path deformation does.
            std::optional<Rect> mapped;
            for (const Float2 corner : corners) {
                const Float2 unit = (corner - content.origin) / content.size;
                const Float2 p = content.origin + perspectivePoint(h, unit.x, unit.y) * content.size;
                const Rect point{p, {0, 0}};
                mapped = mapped ? mapped->unionWith(point) : point;
            }
            box = *mapped;
        }
        // A content box at the origin of 100 × 50 that becomes 200 × 50 at (10, 0) gives factor
        // (2, 1) and shift (10, 0). The scale acts first, so the corner (100, 50) goes to (200,
        // 50) and then to (210, 50).
        const Float2 factor = box.size / content.size;
        const Float2 shift = box.origin - content.origin;
        Bm = AffineTransform(1, 0, 0, 1, shift.x, shift.y) * AffineTransform::forScale(factor, content.origin);
    }

    Selection moved = old;
    // Read from the right: the selection goes to the world, into the layer, through the box map
    // and the temporary transform, and back to the world. T and Bm are defined in the layer's
    // space, hence the L on either side.
    moved.selectionToWorld = L * T * Bm * L.inverted() * *mSelectionToWorldBeforeEdits;
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) history->addAction(std::make_shared<SelectionEditAction>(old, moved));
    setSelection(ed, moved);
    mLastManualSelectionChange = moved;
    ed.setNeedsRefresh(RefreshFlags::changeSelectionArea);

    if (history && mLayerId) {
        // Starts from the state passed in, which already holds the new values, and puts the old
        // ones back in the four fields that an edit changes. The other bookkeeping is the same on
        // both sides of the record.
        PathTransformToolState oldState = before;
        oldState.selectedRegionStrokes = regionBefore;
        oldState.temporaryTransform = oldTransform;
        oldState.perspectiveOffsets = oldPerspectiveOffsets;
        oldState.warpOffsets = oldWarpOffsets;
        history->addAction(std::make_shared<PathTransformToolStateEdit>(*mLayerId, std::move(oldState), currentState()));
    }
}

// Writes one path layer in one of two ways. Without picked-up strokes, or while editing control
// points, it writes the points one by one as keyframe values. With picked-up strokes it replaces
// the path, either by the joined strokes or by splitting the moved ones off into a holder layer.
// index is the layer's entry in the per-layer lists.
void PathEditTransformSubTool::applyToPathLayer(Application& app, PathLayer& layer, int64_t index,
                                                const std::optional<AffineTransform>& layerToGroup,
                                                bool autoUpdateParentGroups) {
    Editor& ed = app.editor;
    // The pair holds copies, so later edits to the layer do not change them.
    const auto [currentPath, fill] = app.renderData.withRenderData<PathLayer::RenderData>(
        layer.id(), [](PathLayer::RenderData& d) { return std::pair{d.path, d.fill}; });
    std::optional<AffineTransform>& beforeMatrix = pathEditEntrySlot(mPathLayerToGroupTransformsBeforeEdits, index);
    // Kept from the first run on, so warp and perspective points enter content space as they did
    // before the edit, even after the layer's matrix has changed.
    if (!beforeMatrix) beforeMatrix = layerToGroup.value_or(AffineTransform::identity);
    const AffineTransform B = *beforeMatrix;

    if (!mSelectedRegionStrokes || mIsEditingSelectedControlPoints) {
        std::optional<Path>& captured = pathEditEntrySlot(mPathsBeforeEdits, index);
        // The path is captured on the first run and every later run deforms that capture.
        // Deforming the current path would add the same transform again on each run.
        if (!captured) captured = currentPath;
        const Path& before = *captured;
        // Each point deformed on its own equals the whole path deformed (its handles come from its
        // neighbours either way); the whole path is deformed once.
        const Path deformed = deformPath(before, app.deformation, layerToGroup, B);
        const PathControlPointIndexSet& selected = app.animationEditor.editState().selectedPathControlPoints;
        const bool autoAdd = shouldAutoAddKeyframes(ed);
        for (size_t s = 0; s < before.subpaths.size() && s < deformed.subpaths.size(); ++s) {
            const auto& points = deformed.subpaths[s].controlPoints;
            for (size_t p = 0; p < points.size(); ++p) {
                const Path::ControlPointIndex at{int64_t(s), int64_t(p)};
                // The selection filters points only when it holds more than one; with one or none,
                // all points of the path are written.
                if (mIsEditingSelectedControlPoints && selected.size() > 1 && !selected.contains(at)) continue;
                const KeyframeChannel channel = KeyframeChannel::indexChannel2("cp", int64_t(s), int64_t(p));
                editKeyframe(ed, PATH_EDIT_STEP_NAME, layer, app.frame, autoAdd, layer.getKeyframePropertyRef(channel),
                                KeyframeSingleValue{points[p]});
                // A point that has keyframes switches pivot adjustment off for this layer and for
                // the group children that come after it in the same run.
                if (layer.keyframes)
                    if (const KeyframeChannelData* keys = layer.keyframes->get(channel); keys && keys->count() > 0)
                        app.pivotAdjustAllowed = false;
            }
        }
        if (app.pivotAdjustAllowed)
            (void)autoAdjustPivot(app.animationEditor, AutoAdjustPivotAction{layer.id(), std::nullopt}, true);
        return;
    }

    // An absent entry means that the selection took no strokes from this layer, so it is left as
    // it is.
    if (size_t(index) >= mSelectedRegionStrokes->size() || !(*mSelectedRegionStrokes)[size_t(index)] ||
        !mNonSelectedRegionStrokes || mNonSelectedRegionStrokes->size() < size_t(index) + 1)
        return;
    const std::optional<Path> unselected = (*mNonSelectedRegionStrokes)[size_t(index)];
    // Deforms the strokes as they were picked up, not the layer's current path, which may hold an
    // earlier result.
    const Path moved = deformPath(*(*mSelectedRegionStrokes)[size_t(index)], app.deformation, layerToGroup, B);

    // With a visible fill and strokes left behind, the moved strokes go to a separate layer, since
    // joining both in one path would fill them together. Otherwise they share the layer again
    // below.
    if (unselected && !unselected->subpaths.empty() && pathEditFillShows(fill)) {
        const std::shared_ptr<PathLayer> holder = holderLayer(app, layer, index, *unselected, autoUpdateParentGroups);
        if (!holder) return;
        (void)edit(ed, PATH_EDIT_STEP_NAME, *holder, pathLayerProperties().path, moved);
        (void)autoAdjustPivot(app.animationEditor, AutoAdjustPivotAction{holder->id(), moved.calculateControlPointBounds()},
                              autoUpdateParentGroups);
        return;
    }
    Path combined = unselected ? unselected->combined(moved) : moved;
    // Measured before the path is moved into the edit and can no longer be read.
    const Rect bounds = combined.calculateControlPointBounds();
    (void)edit(ed, PATH_EDIT_STEP_NAME, layer, pathLayerProperties().path, std::move(combined));
    // Point channels address points by subpath and point index, and the new path numbers its
    // points differently.
    removePathPointKeyframeChannels(ed, layer);
    (void)autoAdjustPivot(app.animationEditor, AutoAdjustPivotAction{layer.id(), bounds}, autoUpdateParentGroups);
}

// Returns the layer that takes the moved strokes of entry index, making it on first use. Making it
// also cuts the source down to its unselected strokes, so later runs, which find the holder, leave
// the source alone. Returns null when the source has no place among siblings or the layer cannot
// be added; the caller then skips this layer.
std::shared_ptr<PathLayer> PathEditTransformSubTool::holderLayer(Application& app, PathLayer& source, int64_t index,
                                                                 const Path& unselected, bool autoUpdateParentGroups) {
    Editor& ed = app.editor;
    AnimationEditor& ae = app.animationEditor;
    // The id is used only while it still resolves to a path layer; otherwise a new holder is made
    // and takes over the entry.
    if (const auto it = mNewLayerIdsForSelectionStrokes.find(index); it != mNewLayerIdsForSelectionStrokes.end())
        if (auto existing = layerAs<PathLayer>(ed.layerResolver()->getLayer(it->second))) return existing;

    // The source's place among its siblings: its group's children, else its drawing's layers.
    AnimationClip& clip = *ae.currentClip();
    // Points into the clip's own list, so the position has to be worked out before addLayer
    // changes that list.
    const std::vector<GUID>* siblings = nullptr;
    std::shared_ptr<GroupLayer> parent;
    if (source.parentGroupId) {
        parent = layerAs<GroupLayer>(clip.layers[*source.parentGroupId]);
        if (parent) siblings = &parent->children;
    } else if (source.drawingId) {
        if (const auto drawing = clip.getDrawing(*source.drawingId)) siblings = &drawing->layers;
    }
    if (!siblings) return nullptr;
    const auto at = std::find(siblings->begin(), siblings->end(), source.id());
    if (at == siblings->end()) return nullptr;

    std::optional<DuplicationResult> duplication;
    AddLayerInDrawingAction add;
    add.layerType = LayerType::path;
    // Runs while the layer is being added and copies the source into it. The result is kept
    // outside the callback because it is applied only after the layer exists.
    add.configureNewLayer = [&](BaseLayer& made) {
        if (auto* path = layerAs<PathLayer>(&made)) duplication.emplace(PathLayer::copy(source, *path, clip));
    };
    if (parent) add.groupId = parent->id();
    // Directly after the source: a source at position 2 puts the holder at 3.
    add.insertionIndex = int64_t(at - siblings->begin()) + 1;
    // Selecting the new layer would change the layer being edited in the middle of the commit.
    add.selectNewLayer = false;
    const std::optional<GUID> id = addLayer(ae, add);
    if (!id) return nullptr;
    const auto holder = layerAs<PathLayer>(ed.layerResolver()->getLayer(*id));
    if (!holder) return nullptr;
    mNewLayerIdsForSelectionStrokes[index] = *id;
    if (duplication) duplication->apply(ed.history().get(), clip, *ae.project(), false, std::nullopt, std::nullopt);
    // The copy brought the source's point keyframes along, but the holder will get only the moved
    // strokes, whose points they would not match.
    removePathPointKeyframeChannels(ed, *holder);
    (void)edit(ed, PATH_EDIT_STEP_NAME, source, pathLayerProperties().path, unselected);
    // The source lost strokes in the edit above, so its point indices no longer fit either.
    removePathPointKeyframeChannels(ed, source);
    (void)autoAdjustPivot(ae, AutoAdjustPivotAction{source.id(), std::nullopt}, autoUpdateParentGroups);
    return holder;
}

void PathEditTransformSubTool::applyToVectorLayer(Application& app, VectorLayer& layer) {
    // Without picked-up strokes every shape moves whole, so the paths of all shapes are captured,
    // and only again when the layer has more shapes than captures. Runs in between deform the same
    // captured paths.
    if (!mSelectedRegionStrokes && mPathsBeforeEdits.size() < layer.shapes.size()) {
        mPathsBeforeEdits.clear();
        for (const VectorLayerShape& shape : layer.shapes) mPathsBeforeEdits.emplace_back(shape.path);
    }
    // Both lists have one entry per shape, so the split treats whole shapes and picked-up strokes
    // alike.
    const RegionStrokes& entries = mSelectedRegionStrokes ? *mSelectedRegionStrokes : mPathsBeforeEdits;
    std::vector<VectorLayerShape> shapes =
        splitVectorShapes(layer.shapes, entries, mNonSelectedRegionStrokes, app.deformation);
    (void)edit(app.editor, PATH_EDIT_STEP_NAME, layer, vectorLayerProperties().shapes, std::move(shapes));
}

// --- Clear -----------------------------------------------------------------------------------

bool PathEditTransformSubTool::deleteMovedSelectionLayers() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    if (!ae) return false;
    std::unordered_set<GUID> layers;
    // An entry with a holder gives up only the holder, as the source keeps just the strokes that
    // stay. Without one, the original layer is deleted if strokes were picked up from it.
    for (size_t i = 0; i < mOriginalPathLayerIds.size(); ++i) {
        if (const auto it = mNewLayerIdsForSelectionStrokes.find(int64_t(i)); it != mNewLayerIdsForSelectionStrokes.end())
            layers.insert(it->second);
        else if (mSelectedRegionStrokes && i < mSelectedRegionStrokes->size() && (*mSelectedRegionStrokes)[i])
            layers.insert(mOriginalPathLayerIds[i]);
    }
    // False tells the caller that nothing was deleted.
    if (layers.empty()) return false;
    deleteLayer(*ae, DeleteLayerAction{std::move(layers)});
    return true;
}

bool PathEditTransformSubTool::canClearSplitVectorShapes() const {
    const auto layer = layerAs<VectorLayer>(transformableLayer());
    // More shapes than entries means that a split has added shapes: two entries against three
    // shapes, for example. Before that there are no separate moved parts to clear.
    return layer && mSelectedRegionStrokes && mSelectedRegionStrokes->size() < layer->shapes.size();
}

bool PathEditTransformSubTool::clearSplitVectorShapes() {
    const std::shared_ptr<TransformTool> t = tool();
    const auto layer = layerAs<VectorLayer>(transformableLayer());
    if (!t || !layer || !mSelectedRegionStrokes) return false;
    // Builds the new list first and compares its length, so that a call with nothing to remove
    // writes no edit and returns false.
    std::vector<VectorLayerShape> kept =
        shapesWithoutMovedParts(layer->shapes, *mSelectedRegionStrokes, mNonSelectedRegionStrokes);
    if (kept.size() == layer->shapes.size()) return false;
    (void)edit(t->editor(), PATH_EDIT_STEP_NAME, *layer, vectorLayerProperties().shapes, std::move(kept));
    return true;
}

}  // namespace pemlark
