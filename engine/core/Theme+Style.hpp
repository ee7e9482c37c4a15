#pragma once
// The theme's colours and fonts that overlays and indicators outside the widget toolkit draw
// with. Any thread.
#include "engine/foundation/Color.hpp"

#include <memory>

namespace pemlark {

namespace text {
class PlatformFont;
}

// The lines that show exact alignments while something is dragged: one colour in both themes.
[[nodiscard]] RGBColor themeSnappingLineColor();
// The theme's primary (regular) font at a size in points; none only when no font is installed.
[[nodiscard]] std::shared_ptr<const text::PlatformFont> themeFontPrimary(double size);

}  // namespace pemlark
