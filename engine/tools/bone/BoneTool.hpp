#pragma once
// The bone tool in its least form: its saved state; adding bones hides effects, transforming
// bones shows them. Its gestures and gizmos build on this class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class BoneTool final : public BaseTool {
public:
    BoneTool(std::weak_ptr<Editor> editor, BoneToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::bone; }
    [[nodiscard]] const BoneToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(BoneToolState state);
    void saveState(EditorState& state) const override { state.boneToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.boneToolState); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != BoneToolState::EditMode::addBones; }
    // Adding bones becomes transforming them.
    bool leaveModeHidingEffects() override;

private:
    BoneToolState mState;
};

}  // namespace pemlark
