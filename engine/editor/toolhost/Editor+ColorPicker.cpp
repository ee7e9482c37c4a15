// Editor: the colour panel's client, the brush colours by default.
#include "engine/editor/toolhost/Editor.hpp"

namespace pemlark {

namespace {

// RGBColor carries no alpha, so the colour is reported as fully opaque.
ColorInfo solid(const RGBColor& color) { return ColorInfo{RGBAColor(color, 1), std::nullopt}; }

}  // namespace

// Passing null restores the default, a proxy to the Editor itself, so the member is never left
// null. The proxy refers to the Editor weakly because the Editor owns the proxy.
void Editor::setColorSelectionDelegate(std::shared_ptr<ColorPickerProxy> delegate) {
    if (!delegate) delegate = std::make_shared<ColorPickerProxy>(std::weak_ptr<ColorPickerDelegate>(weak_from_this()));
    mColorSelectionDelegate = std::move(delegate);
}

ColorInfo Editor::getPrimaryColor() { return solid(mColors.primary); }

std::optional<ColorInfo> Editor::getSecondaryColor() { return solid(mColors.secondary); }

// A selection without an rgba value is ignored. Its alpha is dropped, and the secondary colour is
// kept.
void Editor::colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) {
    if (!color.currentValue.rgba) return;
    Colors colors = mColors;
    colors.primary = color.currentValue.rgba->rgb;
    setColors(colors);
}

void Editor::colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) {
    if (!color.currentValue.rgba) return;
    Colors colors = mColors;
    colors.secondary = color.currentValue.rgba->rgb;
    setColors(colors);
}

}  // namespace pemlark
