/*
 * Sizes a wrapping, padded text label and lays it over the window that holds a given anchor view.
 * setText has to come before show, because show places the tooltip by the frame size that setText
 * left. Colours are resolved to fixed values on showing and again on trait changes. hide only
 * takes the view out of its superview, so the text and size stay for the next show.
 */
#include "engine/toolkit/toolbar/ToolbarTooltip.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

graphics::Rect ToolbarTooltip::placement(graphics::Rect anchor, graphics::Size size, graphics::Rect bounds) {
    double x = anchor.minX() + (anchor.width() - size.width) * 0.5;
    double y = anchor.minY() - GAP - size.height;
    // An anchor from y 4 to 54 and a 26-point tooltip give 4 - 6 - 26 = -28; with bounds starting
    // at 0 the tooltip goes below instead, at 54 + 6 = 60.
    if (y < bounds.minY()) y = anchor.maxY() + GAP;
    if (y + size.height > bounds.maxY()) y = std::max(bounds.minY(), bounds.maxY() - size.height);
    // The left bound is applied last, so a tooltip wider than bounds starts at their left edge.
    x = std::max(bounds.minX(), std::min(x, bounds.maxX() - size.width));
    return {{std::round(x), std::round(y)}, size};
}

ToolbarTooltip::ToolbarTooltip() : mLabel(std::make_shared<ui::Label>()) {
    setUserInteractionEnabled(false);
    setAccessibilityIdentifier(ACCESSIBILITY_ID);
    layer().setCornerRadius(theme::cornerRadius_2);
    mLabel->setFont(theme::sized(theme::fontPrimary(), FONT_SIZE));
    mLabel->setNumberOfLines(0);
    mLabel->setUserInteractionEnabled(false);
    addSubview(mLabel);
}

const std::string& ToolbarTooltip::text() const { return mLabel->text(); }

void ToolbarTooltip::setText(const std::string& text) {
    mLabel->setText(text);
    const graphics::Size fits = mLabel->sizeThatFits({MAX_TEXT_WIDTH, 1e6});
    const graphics::Size textSize{std::ceil(std::min(fits.width, MAX_TEXT_WIDTH)), std::ceil(fits.height)};
    mLabel->setFrame({{PADDING_X, PADDING_Y}, textSize});
    setFrame({frame().origin, {textSize.width + 2 * PADDING_X, textSize.height + 2 * PADDING_Y}});
}

void ToolbarTooltip::show(const ui::View& anchor) {
    const std::shared_ptr<ui::Window> window = anchor.window();
    if (!window) return;
    const graphics::Rect inWindow = anchor.convertToView(anchor.bounds(), window.get());
    setFrame(placement(inWindow, frame().size, window->bounds()));
    // An anchor now in another window takes the tooltip along; in the same window it is only
    // raised.
    if (superview().get() != window.get()) {
        removeFromSuperview();
        window->addSubview(shared_from_this());
    } else {
        window->bringSubviewToFront(*this);
    }
    applyColors();
}

void ToolbarTooltip::traitCollectionDidChange(const ui::TraitCollection& previous) {
    View::traitCollectionDidChange(previous);
    applyColors();
}

// Resolved here rather than left dynamic: the label keeps the text it drew until its colour
// itself changes.
void ToolbarTooltip::applyColors() {
    const ui::TraitCollection traits = traitCollection();
    setBackgroundColor(ui::Color(theme::colors().background_4.resolved(traits)));
    mLabel->setTextColor(ui::Color(theme::colors().foreground.resolved(traits)));
}

void ToolbarTooltip::hide() { removeFromSuperview(); }

}  // namespace pemlark
