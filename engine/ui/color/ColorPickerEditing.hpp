#pragma once
// The colour panel's working colour as its pickers see it: the HSV they draw from, the colour a
// picker's drag or the opacity slider makes of it (a hue picked on a clear colour makes it
// opaque), and a stored colour or gradient picked from a palette, each sent through the panel to
// its client. Owned by its panel, which outlives it; the pickers and the palette library hold it
// as their delegate; main thread only.
#include "engine/ui/color/ColorPickerViewDelegate.hpp"

namespace pemlark {

class ColorPickerViewController;

class ColorPickerEditing final : public ColorPickerViewDelegate {
public:
    explicit ColorPickerEditing(ColorPickerViewController& panel) : mPanel(panel) {}

    [[nodiscard]] HSVColor getCurrentHSVColor() override;
    void colorPickerViewDidChange(HSVColor hsv, ContinuousInputState state) override;
    // A solid colour becomes the working colour; a gradient replaces the client's stops (over its
    // content rectangle when it had none), or gives its first stop to a client without gradients.
    void colorPickerViewDidSelect(const ColorPaletteColor& paletteColor) override;
    // The opacity slider's handler.
    void opacityChanged(float value, ContinuousInputState state);

private:
    ColorPickerViewController& mPanel;
};

}  // namespace pemlark
