/*
 * Drives the row's single toggle button, whose state lives behind the toggle's callbacks and not
 * here. set stores the toggle, and a press reports the opposite value, redraws the button and then
 * has the list refresh the cell.
 */
#include "engine/ui/layers/LayerCellQuickAction.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/layers/LayerCell.hpp"

#include <utility>

namespace pemlark {

LayerCellQuickAction::LayerCellQuickAction(LayerCell& cell) : mCell(cell) {
    mButton = Button::make(ui::ButtonType::custom);
    mButton->setImage(Icon::layer_controls_visibility_on.image());
    mButton->setTintColor(theme::colors().foreground);
    mButton->onPress = [this] { press(); };
    mWrapper = AnimatedPressView::wrap(mButton, {.pressScale = 0.85}).second;
    mWrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
    // Hidden until a toggle is set, so the row reserves no room for it.
    mWrapper->setHidden(true);
}

void LayerCellQuickAction::set(std::optional<Toggle> toggle) {
    mToggle = std::move(toggle);
    updateVisibility();
}

void LayerCellQuickAction::updateVisibility() {
    mWrapper->setHidden(!mToggle);
    if (!mButton->isHidden()) mButton->setAlpha(1);
    refresh();
    // The row's layout reads the wrapper's hidden flag, so the name gains or loses room with the
    // button.
    mCell.setNeedsLayout();
}

bool LayerCellQuickAction::contains(graphics::Point p) const {
    if (!mToggle || mWrapper->isHidden() || mButton->isHidden()) return false;
    // The point is given in the cell's coordinates and converted to the button's before the test.
    return mButton->pointInside(mButton->convertFromView(p, &mCell), nullptr);
}

void LayerCellQuickAction::refresh() {
    if (!mToggle) return;
    // A toggle without a value callback counts as off.
    const bool v = mToggle->value ? mToggle->value() : false;
    mButton->setImage(v ? mToggle->enabledIcon : mToggle->disabledIcon);
    const auto& c = theme::colors();
    mButton->setTintColor(!v ? c.foreground_50 : mCell.isSelected() ? c.selectedForeground : c.foreground);
}

void LayerCellQuickAction::press() {
    if (!mToggle) return;
    const bool v = mToggle->value ? mToggle->value() : false;
    if (mToggle->onValueChanged) mToggle->onValueChanged(!v);
    // Reads the value again instead of assuming the change took effect.
    refresh();
    mCell.refreshViaLayersView();
}

}  // namespace pemlark
