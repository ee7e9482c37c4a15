#include "engine/tools/transform/TransformTool.hpp"

namespace pemlark {

TransformTool::TransformTool(std::weak_ptr<Editor> editor, TransformToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void TransformTool::setState(TransformToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
