#pragma once
// What the transform gizmo's box handles do: the two box modes, perspective corner drags and the
// warp grid; and the pixel resampling of the pixel sub-tools, with their toolbar names.
#include "engine/core/EditorState.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

enum class ScalingMode : int64_t { uniform = 0, freeform = 1, perspective = 2, warp = 3 };

inline constexpr std::array<ScalingMode, 4> ALL_SCALING_MODES{ScalingMode::uniform, ScalingMode::freeform,
                                                              ScalingMode::perspective, ScalingMode::warp};

[[nodiscard]] std::optional<ScalingMode> scalingModeFromRaw(int64_t raw);
// The icon asset and the label's localisation key.
[[nodiscard]] std::string_view iconName(ScalingMode mode);
[[nodiscard]] std::string_view labelKey(ScalingMode mode);
[[nodiscard]] std::string_view iconName(TransformToolState::ResizingFilter filter);
[[nodiscard]] std::string_view labelKey(TransformToolState::ResizingFilter filter);

}  // namespace pemlark
