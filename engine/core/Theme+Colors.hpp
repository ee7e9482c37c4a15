#pragma once
// The theme's colours as views hold them: the named colours of the bundle's colour table,
// resolved against each view's light or dark style, and the colours derived from them. Each is
// made on first use and kept; a name the table lacks gives opaque magenta. Main thread.
#include "platform/ui/Color.hpp"

#include <memory>
#include <string_view>

namespace pemlark {

namespace text {
class PlatformFont;
}

// A named colour of the table ("Foreground", "Background 2" ...), magenta when it lacks the name.
[[nodiscard]] ui::Color themeAssetColor(std::string_view name);

[[nodiscard]] const ui::Color& themeForeground();
[[nodiscard]] const ui::Color& themeSelectedForeground();
[[nodiscard]] const ui::Color& themeBackground_2();
// "Foreground" with the alpha 0.2, 0.1, 0.05 and 0.02.
[[nodiscard]] const ui::Color& themeForeground_20();
[[nodiscard]] const ui::Color& themeForeground_10();
[[nodiscard]] const ui::Color& themeForeground_5();
[[nodiscard]] const ui::Color& themeForeground_2();
// Form labels: "Foreground" at 0.7.
[[nodiscard]] const ui::Color& themeFormLabelColor();
// The off track of a toggle: grey 0.27 in dark, 0.8 in light.
[[nodiscard]] const ui::Color& themeToggleOffTint();
// Behind a highlighted toolbar button: "Accent 3" in dark, "Accent 1" in light.
[[nodiscard]] const ui::Color& themeToolbarItemHighlight();

// The primary font in its medium weight at a size in points.
[[nodiscard]] std::shared_ptr<const text::PlatformFont> themeFontPrimaryMedium(double size);

}  // namespace pemlark
