/*
 * Finds the editor's transform tool and returns its panel interface through an aliasing shared
 * pointer, so that holding the interface keeps the whole tool alive.
 */
#include "engine/tools/transform/TransformToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<TransformToolForPanels> transformToolOf(const Editor& editor) {
    const std::shared_ptr<Tool> tool = editor.getTool(ToolType::transform);
    TransformToolForPanels* panels = tool ? tool->transformToolForPanels() : nullptr;
    return panels ? std::shared_ptr<TransformToolForPanels>(tool, panels) : nullptr;
}

}  // namespace pemlark
