#include "engine/tools/mesh/MeshTool.hpp"

#include "engine/editor/toolhost/Editor.hpp"

namespace pemlark {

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

}  // namespace pemlark
