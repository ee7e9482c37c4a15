#pragma once
// The gradient tool as the colour panel reaches it: the panel whose gradient it edits, and its gizmo,
// which takes touches through the panel's popover. GradientTool implements it. The screens never cast a tool to its class.
#include "engine/tools/ColorPickerPanel.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;
namespace ui {
class View;
}

class GradientToolForPanels {
public:
    virtual ~GradientToolForPanels() = default;
    virtual void setColorPicker(std::weak_ptr<ColorPickerPanel> panel) = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::View> gizmoView() const = 0;
};

// The gradient tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<GradientToolForPanels> gradientToolOf(const Editor& editor);

}  // namespace pemlark
