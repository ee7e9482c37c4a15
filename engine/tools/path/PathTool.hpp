#pragma once
// The path tool in its least form: its saved state; it hides effects. Its gestures and controls
// build on this class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class PathTool final : public BaseTool {
public:
    PathTool(std::weak_ptr<Editor> editor, PathToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::path; }
    [[nodiscard]] const PathToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(PathToolState state);
    void saveState(EditorState& state) const override { state.pathToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.pathToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

private:
    PathToolState mState;
};

}  // namespace pemlark
