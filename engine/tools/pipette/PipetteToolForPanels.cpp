/*
 * Looks up the pipette by its type; the cast yields null for a missing or unrelated tool.
 */
#include "engine/tools/pipette/PipetteToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<PipetteToolForPanels> pipetteToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<PipetteToolForPanels>(editor.getTool(ToolType::pipette));
}

}  // namespace pemlark
