// BaseTool and the least forms of the fourteen tools.
#include "engine/editor/Tools.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

// The local shared pointer ends with the call, so the returned reference does not keep the editor
// alive. Use it at once and do not store it; something else must own the editor meanwhile.
Editor& BaseTool::editor() const {
    const auto editor = mEditor.lock();
    if (!editor) fatalError("BaseTool: the tool outlived its editor");
    return *editor;
}

// Goes through editor() first, so a missing editor is fatal before a missing animation editor is
// looked at. The reference is as short-lived as the one from editor().
AnimationEditor& BaseTool::animationEditor() const {
    const auto animationEditor = editor().animationEditor();
    if (!animationEditor) fatalError("BaseTool: the editor has no animation editor");
    return *animationEditor;
}

// Null when no layer is selected; otherwise the resolver's answer for the selected id, looked up
// anew on each call.
std::shared_ptr<BaseLayer> BaseTool::selectedLayer() const {
    const Editor& e = editor();
    if (!e.selectedLayer()) return nullptr;
    return e.layerResolver()->getLayer(*e.selectedLayer());
}

// By default the layer draws itself with the overrides passed on unchanged; a null layer queues
// nothing.
void BaseTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    (void)editor;
    if (layer) layer->render(context, overrides, queue);
}

void BaseTool::toolStateDidChange() { editor().setNeedsRefresh(RefreshFlags::changeToolState); }

// The state goes straight into the field instead of through setState, so building a tool neither
// locks the editor nor asks for a refresh.
BrushTool::BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state)
    : BaseTool(std::move(editor)), mType(type), mState(std::move(state)) {}

void BrushTool::setState(BrushToolState state) { storeState(mState, std::move(state)); }

TransformTool::TransformTool(std::weak_ptr<Editor> editor, TransformToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

// restoreState comes through here too, so restoring a saved state takes the same path as a change
// made while editing.
void TransformTool::setState(TransformToolState state) { storeState(mState, std::move(state)); }

SelectionTool::SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void SelectionTool::setState(SelectionToolState state) { storeState(mState, std::move(state)); }

FillTool::FillTool(std::weak_ptr<Editor> editor, FillToolState state) : BaseTool(std::move(editor)), mState(state) {}

void FillTool::setState(FillToolState state) { storeState(mState, std::move(state)); }

void PipetteTool::setState(PipetteToolState state) { storeState(mState, std::move(state)); }

PathTool::PathTool(std::weak_ptr<Editor> editor, PathToolState state) : BaseTool(std::move(editor)), mState(state) {}

void PathTool::setState(PathToolState state) { storeState(mState, std::move(state)); }

BoneTool::BoneTool(std::weak_ptr<Editor> editor, BoneToolState state) : BaseTool(std::move(editor)), mState(state) {}

void BoneTool::setState(BoneToolState state) { storeState(mState, std::move(state)); }

MeshTool::MeshTool(std::weak_ptr<Editor> editor, MeshToolState state) : BaseTool(std::move(editor)), mState(state) {}

void MeshTool::setState(MeshToolState state) {
    // Compared before the store below overwrites mState; afterwards the two modes could no longer
    // be told apart.
    const bool modeChanged = state.editMode != mState.editMode;
    storeState(mState, state);
    // supportsEffects() depends on the mode: leaving add turns it from false to true, which
    // concerns the canvas and not just the controls.
    if (modeChanged) editor().setNeedsRender();
}

ToolboxTool::ToolboxTool(std::weak_ptr<Editor> editor, ToolboxToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void ToolboxTool::setState(ToolboxToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
