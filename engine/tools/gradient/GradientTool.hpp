#pragma once
// The gradient tool in its least form. Its gizmo builds on this class. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"

#include <utility>

namespace pemlark {

class GradientTool final : public BaseTool {
public:
    explicit GradientTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::gradient; }
};

}  // namespace pemlark
