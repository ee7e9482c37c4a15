/*
 * Lays a full-size button over an icon and the inherited title, and gives it a plain handler, a
 * menu of actions or a popover to run on a press. The dropdown and popover kinds start from the
 * plain create, then store the presenter and install their handler with set. Their contents are
 * asked for anew at each press. Touches animate the whole item in a slot apart from the one for
 * expanding, and a tap finished inside also has the bar refresh its items.
 */
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The side toolbars' icon size (a 32-point picture around a 16-point glyph), centred in the
// collapsed bar.
constexpr double SINGLE_IMAGE_SIZE = 32;
// (40 - 32) / 2 = 4, measured from the top edge: the icon stays at y 4 to 36 while the item grows
// to 60, and the expanded title starts below it at 38.
constexpr double SINGLE_IMAGE_TOP = (ExpandingToolbarItem::COLLAPSED_HEIGHT - SINGLE_IMAGE_SIZE) / 2;

}  // namespace

std::shared_ptr<SingleToolbarButton> SingleToolbarButton::create(std::shared_ptr<const ui::Image> image,
                                                                 std::string title, double width) {
    auto item = built(std::make_shared<SingleToolbarButton>(graphics::Rect{{0, 0}, {width, HEIGHT}}));
    item->setImage(std::move(image));
    item->setTitle(std::move(title));
    // The mouse hovers here as the stylus does.
    (void)HoverGestureRecognizer::addHoverScaleEffect(item, nullptr);
    return item;
}

std::shared_ptr<SingleToolbarButton> SingleToolbarButton::create(const Icon& image, std::string title, double width) {
    return create(image.image(), std::move(title), width);
}

std::shared_ptr<SingleToolbarButton> SingleToolbarButton::createDropdown(
    std::shared_ptr<const ui::Image> image, std::string title, std::function<std::vector<ActionsPopover::Group>()> actions,
    const std::shared_ptr<ui::ViewController>& presenter, std::optional<ActionsPopover::Options> popoverOptions) {
    auto item = create(std::move(image), std::move(title), DROPDOWN_WIDTH);
    item->mPresenter = presenter;
    const std::weak_ptr<SingleToolbarButton> weak = item;
    // The item owns the button and the button owns this closure, hence the weak pointer. actions
    // runs at the press, so the menu shows the state of that moment; a null function gives no
    // groups, and showDropdown then shows nothing.
    item->set([weak, actions = std::move(actions), popoverOptions = std::move(popoverOptions)] {
        if (const auto self = weak.lock()) self->showDropdown(actions ? actions() : std::vector<ActionsPopover::Group>{},
                                                              popoverOptions);
    });
    return item;
}

std::shared_ptr<SingleToolbarButton> SingleToolbarButton::createWithPopover(
    std::shared_ptr<const ui::Image> image, std::string title, const std::shared_ptr<ui::ViewController>& presenter,
    std::function<std::optional<PopoverContent>()> content) {
    auto item = create(std::move(image), std::move(title), DROPDOWN_WIDTH);
    item->mPresenter = presenter;
    const std::weak_ptr<SingleToolbarButton> weak = item;
    item->set([weak, content = std::move(content)] {
        const auto self = weak.lock();
        const auto from = self ? self->mPresenter.lock() : nullptr;
        // The presenter is checked before content runs, so nothing is built when there is no
        // screen to show it. An empty result, or one whose first part is null, also ends the press
        // with nothing shown.
        if (!from || !content) return;
        std::optional<PopoverContent> shown = content();
        if (!shown || !shown->first) return;
        auto popover = std::make_shared<Popover>(std::move(shown->first));
        popover->sourceView = self;
        if (shown->second) popover->options = std::move(*shown->second);
        present(*from, popover, true);
    });
    return item;
}

SingleToolbarButton::SingleToolbarButton(graphics::Rect frame)
    : ExpandingToolbarItem(frame),
      mButton(Button::make(ui::ButtonType::system)),
      mImageView(std::make_shared<ui::ImageView>()) {}

SingleToolbarButton::~SingleToolbarButton() = default;

// Needs the item to be owned by a shared_ptr already, because shared_from_this is used below;
// built sees to that.
void SingleToolbarButton::setUpContents() {
    const auto& c = theme::colors();
    mImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    mImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    mImageView->setTintColor(c.foreground);
    mImageView->setUserInteractionEnabled(false);
    addSubview(mImageView);
    setBackgroundColor(ui::Color::clear());
    label()->setTextColor(c.foreground);
    ui::LayoutConstraint::activate({
        mImageView->topAnchor().constraint(topAnchor(), SINGLE_IMAGE_TOP),
        mImageView->widthAnchor().constraintEqualToConstant(SINGLE_IMAGE_SIZE),
        mImageView->heightAnchor().constraintEqualToConstant(SINGLE_IMAGE_SIZE),
        mImageView->centerXAnchor().constraint(centerXAnchor()),
    });

    // Added after the icon, so it lies on top and takes the touches over the whole item. The
    // flexible mask keeps it at the item's size when the height goes from 40 to 60 or the width
    // changes.
    mButton->setFrame(bounds());
    mButton->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    mButton->setAccessibilityIdentifier("expandingToolbar.button");
    addSubview(mButton);
    const std::weak_ptr<SingleToolbarButton> weak = std::static_pointer_cast<SingleToolbarButton>(shared_from_this());
    mButton->addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->setTintToPressed();
    });
    // Dragging out of the button and a cancelled touch count as a release, so the item does not
    // keep its pressed look when no tap follows.
    mButton->addAction(ui::CONTROL_EVENT_TOUCH_DRAG_OUTSIDE | ui::CONTROL_EVENT_TOUCH_UP_INSIDE |
                           ui::CONTROL_EVENT_TOUCH_CANCEL,
                       [weak](ui::Control&) {
                           if (const auto self = weak.lock()) self->setTintToNormal();
                       });
    // Registered for touch up inside alone: a touch that was cancelled or dragged out does not
    // make the bar evaluate its items again.
    mButton->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->refreshAllButtonTints();
    });
}

SingleToolbarButton& SingleToolbarButton::set(std::function<void()> onPress) {
    mButton->onPress = std::move(onPress);
    return *this;
}

SingleToolbarButton& SingleToolbarButton::setImage(std::shared_ptr<const ui::Image> image) {
    // Template mode makes the picture take the image view's tint colour, which setTinted relies
    // on; a picture in its own colours would not follow the highlight. A null image skips the
    // conversion and clears the view.
    if (image) image = image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate);
    mImageView->setImage(std::move(image));
    return *this;
}

// Runs the handler directly, without the press animation or the bar's refresh that a real tap
// brings; without a handler it does nothing.
void SingleToolbarButton::press() const {
    if (mButton->onPress) mButton->onPress();
}

// The base colours the background and the title; the icon has to change with them, or it would
// keep the plain foreground on the accent background.
SingleToolbarButton& SingleToolbarButton::setTinted(bool tinted) {
    ExpandingToolbarItem::setTinted(tinted);
    const auto& c = theme::colors();
    mImageView->setTintColor(tinted ? c.selectedForeground : c.foreground);
    return *this;
}

// Shares mPressAnimator with setTintToNormal: on a quick tap the release stops this animation
// where it stands and returns from there. Outside a bar neither runs, and the item's look does not
// change.
void SingleToolbarButton::setTintToPressed() {
    const std::weak_ptr<ui::View> weak = shared_from_this();
    (void)animateInToolbar(mPressAnimator, [weak] {
        if (const auto self = weak.lock()) {
            self->setAlpha(PRESSED_ALPHA);
            self->setTransform(scaleTransform(PRESSED_SCALE, PRESSED_SCALE));
        }
    });
}

void SingleToolbarButton::setTintToNormal() {
    const std::weak_ptr<ui::View> weak = shared_from_this();
    (void)animateInToolbar(mPressAnimator, [weak] {
        if (const auto self = weak.lock()) {
            self->setAlpha(1);
            self->setTransform(graphics::AffineTransform::identity);
        }
    });
}

void SingleToolbarButton::showDropdown(std::vector<ActionsPopover::Group> groups,
                                       const std::optional<ActionsPopover::Options>& options) {
    const auto from = mPresenter.lock();
    if (!from) return;
    auto menu = std::make_shared<ActionsPopover>();
    menu->actions = std::move(groups);
    // Given options replace the whole set, so the two sizes in the other branch apply only when
    // none are passed.
    if (options) {
        menu->options = *options;
    } else {
        menu->options.actionHeight = DROPDOWN_ACTION_HEIGHT;
        menu->options.width = DROPDOWN_WIDTH_IN_MENU;
    }
    // Groups count by their actions: two groups without actions show nothing, while an empty group
    // beside one with a single action is enough for the menu to open.
    const bool any = std::any_of(menu->actions.begin(), menu->actions.end(),
                                 [](const ActionsPopover::Group& g) { return !g.actions.empty(); });
    if (!any) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = shared_from_this();
    popover->options.consumesTapForDismiss = true;
    // An arrow pointing up places the menu below the button, clear of the bar's row.
    popover->options.permittedArrowDirections = {PopoverArrowDirection::up};
    popover->options.dismissAnimatedOnTap = true;
    // The popover around the menu takes its background and safe-area override from the menu's
    // options, so one set of options describes both.
    popover->options.backgroundColor = menu->options.backgroundColor;
    popover->options.parentSafeAreaOverride = menu->options.parentSafeAreaOverride;
    present(*from, popover, true);
}

}  // namespace pemlark
