#include "engine/tools/bone/BoneTool.hpp"

namespace pemlark {

BoneTool::BoneTool(std::weak_ptr<Editor> editor, BoneToolState state) : BaseTool(std::move(editor)), mState(state) {}

void BoneTool::setState(BoneToolState state) { storeState(mState, std::move(state)); }

bool BoneTool::leaveModeHidingEffects() {
    if (mState.editMode != BoneToolState::EditMode::addBones) return false;
    BoneToolState state = mState;
    state.editMode = BoneToolState::EditMode::transform;
    setState(state);
    return true;
}

}  // namespace pemlark
