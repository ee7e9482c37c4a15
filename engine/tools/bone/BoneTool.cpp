#include "engine/tools/bone/BoneTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/project/ProjectEditState.hpp"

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

void BoneTool::renderAnew(RefreshFlags flags) {
    Editor& e = editor();
    e.setNeedsRefresh(flags);
    if (const auto& canvas = e.canvas()) canvas->setNeedsRender(std::nullopt, false, true);
}

void BoneTool::setSelectedBoneIndex(int64_t index) {
    const int64_t old = mSelectedBoneIndex;
    mSelectedBoneIndex = index;
    if (index != old) {
        mPreviouslySelectedBoneIndex = old;
        if (const auto animationEditor = editor().animationEditor())
            animationEditor->editState().selectedChannelsOrGroups.clear();
    }
    renderAnew(RefreshFlags::changeToolState | RefreshFlags::changeEffect);
}

void BoneTool::setBoneLayerBindingContext(std::optional<BoneLayerBindingContext> context) {
    mBindingContext = std::move(context);
    renderAnew(RefreshFlags::changeToolState);
}

}  // namespace pemlark
