#pragma once
// The toolbox pseudo-tool: its state, which is not saved; it hides effects. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/toolbox/ToolboxToolForPanels.hpp"

namespace pemlark {

class ToolboxTool final : public BaseTool, public ToolboxToolForPanels {
public:
    ToolboxTool(std::weak_ptr<Editor> editor, ToolboxToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::toolbox; }
    [[nodiscard]] const ToolboxToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState, even when the value
    // is the same.
    void setState(ToolboxToolState state) override;
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    ToolboxToolState mState;
};

}  // namespace pemlark
