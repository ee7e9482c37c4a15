#pragma once
// The toolbox tool as the screens reach it (its toolbar menu): its state. ToolboxTool implements it. The screens never cast a tool to its class.
#include "engine/core/EditorState.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;

class ToolboxToolForPanels {
public:
    virtual ~ToolboxToolForPanels() = default;
    [[nodiscard]] virtual const ToolboxToolState& state() const = 0;
    virtual void setState(ToolboxToolState state) = 0;
};

// The toolbox tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<ToolboxToolForPanels> toolboxToolOf(const Editor& editor);

}  // namespace pemlark
