/*
 * Fetches the editor's toolbox tool and casts it to the screens' interface, null if the cast
 * fails.
 */
#include "engine/tools/toolbox/ToolboxToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<ToolboxToolForPanels> toolboxToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<ToolboxToolForPanels>(editor.getTool(ToolType::toolbox));
}

}  // namespace pemlark
