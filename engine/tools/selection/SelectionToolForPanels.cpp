/*
 * Fetches the editor's selection tool and casts it to the panels' interface, giving null when the
 * cast fails.
 */
#include "engine/tools/selection/SelectionToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<SelectionToolForPanels> selectionToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<SelectionToolForPanels>(editor.getTool(ToolType::selection));
}

}  // namespace pemlark
