// BaseTool and the least forms of the fourteen tools.
#include "engine/editor/Tools.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/Editor.hpp"
#include "engine/model/BaseLayer.hpp"
#include "engine/model/LayerResolver.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

Editor& BaseTool::editor() const {
    const auto editor = mEditor.lock();
    if (!editor) fatalError("BaseTool: the tool outlived its editor");
    return *editor;
}

AnimationEditor& BaseTool::animationEditor() const {
    const auto animationEditor = editor().animationEditor();
    if (!animationEditor) fatalError("BaseTool: the editor has no animation editor");
    return *animationEditor;
}

std::shared_ptr<BaseLayer> BaseTool::selectedLayer() const {
    const Editor& e = editor();
    if (!e.selectedLayer()) return nullptr;
    return e.layerResolver()->getLayer(*e.selectedLayer());
}

void BaseTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    (void)editor;
    if (layer) layer->render(context, overrides, queue);
}

void BaseTool::toolStateDidChange() { editor().setNeedsRefresh(RefreshFlags::changeToolState); }

BrushTool::BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state)
    : BaseTool(std::move(editor)), mType(type), mState(std::move(state)) {}

void BrushTool::setState(BrushToolState state) { storeState(mState, std::move(state)); }

namespace {

template <class S>
auto& brushStateOf(S& state, ToolType type) {
    switch (type) {
        case ToolType::eraser: return state.eraserToolState;
        case ToolType::smudge: return state.smudgeToolState;
        default: return state.brushToolState;
    }
}

}  // namespace

void BrushTool::saveState(EditorState& state) const { brushStateOf(state, mType) = mState; }

void BrushTool::restoreState(const EditorState& state) { setState(brushStateOf(state, mType)); }

TransformTool::TransformTool(std::weak_ptr<Editor> editor, TransformToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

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

bool BoneTool::leaveModeHidingEffects() {
    if (mState.editMode != BoneToolState::EditMode::addBones) return false;
    BoneToolState state = mState;
    state.editMode = BoneToolState::EditMode::transform;
    setState(state);
    return true;
}

MeshTool::MeshTool(std::weak_ptr<Editor> editor, MeshToolState state) : BaseTool(std::move(editor)), mState(state) {}

void MeshTool::setState(MeshToolState state) {
    const bool modeChanged = state.editMode != mState.editMode;
    storeState(mState, state);
    if (modeChanged) editor().setNeedsRender();
}

bool MeshTool::leaveModeHidingEffects() {
    if (mState.editMode != MeshToolState::EditMode::add) return false;
    setState(MeshToolState{MeshToolState::EditMode::cut});
    return true;
}

ToolboxTool::ToolboxTool(std::weak_ptr<Editor> editor, ToolboxToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void ToolboxTool::setState(ToolboxToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
