#pragma once
// How a change of theme reaches what holds colours resolved to fixed values: views and
// controllers that conform to ThemeRefreshing are walked from a root controller, then the
// theme-did-change notification is posted on the theme's own notification manager. Main thread.
#include "engine/core/Theme.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/Traits.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

class NotificationManager;

namespace ui {
class Color;
class ViewController;
}  // namespace ui

// Re-applies every theme colour the conformer converted to a fixed value; called repeatedly, it
// gives the same result.
class ThemeRefreshing {
public:
    virtual ~ThemeRefreshing() = default;
    virtual void refreshTheme() = 0;
};

inline constexpr std::string_view THEME_DID_CHANGE_NOTIFICATION = "com.vantorel.pemlark.editor.themeDidChange";

[[nodiscard]] ui::UserInterfaceStyle uiStyle(Theme theme);
// The theme a first start takes from the desktop's dark-style setting (the portal's colour
// scheme: 1 dark, 2 light); none without a setting or with no preference.
[[nodiscard]] std::optional<Theme> themeForDesktopColorScheme(std::optional<int64_t> colorScheme);
// The theme's own manager (not the process-wide one), made on first use.
[[nodiscard]] NotificationManager& themeNotifications();
// The colour resolved under the style of the theme in force, whatever the caller's traits.
[[nodiscard]] graphics::Color themeCGColor(const ui::Color& color);
// Depth first from root: each conforming controller, then each conforming view below its root
// view, then its children (presented controllers are not visited); then one notification. A
// controller's view is loaded when it was not. Returns the number of refreshTheme calls.
size_t applyThemeForTraitCollection(ui::ViewController& root);

}  // namespace pemlark
