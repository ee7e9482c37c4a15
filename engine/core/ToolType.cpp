/*
 * Maps a tool kind to its localisation key and, through that key, to the name on show. The toolbox
 * is named before any lookup, because localizationKey has no key for it.
 */
#include "engine/core/ToolType.hpp"

#include "engine/foundation/Localization.hpp"

namespace pemlark {

std::string_view localizationKey(ToolType type) {
    switch (type) {
        case ToolType::brush: return "tool.brush";
        case ToolType::eraser: return "tool.eraser";
        case ToolType::selection: return "tool.selection";
        case ToolType::transform: return "tool.transform";
        case ToolType::fill: return "tool.fill";
        case ToolType::pipette: return "tool.pipette";
        case ToolType::text: return "tool.text";
        case ToolType::path: return "tool.path";
        case ToolType::smudge: return "tool.smudge";
        case ToolType::bone: return "tool.bone";
        case ToolType::mesh: return "tool.mesh";
        case ToolType::gradient:
        case ToolType::crop:
        case ToolType::toolbox: return "";
    }
    // Reached by a value outside the enumerators, which a cast from a raw integer can produce.
    return "";
}

std::string description(ToolType type) {
    if (type == ToolType::toolbox) return "Toolbox";
    const std::string_view key = localizationKey(type);
    // Kinds without a key end here, so localized is not asked for an empty one.
    return key.empty() ? std::string() : localized(key);
}

}  // namespace pemlark
