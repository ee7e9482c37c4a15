#include "engine/core/Theme+Colors.hpp"

#include "platform/text/PlatformFont.hpp"

namespace pemlark {

ui::Color themeAssetColor(std::string_view name) {
    if (auto color = ui::Color::named(name)) return *color;
    return ui::Color(1, 0, 1, 1);
}

const ui::Color& themeForeground() {
    static const ui::Color color = themeAssetColor("Foreground");
    return color;
}
const ui::Color& themeSelectedForeground() {
    static const ui::Color color = themeAssetColor("Selected Foreground");
    return color;
}
const ui::Color& themeBackground_2() {
    static const ui::Color color = themeAssetColor("Background 2");
    return color;
}
const ui::Color& themeForeground_20() {
    static const ui::Color color = themeForeground().withAlphaComponent(0.2);
    return color;
}
const ui::Color& themeForeground_10() {
    static const ui::Color color = themeForeground().withAlphaComponent(0.1);
    return color;
}
const ui::Color& themeForeground_5() {
    static const ui::Color color = themeForeground().withAlphaComponent(0.05);
    return color;
}
const ui::Color& themeForeground_2() {
    static const ui::Color color = themeForeground().withAlphaComponent(0.02);
    return color;
}
const ui::Color& themeFormLabelColor() {
    static const ui::Color color = themeForeground().withAlphaComponent(0.7);
    return color;
}
const ui::Color& themeToggleOffTint() {
    static const ui::Color color = ui::Color::pair(ui::Color::white(0.8), ui::Color::white(0.27));
    return color;
}
const ui::Color& themeToolbarItemHighlight() {
    static const ui::Color color = ui::Color::pair(themeAssetColor("Accent 1"), themeAssetColor("Accent 3"));
    return color;
}

std::shared_ptr<const text::PlatformFont> themeFontPrimaryMedium(double size) {
    return text::PlatformFont::systemFont(size, text::FontWeightTrait::medium);
}

}  // namespace pemlark
