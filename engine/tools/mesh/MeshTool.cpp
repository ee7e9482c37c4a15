#include "engine/tools/mesh/MeshTool.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"

namespace pemlark {

MeshTool::MeshTool(std::weak_ptr<Editor> editor, MeshToolState state) : BaseTool(std::move(editor)), mState(state) {}

void MeshTool::setState(MeshToolState state) {
    const bool modeChanged = state.editMode != mState.editMode;
    storeState(mState, state);
    if (modeChanged) editor().setNeedsRender();
}

void MeshTool::effectWasSelected(const BaseLayer& effect) {
    const auto* mesh = layerAs<MeshEffect>(&effect);
    if (!mesh) return;
    MeshToolState state = mState;
    state.editMode = mesh->controlPoints.size() > 2 ? MeshToolState::EditMode::transform : MeshToolState::EditMode::add;
    setState(state);
}

bool MeshTool::leaveModeHidingEffects() {
    if (mState.editMode != MeshToolState::EditMode::add) return false;
    setState(MeshToolState{MeshToolState::EditMode::cut});
    return true;
}

}  // namespace pemlark
