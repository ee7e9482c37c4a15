#pragma once
// The names the brush editor shows for the brush mode, the grain rendering mode and the brush it
// edits (each a localised key, English where the language lacks it), and the brush-mode option
// list of its mode dropdown, built once on first use and shared.
#include "engine/toolkit/controls/DropdownControl.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

enum class BrushMode : int64_t;
enum class GrainRenderingMode : int64_t;

// Which of the two brushes of a dual brush the editor's rows edit.
enum class SelectedDualBrush : uint8_t { primary, secondary };

[[nodiscard]] std::string_view localizationKey(BrushMode mode);
[[nodiscard]] std::string_view localizationKey(GrainRenderingMode mode);
[[nodiscard]] std::string_view localizationKey(SelectedDualBrush brush);
[[nodiscard]] std::string description(BrushMode mode);
[[nodiscard]] std::string description(GrainRenderingMode mode);
[[nodiscard]] std::string description(SelectedDualBrush brush);

// One untitled group: pixel, vector shape, vector stroke, each item carrying its BrushMode.
[[nodiscard]] const std::vector<DropdownControl::Group>& brushModeDropdownOptions();

}  // namespace pemlark
