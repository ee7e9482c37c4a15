#pragma once
// The pipette as the colour panel reaches it: the panel that gets the picked colour. PipetteTool
// implements it. The screens never cast a tool to its class.
#include "engine/tools/ColorPickerPanel.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;

class PipetteToolForPanels {
public:
    virtual ~PipetteToolForPanels() = default;
    virtual void setColorPicker(std::weak_ptr<ColorPickerPanel> panel) = 0;
};

// The pipette tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<PipetteToolForPanels> pipetteToolOf(const Editor& editor);

}  // namespace pemlark
