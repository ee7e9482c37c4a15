#pragma once
// The brush, eraser and smudge tools in their least form: three objects of one class, each with
// its own kind and state, hiding effects. Their sub-tools, strokes and controls build on this
// class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"

namespace pemlark {

class BrushTool final : public BaseTool {
public:
    BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state);
    [[nodiscard]] ToolType type() const override { return mType; }
    [[nodiscard]] const BrushToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(BrushToolState state);
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // The field of the tool's kind: brush, eraser or smudge.
    void saveState(EditorState& state) const override;
    void restoreState(const EditorState& state) override;

private:
    ToolType mType;
    BrushToolState mState;
};

}  // namespace pemlark
