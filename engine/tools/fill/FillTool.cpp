#include "engine/tools/fill/FillTool.hpp"

namespace pemlark {

FillTool::FillTool(std::weak_ptr<Editor> editor, FillToolState state) : BaseTool(std::move(editor)), mState(state) {}

void FillTool::setState(FillToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
