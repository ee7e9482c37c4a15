// Line strokes of vectorStroke brushes: the centre line written live into a path layer or a
// vector layer's shape, the target path layer made inside a vector group, the end of the stroke
// (a dot for a tap, the merge into the neighbour, the eraser's trim), the fitting of the centre
// line and the trim itself.
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/geometry/VectorFill+Model.hpp"
#include "engine/geometry/VectorTrim.hpp"
#include "engine/geometry/Vectorizer.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool+Private.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Replaces the recorded points of each subpath with the ends and handles of fitted cubic segments.
// Only positions are read, so handles already on the points are lost. With no smoothing and a
// spacing of 0.5 or more the path is left as it was recorded.
void VectorLayerBrushSubTool::fitStrokePath(std::vector<Path::Subpath>& subpaths, const BrushSettings& settings) {
    if (!(settings.vectorSmoothing > 0) && !(settings.spacing < 0.5f)) return;
    std::vector<Float2> positions;
    for (Path::Subpath& subpath : subpaths) {
        positions.clear();
        for (const PathControlPoint& p : subpath.controlPoints) positions.push_back(p.position);
        subpath.controlPoints.clear();
        // The points are already cleared here, so an empty subpath stays in the list with no
        // points and the number of subpaths does not change.
        if (positions.empty()) continue;
        // A single point has no curve to fit. It must survive as exactly one point, because
        // endLineStroke recognises a tap by that count and turns it into a dot.
        if (positions.size() == 1) {
            subpath.controlPoints.push_back({positions[0], {}, {}});
            continue;
        }
        const std::vector<Vectorizer::CubicBezierSegment> fit =
            Vectorizer::fitCubic(positions, 0, int64_t(positions.size()), true, settings.vectorSmoothing);
        if (fit.empty()) continue;
        // Handles are stored as offsets from their point, first the incoming one and then the
        // outgoing one. A single segment (0,0) (1,0) (3,0) (4,0) becomes two points: (0,0) with
        // outgoing (1,0), and (4,0) with incoming (-1,0).
        subpath.controlPoints.push_back({fit[0].bezier.p0, {}, fit[0].bezier.p1 - fit[0].bezier.p0});
        // Neighbouring segments share one control point, which takes its incoming handle from
        // segment j - 1 and its outgoing handle from segment j, so n segments give n + 1 points.
        for (size_t j = 1; j < fit.size(); ++j)
            subpath.controlPoints.push_back({fit[j - 1].bezier.p3, fit[j - 1].bezier.p2 - fit[j - 1].bezier.p3,
                                             fit[j].bezier.p1 - fit[j].bezier.p0});
        subpath.controlPoints.push_back({fit.back().bezier.p3, fit.back().bezier.p2 - fit.back().bezier.p3, {}});
    }
}

// --- Live update ---------------------------------------------------------------------------------

void VectorLayerBrushSubTool::updateLiveVectorStroke(bool final) {
    // Writes the whole stroke so far into the current layer each time, replacing what the previous
    // update wrote. For the eraser, or a brush in another mode, it returns without touching the
    // layer, so endLineStroke can call it for either tool.
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (mBrushTool.type() != ToolType::brush || !b || b->brushMode() != BrushMode::vectorStroke || !b->markGenerator().vectorStroke())
        return;
    Editor& ed = editor();
    const BrushSettings& settings = b->primaryBrush()->settings;
    // Works on a copy, so the mark generator keeps its recorded points and fitting never feeds
    // back into a stroke that is still growing.
    Path path = *b->markGenerator().vectorStroke();
    // Fitting waits for the last update, and is skipped for auto shapes, which keep the path as
    // the generator holds it.
    if (final && !mBrushTool.shapeEditing().autoShape()) fitStrokePath(path.subpaths, settings);

    const float opacity = vectordetail::strokeOpacity(settings, b->setup().strength);
    const Fill strokeColor = Fill::color(RGBAColor(ed.colors().primary, opacity));
    const Fill fill = settings.autoFill ? Fill::color(RGBAColor(ed.colors().secondary, opacity)) : Fill::color(RGBAColor::clear);
    const float width = float(b->setup().size);
    const LineCapStyle cap = settings.vectorLineCap;
    const LineJoinStyle join = settings.vectorLineJoin;
    const auto animationEditor = ed.animationEditor();
    const std::string_view key = localizationKey();

    const std::shared_ptr<BaseLayer> layer = currentLayerObject();
    if (const auto pathLayer = layerAs<PathLayer>(layer)) {
        const PathLayerProperties& p = pathLayerProperties();
        pathLayer->lastModifiedDate = Date::now();
        (void)pemlark::edit(ed, key, *pathLayer, p.path, std::move(path));
        // The path changes with each update but the style rarely does, so fill, colour, width and
        // the cap and join pair are written only when they differ from what the layer already has.
        if (!(pathLayer->fill == fill)) (void)pemlark::edit(ed, {}, *pathLayer, p.fill, fill);
        if (!(pathLayer->strokeColor == strokeColor)) (void)pemlark::edit(ed, {}, *pathLayer, p.strokeColor, strokeColor);
        if (pathLayer->strokeWidth != width) (void)pemlark::edit(ed, {}, *pathLayer, p.strokeWidth, width);
        if (pathLayer->capStyle != cap || pathLayer->joinStyle != join) {
            (void)pemlark::edit(ed, {}, *pathLayer, p.capStyle, cap);
            (void)pemlark::edit(ed, {}, *pathLayer, p.joinStyle, join);
        }
        if (animationEditor) (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{pathLayer->id(), std::nullopt}, true);
        return;
    }
    if (const auto vectorLayer = layerAs<VectorLayer>(layer)) {
        VectorLayerShape shape;
        shape.path = std::move(path);
        shape.fill = fill;
        shape.strokeColor = strokeColor;
        shape.strokeWidth = width;
        shape.joinStyle = join;
        shape.capStyle = cap;
        shape.strokeAlignment = StrokeAlignment::center;
        vectorLayer->lastModifiedDate = Date::now();
        const auto& shapes = vectorLayerProperties().shapes;
        // With three shapes and no drawBehind the first update picks index 3 and inserts there.
        // Once the layer holds four shapes, 3 is inside the array and later updates edit that
        // shape in place. An index equal to the size means the slot is just past the end, so the
        // shape is appended; a larger one is stale, so a new index is chosen.
        if (!mVectorShapeIndexForCurrentVectorStroke || *mVectorShapeIndexForCurrentVectorStroke > int64_t(vectorLayer->shapes.size())) {
            // Index 0 is the bottom of the stack and the end is the top, so drawBehind puts the
            // stroke under the existing shapes. endLineStroke works out the position again by the
            // same rule, so the two must agree.
            const int64_t index = !settings.drawBehind || mBrushTool.type() == ToolType::eraser ? int64_t(vectorLayer->shapes.size()) : 0;
            mVectorShapeIndexForCurrentVectorStroke = index;
            (void)editArray(ed, key, *vectorLayer, shapes, EditArrayOperation<VectorLayerShape>::insert(index, std::move(shape)));
        } else if (*mVectorShapeIndexForCurrentVectorStroke == int64_t(vectorLayer->shapes.size())) {
            (void)editArray(ed, key, *vectorLayer, shapes, EditArrayOperation<VectorLayerShape>::append(std::move(shape)));
        } else {
            (void)editArray(ed, key, *vectorLayer, shapes,
                               EditArrayOperation<VectorLayerShape>::edit(*mVectorShapeIndexForCurrentVectorStroke, std::move(shape)));
        }
        if (animationEditor) (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{vectorLayer->id(), std::nullopt}, true);
    }
}

// --- The target path layer -------------------------------------------------------------------------

VectorLayerBrushSubTool::GroupTarget VectorLayerBrushSubTool::prepareVectorGroupTarget() {
    // Finds or makes the path layer the stroke will be written into, in three steps: get some
    // current layer, turn a placeholder into a real layer, then, for the brush, add a path layer
    // unless the current one is still empty. The result's group and pathLayer may each stay unset.
    Editor& ed = editor();
    const std::shared_ptr<LayerResolver>& resolver = ed.layerResolver();
    const auto animationEditor = ed.animationEditor();
    GroupTarget result;
    std::shared_ptr<BaseLayer> current = currentLayerObject();
    if (current && current->type() == LayerType::group) result.group = current->id();

    if (!current) {
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        // The id is stored before the delegate is asked to create the drawing, so the lookup that
        // follows can find the placeholder. If it cannot be resolved the id is cleared again,
        // rather than left pointing at nothing.
        mCurrentLayer = placeholder->id();
        if (const auto delegate = ed.delegate()) delegate->tryEditorCreateDrawing(placeholder);
        current = currentLayerObject();
        if (!current) mCurrentLayer.reset();
    }
    // Without an animation editor or a current clip no parent can be found, so each layer then
    // counts as ungrouped in the choices below.
    const auto parentOf = [&](const GUID& id) -> std::optional<GUID> {
        if (!animationEditor || !animationEditor->currentClip()) return std::nullopt;
        return animationEditor->currentClip()->findParentGroup(id);
    };
    // Read before any layer is replaced or added below, since those steps can change both the
    // selection and the parents.
    if (ed.selectedLayer()) result.previousParent = parentOf(*ed.selectedLayer());

    const auto collapsedGroup = [](BaseLayer& layer) {
        if (auto* g = layerAs<GroupLayer>(&layer)) {
            g->collapsed = true;
            g->name = "";
        }
    };
    // The new layer takes over the placeholder's id, so ids held elsewhere, mCurrentLayer among
    // them, resolve to the replacement. The caller must hold a shared pointer to the placeholder
    // during the call, because its id is read once more after the replacement.
    const auto replace = [&](const PlaceholderLayer& placeholder, bool withPath) -> std::shared_ptr<BaseLayer> {
        std::shared_ptr<BaseLayer> layer;
        if (withPath) {
            layer = std::make_shared<PathLayer>(placeholder.id());
        } else {
            auto group = std::make_shared<GroupLayer>(placeholder.id());
            group->collapsed = true;
            layer = group;
        }
        (void)replacePlaceholder(ed, std::make_shared<ReplacePlaceholderAction>(placeholder, layer));
        return resolver->getLayer(placeholder.id());
    };
    if (const auto* placeholder = layerAs<PlaceholderLayer>(current.get())) {
        // If the selected layer sits in a group, the placeholder becomes a path directly.
        // Otherwise it becomes a group, and the brush step below adds the path inside it.
        const bool withPath = result.previousParent.has_value();
        // Assigning to current may free the placeholder, so the raw pointer must not be used after
        // this line.
        current = replace(*placeholder, withPath);
        if (!withPath && current) result.group = current->id();
    }

    if (mBrushTool.type() == ToolType::brush) {
        const auto* currentPath = layerAs<PathLayer>(current.get());
        // A path layer without subpaths is taken as the target as it is. One that already holds a
        // stroke is left alone and a new layer is added, so each stroke gets its own path layer.
        if (!(currentPath && currentPath->path.subpaths.empty())) {
            const std::shared_ptr<Brush>& b = mBrushTool.brush();
            const bool above = b && b->primaryBrush()->settings.drawBehind ? mBrushTool.type() == ToolType::eraser : true;
            AddContentLayerPlacement inGroup;
            // Offset 1 places the new path above its reference and 0 below it, so a brush with
            // drawBehind uses 0.
            inGroup.offset = above ? 1 : 0;
            inGroup.index = 0;
            inGroup.intoGroup = true;
            std::shared_ptr<BaseLayer> reference = current;
            if (!reference && ed.selectedLayer()) reference = resolver->getLayer(*ed.selectedLayer());
            std::optional<GUID> newPath;
            const auto newGroupWithPath = [&] {
                AddContentLayerPlacement top;
                const std::optional<GUID> groupId = addContentLayer(ed, LayerType::group, top, collapsedGroup);
                if (!groupId) return;
                inGroup.referenceLayerId = groupId;
                newPath = addContentLayer(ed, LayerType::path, inGroup);
            };
            if (const auto* placeholder = layerAs<PlaceholderLayer>(reference.get())) {
                // A placeholder that already has a parent only needs to become a path. One at the
                // top level becomes a group first, and the path then goes into it.
                if (parentOf(placeholder->id())) {
                    if (const auto replaced = replace(*placeholder, true)) newPath = replaced->id();
                } else if (const auto group = replace(*placeholder, false)) {
                    result.group = group->id();
                    inGroup.referenceLayerId = group->id();
                    // The group was made a moment ago and has nothing to draw behind, so the
                    // offset is 1 whatever drawBehind says.
                    inGroup.offset = 1;
                    newPath = addContentLayer(ed, LayerType::path, inGroup);
                }
            } else if (reference && reference->type() == LayerType::group && reference->drawingId) {
                inGroup.referenceLayerId = reference->id();
                newPath = addContentLayer(ed, LayerType::path, inGroup);
            } else if (!reference || !parentOf(reference->id())) {
                // With no reference, or one outside any group, the path needs a new group around
                // it. If the group cannot be added, newPath stays empty and no path is made.
                newGroupWithPath();
            } else {
                // The reference is already inside a group, so the path is added next to it and no
                // second group is made.
                AddContentLayerPlacement beside;
                beside.offset = inGroup.offset;
                newPath = addContentLayer(ed, LayerType::path, beside);
            }
            if (newPath) {
                if (const std::optional<GUID> parent = parentOf(*newPath)) {
                    const auto group = layerAs<GroupLayer>(resolver->getLayer(*parent));
                    // The group is reported here only when the new path is its last child;
                    // otherwise result.group keeps whatever an earlier step put there.
                    if (group && !group->children.empty() && group->children.back() == *newPath) result.group = group->id();
                }
            }
            // The target follows the editor's selection after the additions, not newPath. If the
            // selected layer is not a path layer, pathLayer comes back null.
            mCurrentLayer = ed.selectedLayer();
            current = currentLayerObject();
        }
    }
    result.pathLayer = layerAs<PathLayer>(current);
    return result;
}

// --- End -------------------------------------------------------------------------------------------

std::optional<std::vector<Bezier64>> VectorLayerBrushSubTool::worldEraserLine() {
    // Turns the eraser's stroke into one list of curves in world space, the space trim compares
    // shapes in. Gives nullopt when there is no stroke or it yields no curves, which callers treat
    // as nothing to erase.
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b || !b->markGenerator().vectorStroke()) return std::nullopt;
    Path path = *b->markGenerator().vectorStroke();
    // Fitting comes before the transform, so smoothing acts on the coordinates the stroke was
    // recorded in and does not vary with the canvas zoom.
    fitStrokePath(path.subpaths, b->primaryBrush()->settings);
    const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    if (recognizer && recognizer->worldToSurface) path.transformInPlace(recognizer->worldToSurface->inverted());
    // Only the curves of the result are used. The clear fill, black stroke and width of 1 are
    // there so that the path is built as a line and not as a filled shape.
    const std::optional<VectorFill::ShapeOrLine> line = vectordetail::makeVectorShape(
        path, Fill::color(RGBAColor::clear), Fill::color(RGBAColor::black), 1, AffineTransform::identity);
    if (!line || !line->asLine()) return std::nullopt;
    std::vector<Bezier64> curves;
    for (const VectorFill::StrokeShape::Subpath& subpath : line->asLine()->stroke.subpaths)
        curves.insert(curves.end(), subpath.curves.begin(), subpath.curves.end());
    if (curves.empty()) return std::nullopt;
    return curves;
}

// Closes a stroke along one of two routes. A layer that is not a vector layer takes the first:
// final path, eraser trim, dot, merge, then the selection is restored. A vector layer takes the
// second, where a discarded stroke changes nothing more. With no layer at all only the closing
// steps run.
void VectorLayerBrushSubTool::endLineStroke(bool discard, bool forAutoShape) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    // Each way out must run this exactly once, since it closes a history edit that this function
    // did not open.
    const auto finish = [&] {
        clearStrokeBeginSelection(forAutoShape);
        if (history) history->endEdits();
    };
    const auto animationEditor = ed.animationEditor();
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    const bool isBrush = mBrushTool.type() == ToolType::brush;
    const bool isEraser = mBrushTool.type() == ToolType::eraser;
    const auto preferences = ed.engine()->preferences();
    const bool merge = preferences && preferences->mergeVectorBrushStrokes();

    std::shared_ptr<BaseLayer> layer = currentLayerObject();
    if (isBrush && usesVectorLayerWorkflow()) {
        // The vector layer is added only if the stroke is kept, so a discarded stroke leaves no
        // new empty layer behind.
        if (!layerAs<VectorLayer>(layer) && !discard)
            if (const std::optional<GUID> id = addVectorLayer()) mCurrentLayer = id;
        layer = currentLayerObject();
    } else if (layer && !layerAs<VectorLayer>(layer)) {
        updateLiveVectorStroke(true);
        if (isEraser && b && b->markGenerator().vectorStroke()) {
            const std::optional<std::vector<Bezier64>> line = worldEraserLine();
            std::vector<PathOrVectorLayer> targets;
            if (line) {
                const BrushToolState& state = mBrushTool.controls().state();
                if (const std::shared_ptr<GroupLayer> group = vectorGroup(*layer); group && animationEditor) {
                    const ProjectEditState& edit = animationEditor->editState();
                    const bool groupSelected = edit.isDrawingLayerSelected(group->id());
                    for (const GUID& id : flatten(group->children, *animationEditor->currentClip(), true)) {
                        const std::shared_ptr<BaseLayer> member = ed.layerResolver()->getLayer(id);
                        if (!member || !member->visible || member->locked) continue;
                        if (const auto path = layerAs<PathLayer>(member)) {
                            // With eraseOnlySelectedPathLayers on, path A selected and path B not,
                            // only A is trimmed, unless the group itself is selected, in which
                            // case both are. Vector layers in the group are trimmed whatever the
                            // option says.
                            if (!state.eraseOnlySelectedPathLayers || groupSelected || edit.selectedDrawingLayer == id ||
                                edit.secondarySelectedDrawingLayers.contains(id))
                                targets.emplace_back(path);
                        } else if (const auto vector = layerAs<VectorLayer>(member)) {
                            targets.emplace_back(vector);
                        }
                    }
                } else if (const auto path = layerAs<PathLayer>(layer); path && path->visible && !path->locked) {
                    targets.emplace_back(path);
                }
            }
            if (!line || targets.empty()) {
                restoreSelectionAfterStroke(forAutoShape);
                finish();
                return;
            }
            if (animationEditor) trim(*line, targets, *animationEditor, localizationKey());
        }
        // Looked up again because trim may have deleted the layer or changed its path.
        layer = currentLayerObject();
        if (const auto path = layerAs<PathLayer>(layer)) {
            if (discard) {
                // Only a path with at most one point is rolled back; a longer one stays even when
                // the stroke is discarded.
                if (path->path.isEmptyOrSinglePoint() && history) history->rollbackCurrentEdits(0, true);
            } else if (isBrush && path->path.subpaths.size() == 1 && path->path.subpaths[0].controlPoints.size() == 1) {
                Path dot = path->path;
                // A tap leaves one point, which forms no segment. Repeating it gives a segment of
                // zero length, which the stroke can show as a dot.
                dot.subpaths[0].controlPoints.push_back(dot.subpaths[0].controlPoints[0]);
                (void)pemlark::edit(ed, localizationKey(), *path, pathLayerProperties().path, std::move(dot));
            }
            // The merge is skipped when the path was already selected as the stroke began, because
            // it is then not a layer made for this stroke. The check must come before finish(),
            // which clears the selection remembered from the start.
            if (!discard && isBrush && merge && !forAutoShape && mPreviouslySelectedLayerIdAtStrokeBegin != path->id()) {
                avoidEditorFlushWhenDeletingLayer = true;
                autoMergeLayer(ed, *path, autoMergeSiblingOffset());
                avoidEditorFlushWhenDeletingLayer = false;
            }
        }
        restoreSelectionAfterStroke(forAutoShape);
        finish();
        return;
    }

    if (const auto vectorLayer = layerAs<VectorLayer>(layer); vectorLayer && !discard) {
        if (isBrush) {
            updateLiveVectorStroke(true);
            if (!vectorLayer->shapes.empty()) {
                const bool behind = b && b->primaryBrush()->settings.drawBehind && mBrushTool.type() != ToolType::eraser;
                // The stroke just written is at the bottom or the top of the stack: with four
                // shapes that is index 0 when drawing behind and 3 otherwise.
                const int64_t index = behind ? 0 : int64_t(vectorLayer->shapes.size()) - 1;
                VectorLayerShape shape = vectorLayer->shapes[size_t(index)];
                if (shape.path.subpaths.size() == 1 && shape.path.subpaths[0].controlPoints.size() == 1) {
                    shape.path.subpaths[0].controlPoints.push_back(shape.path.subpaths[0].controlPoints[0]);
                    (void)editArray(ed, localizationKey(), *vectorLayer, vectorLayerProperties().shapes,
                                       EditArrayOperation<VectorLayerShape>::edit(index, std::move(shape)));
                }
            }
        } else if (isEraser && b && b->markGenerator().vectorStroke() && !vectorLayer->shapes.empty() && animationEditor) {
            if (const std::optional<std::vector<Bezier64>> line = worldEraserLine())
                trim(*line, {PathOrVectorLayer(vectorLayer)}, *animationEditor, localizationKey());
        }
    }
    finish();
}

// --- Trim --------------------------------------------------------------------------------------

void VectorLayerBrushSubTool::trim(const std::vector<Bezier64>& line, const std::vector<PathOrVectorLayer>& layers,
                                   AnimationEditor& animationEditor, std::string_view localizationKey) {
    // Gathers the drawn shapes of the layers in world space, cuts them all with one call, then
    // writes the remaining pieces back in each layer's own space. Path layers are written or
    // deleted as they are met, vector layers in a second pass.
    if (layers.empty()) return;
    Editor& ed = *animationEditor.editor();
    RenderDataSet& set = animationEditor.renderData();
    std::vector<VectorFill::ShapeOrLine> candidates;
    // Runs parallel to candidates, so both must be pushed together. If layer A has three shapes of
    // which shape 1 gives no candidate, and path layer P follows, the origins are (A,0), (A,2),
    // (P,0), and result key 1 means shape 2 of A.
    std::vector<LayerIdAndShapeIndex> origins;
    std::unordered_map<GUID, AffineTransform> worldOf;
    for (const PathOrVectorLayer& target : layers) {
        if (const auto* vector = std::get_if<std::shared_ptr<VectorLayer>>(&target)) {
            const VectorLayer& layer = **vector;
            const AffineTransform w = vectordetail::layerToWorld(layer, set);
            worldOf[layer.id()] = w;
            for (size_t i = 0; i < layer.shapes.size(); ++i) {
                const VectorLayerShape& s = layer.shapes[i];
                if (std::optional<VectorFill::ShapeOrLine> c =
                        vectordetail::makeVectorShape(s.path, s.fill, s.strokeColor, s.strokeWidth, w)) {
                    candidates.push_back(std::move(*c));
                    origins.push_back({layer.id(), int64_t(i)});
                }
            }
        } else {
            const PathLayer& layer = *std::get<std::shared_ptr<PathLayer>>(target);
            const AffineTransform w = vectordetail::layerToWorld(layer, set);
            worldOf[layer.id()] = w;
            std::optional<VectorFill::ShapeOrLine> c;
            // A path layer is cut as its render data shows it, not as its stored properties say.
            // If it is hidden, fully transparent or empty it adds no candidate and is left
            // untouched.
            set.withRenderData<PathLayer::RenderData>(layer.id(), [&](PathLayer::RenderData& d) {
                if (layer.visible && d.opacity > 0 && !d.path.subpaths.empty())
                    c = vectordetail::makeVectorShape(d.path, d.fill, d.strokeColor, d.strokeWidth, w);
            });
            if (c) {
                candidates.push_back(std::move(*c));
                // A path layer has just one shape, so the index is a filler that is not read when
                // the pieces are written back.
                origins.push_back({layer.id(), 0});
            }
        }
    }
    if (candidates.empty()) return;
    const VectorFill::TrimResult result = VectorFill::trim(line, candidates);
    std::vector<int64_t> changed;
    for (const auto& [k, v] : result.trimmedShapes) changed.push_back(k);
    // Sorted so that edits are made in candidate order, whatever order the result holds its keys
    // in.
    std::sort(changed.begin(), changed.end());

    // Each vector layer's new shapes, written once after every piece is known; removed shapes are
    // dropped then, so no index shifts under a later write.
    std::unordered_map<GUID, std::vector<std::optional<VectorLayerShape>>> newShapes;
    std::vector<GUID> vectorOrder;
    const std::shared_ptr<HistoryManager> history = ed.history();
    for (int64_t k : changed) {
        if (k < 0 || k >= int64_t(origins.size())) continue;
        const LayerIdAndShapeIndex& origin = origins[size_t(k)];
        const std::shared_ptr<BaseLayer> resolved = ed.layerResolver()->getLayer(origin.id);
        if (!resolved) continue;
        // A result without subpaths is nothing left.
        std::optional<VectorFill::ShapeOrLine> pieces = result.trimmedShapes.at(k);
        if (pieces && PathLayer::pathOf(*pieces).subpaths.empty()) pieces.reset();
        // The pieces come back in world space, so the matrix used on the way in is inverted for
        // the way out.
        const AffineTransform toLayer = worldOf[origin.id].inverted();
        if (const auto vector = layerAs<VectorLayer>(resolved)) {
            if (origin.shapeIndex < 0 || origin.shapeIndex >= int64_t(vector->shapes.size())) continue;
            // The first change to a layer copies all its shapes into slots, and later changes to
            // the same layer reuse them. If shape 1 of three is erased and shape 2 cut, slot 1 is
            // emptied, slot 2 gets the new path, and shapes 0 and 2 are written.
            auto [it, inserted] = newShapes.try_emplace(vector->id());
            if (inserted) {
                vectorOrder.push_back(vector->id());
                for (const VectorLayerShape& s : vector->shapes) it->second.emplace_back(s);
            }
            std::optional<VectorLayerShape>& slot = it->second[size_t(origin.shapeIndex)];
            if (pieces) {
                Path path = PathLayer::pathOf(*pieces);
                path.transformInPlace(toLayer);
                // Only the path is replaced, so the shape keeps its fill, stroke colour, width,
                // cap and join.
                if (slot) slot->path = std::move(path);
            } else {
                slot.reset();
            }
        } else if (const auto path = layerAs<PathLayer>(resolved)) {
            // A path layer with nothing left is deleted whole, whereas a vector layer that loses
            // all its shapes stays, with an empty list.
            if (!pieces) {
                deleteLayer(animationEditor, DeleteLayerAction{{path->id()}});
                continue;
            }
            Path newPath = PathLayer::pathOf(*pieces);
            newPath.transformInPlace(toLayer);
            if (history) {
                history->beginEdits();
                history->setEditName(localizationKey);
            }
            path->lastModifiedDate = Date::now();
            (void)pemlark::edit(ed, localizationKey, *path, pathLayerProperties().path, std::move(newPath));
            if (history) history->endEdits();
            // The trimmed path has its own set of control points, so keyframe channels tied to the
            // old points are removed with them.
            removePathPointKeyframeChannels(ed, *path);
            (void)autoAdjustPivot(animationEditor, AutoAdjustPivotAction{path->id(), std::nullopt}, true);
        }
    }
    // Goes through vectorOrder because an unordered map has no fixed order, which keeps the order
    // of the edits repeatable.
    for (const GUID& id : vectorOrder) {
        const auto vector = layerAs<VectorLayer>(ed.layerResolver()->getLayer(id));
        if (!vector) continue;
        std::vector<VectorLayerShape> shapes;
        for (std::optional<VectorLayerShape>& s : newShapes[id])
            if (s) shapes.push_back(std::move(*s));
        vector->lastModifiedDate = Date::now();
        (void)pemlark::edit(ed, std::string_view{}, *vector, vectorLayerProperties().shapes, std::move(shapes));
    }
}

}  // namespace pemlark
