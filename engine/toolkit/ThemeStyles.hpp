#pragma once
// The theme's look for recurring elements, applied by one call right after the element is made:
// each sets a fixed set of the theme's fonts, colours and radii, makes no views, keeps no state
// and may be called again at any time. Main thread only.

#include "engine/core/Theme.hpp"
#include "engine/foundation/Color.hpp"

#include <memory>

namespace pemlark {

class ActionsPopover;
class Button;
class Canvas;
class Slider;
class SwipeAction;

namespace ui {
class PushButton;
class Color;
class Image;
class Label;
class TextField;
class TextView;
class View;
class ViewController;
}  // namespace ui

namespace theme {
// The theme's drawing backgrounds, made from the interface's pattern tiles (so kept here, above
// the colours): the light checker pattern colour at 30 % alpha, and the light checker tile itself
// for a first frame. Made on the first read, the same object after.
[[nodiscard]] const ui::Color& drawingBackgroundPattern();
[[nodiscard]] const std::shared_ptr<const ui::Image>& drawingBackgroundPatternFirstFrame();
}  // namespace theme

void styleFormSheet(ui::ViewController& controller);
void styleFormLabel(ui::Label& label);
void styleFormLabel(ui::TextField& field);
void styleCTAButton(Button& button);
// A 12-point thumb at rest, 30 while dragged.
void styleSlider(Slider& slider);
// A 30-point thumb at rest and while dragged.
void styleSliderWithBigThumb(Slider& slider);
void stylePropertyCellLabel(ui::Label& label, bool selected);
void stylePropertyCellHeadingLabel(ui::Label& label, bool selected);
void styleTitleLabel(ui::Label& label);
void styleLargeTitleLabel(ui::Label& label);
// Left-aligned content in the foreground colour; a title label gets the label's style.
void styleLargeTitleLabel(ui::PushButton& button);
// The panel background, clipped, radius 14, a 1-point border in the separator colour of the
// theme in force.
void styleLikePopover(ui::View& view);
void styleLikePopoverWithoutBorder(ui::View& view);
// Semibold 12.
void styleSwipeAction(SwipeAction& action);
// The help menu's options: 300 wide, 50-point rows, centred text, a separated title.
void styleHelpActions(ActionsPopover& popover);
// Radius min(width / 2, height / 2, 4), set only when it changed (cheap on every layout).
void styleDrawingCellCornerRadius(ui::View& view);
// Medium 18 in the foreground at 70 %, on no background, the text at the view's edges.
void styleOnboardingDescriptionLabel(ui::TextView& view);
// The canvas's clear colour under a theme: grey 180/255 in light, 20/255 in dark.
[[nodiscard]] RGBAColor canvasClearColor(Theme theme);
// Sets it for the theme in force.
void setCanvasClearColor(Canvas& canvas);

}  // namespace pemlark
