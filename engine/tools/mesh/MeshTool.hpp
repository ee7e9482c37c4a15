#pragma once
// The mesh tool in its least form: adding mesh points hides effects, cutting and transforming
// show them; its state is neither saved nor restored. Its gestures and gizmos build on this
// class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class MeshTool final : public BaseTool {
public:
    MeshTool(std::weak_ptr<Editor> editor, MeshToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::mesh; }
    [[nodiscard]] const MeshToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState; also re-renders the
    // whole canvas when the edit mode changed.
    void setState(MeshToolState state);
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != MeshToolState::EditMode::add; }
    // Adding mesh points becomes cutting.
    bool leaveModeHidingEffects() override;
    // A mesh effect of more than 2 points is transformed, a smaller one gets points added.
    void effectWasSelected(const BaseLayer& effect) override;

private:
    MeshToolState mState;
};

}  // namespace pemlark
