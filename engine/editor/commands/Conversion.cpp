// A vector layer split into a group of path layers, one per shape, and a group
// of vector artwork merged back into one vector layer, each as one undoable step.
#include "engine/editor/commands/Conversion.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

constexpr std::string_view CREATE_VECTOR_GROUP = "action.create_vector_group";
constexpr std::string_view CREATE_VECTOR_LAYER = "action.create_vector_layer";

// The settings a converted layer takes over from its source, in the order they are copied.
template <class Source, class Destination>
void vectorConversionCopyLayerSettings(const Source& from, Destination& to) {
    to.keyframes = from.keyframes;
    to.visible = from.visible;
    to.locked = from.locked;
    to.fillReference = from.fillReference;
    to.maskingData = from.maskingData;
    to.name = from.name;
    to.parentGroupId = from.parentGroupId;
    to.opacity = from.opacity;
    to.blendMode = from.blendMode;
    to.transform = from.transform;
}

}  // namespace

bool canConvertToVectorLayer(const AnimationEditor& editor, const GroupLayer& vectorGroup) {
    if (!canConvertToVectorLayer(editor, vectorGroup, true)) return false;
    // A hidden child would be dropped by the merge and deleted with the group.
    return std::all_of(vectorGroup.children.begin(), vectorGroup.children.end(), [&](const GUID& id) {
        const auto child = editor.currentClip()->layers[id];
        return child && child->visible;
    });
}

void convertToVectorLayerIfPossible(AnimationEditor& editor, const GroupLayer& vectorGroup) {
    if (canConvertToVectorLayer(editor, vectorGroup)) convertToVectorLayer(editor, vectorGroup);
}

void moveEffectsForVectorConversion(AnimationEditor& editor, BaseLayer& from, BaseLayer& to) {
    if (!from.effects) return;
    const std::vector<GUID> effects = *from.effects;
    for (const GUID& id : effects)
        if (const auto effect = editor.currentClip()->layers[id])
            edit(*editor.editor(), "", *effect, baseLayerProperties().effectTargetId, std::optional<GUID>(to.id()));
    edit(*editor.editor(), "", to, baseLayerProperties().effects, std::optional<std::vector<GUID>>(effects));
    edit(*editor.editor(), "", from, baseLayerProperties().effects, std::optional<std::vector<GUID>>());
}

std::optional<FlattenedHierarchy::FlattenedIndexDescription> vectorConversionPlace(AnimationEditor& editor,
                                                                                   const BaseLayer& layer,
                                                                                   const AnimationDrawing& drawing) {
    // The resolver reads the drawing's lists as they are now; it holds the drawing only for the call.
    const auto shared = editor.currentClip()->getDrawing(drawing.id());
    FlattenedHierarchy hierarchy(std::make_shared<DrawingLayerHierarchyResolver>(editor.weak_from_this(), shared),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    return hierarchy.getIndexDescription(layer.id());
}

void convertToVectorGroup(AnimationEditor& editor, const VectorLayer& vectorLayer) {
    if (!vectorLayer.drawingId) return;
    const auto drawing = editor.currentClip()->getDrawing(*vectorLayer.drawingId);
    if (!drawing) return;
    // The layer may be the only owner once it is deleted below.
    const auto source = layerAs<VectorLayer>(editor.currentClip()->layers[vectorLayer.id()]);
    if (!source) return;

    // The new layers go into the drawing at the current frame of the selected animation layer.
    const int64_t frame = editor.currentFrame();
    const std::optional<GUID> selected = editor.editState().selectedAnimationLayer;
    if (drawing->layerId && selected != drawing->layerId) selectLayer(editor, *drawing->layerId, true);
    if (frame < drawing->start || frame > drawing->end) editor.setCurrentFrame(drawing->start);

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(CREATE_VECTOR_GROUP);
    }
    [&] {
        const auto place = vectorConversionPlace(editor, *source, *drawing);
        if (!place) return;
        const std::optional<GUID> parent = place->parent;
        AddLayerInDrawingAction addGroup;
        addGroup.layerType = LayerType::group;
        addGroup.groupId = parent;
        addGroup.insertionIndex = place->siblingIndex + 1;
        addGroup.selectNewLayer = true;
        addGroup.configureNewLayer = [&](BaseLayer& layer) {
            auto& group = static_cast<GroupLayer&>(layer);
            vectorConversionCopyLayerSettings(*source, group);
            if (group.blendMode == BlendMode::normal) group.blendMode = BlendMode::passthrough;
            group.collapsed = true;
        };
        const std::optional<GUID> groupId = addLayer(editor, addGroup);
        const auto group = groupId ? layerAs<GroupLayer>(editor.currentClip()->layers[*groupId])
                                   : nullptr;
        if (!group) return;
        moveEffectsForVectorConversion(editor, *source, *group);

        for (size_t i = 0; i < source->shapes.size(); ++i) {
            const VectorLayerShape& shape = source->shapes[i];
            AddLayerInDrawingAction addPath;
            addPath.layerType = LayerType::path;
            addPath.groupId = group->id();
            addPath.insertionIndex = int64_t(i);
            addPath.configureNewLayer = [&](BaseLayer& layer) {
                auto& path = static_cast<PathLayer&>(layer);
                path.path = shape.path;
                path.fill = shape.fill;
                path.strokeColor = shape.strokeColor;
                path.strokeWidth = shape.strokeWidth;
                path.joinStyle = shape.joinStyle;
                path.capStyle = shape.capStyle;
                path.strokeAlignment = shape.strokeAlignment;
                // Position and pivot on the same point: the path keeps its coordinates.
                const Rect bounds = shape.path.calculateControlPointBounds();
                const Float2 centre = bounds.origin + bounds.size * 0.5f;
                path.transform.position = centre;
                path.transform.pivot = centre;
            };
            (void)addLayer(editor, addPath);
        }
        deleteVectorConversionSource(editor, *source);
    }();
    if (history) history->endEdits();

    if (selected) selectLayer(editor, *selected, true);
    editor.setCurrentFrame(frame);
}

void convertToVectorLayer(AnimationEditor& editor, const GroupLayer& vectorGroup) {
    if (!vectorGroup.drawingId) return;
    const auto drawing = editor.currentClip()->getDrawing(*vectorGroup.drawingId);
    if (!drawing) return;
    const auto source = layerAs<GroupLayer>(editor.currentClip()->layers[vectorGroup.id()]);
    if (!source) return;

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(CREATE_VECTOR_LAYER);
    }
    [&] {
        const auto place = vectorConversionPlace(editor, *source, *drawing);
        if (!place) return;
        AddLayerInDrawingAction addVector;
        addVector.layerType = LayerType::vector;
        addVector.groupId = place->parent;
        addVector.insertionIndex = place->siblingIndex + 1;
        addVector.selectNewLayer = true;
        addVector.configureNewLayer = [&](BaseLayer& layer) {
            vectorConversionCopyLayerSettings(*source, static_cast<VectorLayer&>(layer));
        };
        const std::optional<GUID> vectorId = addLayer(editor, addVector);
        const auto vector = vectorId ? layerAs<VectorLayer>(editor.currentClip()->layers[*vectorId])
                                     : nullptr;
        if (!vector) return;
        moveEffectsForVectorConversion(editor, *source, *vector);

        // The new layer has the group's parent, transform and keyframes, so it places its shapes
        // as the group placed its children.
        const AffineTransform target = source->getLocalToWorld(editor.currentRenderData());
        // A hidden group's children merge as if it were shown: the new layer keeps the group's
        // visibility, and nothing is lost when the group goes.
        const bool visible = source->visible;
        source->visible = true;
        mergeVectorLayers(editor, {source}, *vector, false, target, &editor.currentRenderData());
        source->visible = visible;
        deleteVectorConversionSource(editor, *source);
    }();
    if (history) history->endEdits();
}

void deleteVectorConversionSource(AnimationEditor& editor, const BaseLayer& source) {
    // The new layer carries the source's lock, so a locked source still goes: refusing would
    // leave the artwork twice.
    const bool allowedAll = allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor());
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor(), true);
    deleteLayer(editor, DeleteLayerAction{{source.id()}});
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor(), allowedAll);
}

}  // namespace pemlark
