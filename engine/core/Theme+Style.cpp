/*
 * Forwards to the shared theme constant and the cached regular font, sparing callers the whole
 * palette header.
 */
#include "engine/core/Theme+Style.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/text/PlatformFont.hpp"

namespace pemlark {

RGBColor themeSnappingLineColor() { return theme::snappingLineColor; }

std::shared_ptr<const text::PlatformFont> themeFontPrimary(double size) {
    return theme::sized(theme::fontPrimary(), size);
}

}  // namespace pemlark
