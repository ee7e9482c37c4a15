#pragma once
// The traits a view draws and lays out by: interface style (light or dark), size classes,
// display scale and layout direction. A window's traits come from the desktop (its dark-style
// setting, through `systemInterfaceStyle`) and its size and screen; a window, a view controller
// or a view may override the interface style for everything below it. Main thread only.
#include <cstdint>

namespace pemlark::ui {

enum class UserInterfaceStyle : uint8_t { unspecified, light, dark };
enum class UserInterfaceSizeClass : uint8_t { unspecified, compact, regular };
enum class UserInterfaceLayoutDirection : uint8_t { leftToRight, rightToLeft };

struct TraitCollection {
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::unspecified;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::unspecified;
    double displayScale = 0;  // 0: unknown
    UserInterfaceLayoutDirection layoutDirection = UserInterfaceLayoutDirection::leftToRight;

    bool operator==(const TraitCollection&) const = default;
    // Whether colours resolved under one may differ under the other.
    [[nodiscard]] bool hasDifferentColorAppearance(const TraitCollection& other) const {
        return userInterfaceStyle != other.userInterfaceStyle || displayScale != other.displayScale;
    }
};

// The desktop's preferred style: set by the interactive window from the desktop's colour-scheme
// setting (and its changes), by tests directly; light until then. Setting it updates the traits
// of every window.
[[nodiscard]] UserInterfaceStyle systemInterfaceStyle();
void setSystemInterfaceStyle(UserInterfaceStyle style);

}  // namespace pemlark::ui
