#include "engine/tools/path/PathTool.hpp"

namespace pemlark {

PathTool::PathTool(std::weak_ptr<Editor> editor, PathToolState state) : BaseTool(std::move(editor)), mState(state) {}

void PathTool::setState(PathToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
