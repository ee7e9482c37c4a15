/*
 * Finds the crop tool's panel interface behind any tool pointer, or null if there is none.
 */
#include "engine/tools/crop/CropToolForPanels.hpp"

#include "engine/editor/toolhost/Tool.hpp"

namespace pemlark {

std::shared_ptr<CropToolForPanels> cropToolOf(const std::shared_ptr<Tool>& tool) {
    return std::dynamic_pointer_cast<CropToolForPanels>(tool);
}

}  // namespace pemlark
