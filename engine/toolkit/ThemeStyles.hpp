#pragma once
// The theme's look for recurring elements, applied by one call right after the element is made:
// each sets a fixed set of the theme's fonts, colours and radii, makes no views, keeps no state
// and may be called again at any time. Main thread only.

#include "engine/core/Theme.hpp"
#include "engine/foundation/Color.hpp"

namespace pemlark {

class Button;
class Canvas;
class Slider;

namespace ui {
class Label;
class View;
class ViewController;
}  // namespace ui

void styleFormSheet(ui::ViewController& controller);
void styleFormLabel(ui::Label& label);
void styleCTAButton(Button& button);
// A 12-point thumb at rest, 30 while dragged.
void styleSlider(Slider& slider);
// A 30-point thumb at rest and while dragged.
void styleSliderWithBigThumb(Slider& slider);
void stylePropertyCellLabel(ui::Label& label, bool selected);
void stylePropertyCellHeadingLabel(ui::Label& label, bool selected);
void styleTitleLabel(ui::Label& label);
void styleLargeTitleLabel(ui::Label& label);
// The panel background, clipped, radius 14, a 1-point border in the separator colour of the
// theme in force.
void styleLikePopover(ui::View& view);
void styleLikePopoverWithoutBorder(ui::View& view);
// Radius min(width / 2, height / 2, 4), set only when it changed (cheap on every layout).
void styleDrawingCellCornerRadius(ui::View& view);
// The canvas's clear colour under a theme: grey 180/255 in light, 20/255 in dark.
[[nodiscard]] RGBAColor canvasClearColor(Theme theme);
// Sets it for the theme in force.
void setCanvasClearColor(Canvas& canvas);

}  // namespace pemlark
