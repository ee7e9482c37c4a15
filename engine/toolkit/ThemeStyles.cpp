/*
 * Writes the theme's fonts, colours and radii straight onto the objects passed in, reading them at
 * the moment of the call. Variants share code: the slider and property cell styles go through
 * private helpers, while the borderless popover and the large title button build on a sibling
 * style. Setters overwrite what was there, so a caller's own deviations belong after the style
 * call. The drawing background differs in being built once and then kept.
 */
#include "engine/toolkit/ThemeStyles.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The thumb argument is the side of the square resting thumb in points. The dragged size is the
// same for both callers, so a 12-point thumb grows to 30 under the finger and a 30-point one keeps
// its size.
void styleSliderThumb(Slider& slider, double thumb) {
    slider.setBackgroundColor(ui::Color::clear());
    slider.setTintColor(theme::colors().slider);
    slider.setDefaultThumbSize({thumb, thumb});  // resizes the thumb only at rest
    slider.draggedThumbSize = {30, 30};
}

// Leaves the font to the caller; selection changes nothing but the text colour, so a cell can call
// its style again whenever its selection flips.
void styleCellLabel(ui::Label& label, bool selected) {
    label.setTextColor(selected ? theme::colors().selectedForeground_80 : theme::colors().foreground_80);
    label.setTextAlignment(ui::TextAlignment::left);
}

}  // namespace

namespace theme {

const ui::Color& drawingBackgroundPattern() {
    // Being a function-local static, the colour is built on the first call and the returned
    // reference stays valid afterwards; a later theme switch does not rebuild it.
    static const ui::Color color = Pattern::light_checker_pattern().withAlphaComponent(0.3);
    return color;
}

const std::shared_ptr<const ui::Image>& drawingBackgroundPatternFirstFrame() {
    return Pattern::light_checker_pattern_image();
}

}  // namespace theme

void styleFormSheet(ui::ViewController& controller) {
    controller.modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    // A controller may have no sheet presentation; the radius is then skipped and the form sheet
    // style still applies.
    if (ui::SheetPresentationController* sheet = controller.sheetPresentationController())
        sheet->preferredCornerRadius = 10;
}

void styleFormLabel(ui::Label& label) {
    label.setFont(theme::sized(theme::fontPrimary(), 14));
    label.setTextColor(theme::colors().formLabelColor);
    label.setNumberOfLines(2);
}

void styleFormLabel(ui::TextField& field) {
    field.setFont(theme::sized(theme::fontPrimary(), 14));
    field.setTextColor(theme::colors().formLabelColor);
}

void styleCTAButton(Button& button) {
    // The font is applied just when a title is already set, so give the button its title before
    // this call to get size 20.
    if (button.currentTitle()) button.titleLabel()->setFont(theme::sized(theme::fontPrimary(), 20));
    button.setTintColor(theme::colors().selectedForeground_90);
    button.layer().setCornerRadius(theme::cornerRadius_3);
    button.setBackgroundColor(theme::colors().accent_3);
}

void styleSlider(Slider& slider) { styleSliderThumb(slider, 12); }

void styleSliderWithBigThumb(Slider& slider) { styleSliderThumb(slider, 30); }

void stylePropertyCellLabel(ui::Label& label, bool selected) {
    label.setFont(theme::sized(theme::fontPrimary(), 12));
    styleCellLabel(label, selected);
}

void stylePropertyCellHeadingLabel(ui::Label& label, bool selected) {
    label.setFont(theme::sized(theme::fontPrimarySemibold(), 13));
    styleCellLabel(label, selected);
}

void styleTitleLabel(ui::Label& label) {
    label.setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    label.setTextAlignment(ui::TextAlignment::left);
    label.setTextColor(theme::colors().foreground);
}

void styleLargeTitleLabel(ui::Label& label) {
    label.setFont(theme::sized(theme::fontPrimaryBold(), 34));
    label.setTextAlignment(ui::TextAlignment::left);
    label.setTextColor(theme::colors().foreground);
}

// The colour goes through the button's normal state as well as the label, so the two agree.
void styleLargeTitleLabel(ui::PushButton& button) {
    button.setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
    button.setTitleColor(theme::colors().foreground, ui::CONTROL_STATE_NORMAL);
    // The label is made now if need be, so that a title set later shows in the large font.
    styleLargeTitleLabel(*button.titleLabel());
}

void styleLikePopover(ui::View& view) {
    view.setBackgroundColor(theme::colors().panelBackground);
    view.setClipsToBounds(true);
    view.layer().setCornerRadius(theme::popoverCornerRadius);
    view.layer().setBorderWidth(theme::borderWidth);
    // A layer takes a plain colour value, resolved here for the theme in force; call again after a
    // theme switch to update the border.
    view.layer().setBorderColor(themeCGColor(theme::colors().separator));
}

void styleLikePopoverWithoutBorder(ui::View& view) {
    styleLikePopover(view);
    // Must follow styleLikePopover, which sets the width itself. The border colour stays on the
    // layer, so raising the width later shows the separator colour.
    view.layer().setBorderWidth(0);
}

void styleSwipeAction(SwipeAction& action) { action.font = theme::sized(theme::fontPrimarySemibold(), 12); }

void styleHelpActions(ActionsPopover& popover) {
    // Bound by reference so that the popover's own options change; options not assigned below keep
    // their values.
    ActionsPopover::Options& o = popover.options;
    o.width = 300;
    o.actionHeight = 50;
    o.titleColor = theme::colors().foreground_50;
    o.descriptionColor = theme::colors().foreground_40;
    o.tintColor = theme::colors().foreground_80;
    o.textAlignment = ui::TextAlignment::center;
    o.font = theme::sized(theme::fontPrimary(), 20);
    o.titleFont = theme::sized(theme::fontPrimarySemibold(), 15);
    o.descriptionFont = theme::sized(theme::fontPrimary(), 15);
    o.backgroundColor = theme::colors().background_4;
    o.showTitleSeparator = true;
}

// Reads the current bounds, so call it once the view has its size and again when that changes. The
// radius never exceeds half the shorter side: a 100 by 6 cell gets 3, a 100 by 80 cell gets 4, and
// an empty one gets 0.
void styleDrawingCellCornerRadius(ui::View& view) {
    const graphics::Size s = view.bounds().size;
    const double r = std::min({s.width / 2, s.height / 2, theme::cornerRadius_2});
    if (view.layer().cornerRadius() != r) view.layer().setCornerRadius(r);
}

void styleOnboardingDescriptionLabel(ui::TextView& view) {
    view.setFont(theme::sized(theme::fontPrimaryMedium(), 18));
    view.setTextColor(theme::colors().foreground_70);
    view.setBackgroundColor(ui::Color::clear());
    // The text view's container inset holds the line padding too: zero puts the text at the edges.
    view.setTextContainerInset({0, 0, 0, 0});
}

RGBAColor canvasClearColor(Theme theme) {
    // The float divisor keeps this from being an integer division, which would give 0 for both
    // greys; the results are about 0.71 and 0.08. Any theme other than light gets the dark value.
    const float grey = (theme == Theme::light ? 180 : 20) / 255.0f;
    return {grey, grey, grey, 1};
}

// The theme is read once here, so the canvas keeps this colour until the next call.
void setCanvasClearColor(Canvas& canvas) { canvas.setClearColor(canvasClearColor(currentTheme())); }

}  // namespace pemlark
