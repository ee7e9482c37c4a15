/*
 * Builds the palette once from named bundle colours, fixed greys and RGB constants, then hands out
 * references to it. The first call of colors() runs makeColors, which fills the named colours
 * first and derives the others from them. Fonts follow the same pattern, one cached object per
 * weight, and sized makes variants from them. The short accessors at the end read these same
 * objects, so the references they return stay valid until the process exits.
 */
#include "engine/core/Theme+Colors.hpp"

#include "platform/text/PlatformFont.hpp"

namespace pemlark::theme {
namespace {

using ui::Color;

Color grey(double v, double alpha = 1) { return Color::white(v, alpha); }
// Lets widgets use the same channel values as drawing code, which takes the RGBColor constants
// directly.
Color opaque(const RGBColor& c) { return {c.rgb.x, c.rgb.y, c.rgb.z, 1}; }
// Channels run from 0 to 255; the division is by 255.0 because integer division would give 0 for
// everything below 255. byte(151, 213, 139) is about (0.592, 0.835, 0.545).
Color byte(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// The order of the assignments matters. Later entries copy earlier ones by value, so an entry read
// before it is set would pass on a default-constructed colour without any error.
Colors makeColors() {
    Colors c;
    c.accent = assetColor("Accent 1");
    c.accent_2 = assetColor("Accent 2");
    c.accent_3 = assetColor("Accent 3");
    c.accent_4 = assetColor("Accent 4");
    c.destructive = assetColor("Destructive");
    c.foreground = assetColor("Foreground");
    c.selectedForeground = assetColor("Selected Foreground");
    c.background_0 = assetColor("Background 0");
    c.background_1 = assetColor("Background 1");
    c.background_2 = assetColor("Background 2");
    c.background_3 = assetColor("Background 3");
    c.background_4 = assetColor("Background 4");

    // A reference into c, so foreground must already be assigned here. The suffix of each variant
    // is its alpha in percent: foreground_5 has 0.05, foreground_2 has 0.02.
    const Color& fg = c.foreground;
    c.foreground_90 = fg.withAlphaComponent(0.9);
    c.foreground_80 = fg.withAlphaComponent(0.8);
    c.foreground_70 = fg.withAlphaComponent(0.7);
    c.foreground_60 = fg.withAlphaComponent(0.6);
    c.foreground_50 = fg.withAlphaComponent(0.5);
    c.foreground_40 = fg.withAlphaComponent(0.4);
    c.foreground_30 = fg.withAlphaComponent(0.3);
    c.foreground_20 = fg.withAlphaComponent(0.2);
    c.foreground_10 = fg.withAlphaComponent(0.1);
    c.foreground_5 = fg.withAlphaComponent(0.05);
    c.foreground_2 = fg.withAlphaComponent(0.02);
    // Resolving against a fixed dark style yields one colour that no longer follows the view's
    // traits, unlike fg itself.
    c.foregroundDark = fg.resolved(ui::TraitCollection{.userInterfaceStyle = ui::UserInterfaceStyle::dark});
    c.foregroundDark_90 = c.foregroundDark.withAlphaComponent(0.9);
    c.selectedForeground_90 = c.selectedForeground.withAlphaComponent(0.9);
    c.selectedForeground_80 = c.selectedForeground.withAlphaComponent(0.8);

    // Role names that alias a base colour. Changing foreground_10 or background_3 therefore
    // changes each role copied from it here and each pair built from it below.
    c.separator = c.foreground_10;
    c.panelBackground = c.background_3;
    c.propertyHighlight = c.accent_3;
    c.propertyGroupHighlight = c.accent_4;
    c.layersViewBackground = c.background_2;
    c.sectionTitle = c.foreground_70;
    c.defaultLayerCell = c.foreground_5;
    c.defaultLayerCellBackground = c.background_3;
    c.formLabelColor = c.foreground_70;
    c.fullScreenActiveTint = c.foreground_50;
    c.fullScreenInactiveTint = c.foreground_20;
    c.fullScreenActiveBGColor = c.background_4.withAlphaComponent(0.5);
    c.retimingHandleStroke = grey(0.15);
    c.emptyColorCell = grey(0.2);
    c.gizmoLight = opaque(gizmoLightRGB);
    c.gizmoGrey = opaque(gizmoGreyRGB);
    c.gizmoDarkGrey = opaque(gizmoDarkGreyRGB);
    c.gizmoDark = opaque(gizmoDarkRGB);
    c.audioMeterGreen = byte(151, 213, 139);
    c.audioMeterYellow = byte(233, 187, 114);
    c.audioMeterRed = byte(244, 103, 103);

    // Color::pair takes the light member first.
    c.slider = Color::pair(grey(0.3), fg);
    c.segmentedControlBackground = Color::pair(grey(0.81), grey(0.22));
    c.segmentedControlIndicator = Color::pair(grey(1), grey(0.45));
    c.segmentedControlText = Color::pair(grey(0), grey(1));
    c.toggleOffTint = Color::pair(grey(0.8), grey(0.27));
    // A faint white over the light theme, but the foreground at 5% in the dark one. Members of a
    // pair may themselves be theme colours, not just fixed greys.
    c.propertySectionBackground = Color::pair(grey(1, 0.2), c.foreground_5);
    // Clear in the light style, so whatever lies behind the cell shows through; the dark style
    // paints background_3, by way of defaultLayerCellBackground.
    c.transformLayerCellBackground = Color::pair(Color::clear(), c.defaultLayerCellBackground);
    c.transformLayerCell = Color::pair(c.background_4, c.defaultLayerCell);
    c.audioLayerBackground = Color::pair(c.accent.withAlphaComponent(0.1), c.accent_4);
    c.toolbarItemHighlight = Color::pair(c.accent, c.accent_3);
    c.loopHighlight = Color::pair(c.accent.withAlphaComponent(0.4), c.accent_3);
    c.retimingHandle = Color::pair(grey(1, 0.9), c.gizmoDarkGrey);
    // Both members are accent, so the two styles look the same.
    c.retimingHandleFill = Color::pair(c.accent, c.accent);
    c.currentFrameIndicatorDarkenedBackground = Color::pair(grey(0, 0.1), grey(0, 0.6));
    c.brushEditorDefaultButtonColor = Color::pair(c.foreground_40, c.background_4);
    return c;
}

std::shared_ptr<const text::PlatformFont> font(double weight) { return text::PlatformFont::systemFont(16, weight); }

}  // namespace

const ui::Color& missingAssetColor() {
    static const ui::Color magenta{1, 0, 1, 1};
    return magenta;
}

// A missing name is not reported; it shows up as magenta on screen. The result is a copy, since
// the lookup yields a temporary optional.
ui::Color assetColor(std::string_view name) { return ui::Color::named(name).value_or(missingAssetColor()); }

const Colors& colors() {
    // A function-local static is initialised once even when several threads arrive together.
    // makeColors must not call colors() or an accessor built on it, because re-entering this
    // initialisation is undefined behaviour.
    static const Colors made = makeColors();
    return made;
}

const std::shared_ptr<const text::PlatformFont>& fontPrimary() {
    // The result of the first lookup is kept for the life of the process, a null one included, so
    // a font is not looked up again.
    static const auto f = font(text::FontWeightTrait::regular);
    return f;
}
const std::shared_ptr<const text::PlatformFont>& fontPrimaryMedium() {
    static const auto f = font(text::FontWeightTrait::medium);
    return f;
}
const std::shared_ptr<const text::PlatformFont>& fontPrimarySemibold() {
    static const auto f = font(text::FontWeightTrait::semibold);
    return f;
}
const std::shared_ptr<const text::PlatformFont>& fontPrimaryBold() {
    static const auto f = font(text::FontWeightTrait::bold);
    return f;
}

std::shared_ptr<const text::PlatformFont> sized(const std::shared_ptr<const text::PlatformFont>& font, double size) {
    // Passes null on, so callers of the sized variants have to check the result.
    return font ? font->withSize(size) : nullptr;
}

}  // namespace pemlark::theme

namespace pemlark {

ui::Color themeAssetColor(std::string_view name) { return theme::assetColor(name); }
const ui::Color& themeForeground() { return theme::colors().foreground; }
const ui::Color& themeSelectedForeground() { return theme::colors().selectedForeground; }
const ui::Color& themeBackground_2() { return theme::colors().background_2; }
const ui::Color& themeForeground_20() { return theme::colors().foreground_20; }
const ui::Color& themeForeground_10() { return theme::colors().foreground_10; }
const ui::Color& themeForeground_5() { return theme::colors().foreground_5; }
const ui::Color& themeForeground_2() { return theme::colors().foreground_2; }
const ui::Color& themeFormLabelColor() { return theme::colors().formLabelColor; }
const ui::Color& themeToggleOffTint() { return theme::colors().toggleOffTint; }
const ui::Color& themeToolbarItemHighlight() { return theme::colors().toolbarItemHighlight; }
std::shared_ptr<const text::PlatformFont> themeFontPrimaryMedium(double size) {
    return theme::sized(theme::fontPrimaryMedium(), size);
}

}  // namespace pemlark
