#pragma once
// The tool kinds, stored as their raw integers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

enum class ToolType : int64_t {
    brush = 0, eraser = 1, selection = 2, transform = 3, fill = 4, pipette = 5, text = 6, path = 7,
    gradient = 8, smudge = 9, crop = 10, bone = 11, mesh = 12, toolbox = 13,
};
// The fourteen kinds in raw-value order.
inline constexpr std::array<ToolType, 14> toolTypeAllCases{
    ToolType::brush, ToolType::eraser, ToolType::selection, ToolType::transform, ToolType::fill,
    ToolType::pipette, ToolType::text, ToolType::path, ToolType::gradient, ToolType::smudge,
    ToolType::crop, ToolType::bone, ToolType::mesh, ToolType::toolbox};
// Defined with the stored editor state (EditorState.cpp).
[[nodiscard]] std::optional<ToolType> toolTypeFromRaw(int64_t raw);
// The localisation key of a kind's name ("tool.brush"); empty for gradient, crop and toolbox.
[[nodiscard]] std::string_view localizationKey(ToolType type);
// The kind's name as shown: its key's text (the current language, then English, else the key);
// empty for gradient and crop; "Toolbox" in every language.
[[nodiscard]] std::string description(ToolType type);

}  // namespace pemlark
