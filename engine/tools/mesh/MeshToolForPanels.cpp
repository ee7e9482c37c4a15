/*
 * Fetches the editor's mesh tool and cross-casts it to the panels' interface, giving null when the
 * cast fails.
 */
#include "engine/tools/mesh/MeshToolForPanels.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<MeshToolForPanels> meshToolOf(const Editor& editor) {
    return std::dynamic_pointer_cast<MeshToolForPanels>(editor.getTool(ToolType::mesh));
}

}  // namespace pemlark
