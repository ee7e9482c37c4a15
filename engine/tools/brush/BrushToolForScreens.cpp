/*
 * Gets a tool's screen-facing interface, or null when the tool has none or is itself null.
 */
#include "engine/tools/brush/BrushToolForScreens.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<BrushToolForScreens> brushToolOf(const Editor& editor, ToolType type) {
    return brushToolOf(editor.getTool(type));
}

std::shared_ptr<BrushToolForScreens> brushToolOf(const std::shared_ptr<Tool>& tool) {
    BrushToolForScreens* screens = tool ? tool->brushToolForScreens() : nullptr;
    // The aliasing pointer shares ownership with the tool, so holding the result keeps the whole
    // tool alive.
    return screens ? std::shared_ptr<BrushToolForScreens>(tool, screens) : nullptr;
}

}  // namespace pemlark
