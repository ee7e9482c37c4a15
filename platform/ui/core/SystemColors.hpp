#pragma once
// The system's own colours, light and dark, for the platform's views that are not themed
// (presentation cards, alerts, text fields, the menu bar). Values; main thread only.
#include "platform/ui/core/Color.hpp"

namespace pemlark::ui {

// White in light, near black in dark.
[[nodiscard]] Color systemBackgroundColor();
// A grey card above the background (alerts, menus).
[[nodiscard]] Color secondarySystemBackgroundColor();
[[nodiscard]] Color labelColor();
[[nodiscard]] Color secondaryLabelColor();
// Placeholders and disabled text.
[[nodiscard]] Color placeholderTextColor();
[[nodiscard]] Color separatorColor();
[[nodiscard]] Color systemRedColor();
[[nodiscard]] Color systemGreenColor();
// Selected text's background.
[[nodiscard]] Color selectionColor();

}  // namespace pemlark::ui
