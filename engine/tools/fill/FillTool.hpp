#pragma once
// The fill tool in its least form: its saved state; it hides effects. Its gestures and controls
// build on this class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class FillTool final : public BaseTool {
public:
    FillTool(std::weak_ptr<Editor> editor, FillToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::fill; }
    [[nodiscard]] const FillToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(FillToolState state);
    void saveState(EditorState& state) const override { state.fillToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.fillToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    FillToolState mState;
};

}  // namespace pemlark
