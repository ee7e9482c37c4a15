/*
 * Looks up the path tool by its type; the cast yields null for a missing or unrelated tool.
 */
#include "engine/tools/path/PathToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<PathToolForPanels> pathToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<PathToolForPanels>(editor.getTool(ToolType::path));
}

}  // namespace pemlark
