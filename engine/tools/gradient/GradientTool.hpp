#pragma once
// The gradient tool in its least form. Its gizmo builds on this class. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"

#include <memory>
#include <utility>

namespace pemlark {

class ColorPickerPanel;

class GradientTool final : public BaseTool {
public:
    explicit GradientTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::gradient; }
    // The open colour panel whose gradient the tool edits on the canvas.
    std::weak_ptr<ColorPickerPanel> colorPicker;
};

}  // namespace pemlark
