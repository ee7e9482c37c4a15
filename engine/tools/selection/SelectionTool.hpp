#pragma once
// The selection tool in its least form: its saved state and the clearing of the editor's
// selection area; it hides effects. Its gestures and controls build on this class. Main thread
// only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class SelectionTool final : public BaseTool {
public:
    SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::selection; }
    [[nodiscard]] const SelectionToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(SelectionToolState state);
    void saveState(EditorState& state) const override { state.selectionToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.selectionToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // Removes the editor's selection area and re-renders.
    void clearSelection() override;
    // Selects the whole layer canvas (one rectangle of the pixel layer size) and re-renders.
    void selectAll();

private:
    SelectionToolState mState;
};

}  // namespace pemlark
