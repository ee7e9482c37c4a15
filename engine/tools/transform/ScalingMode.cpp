/*
 * Checks raw integers before they become scaling modes, and maps modes and resampling filters to
 * the literals the toolbar shows them by; no state is kept, and the returned views stay valid
 * because they point at string literals.
 */
#include "engine/tools/transform/ScalingMode.hpp"

namespace pemlark {

std::optional<ScalingMode> scalingModeFromRaw(int64_t raw) {
    // The upper bound is tied to the enum's last value, warp = 3; a mode added as 4 would be
    // refused here until the bound is raised.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<ScalingMode>(raw);
}

std::string_view iconName(ScalingMode mode) {
    switch (mode) {
    case ScalingMode::uniform: return "tool_controls/uniform_scaling_mode";
    case ScalingMode::freeform: return "tool_controls/freeform_scaling_mode";
    case ScalingMode::perspective: return "tool_controls/perspective_scaling_mode";
    case ScalingMode::warp: return "tool_controls/warp_scaling_mode";
    }
    // Reached only by a value outside the four enumerators, such as an unchecked cast.
    return "";
}

std::string_view labelKey(ScalingMode mode) {
    switch (mode) {
    case ScalingMode::uniform: return "tools.transform.scaling_mode.uniform";
    case ScalingMode::freeform: return "tools.transform.scaling_mode.freeform";
    case ScalingMode::perspective: return "tools.transform.scaling_mode.perspective";
    case ScalingMode::warp: return "tools.transform.scaling_mode.warp";
    }
    return "";
}

std::string_view iconName(TransformToolState::ResizingFilter filter) {
    return filter == TransformToolState::ResizingFilter::nearestNeighbor ? "tool_controls/nearest_neighbor_filter"
                                                                        : "tool_controls/bilinear_filter";
}

std::string_view labelKey(TransformToolState::ResizingFilter filter) {
    return filter == TransformToolState::ResizingFilter::nearestNeighbor ? "tools.transform.resizing_filter.nearest"
                                                                        : "tools.transform.resizing_filter.bilinear";
}

}  // namespace pemlark
