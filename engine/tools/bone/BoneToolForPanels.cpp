/*
 * Finds the bone tool through the editor and returns its panel interface as an aliasing
 * shared_ptr, so a panel's pointer keeps the tool alive.
 */
#include "engine/tools/bone/BoneToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<BoneToolForPanels> boneToolOf(const Editor& editor) {
    const std::shared_ptr<Tool> tool = editor.getTool(ToolType::bone);
    BoneToolForPanels* panels = tool ? tool->boneToolForPanels() : nullptr;
    return panels ? std::shared_ptr<BoneToolForPanels>(tool, panels) : nullptr;
}

}  // namespace pemlark
