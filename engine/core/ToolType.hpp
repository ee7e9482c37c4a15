#pragma once
// The tool kinds, stored as their raw integers.
#include <cstdint>
#include <optional>

namespace pemlark {

enum class ToolType : int64_t {
    brush = 0, eraser = 1, selection = 2, transform = 3, fill = 4, pipette = 5, text = 6, path = 7,
    gradient = 8, smudge = 9, crop = 10, bone = 11, mesh = 12, toolbox = 13,
};
// Defined with the stored editor state (EditorState.cpp).
[[nodiscard]] std::optional<ToolType> toolTypeFromRaw(int64_t raw);

}  // namespace pemlark
