#include "engine/core/Theme+Style.hpp"

#include "engine/core/Theme+Current.hpp"
#include "platform/text/PlatformFont.hpp"

namespace pemlark {

RGBColor themeSnappingLineColor() {
    // A magenta that stands out on artwork and on either theme's canvas background.
    return currentTheme() == Theme::dark ? RGBColor(1.0f, 0.25f, 0.6f) : RGBColor(0.9f, 0.1f, 0.5f);
}

std::shared_ptr<const text::PlatformFont> themeFontPrimary(double size) {
    return text::PlatformFont::systemFont(size, text::FontWeightTrait::medium);
}

}  // namespace pemlark
