#include "engine/core/Theme+Style.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/text/PlatformFont.hpp"

namespace pemlark {

RGBColor themeSnappingLineColor() { return theme::snappingLineColor; }

std::shared_ptr<const text::PlatformFont> themeFontPrimary(double size) {
    const auto& font = theme::fontPrimary();
    return font ? font->withSize(size) : nullptr;
}

}  // namespace pemlark
