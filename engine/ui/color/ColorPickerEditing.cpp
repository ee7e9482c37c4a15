/*
 * Turns picker drags, slider moves and palette picks into changes of the panel's working colour.
 * Drags, slider moves and solid picks write through the reference from currentColorEditData, then
 * call applyEditColor, which runs even without edit data. A gradient pick for a client that takes
 * gradients bypasses that data and goes out through sendColor.
 */
#include "engine/ui/color/ColorPickerEditing.hpp"

#include "engine/core/ColorPalette.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"

namespace pemlark {

namespace {

// Both flags at once, because a palette pick is a whole gesture in a single call.
constexpr ContinuousInputState EDITING_ONE_SHOT = ContinuousInputState::began | ContinuousInputState::ended;

}  // namespace

void ColorPickerEditing::colorPickerViewDidChange(HSVColor hsv, ContinuousInputState state) {
    if (std::optional<ColorEditData>& edit = mPanel.currentColorEditData()) {
        // Kept as picked, not derived back from rgba: greys and black carry no hue in RGB, so the
        // pickers would lose it.
        edit->hsv = hsv;
        // A hue or brightness picked on a fully transparent colour makes it visible.
        const float alpha = edit->rgba.aI() == 0 ? 1 : edit->rgba.a;
        edit->rgba = RGBAColor(hsv.toRGB(), alpha);
    }
    mPanel.applyEditColor(state);
}

HSVColor ColorPickerEditing::getCurrentHSVColor() {
    const std::optional<ColorEditData>& edit = mPanel.currentColorEditData();
    return edit ? edit->hsv : HSVColor();
}

void ColorPickerEditing::opacityChanged(float value, ContinuousInputState state) {
    std::optional<ColorEditData>& edit = mPanel.currentColorEditData();
    const RGBColor rgb = edit ? edit->rgba.rgb : RGBColor(0, 0, 0);
    if (edit) {
        edit->hsv = rgb.toHSV();
        // Alpha 0 is kept here, unlike in colorPickerViewDidChange.
        edit->rgba = RGBAColor(rgb, value);
    }
    mPanel.applyEditColor(state);
}

void ColorPickerEditing::colorPickerViewDidSelect(const ColorPaletteColor& paletteColor) {
    const std::shared_ptr<ColorPickerProxy>& client = mPanel.delegate();
    if (!client) return;
    const auto takeSolid = [this](RGBAColor color) {
        if (std::optional<ColorEditData>& edit = mPanel.currentColorEditData())
            edit = ColorEditData{color.rgb.toHSV(), color};
        mPanel.applyEditColor(EDITING_ONE_SHOT);
    };
    if (paletteColor.rgba) {
        takeSolid(*paletteColor.rgba);
        return;
    }
    if (!paletteColor.gradient) return;
    if (client->colorPickerCanSelectGradient()) {
        mPanel.setSelectedColorType(ColorPickerViewController::SelectedColorType::gradient);
        const ColorInfo info = mPanel.getCurrentColorInfo();
        GradientFill fill;
        // A pure gradient fill keeps its type and end points; otherwise a linear one spans the
        // content rectangle's diagonal: origin (10, 20) with size (100, 50) ends at (110, 70).
        if (info.gradient && !info.rgba) {
            fill = *info.gradient;
        } else {
            const Rect r = mPanel.contentRectForNewGradient();
            fill.type = GradientType::linear;
            fill.start = r.origin;
            fill.end = r.origin + r.size;
        }
        fill.gradient = *paletteColor.gradient;
        mPanel.sendColor({ColorInfo{std::nullopt, std::move(fill)}, EDITING_ONE_SHOT});
        return;
    }
    // A gradient without stops changes nothing.
    if (!paletteColor.gradient->colors.empty()) takeSolid(paletteColor.gradient->colors.front().color);
}

}  // namespace pemlark
