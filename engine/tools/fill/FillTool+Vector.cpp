// The vector region fill: the vector and path layers a tap works on (the selected layer, its
// group, a fill reference or all layers), their shapes and strokes gathered into the fill space,
// the region around the tap found by the geometry's region fill, and its answer applied as
// undoable edits: shapes recoloured, or a new fill shape added (into the vector layer, a new path
// layer of a vector group, or a new vector layer) with the cut edges replaced. An open region says
// so, rolls back and briefly outlines what was gathered.
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/tools/fill/FillTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/VectorFillOpenRegionVisualization.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorRegionFill.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/fill/FillTool+Private.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <limits>

namespace pemlark {
namespace {

// Works in two stages: resolveVectorTargets decides which layers count and whether the vector fill
// applies, and vectorFill gathers their geometry and edits the clip. Everything is moved into one
// fill space for the region search, and results go back through world space into each layer's own
// space. The gathered items are known by index from then on, so the lists that lead from an index
// back to its layer and shape must stay in step. A new shape is inserted before the cut edges are
// replaced, and the replacement allows for the shift that insertion causes.
constexpr std::string_view VECTOR_FILL_EDIT = "action.layer_fill";

// Both the group search below and the all-layers search use this test, so they agree on what
// counts as vector content.
bool takesVectorFill(LayerType type) { return type == LayerType::vector || type == LayerType::path; }

// The vector and path layers among the ids (groups expanded, groups and placeholders passed
// over); none when another kind of layer is among them.
std::optional<std::vector<GUID>> vectorFillTargets(const std::vector<GUID>& ids, const AnimationClip& clip) {
    std::vector<GUID> out;
    for (const GUID& id : flatten(ids, clip, false)) {
        // Ids without a layer are passed over rather than making the whole list unsuitable.
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer) continue;
        const LayerType type = layer->type();
        if (takesVectorFill(type)) out.push_back(id);
        else if (type != LayerType::group && type != LayerType::placeholder) return std::nullopt;
    }
    // An empty list differs from no list: a group with no vector or path layers gives an empty
    // one, so the vector fill still applies, and vectorFill then returns with nothing gathered.
    return out;
}

}  // namespace

// Each source can override the one before it: the selection first, then the fill reference, and
// all layers when no reference layer is found. The result's applies flag and layer list are set
// separately, because all-layers mode can return a list while saying that the vector fill does not
// apply.
FillTool::VectorTargets FillTool::resolveVectorTargets() const {
    VectorTargets targets;
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!ae || !ae->currentClip()) return targets;
    const AnimationClip& clip = *ae->currentClip();
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    // Gives no list both when the id is not a group and when the group holds another kind of
    // layer.
    const auto groupTargets = [&](const GUID& groupId) {
        const auto group = layerAs<GroupLayer>(clip.layers[groupId]);
        return group ? vectorFillTargets(group->children, clip) : std::nullopt;
    };

    // 1. The selected layer.
    if (selected) {
        switch (selected->type()) {
            case LayerType::path: {
                const std::optional<GUID> parent = clip.findParentGroup(selected->id());
                // A path inside a group brings in its siblings, as they may bound the region too.
                // If the group also holds another kind of layer there is no list at all, not even
                // the selected path alone.
                if (parent && layerAs<GroupLayer>(clip.layers[*parent])) targets.layers = groupTargets(*parent);
                else targets.layers = std::vector<GUID>{selected->id()};
                break;
            }
            case LayerType::group: targets.layers = groupTargets(selected->id()); break;
            case LayerType::vector: targets.layers = std::vector<GUID>{selected->id()}; break;
            default: break;
        }
    }
    targets.applies = targets.layers.has_value();
    // Kept for comparison with the reference's list, which overwrites targets.layers below.
    const std::optional<std::vector<GUID>> fromSelection = targets.layers;

    // 3. A fill reference replaces them; its shapes are only ever added to.
    const std::optional<GUID> referenceId = fillReferenceLayerId();
    const std::shared_ptr<BaseLayer> reference = referenceId ? clip.layers[*referenceId] : nullptr;
    if (reference) {
        // Two levels of optional keep two answers apart. An empty outer one means the reference
        // has no say and the selection's targets stand; an empty inner one means the reference was
        // looked at and found unsuitable, so the vector fill does not apply.
        std::optional<std::optional<std::vector<GUID>>> replaced;
        switch (reference->type()) {
            case LayerType::vector:
            case LayerType::path: replaced = std::optional(std::vector<GUID>{reference->id()}); break;
            case LayerType::group: replaced = groupTargets(reference->id()); break;
            case LayerType::standard: {
                const auto timeline = layerAs<StandardAnimationLayer>(reference);
                const std::shared_ptr<AnimationDrawing> drawing = timeline ? exposedDrawing(*ae, *timeline, ae->currentFrame()) : nullptr;
                const std::shared_ptr<AnimationDrawing> selectedDrawing =
                    selected ? clip.findDrawingOfLayerOrEffect(selected->id()) : nullptr;
                // True when the selected layer is the sole layer of its drawing in the reference.
                // Replacing the targets would then gain nothing, so the selection's own list is
                // kept and recolouring stays possible.
                const bool onlyLayerOfReference = selectedDrawing && selectedDrawing->layerId == reference->id() &&
                                                  selectedDrawing->layers.size() == 1;
                if (drawing && !(selected && selected->id() == reference->id()) && !onlyLayerOfReference)
                    replaced = vectorFillTargets(drawing->layers, clip);
                break;
            }
            default: break;
        }
        if (replaced) {
            targets.layers = *replaced;
            targets.applies = targets.layers.has_value();
            // Adding is forced when the reference brought a different list. With A selected and B
            // as reference, {B} differs from {A} and the fill must add; with A as its own
            // reference the lists match and the chosen fill mode holds.
            targets.forceAddFillShapes = targets.layers != fromSelection;
        }
        // Returns even when the reference changed nothing, so a reference takes precedence over
        // all-layers sampling.
        return targets;
    }

    // 4. All layers: every exposed drawing's vector and path layers.
    if (mState.samplingMode == FillToolState::SamplingMode::allLayers) {
        std::vector<GUID> gathered;
        // One exposed layer of another kind, such as a pixel layer, turns this off. The gathered
        // list is still handed over, but applies is then false.
        bool onlyVector = true;
        for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false)) {
            const auto timeline = layerAs<StandardAnimationLayer>(clip.layers[id]);
            if (!timeline) continue;
            const std::shared_ptr<AnimationDrawing> drawing = exposedDrawing(*ae, *timeline, ae->currentFrame());
            if (!drawing) continue;
            for (const GUID& content : flatten(drawing->layers, clip, false)) {
                const std::shared_ptr<BaseLayer> layer = clip.layers[content];
                if (!layer) continue;
                if (takesVectorFill(layer->type())) gathered.push_back(content);
                else if (layer->type() != LayerType::group && layer->type() != LayerType::placeholder) onlyVector = false;
            }
        }
        // When the selected layer is all that was gathered, the targets found from the selection
        // are left as they are, and so they are when nothing was gathered.
        const bool onlySelected = gathered.size() == 1 && selected && gathered[0] == selected->id();
        if (!gathered.empty() && !onlySelected) {
            targets.layers = gathered;
            targets.applies = onlyVector;
        }
    }
    return targets;
}

// Does nothing without a current clip or a target list; it doesn't check applies, which is left to
// the caller. After gathering, it takes one of three ways: no region, which rolls back and tells
// the user; a recolouring; or a new shape with the cut edges replaced.
void FillTool::vectorFill(const VectorTargets& targets, Float2 locationInWorld) {
    Editor& ed = editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae || !ae->currentClip() || !targets.layers) return;
    AnimationClip& clip = *ae->currentClip();
    RenderDataSet& set = ae->currentRenderData();
    const std::shared_ptr<HistoryManager> history = ed.history();
    const std::shared_ptr<BaseLayer> selected = selectedLayer();

    // 6. The fill space: the selected vector layer's or group's, its parent group's, else the
    // selected animation layer's parent space.
    AffineTransform fillToWorld = selectedAnimationLayerParentToWorld(*ae).value_or(AffineTransform::identity);
    if (selected && (selected->type() == LayerType::vector || selected->type() == LayerType::group)) {
        fillToWorld = selected->getLocalToWorld(set);
    } else if (selected) {
        // A selected layer that is neither vector nor group, such as a path, uses its parent
        // group's space, and keeps the animation layer's parent space when it has no such group.
        if (const std::optional<GUID> parent = clip.findParentGroup(selected->id()))
            if (const std::shared_ptr<BaseLayer> group = clip.layers[*parent]) fillToWorld = group->getLocalToWorld(set);
    }
    const AffineTransform worldToFill = fillToWorld.inverted();
    const Float2 tap = worldToFill * locationInWorld;

    // 7. The geometry.
    std::vector<VectorFill::ShapeOrLine> items;
    // Entry n of items, sources and strokeOnly describes the same shape, and the fill result
    // refers to shapes by that n. Whatever adds to one list must add to the other two. For a
    // vector layer with two shapes followed by a path layer, index 2 leads to the path layer with
    // shape index 0.
    std::vector<LayerIdAndShapeIndex> sources;
    std::vector<bool> strokeOnly;
    for (const GUID& id : *targets.layers) {
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        if (!layer) continue;
        // Applied right to left: from the layer's own space to world, then from world to the fill
        // space.
        const AffineTransform toFill = worldToFill * layer->getLocalToWorld(set);
        if (const auto vector = layerAs<VectorLayer>(layer)) {
            // A hidden or fully transparent vector layer adds no boundaries, so a region isn't
            // closed by shapes the user can't see.
            if (!vector->visible || vector->shapes.empty() || !(vector->getCurrentOpacity(set) > 0)) continue;
            for (size_t k = 0; k < vector->shapes.size(); ++k) {
                const VectorLayerShape& shape = vector->shapes[k];
                items.push_back(PathLayer::toShapeOrLine(toFill, shape.fill, shape.strokeColor, shape.strokeWidth, shape.path,
                                                         std::nullopt));
                sources.push_back({id, int64_t(k)});
                strokeOnly.push_back(items.back().asLine() != nullptr);
            }
        } else if (const auto path = layerAs<PathLayer>(layer)) {
            if (path->getPath(set).subpaths.empty()) continue;
            // A path layer may give no item, and then none of the three lists grows.
            if (const std::optional<VectorFill::ShapeOrLine> item = path->toShapeOrLine(toFill, false, false, set)) {
                items.push_back(*item);
                sources.push_back({id, 0});
                strokeOnly.push_back(item->asLine() != nullptr);
            }
        }
    }
    // With nothing gathered there is no message and no rollback, unlike the open region below.
    if (items.empty()) return;

    // 8, 9.
    const VectorFillMode mode = targets.forceAddFillShapes ? VectorFillMode::addFillShapes : mState.vectorFillMode;
    const bool closeGaps = ExternalSettings::Experimental::vectorStrokeFillGapClosing();
    const std::optional<VectorFill::FillResult> result =
        VectorFill::fill(Double2{double(tap.x), double(tap.y)}, items, closeGaps, mode);
    const RGBAColor primary(ed.colors().primary, 1);

    // 10. No closed region.
    if (!result) {
        ed.notifications().post(EDITOR_MESSAGE_NOTIFICATION, localized("alert.vector_fill.area_not_closed"));
        if (history) history->rollbackCurrentEdits(0, true);
        // The outline is shown when at least one gathered item is a line; if they are all filled
        // shapes, the message stands alone.
        if (std::find(strokeOnly.begin(), strokeOnly.end(), true) != strokeOnly.end()) {
            Path outlines;
            for (const VectorFill::ShapeOrLine& item : items) outlines = outlines.combined(PathLayer::pathOf(item));
            // The items were gathered in the fill space, so the joined outline is moved back to
            // world space before it is shown.
            outlines.transformInPlace(fillToWorld);
            VectorFillOpenRegionVisualization visualization;
            vectorPathWithoutCornerRadius(outlines, visualization.shape.path);
            PathStroke stroke;
            stroke.color = RGBAColor(RGBColor(1, 0, 1), 1);
            // Keeps the outline 2 canvas units wide at any zoom by converting that length to world
            // units: where the canvas shows the world 4 times larger, the width is 0.5. Without a
            // canvas it is 2 world units.
            const float canvasUnit = canvas() ? canvas()->worldToCanvas().inverted().transformedLength(2.0f) : 2.0f;
            stroke.width = canvasUnit;
            visualization.shape.stroke = stroke;
            visualization.presentationStartTime = Date::now();
            visualization.fadeDuration = 2.0;
            setVectorFillRegionVisualization(ed, std::move(visualization));
        }
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
        return;
    }

    // 11. Recolouring.
    if (const VectorFill::FillResult::Recolor* recolor = result->asRecolor()) {
        // Paired with endEdits after both loops. Nothing between them returns, which a change here
        // must preserve or the edits stay open.
        if (history) history->beginEdits();
        // One working copy of the shapes for each vector layer, made at its first index and reused
        // by later ones. If shapes 0 and 2 of a layer are both recoloured, both changes land in
        // the same copy and become one edit; a fresh copy for each index would lose the first
        // change.
        std::unordered_map<GUID, std::vector<VectorLayerShape>> recoloured;
        for (const int64_t index : recolor->indicesOfShapesToRecolor) {
            if (index < 0 || size_t(index) >= sources.size()) continue;
            const LayerIdAndShapeIndex& source = sources[size_t(index)];
            const std::shared_ptr<BaseLayer> layer = clip.layers[source.id];
            if (const auto vector = layerAs<VectorLayer>(layer)) {
                auto [it, _] = recoloured.try_emplace(source.id, vector->shapes);
                if (source.shapeIndex < 0 || size_t(source.shapeIndex) >= it->second.size()) continue;
                VectorLayerShape& shape = it->second[size_t(source.shapeIndex)];
                // Fill and stroke are tested separately against the reference colour, so a shape
                // can change in one, both or neither.
                if (VectorFill::fillToFillId(shape.fill) == recolor->referenceFillId) shape.fill = Fill::color(primary);
                if (VectorFill::fillToFillId(shape.strokeColor) == recolor->referenceFillId) shape.strokeColor = Fill::color(primary);
            } else if (const auto path = layerAs<PathLayer>(layer)) {
                if (VectorFill::fillToFillId(path->fill) == recolor->referenceFillId)
                    (void)edit(ed, VECTOR_FILL_EDIT, *path, pathLayerProperties().fill, Fill::color(primary));
                // An item gathered as a line has its stroke recoloured even if the stroke's id
                // differs from the reference, since the stroke is what shows.
                if (VectorFill::fillToFillId(path->strokeColor) == recolor->referenceFillId || strokeOnly[size_t(index)])
                    (void)edit(ed, "action.layer_stroke_color", *path, pathLayerProperties().strokeColor, Fill::color(primary));
            }
        }
        // Vector layers are edited after the loop, when their copies hold every change; path
        // layers have one fill and one stroke and were edited directly above.
        for (auto& [id, shapes] : recoloured)
            if (const auto vector = layerAs<VectorLayer>(clip.layers[id]))
                (void)edit(ed, VECTOR_FILL_EDIT, *vector, vectorLayerProperties().shapes, std::move(shapes));
        if (history) history->endEdits();
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
        return;
    }

    // 12. A new fill shape.
    const VectorFill::FillResult::NewShape& added = *result->asNewShape();
    Path shapePath = Path::fromBezierPaths(added.path.subpaths);  // in the fill space
    // The largest value stands for no particular place. It remains when a reference forces adding
    // or when the lowest boundary shape leads to no target layer.
    int64_t position = std::numeric_limits<int64_t>::max();
    if (!targets.forceAddFillShapes && !added.indexOfTappedShape) {
        const int64_t lowest = added.indexOfLowestBoundaryShape;
        if (lowest >= 0 && size_t(lowest) < sources.size()) {
            // The place is the index of the layer that owns the lowest boundary shape, counted in
            // the target list: for targets {A, B, C} and a lowest shape from B it is 1.
            const auto it = std::find(targets.layers->begin(), targets.layers->end(), sources[size_t(lowest)].id);
            if (it != targets.layers->end()) position = int64_t(it - targets.layers->begin());
        }
    } else if (added.indexOfTappedShape && !targets.forceAddFillShapes) {
        // A tapped shape puts the new one after everything gathered, so that it isn't covered by
        // the shape under the tap.
        position = int64_t(items.size());
    }
    // Takes the path by value, so shapePath itself stays in the fill space and can be converted
    // again for another layer.
    const auto layerSpace = [&](const BaseLayer& layer, Path path) {
        path.transformInPlace(layer.getLocalToWorld(set).inverted() * fillToWorld);
        return path;
    };
    VectorLayerShape fillShape;
    fillShape.fill = Fill::color(primary);
    fillShape.strokeColor = Fill::color(RGBAColor::clear);
    fillShape.strokeWidth = 0;

    // Remembered for the edge replacement below, where shapes at or after the inserted one have
    // moved up by one. Both stay unset unless an existing vector layer receives the shape.
    std::optional<GUID> insertedInto;
    int64_t insertedAt = -1;
    const auto vectorSelected = layerAs<VectorLayer>(selected);
    const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
    const bool groupWorkflow =
        preferences && preferences->vectorWorkflowPreference() == Preferences::VectorWorkflowPreference::vectorGroup;
    if (vectorSelected) {
        std::vector<VectorLayerShape> shapes = vectorSelected->shapes;
        // The clamp turns the largest value into an append: in a layer with 3 shapes it becomes 3,
        // the end of the list.
        insertedAt = std::clamp<int64_t>(position, 0, int64_t(shapes.size()));
        fillShape.path = layerSpace(*vectorSelected, shapePath);
        shapes.insert(shapes.begin() + insertedAt, fillShape);
        (void)edit(ed, VECTOR_FILL_EDIT, *vectorSelected, vectorLayerProperties().shapes, std::move(shapes));
        insertedInto = vectorSelected->id();
    } else if ((selected && pemlark::isVectorGroupTarget(ed, selected.get(), false)) || groupWorkflow ||
               (selected && selected->type() == LayerType::group && !targets.forceAddFillShapes)) {
        // The marker for no particular place is not passed on as a number: it becomes 1 and sets
        // the flag that follows it.
        const VectorFillTarget target =
            addVectorFillTarget(ed, groupWorkflow, position == std::numeric_limits<int64_t>::max() ? 1 : position,
                                   position == std::numeric_limits<int64_t>::max(), std::nullopt, false);
        if (const auto path = target.layer ? layerAs<PathLayer>(clip.layers[*target.layer]) : nullptr) {
            (void)edit(ed, VECTOR_FILL_EDIT, *path, pathLayerProperties().path, layerSpace(*path, shapePath));
            (void)edit(ed, VECTOR_FILL_EDIT, *path, pathLayerProperties().fill, Fill::color(primary));
            removePathPointKeyframeChannels(ed, *path);
            if (mState.mergeVectorFillShapes) {
                // The merge direction follows the placement: 1 for a shape placed by its lowest
                // boundary, -1 for one placed over a tapped shape or added because of a reference.
                const bool below = !added.indexOfTappedShape && !targets.forceAddFillShapes;
                autoMergeLayer(ed, *path, below ? 1 : -1);
            }
            if (target.group) ed.setSelectedLayer(target.group);
        }
    } else {
        // The shape goes into a layer of its own, so no gathered shape index shifts and
        // insertedInto stays empty.
        const std::optional<GUID> id = addContentLayer(ed, LayerType::vector, {}, [&](BaseLayer& layer) {
            if (auto* vector = layerAs<VectorLayer>(&layer)) {
                VectorLayerShape shape = fillShape;
                shape.path = shapePath;  // the new layer sits in the fill space
                vector->shapes = {shape};
            }
        });
        (void)id;
    }

    // The edges the region cut.
    for (const auto& [index, replaced] : added.replacedEdgeShapes) {
        // The indices come from the region fill's result, so they are checked against the gathered
        // list before use, as in the recolouring.
        if (index < 0 || size_t(index) >= sources.size()) continue;
        const LayerIdAndShapeIndex& source = sources[size_t(index)];
        std::vector<Path::BezierSegments> segments;
        for (const VectorFill::StrokeShape::Subpath& subpath : replaced.subpaths) segments.push_back({subpath.curves, subpath.closed});
        const Path cut = Path::fromBezierPaths(segments);
        const std::shared_ptr<BaseLayer> layer = clip.layers[source.id];
        if (const auto vector = layerAs<VectorLayer>(layer)) {
            // Read again from the layer, not from the gathering step, so the copy includes the
            // inserted fill and any edge replaced in an earlier round.
            std::vector<VectorLayerShape> shapes = vector->shapes;
            int64_t k = source.shapeIndex;
            // The source index was taken before the insertion. With the fill inserted at 2, old
            // shape 2 is now 3, while shape 1 keeps its index; without this step the cut path
            // could overwrite the new fill.
            if (insertedInto == vector->id() && insertedAt >= 0 && insertedAt <= k) ++k;
            if (k < 0 || size_t(k) >= shapes.size()) continue;
            shapes[size_t(k)].path = layerSpace(*vector, cut);
            (void)edit(ed, VECTOR_FILL_EDIT, *vector, vectorLayerProperties().shapes, std::move(shapes));
        } else if (const auto path = layerAs<PathLayer>(layer); path && !path->hasPathKeyframes()) {
            (void)edit(ed, VECTOR_FILL_EDIT, *path, pathLayerProperties().path, layerSpace(*path, cut));
            // Path layers with path keyframes don't get here and keep their path uncut.
            removePathPointKeyframeChannels(ed, *path);
        }
    }
    // The selection is read again because the path-layer case may have moved it to the target
    // group; selected still holds the layer from before the fill.
    if (const std::shared_ptr<BaseLayer> now = selectedLayer())
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{now->id(), std::nullopt}, true);
    ed.setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::modifyLayerProperty);
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
