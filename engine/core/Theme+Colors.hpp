#pragma once
// The theme's palette, fonts and constants: every screen takes its look from here. The colours
// are made once, on first use, and never replaced; dynamic ones resolve against the traits of the
// view that draws them, so a theme change switches the window's style, not these objects.
// Any thread may read them once made.
#include "engine/core/Theme.hpp"
#include "engine/foundation/Color.hpp"
#include "platform/ui/core/Color.hpp"

#include <memory>

namespace pemlark::text {
class PlatformFont;
}

namespace pemlark::theme {

struct Colors {
    // Of the bundle's colour table; a name it lacks gives missingAssetColor.
    ui::Color accent, accent_2, accent_3, accent_4, destructive, foreground, selectedForeground;
    ui::Color background_0, background_1, background_2, background_3, background_4;
    // Foreground with its alpha replaced.
    ui::Color foreground_90, foreground_80, foreground_70, foreground_60, foreground_50, foreground_40,
        foreground_30, foreground_20, foreground_10, foreground_5, foreground_2;
    // Foreground as the dark style shows it, whatever the theme.
    ui::Color foregroundDark, foregroundDark_90;
    ui::Color selectedForeground_90, selectedForeground_80;
    // Light and dark pairs.
    ui::Color slider, segmentedControlBackground, segmentedControlIndicator, segmentedControlText, toggleOffTint,
        propertySectionBackground, transformLayerCellBackground, transformLayerCell, audioLayerBackground,
        toolbarItemHighlight, loopHighlight, retimingHandle, retimingHandleFill, currentFrameIndicatorDarkenedBackground,
        brushEditorDefaultButtonColor;
    // Others.
    ui::Color separator, panelBackground, propertyHighlight, propertyGroupHighlight, layersViewBackground, sectionTitle,
        defaultLayerCell, defaultLayerCellBackground, formLabelColor, fullScreenActiveTint, fullScreenInactiveTint,
        fullScreenActiveBGColor, retimingHandleStroke, emptyColorCell, gizmoLight, gizmoGrey, gizmoDarkGrey, gizmoDark,
        audioMeterGreen, audioMeterYellow, audioMeterRed;
};

// Opaque magenta: a colour the bundle's table lacks.
[[nodiscard]] const ui::Color& missingAssetColor();
// The palette, made on first use.
[[nodiscard]] const Colors& colors();
// A colour of the bundle's table by name, else missingAssetColor.
[[nodiscard]] ui::Color assetColor(std::string_view name);

// Colours as drawing code takes them.
inline constexpr RGBColor accent_yellow{253 / 255.0f, 163 / 255.0f, 25 / 255.0f};
inline constexpr RGBColor warning_yellow{246 / 255.0f, 187 / 255.0f, 65 / 255.0f};
inline constexpr RGBColor gizmoLightRGB{240 / 255.0f, 240 / 255.0f, 240 / 255.0f};
inline constexpr RGBColor gizmoGreyRGB{151 / 255.0f, 151 / 255.0f, 151 / 255.0f};
inline constexpr RGBColor gizmoDarkGreyRGB{38 / 255.0f, 38 / 255.0f, 38 / 255.0f};
inline constexpr RGBColor gizmoDarkRGB{24 / 255.0f, 24 / 255.0f, 24 / 255.0f};
inline constexpr RGBColor gizmoAccentRGB{73 / 255.0f, 99 / 255.0f, 107 / 255.0f};
inline constexpr RGBColor gizmoBoneBindingLayerHighlight{77 / 255.0f, 157 / 255.0f, 191 / 255.0f};
inline constexpr RGBColor gizmoBoneBoundLayerHighlight{0.89f, 0.73f, 0.16f};
inline constexpr RGBColor meshLineColor{77 / 255.0f, 157 / 255.0f, 191 / 255.0f};
inline constexpr RGBColor textSelectionHandleColor{77 / 255.0f, 157 / 255.0f, 191 / 255.0f};
inline constexpr RGBColor textHighlightColor{142 / 255.0f, 205 / 255.0f, 232 / 255.0f};
inline constexpr RGBColor vectorTrim{0, 186 / 255.0f, 1};
inline constexpr RGBColor snappingLineColor{0.96f, 0.33f, 0.27f};
inline constexpr RGBColor textFrameColor{0, 0, 0};

// The system font at 16 points in four weights (none only when no font is installed); other
// sizes replace the size of one of them (PlatformFont::withSize).
[[nodiscard]] const std::shared_ptr<const text::PlatformFont>& fontPrimary();
[[nodiscard]] const std::shared_ptr<const text::PlatformFont>& fontPrimaryMedium();
[[nodiscard]] const std::shared_ptr<const text::PlatformFont>& fontPrimarySemibold();
[[nodiscard]] const std::shared_ptr<const text::PlatformFont>& fontPrimaryBold();
// One of them at another size; none when it is none.
[[nodiscard]] std::shared_ptr<const text::PlatformFont> sized(const std::shared_ptr<const text::PlatformFont>& font,
                                                              double size);

// Radii and widths in points, times in seconds.
inline constexpr double cornerRadius = 2;
inline constexpr double cornerRadius_2 = 4;
inline constexpr double cornerRadius_3 = 8;
inline constexpr double cornerRadius_4 = 10;
inline constexpr double popoverCornerRadius = 14;
inline constexpr double fullScreenActiveCornerRadius = 8;
inline constexpr double borderWidth = 1;
inline constexpr float snappingLineWidth = 1.5f;
inline constexpr double shortAlertAutoDismiss = 1.2;
inline constexpr double mediumAlertAutoDismiss = 2.0;
inline constexpr bool hideStatusBar = true;

}  // namespace pemlark::theme

namespace pemlark {

// Short names for the colours and font the toolbar, toggle and navigation read; each is the
// palette's own.
[[nodiscard]] ui::Color themeAssetColor(std::string_view name);
[[nodiscard]] const ui::Color& themeForeground();
[[nodiscard]] const ui::Color& themeSelectedForeground();
[[nodiscard]] const ui::Color& themeBackground_2();
[[nodiscard]] const ui::Color& themeForeground_20();
[[nodiscard]] const ui::Color& themeForeground_10();
[[nodiscard]] const ui::Color& themeForeground_5();
[[nodiscard]] const ui::Color& themeForeground_2();
[[nodiscard]] const ui::Color& themeFormLabelColor();
[[nodiscard]] const ui::Color& themeToggleOffTint();
[[nodiscard]] const ui::Color& themeToolbarItemHighlight();
// The primary font in its medium weight at a size in points.
[[nodiscard]] std::shared_ptr<const text::PlatformFont> themeFontPrimaryMedium(double size);

}  // namespace pemlark
