/*
 * Builds one TabButton for each tab and restyles the buttons from the panel's state. A press
 * travels from the inner Button through TabButton::press to the panel, which is given the new tab
 * and then told that it changed. The bar stores no selection: refresh compares each button's tab
 * with the panel's current one. Until build has run, refresh has no buttons to work on.
 */
#include "engine/ui/color/ColorPickerTabs.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <string>

namespace pemlark {

namespace {

using PickerTab = ColorPickerTabs::Tab;

const Icon& pickerTabIcon(PickerTab tab) {
    switch (tab) {
        case PickerTab::classic: return Icon::color_picker_classic;
        case PickerTab::wheel: return Icon::color_picker_wheel;
        case PickerTab::values: return Icon::color_picker_values;
        case PickerTab::pick: return Icon::color_picker_pipette;
        case PickerTab::palettes: return Icon::color_picker_palettes;
    }
    // Kept outside the switch instead of in a default case, so that a compiler can still warn
    // about a new tab without an icon.
    return Icon::color_picker_classic;
}

}  // namespace

// MARK: TabButton

std::shared_ptr<TabButton> TabButton::make(graphics::Rect frame) {
    // Wiring happens here and not in the constructor because the callback needs a weak pointer to
    // a view that is already shared. A strong capture would form a cycle from view to button to
    // callback and back.
    auto view = std::make_shared<TabButton>(frame);
    std::weak_ptr<TabButton> weak = view;
    view->mButton->onPress = [weak] {
        if (const auto self = weak.lock()) self->press();
    };
    view->addSubview(view->mButton);
    view->addSubview(view->mLabel);
    auto& b = *view->mButton;
    auto& l = *view->mLabel;
    // Kept in a member so that refresh can change the constant later without rebuilding the
    // layout.
    view->mHeight = b.heightAnchor().constraintEqualToConstant(theme::SMALL_BUTTON_SIZE);
    // From top to bottom the chain is view, button, caption, view: the button has a fixed height
    // and the caption takes what remains.
    ui::LayoutConstraint::activate({b.topAnchor().constraint(view->topAnchor()), b.leftAnchor().constraint(view->leftAnchor()),
                                    b.rightAnchor().constraint(view->rightAnchor()), view->mHeight,
                                    l.topAnchor().constraint(b.bottomAnchor()), l.leftAnchor().constraint(view->leftAnchor()),
                                    l.rightAnchor().constraint(view->rightAnchor()),
                                    l.bottomAnchor().constraint(view->bottomAnchor())});
    return view;
}

TabButton::TabButton(graphics::Rect frame)
    : ui::View(frame), mButton(Button::make()), mLabel(std::make_shared<ui::Label>()) {
    mButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    mButton->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setFont(theme::sized(theme::fontPrimary(), 10));
    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void TabButton::press() {
    const auto picker = colorPicker.lock();
    if (!picker) return;
    // The tab is stored before the notification that follows, so the panel's handler already sees
    // the new value.
    picker->setCurrentTab(tab ? ColorPickerTabs::Tab(*tab) : ColorPickerTabs::Tab::classic);
    picker->currentTabDidChange();
}

// Setting the tint on the TabButton is enough to recolour both parts; the caption needs the
// explicit copy because it is drawn in its text colour.
void TabButton::tintColorDidChange() {
    ui::View::tintColorDidChange();
    const ui::Color tint = tintColor();
    mButton->setTintColor(tint);
    mLabel->setTextColor(tint);
}

// MARK: ColorPickerTabs

std::string_view ColorPickerTabs::rawValue(Tab tab) {
    switch (tab) {
        case Tab::classic: return "color_picker.classic";
        case Tab::wheel: return "color_picker.wheel";
        case Tab::values: return "color_picker.values";
        case Tab::pick: return "color_picker.pick";
        case Tab::palettes: return "color_picker.palettes";
    }
    return "color_picker.classic";
}

// Inverse of rawValue by exact comparison: "color_picker.wheel" gives wheel, while "wheel" alone
// gives none.
std::optional<ColorPickerTabs::Tab> ColorPickerTabs::tabFromRaw(std::string_view raw) {
    for (const Tab tab : ALL_TABS)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

void ColorPickerTabs::build(ui::View& root) {
    const std::shared_ptr<ColorPickerViewController> panel = mPanel.self();
    const graphics::Size size = mPanel.preferredContentSize();
    auto bar = std::make_shared<ui::StackView>();
    bar->setFrame(graphics::Rect{{0, size.height - 50}, {size.width, 50}});
    bar->setDistribution(ui::StackViewDistribution::fillEqually);
    root.addSubview(bar);
    bar->leftAnchor().constraint(root.leftAnchor())->setActive(true);
    bar->rightAnchor().constraint(root.rightAnchor())->setActive(true);
    bar->bottomAnchor().constraint(root.bottomAnchor())->setActive(true);
    bar->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE)->setActive(true);
    mButtons.clear();
    for (const Tab tab : ALL_TABS) {
        auto button = TabButton::make({});
        button->button()->setImage(pickerTabIcon(tab).image());
        button->label()->setText(localized(rawValue(tab)));
        // The unselected look, with the same 0.5 that refresh uses; the current tab is brightened
        // there.
        button->setTintColor(theme::colors().foreground.withAlphaComponent(0.5));
        button->tab = int64_t(tab);
        button->colorPicker = panel;
        // The 13 characters of "color_picker." are cut off, so the wheel tab becomes
        // "colorPicker/tab/wheel".
        button->setAccessibilityIdentifier(std::string("colorPicker/tab/") + std::string(rawValue(tab).substr(13)));
        if (tab == Tab::pick && !mPanel.pipetteTabEnabled) {
            button->setUserInteractionEnabled(false);
            button->setAlpha(0.3);
        }
        bar->addArrangedSubview(button);
        mButtons.push_back(button);
    }
}

void ColorPickerTabs::refresh() {
    const bool floating = mPanel.isFloatingPanel();
    for (const auto& button : mButtons) {
        const bool selected = button->tab && Tab(*button->tab) == mPanel.currentTab();
        button->setTintColor(theme::colors().foreground.withAlphaComponent(selected ? 0.9 : 0.5));
        button->label()->setHidden(floating);
        // With the caption hidden the icon gets the taller size; both settings depend on the same
        // flag and have to change together.
        button->buttonHeightConstraint()->setConstant(floating ? theme::TOOLBAR_BUTTON_SIZE : theme::SMALL_BUTTON_SIZE);
    }
}

}  // namespace pemlark
