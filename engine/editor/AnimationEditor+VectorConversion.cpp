// AnimationEditor: a vector layer split into a group of path layers, one per shape, and a group
// of vector artwork merged back into one vector layer, each as one undoable step.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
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

bool AnimationEditor::canConvertToVectorLayer(const GroupLayer& vectorGroup) const {
    if (!canConvertToVectorLayer(vectorGroup, true)) return false;
    // A hidden child would be dropped by the merge and deleted with the group.
    return std::all_of(vectorGroup.children.begin(), vectorGroup.children.end(), [&](const GUID& id) {
        const auto child = mCurrentClip->layers[id];
        return child && child->visible;
    });
}

void AnimationEditor::convertToVectorLayerIfPossible(const GroupLayer& vectorGroup) {
    if (canConvertToVectorLayer(vectorGroup)) convertToVectorLayer(vectorGroup);
}

void AnimationEditor::moveEffectsForVectorConversion(BaseLayer& from, BaseLayer& to) {
    if (!from.effects) return;
    const std::vector<GUID> effects = *from.effects;
    for (const GUID& id : effects)
        if (const auto effect = mCurrentClip->layers[id])
            mEditor->edit("", *effect, baseLayerProperties().effectTargetId, std::optional<GUID>(to.id()));
    mEditor->edit("", to, baseLayerProperties().effects, std::optional<std::vector<GUID>>(effects));
    mEditor->edit("", from, baseLayerProperties().effects, std::optional<std::vector<GUID>>());
}

std::optional<FlattenedIndexDescription> AnimationEditor::vectorConversionPlace(const BaseLayer& layer,
                                                                                const AnimationDrawing& drawing) {
    // The resolver reads the drawing's lists as they are now; it holds the drawing only for the call.
    const auto shared = mCurrentClip->getDrawing(drawing.id());
    FlattenedHierarchy hierarchy({}, std::make_shared<DrawingLayerHierarchyResolver>(weak_from_this(), shared),
                                 FlattenedHierarchyOrder::bottomToTop, true);
    hierarchy.refresh();
    return hierarchy.getIndexDescription(layer.id());
}

void AnimationEditor::convertToVectorGroup(const VectorLayer& vectorLayer) {
    if (!vectorLayer.drawingId) return;
    const auto drawing = mCurrentClip->getDrawing(*vectorLayer.drawingId);
    if (!drawing) return;
    // The layer may be the only owner once it is deleted below.
    const auto source = std::dynamic_pointer_cast<VectorLayer>(mCurrentClip->layers[vectorLayer.id()]);
    if (!source) return;

    // The new layers go into the drawing at the current frame of the selected animation layer.
    const int64_t frame = currentFrame();
    const std::optional<GUID> selected = editState().selectedAnimationLayer;
    if (drawing->layerId && selected != drawing->layerId) selectLayer(*drawing->layerId, true);
    if (frame < drawing->start || frame > drawing->end) setCurrentFrame(drawing->start);

    const auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(CREATE_VECTOR_GROUP);
    }
    [&] {
        const auto place = vectorConversionPlace(*source, *drawing);
        if (!place) return;
        const std::optional<GUID> parent = place->parent ? std::optional(place->parent->id) : std::nullopt;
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
        const std::optional<GUID> groupId = addLayer(addGroup);
        const auto group = groupId ? std::dynamic_pointer_cast<GroupLayer>(mCurrentClip->layers[*groupId]) : nullptr;
        if (!group) return;
        moveEffectsForVectorConversion(*source, *group);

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
            (void)addLayer(addPath);
        }
        deleteVectorConversionSource(*source);
    }();
    if (history) history->endEdits();

    if (selected) selectLayer(*selected, true);
    setCurrentFrame(frame);
}

void AnimationEditor::convertToVectorLayer(const GroupLayer& vectorGroup) {
    if (!vectorGroup.drawingId) return;
    const auto drawing = mCurrentClip->getDrawing(*vectorGroup.drawingId);
    if (!drawing) return;
    const auto source = std::dynamic_pointer_cast<GroupLayer>(mCurrentClip->layers[vectorGroup.id()]);
    if (!source) return;

    const auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(CREATE_VECTOR_LAYER);
    }
    [&] {
        const auto place = vectorConversionPlace(*source, *drawing);
        if (!place) return;
        AddLayerInDrawingAction addVector;
        addVector.layerType = LayerType::vector;
        addVector.groupId = place->parent ? std::optional(place->parent->id) : std::nullopt;
        addVector.insertionIndex = place->siblingIndex + 1;
        addVector.selectNewLayer = true;
        addVector.configureNewLayer = [&](BaseLayer& layer) {
            vectorConversionCopyLayerSettings(*source, static_cast<VectorLayer&>(layer));
        };
        const std::optional<GUID> vectorId = addLayer(addVector);
        const auto vector = vectorId ? std::dynamic_pointer_cast<VectorLayer>(mCurrentClip->layers[*vectorId]) : nullptr;
        if (!vector) return;
        moveEffectsForVectorConversion(*source, *vector);

        // The new layer has the group's parent, transform and keyframes, so it places its shapes
        // as the group placed its children.
        const AffineTransform target = source->getLocalToWorld(currentRenderData());
        // A hidden group's children merge as if it were shown: the new layer keeps the group's
        // visibility, and nothing is lost when the group goes.
        const bool visible = source->visible;
        source->visible = true;
        mergeVectorLayers({source}, *vector, false, target, &currentRenderData());
        source->visible = visible;
        deleteVectorConversionSource(*source);
    }();
    if (history) history->endEdits();
}

void AnimationEditor::deleteVectorConversionSource(const BaseLayer& source) {
    // The new layer carries the source's lock, so a locked source still goes: refusing would
    // leave the artwork twice.
    const bool allowedAll = mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility;
    mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility = true;
    deleteLayer(DeleteLayerAction{{source.id()}});
    mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility = allowedAll;
}

}  // namespace pemlark
