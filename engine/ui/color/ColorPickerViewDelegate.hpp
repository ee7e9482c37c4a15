#pragma once
// The two seams between the colour panel and its picker views: IColorPickerView marks the views
// that show the edited colour (wheel, classic, values, palette library), and ColorPickerViewDelegate
// is their owner, the panel. A picker view never sees the panel's client. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/Color.hpp"

namespace pemlark {

struct ColorPaletteColor;

class IColorPickerView {
public:
    virtual ~IColorPickerView() = default;
};

class ColorPickerViewDelegate {
public:
    virtual ~ColorPickerViewDelegate() = default;
    // The colour being edited; zero HSV when none is.
    [[nodiscard]] virtual HSVColor getCurrentHSVColor() = 0;
    // A view produced a colour, with its gesture's phase; getCurrentHSVColor() answers it after.
    virtual void colorPickerViewDidChange(HSVColor hsv, ContinuousInputState state) = 0;
    // A stored colour or gradient was picked.
    virtual void colorPickerViewDidSelect(const ColorPaletteColor& paletteColor) = 0;
};

}  // namespace pemlark
