// The selection cut of a vector layer, shape by shape.
#include "engine/editor/commands/SelectionCut.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/SelectionCut+Private.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

namespace pemlark {

// Copies the source's properties onto the new layer, then sorts the source's shapes into the parts
// inside and outside the selection, using the cut that path layers use. The new layer receives the
// inside parts; with cut, the source keeps the outside ones.
bool extractSelectionIntoVectorLayer(AnimationEditor& editor, const std::shared_ptr<VectorLayer>& source,
                                     const GUID& newLayerId, bool cut) {
    const std::optional<Selection>& current = selection(*editor.editor());
    if (!source || !current) return false;
    // The region is built before the first edit, and the selection is not read again afterwards.
    const SelectionCutRegion region(*current);
    const auto copy = layerAs<VectorLayer>(editor.editor()->layerResolver()->getLayer(newLayerId));
    if (!copy) return false;

    // The copy keeps its own place in the hierarchy.
    const std::optional<GUID> parent = copy->parentGroupId, drawing = copy->drawingId;
    DuplicationResult effects(copy->id());
    source->copyBaseProperties(*copy, *editor.currentClip(), effects);
    copy->parentGroupId = parent;
    copy->drawingId = drawing;
    copy->opacity = source->opacity;
    copy->blendMode = source->blendMode;
    copy->transform = source->transform;
    // These full shapes are only a start: setShapes replaces them below with the inside parts,
    // even when there are none.
    copy->shapes = source->shapes;
    effects.apply(editor.history().get(), *editor.currentClip(), *editor.project(), false, std::nullopt, std::nullopt);

    RenderDataSet& set = editor.currentRenderData();
    // One evaluated transform serves both as the copy's fixed transform and in toWorld, so the
    // shapes are cut where the source shows them at this frame.
    const Transform frozen = source->getCurrentTransform(set);
    (void)edit(*editor.editor(), std::string_view{}, *copy, vectorLayerProperties().transform, frozen,
                                Transform::newLayer);
    if (copy->keyframes)
        (void)edit(*editor.editor(), std::string_view{}, *copy, baseLayerProperties().keyframes,
                                    std::optional<KeyframeData>());

    set.withRenderData<VectorLayer::RenderData>(source->id(), [](VectorLayer::RenderData&) {});  // made when absent
    const AffineTransform toWorld =
        source->getParentToWorld(set).value_or(AffineTransform()) * frozen.getAffineTransform();
    // Reads source->shapes at the time of the call, so both sides have to be computed before the
    // source's shapes are replaced. With A inside, B across the edge and C outside, true gives A
    // and B's inner part, false gives B's outer part and C.
    const auto partsOf = [&](bool inside) {
        std::vector<VectorLayerShape> parts;
        for (const VectorLayerShape& shape : source->shapes) {
            std::optional<Path> part = cutPathBySelection(region, inside, shape.path, shape.fill, shape.strokeColor,
                                                          shape.strokeWidth, toWorld, std::nullopt);
            // Shapes with nothing on this side are dropped, so the result keeps the source's order
            // but not its indices.
            if (!part) continue;
            // The whole shape is copied and only its path exchanged, which keeps its fill, stroke
            // and other values.
            parts.push_back(shape);
            parts.back().path = std::move(*part);
        }
        return parts;
    };
    const auto setShapes = [&editor](VectorLayer& layer, std::vector<VectorLayerShape> shapes) {
        layer.lastModifiedDate = Date::now();
        (void)edit(*editor.editor(), std::string_view{}, layer, vectorLayerProperties().shapes, std::move(shapes));
    };

    std::vector<VectorLayerShape> inside = partsOf(true);
    // Has to be read before inside is moved into the copy.
    const bool produced = !inside.empty();
    setShapes(*copy, std::move(inside));
    autoAdjustPivot(editor, AutoAdjustPivotAction{copy->id(), std::nullopt}, true);

    if (cut) {
        std::vector<VectorLayerShape> outside = partsOf(false);
        // The source is rewritten when something was taken, or when its shapes left no part on
        // either side. If nothing was taken and outside parts exist, its shapes stay untouched.
        if (produced || (outside.empty() && !source->shapes.empty())) setShapes(*source, std::move(outside));
        autoAdjustPivot(editor, AutoAdjustPivotAction{source->id(), std::nullopt}, true);
    }
    // Nothing inside the selection is no content, even when the source has shapes.
    return produced;
}

}  // namespace pemlark
