#pragma once
// The crop tool in its least form. Its crop frame and gizmo build on this class. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"

#include <utility>

namespace pemlark {

class CropTool final : public BaseTool {
public:
    explicit CropTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::crop; }
    // Pushes the crop frame's overlay before the clip renders; nothing until the crop gizmo draws.
    void renderOverlay(RenderQueue& queue) override { (void)queue; }
};

}  // namespace pemlark
