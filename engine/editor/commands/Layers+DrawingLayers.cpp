// What the drawing tools need of the timeline before they draw: whether the
// selected frame-by-frame layer takes a drawing at a frame, and a new one above the selection.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Layers.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// An unlocked frame-by-frame layer that is no audio track.
std::shared_ptr<StandardAnimationLayer> drawingHelperTakesDrawings(const std::shared_ptr<BaseLayer>& layer) {
    auto sequence = layerAs<StandardAnimationLayer>(layer);
    return sequence && !sequence->locked && !sequence->isAudioLayer ? sequence : nullptr;
}

}  // namespace

bool selectedAnimationLayerAcceptsDrawing(const AnimationEditor& editor, int64_t frame, bool ignoringExistingDrawings) {
    const auto& selected = editor.project()->editState().selectedAnimationLayer;
    const auto layer = drawingHelperTakesDrawings(selected ? editor.currentClip()->layers[*selected] : nullptr);
    if (!layer) return false;
    if (ignoringExistingDrawings) return true;
    for (const GUID& id : layer->drawings) {
        const auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing) continue;
        if (drawing->start > frame) return true;
        if (drawing->end >= frame) return false;
    }
    return true;
}

std::optional<GUID> addAnimationLayerAboveSelection(AnimationEditor& editor, bool asGroup, const GroupLayer* parent,
                                                    const BaseLayer* above) {
    AnimationClip& clip = *editor.currentClip();
    std::shared_ptr<BaseLayer> reference = above ? clip.layers[above->id()] : getSelectedAnimationLayer(editor);
    if (!reference && !clip.data.animationLayerOrder.empty()) reference = clip.layers[clip.data.animationLayerOrder.back()];
    if (!reference && !parent) return std::nullopt;

    AddLayerAction add;
    add.layerType = asGroup ? LayerType::group : LayerType::standard;
    // Chosen: what takes the drawing next (a stroke, a new content layer) looks for it there.
    add.selectNewLayer = true;
    if (parent) {
        add.groupId = parent->id();
        add.insertionIndex = int64_t(parent->children.size());
    } else if (const auto group = layerAs<GroupLayer>(reference); !above && group && !group->collapsed) {
        add.groupId = group->id();
        add.insertionIndex = int64_t(group->children.size());
    } else {
        FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                     nullptr, FlattenedHierarchy::Order::bottomToTop, true);
        const auto description = hierarchy.getIndexDescription(reference->id());
        if (description) {
            add.groupId = description->parent;
            add.insertionIndex = description->siblingIndex + 1;
        } else {
            add.insertionIndex = 1;
        }
    }
    return addLayer(editor, add);
}

void ensureDrawingLayerSelected(AnimationEditor& editor) {
    if (drawingHelperTakesDrawings(getSelectedAnimationLayer(editor))) return;
    // The new layer becomes the selection that takes the drawing; the one selected before (the
    // background, an audio or a locked layer) would take none.
    (void)addAnimationLayerAboveSelection(editor, false, nullptr);
}

}  // namespace pemlark
