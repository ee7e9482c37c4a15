#pragma once
// The named images of the interface: an icon is its asset name, which the icon table of the
// resources maps to a drawable image. A plain value.
#include <string_view>

namespace pemlark {

struct Icon {
    std::string_view asset;

    bool operator==(const Icon&) const = default;

    static const Icon tool_controls_edit_auto_shape;
};

inline constexpr Icon Icon::tool_controls_edit_auto_shape{"tool_controls/edit_auto_shape"};

}  // namespace pemlark
