/*
 * Builds the toolbox tool and hands each new state to storeState with mState as its target.
 */
#include "engine/tools/toolbox/ToolboxTool.hpp"

namespace pemlark {

ToolboxTool::ToolboxTool(std::weak_ptr<Editor> editor, ToolboxToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void ToolboxTool::setState(ToolboxToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
