/*
 * Finds the editor's gradient tool by a dynamic cast, so a tool of another class gives a null
 * pointer.
 */
#include "engine/tools/gradient/GradientToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<GradientToolForPanels> gradientToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<GradientToolForPanels>(editor.getTool(ToolType::gradient));
}

}  // namespace pemlark
