// The selection cut of a path layer, and the split of path layers along the
// selection that the path and group cuts share.
#include "engine/editor/commands/SelectionCut.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/SelectionCut+Private.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/geometry/Cut.hpp"
#include "engine/geometry/VectorFill.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <limits>

namespace pemlark {

namespace {

// Decides whether a fill can put anything on the canvas: a solid colour needs an alpha above 0, a
// gradient at least one stop with an alpha above 0. A gradient without stops therefore does not
// show.
bool selectionCutShows(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return c->a > 0;
    for (const GradientColor& stop : fill.asGradient()->gradient.colors)
        if (stop.color.a > 0) return true;
    return false;
}

}  // namespace

// The cutting shape is built once per region and reused for the layers or shapes cut through it.
// Inversion stays a flag beside the shape; cutPathBySelection resolves it against the side being
// asked for.
SelectionCutRegion::SelectionCutRegion(const Selection& selection)
    : shape(selection.cuttingShape()), inverted(selection.inverted) {}

std::optional<Path> cutPathBySelection(const SelectionCutRegion& region, bool keepInside, const Path& path,
                                       const Fill& fill, const Fill& strokeColor, float strokeWidth,
                                       const AffineTransform& toWorld, const std::optional<VectorShape>& vectorShape) {
    if (path.subpaths.empty()) return path;
    // A stroke counts only with both a visible colour and a width above 0. A path with neither a
    // visible fill nor such a stroke comes back whole for both sides, so a cut puts it into the
    // new layer and also leaves it in the source.
    if (!selectionCutShows(fill) && !(selectionCutShows(strokeColor) && strokeWidth > 0)) return path;
    const VectorFill::ShapeOrLine element =
        PathLayer::toShapeOrLine(toWorld, fill, strokeColor, strokeWidth, path, vectorShape);
    // cut() removes what lies inside the region; inverted, it keeps only that.
    const bool keepRegion = keepInside != region.inverted;
    // With keepInside true and a plain selection, keepRegion is true and what lies in the shape is
    // kept. With an inverted selection it is false: the shape is removed, and the rest is what
    // that selection holds.
    const BezierPath64::CutResult result = BezierPath64::cut(region.shape, element, keepRegion);
    // An unmodified result with a shape means the whole path lies on this side. The original is
    // returned instead of the result, which spares it the trip to world space and back. Unmodified
    // without a shape means that nothing lies here.
    if (!result.modifiedShape) return result.newShape ? std::optional<Path>(path) : std::nullopt;
    if (!result.newShape) return std::nullopt;
    Path part = PathLayer::pathOf(*result.newShape);
    if (part.subpaths.empty()) return std::nullopt;
    // The element was built through toWorld, so the cut part is in world space. The layer's
    // transform is applied again when it is drawn, hence the way back into the path's own space.
    part.transformInPlace(toWorld.inverted());  // the transform itself when it has no inverse
    part.cornerRadius = path.cornerRadius;
    return part;
}

PathLayerSplit splitPathLayersBySelection(const Selection& selection,
                                          const std::vector<std::shared_ptr<PathLayer>>& layers,
                                          RenderDataSet& renderData, bool computeOutside) {
    const SelectionCutRegion region(selection);
    PathLayerSplit split;
    split.inside.reserve(layers.size());
    if (computeOutside) split.outside.reserve(layers.size());
    for (const std::shared_ptr<PathLayer>& layer : layers) {
        const AffineTransform parentToWorld = layer->getParentToWorld(renderData).value_or(AffineTransform());
        // Callers index the results by layer, so each way through this callback must push exactly
        // one entry to inside and, with computeOutside, one to outside. The path, styles and
        // transform come from the render data d, not from the layer's stored values.
        renderData.withRenderData<PathLayer::RenderData>(layer->id(), [&](PathLayer::RenderData& d) {
            // The whole path goes to both sides here, so a group cut copies a hidden layer with a
            // path and keeps it in the source too.
            if (!layer->visible || d.path.subpaths.empty()) {
                split.inside.push_back(d.path);
                if (computeOutside) split.outside.push_back(d.path);
                return;
            }
            const AffineTransform toWorld = parentToWorld * d.transform.getAffineTransform();
            const auto part = [&](bool inside) {
                return cutPathBySelection(region, inside, d.path, d.fill, d.strokeColor, d.strokeWidth, toWorld,
                                          d.vectorShape);
            };
            split.inside.push_back(part(true));
            if (computeOutside) split.outside.push_back(part(false));
        });
    }
    return split;
}

// Turns the new path layer into a copy of the source that keeps its own place in the hierarchy,
// with the source's transform at the current frame and no keyframes.
void copyPathLayerForSelectionCut(AnimationEditor& editor, const PathLayer& source, PathLayer& copy,
                                  RenderDataSet* renderData) {
    // Saved before PathLayer::copy and put back before the effects are applied, so that nothing
    // the copy writes here can move the new layer to the source's place.
    const std::optional<GUID> parent = copy.parentGroupId, drawing = copy.drawingId;
    DuplicationResult effects = PathLayer::copy(source, copy, *editor.currentClip());
    copy.parentGroupId = parent;
    copy.drawingId = drawing;
    effects.apply(editor.history().get(), *editor.currentClip(), *editor.project(), false, std::nullopt, std::nullopt);
    // Evaluated on the source, through the caller's render data when given. The group cut passes
    // its own set, so that the editor's is not asked for again with each added layer.
    const Transform frozen = source.getCurrentTransform(renderData ? *renderData : editor.currentRenderData());
    (void)edit(*editor.editor(), std::string_view{}, copy, pathLayerProperties().transform, frozen, Transform::newLayer);
    // The transform is already fixed to the current frame. Keyframes left in place would go on
    // describing the source's animation.
    if (copy.keyframes)
        (void)edit(*editor.editor(), std::string_view{}, copy, baseLayerProperties().keyframes,
                                    std::optional<KeyframeData>());
}

void setPathForSelectionCut(AnimationEditor& editor, PathLayer& layer, Path path) {
    layer.lastModifiedDate = Date::now();
    (void)edit(*editor.editor(), std::string_view{}, layer, pathLayerProperties().path, std::move(path));
}

// Makes the new layer a full copy of the source first, then replaces its path with the part inside
// the selection. A false result tells copyPasteSelection to discard the temporary layer.
bool extractSelectionIntoPathLayer(AnimationEditor& editor, const std::shared_ptr<PathLayer>& source,
                                   const GUID& newLayerId,
                                   bool cut) {
    const std::optional<Selection>& current = pemlark::selection(*editor.editor());
    if (!source || !current) return false;
    // Taken by value: current refers to the editor's own state, and the edits below must not
    // change what is being cut.
    const Selection selection = *current;
    const auto copy = layerAs<PathLayer>(editor.editor()->layerResolver()->getLayer(newLayerId));
    if (!copy) return false;

    copyPathLayerForSelectionCut(editor, *source, *copy);
    RenderDataSet& set = editor.currentRenderData();
    PathLayerSplit split = splitPathLayersBySelection(selection, {source}, set, cut);
    std::optional<Path>& inside = split.inside[0];
    // Nothing inside the selection is no content: the new layer's whole copy does not count.
    const bool produced = inside.has_value();
    if (inside) {
        setPathForSelectionCut(editor, *copy, std::move(*inside));
        autoAdjustPivot(editor, AutoAdjustPivotAction{copy->id(), std::nullopt}, true);
    }
    // Without cut, split.outside is empty, so its first entry may not be read past this point.
    if (!cut) return produced;

    std::optional<Path>& outside = split.outside[0];
    // No inside part but an outside one means nothing was taken, and the source's path is not
    // rewritten. When all of it was inside, outside is none and the source stays as a layer with
    // an empty path; the group cut deletes such a layer instead.
    const bool unchanged = !inside && (outside || source->path.subpaths.empty());
    if (!unchanged) setPathForSelectionCut(editor, *source, outside ? std::move(*outside) : Path{});
    autoAdjustPivot(editor, AutoAdjustPivotAction{source->id(), std::nullopt}, true);
    return produced;
}

bool extractSelectionIntoVectorGroup(AnimationEditor& editor,
                                     const std::vector<std::shared_ptr<PathLayer>>& sourceLayers,
                                     const GUID& newGroupId, bool cut) {
    const std::optional<Selection>& current = pemlark::selection(*editor.editor());
    if (!current) return false;
    const Selection selection = *current;
    // The edit group opens only after the early return above, and nothing returns before endEdits,
    // so the two stay paired.
    const auto history = editor.history();
    if (history) (void)history->beginEdits();

    RenderDataSet& set = editor.currentRenderData();
    PathLayerSplit split = splitPathLayersBySelection(selection, sourceLayers, set, cut);
    // Index of the last layer with a part inside, so that the pivot call below passes true just
    // for that one. For part, none, part, none it is 2. With no parts it stays 0, and the loop
    // below skips every layer.
    size_t lastInside = 0;
    for (size_t i = 0; i < split.inside.size(); ++i)
        if (split.inside[i]) lastInside = i;

    bool produced = false;
    for (size_t i = 0; i < sourceLayers.size(); ++i) {
        if (!split.inside[i]) continue;
        AddLayerInDrawingAction add;
        add.layerType = LayerType::path;
        add.groupId = newGroupId;
        // The largest index is requested for each part in turn, going through the sources in their
        // order.
        add.insertionIndex = std::numeric_limits<int64_t>::max();
        add.selectNewLayer = true;
        const std::optional<GUID> id = addLayer(editor, add);
        const auto copy = id ? layerAs<PathLayer>(editor.editor()->layerResolver()->getLayer(*id))
                             : nullptr;
        // A part whose layer could not be added is skipped and does not count as produced.
        if (!copy) continue;
        // The set as updated before the loop: the sources are not changed until the loop ends,
        // and updating it after every added layer would walk the clip once per layer.
        copyPathLayerForSelectionCut(editor, *sourceLayers[i], *copy, &set);
        // The bounds must be read before the next statement moves the path out of the split.
        const Rect bounds = split.inside[i]->calculateControlPointBounds();
        setPathForSelectionCut(editor, *copy, std::move(*split.inside[i]));
        autoAdjustPivot(editor, AutoAdjustPivotAction{copy->id(), bounds}, i == lastInside, &set);
        produced = true;
    }

    if (cut) {
        for (size_t i = 0; i < sourceLayers.size(); ++i) {
            std::optional<Path>& outside = split.outside[i];
            // Take A wholly inside, B across the edge and C wholly outside: A is deleted, B keeps
            // its outer part and C gets its own evaluated path back. Unlike in the single path
            // cut, no emptied layer is left behind.
            if (outside && !outside->subpaths.empty())
                setPathForSelectionCut(editor, *sourceLayers[i], std::move(*outside));
            else deleteLayer(editor, DeleteLayerAction{{sourceLayers[i]->id()}});
        }
        // Pivots follow in a loop of their own once all paths are set, with true passed only for
        // the last source.
        for (size_t i = 0; i < sourceLayers.size(); ++i)
            autoAdjustPivot(editor, AutoAdjustPivotAction{sourceLayers[i]->id(), std::nullopt},
                            i + 1 == sourceLayers.size(), &set);
    }
    if (history) history->endEdits();
    // Nothing inside the selection is no content.
    return produced;
}

}  // namespace pemlark
