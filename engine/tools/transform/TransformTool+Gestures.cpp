// The transform tool's canvas gestures, the snapping context of gizmo drags, keyboard nudging and
// the merge of a pasted layer once the user leaves it.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/tools/AnimationEditorSnapping.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"

#include <algorithm>

namespace pemlark {

// Turns canvas gestures and key nudges into changes of the current sub-tool's transform or of the
// selection, and marks a pasted layer for merging. Drags go to the gizmo, and nudges take its
// delegate directly, each nudge inside its own edit group. While an edit group is open, taps do
// not change the selection, and a cancelled or failed drag rolls that group back after the gizmo
// has seen the event. Snapping contexts are built from the current sub-tool's transform and
// bounds, so there are none without a sub-tool.
void TransformTool::handleSelectionDrag(ui::GestureRecognizer& recognizer) {
    if (mTransformGizmo) mTransformGizmo->handleExternalDrag(recognizer);
    const std::shared_ptr<HistoryManager> history = editor().history();
    const auto state = recognizer.state();
    if (history && history->currentEditContext() &&
        (state == ui::GestureRecognizer::State::cancelled || state == ui::GestureRecognizer::State::failed))
        history->rollbackCurrentEdits(0, true);
}

void TransformTool::handleSelectionTap(TapGestureRecognizer& recognizer) {
    Editor& ed = editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history && history->currentEditContext()) return;
    const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
    if (!preferences || !preferences->gestures().selectLayersOnCanvas) return;
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae) return;
    const std::shared_ptr<ui::View> view = recognizer.view();
    const Float2 at(recognizer.location(view.get()));
    // A tap that hits no layer leaves the selection as it is.
    if (const std::shared_ptr<BaseLayer> layer = pickLayer(*ae, at, ed.selectedLayer()))
        selectDrawingLayer(*ae, layer->id());
}

// Null means no snapping: the setting is off or no sub-tool is current.
std::unique_ptr<SnappingContext> TransformTool::createSnappingContext(bool forBox, bool forRotation) {
    Editor& ed = editor();
    if (!snappingEnabled(ed) || !mCurrentSubTool) return nullptr;
    auto context = std::make_unique<SnappingContext>();
    // Rotation needs just a threshold; layer and canvas edges mean nothing to an angle, so they
    // are not collected.
    if (forRotation) {
        context->threshold = 0.06f;
        return context;
    }
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) {
        AnimationEditorSnapping snapping(*ae);
        // The layers being moved are left out, since otherwise they would snap to their own edges.
        context->addLayerAndCanvasEdges(snapping, mCurrentSubTool->getTransformedLayerIds());
    }
    const std::shared_ptr<Canvas>& c = ed.canvas();
    if (forBox && c) {
        const Transform transform = mCurrentSubTool->getTransform();
        // Read from right to left: parent space to world, to canvas, to screen.
        const AffineTransform parentToScreen = c->canvasToScreen() * c->worldToCanvas() * mCurrentSubTool->getParentToWorld();
        Rect box = mCurrentSubTool->getContentBounds().aabbAfterTransform(parentToScreen * transform.getAffineTransform());
        // Makes the box relative to the transform's position on screen. With the box at (120, 80)
        // and the position at (100, 50), the origin becomes (20, 30), an offset that stays the
        // same while the layer is moved.
        box.origin = box.origin - parentToScreen * transform.position;
        context->setupForBoxSnapping(box);
    }
    return context;
}

// Moves by the offset in the transform's parent space. Nothing happens while the gizmo is not in a
// view.
void TransformTool::nudge(Float2 offset) {
    if (!mTransformGizmo || !mTransformGizmo->superview()) return;
    const std::shared_ptr<HistoryManager> history = editor().history();
    if (history) history->beginEdits();
    if (const std::shared_ptr<TransformGizmoDelegate> d = mTransformGizmo->delegate()) {
        const Transform old = d->getTransform();
        Transform moved = old;
        moved.position = old.position + offset;
        // Began and ended are sent together, so the delegate sees a whole drag in one call and is
        // not left waiting for its end.
        d->applyTransformChange({moved.getChange(old), ContinuousInputState::began | ContinuousInputState::ended});
        mTransformGizmo->refresh();
    }
    if (history) history->endEdits();
}

void TransformTool::performAutoMergeAfterEdit() {
    if (!autoMergeLayerAfterEdit) return;
    Editor& ed = editor();
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (!selected || selected->id() != *autoMergeLayerAfterEdit) return;
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!ae || !ae->currentClip()) return;
    // The request is used up here. The returns above keep it for a later call, for example while
    // another layer is selected; those below drop it for good.
    autoMergeLayerAfterEdit.reset();
    // The siblings, bottom first: the parent group's children, else the drawing's layers.
    const AnimationClip& clip = *ae->currentClip();
    std::vector<GUID> siblings;
    // A parent group takes precedence over the drawing, because the layer below is the neighbour
    // in the innermost list.
    if (selected->parentGroupId) {
        if (const auto* group = layerAs<GroupLayer>(clip.layers[*selected->parentGroupId].get())) siblings = group->children;
    } else if (selected->drawingId) {
        if (const auto drawing = clip.drawings[*selected->drawingId]) siblings = drawing->layers;
    }
    const auto it = std::find(siblings.begin(), siblings.end(), selected->id());
    // A layer that is not in the list, or is the bottom one, has nothing below it. This also keeps
    // it - 1 valid: in A, B, C, layer B yields A.
    if (it == siblings.end() || it == siblings.begin()) return;
    const std::shared_ptr<BaseLayer> below = clip.layers[*(it - 1)];
    if (!below || selected->type() == LayerType::path) return;
    // Two pixel layers qualify directly; other pairs must be able to merge as vectors. The layer
    // is only marked here.
    const bool merge = (selected->type() == LayerType::pixel && below->type() == LayerType::pixel) ||
                       canMergeDownAsVectors(*ae, *selected, *below);
    if (merge) setLayerToBeAutoMerged(ed, selected->id());
}

}  // namespace pemlark
