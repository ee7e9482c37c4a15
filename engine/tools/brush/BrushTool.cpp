#include "engine/tools/brush/BrushTool.hpp"

#include <utility>

namespace pemlark {
namespace {

template <class S>
auto& brushStateOf(S& state, ToolType type) {
    switch (type) {
        case ToolType::eraser: return state.eraserToolState;
        case ToolType::smudge: return state.smudgeToolState;
        default: return state.brushToolState;
    }
}

}  // namespace

BrushTool::BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state)
    : BaseTool(std::move(editor)), mType(type), mState(std::move(state)) {}

void BrushTool::setState(BrushToolState state) { storeState(mState, std::move(state)); }

void BrushTool::saveState(EditorState& state) const { brushStateOf(state, mType) = mState; }

void BrushTool::restoreState(const EditorState& state) { setState(brushStateOf(state, mType)); }

}  // namespace pemlark
