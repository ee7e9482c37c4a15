/*
 * Lays two icons under two transparent halves of touch area and animates the icon of the half that
 * is pressed. The constructor makes the four views, and setUpContents places them and wires the
 * touch events. Touch down shrinks one icon, while the end of the touch restores the whole item.
 * Both animations go through the same animator member, and the closures hold the item or its icon
 * weakly.
 */
#include "engine/toolkit/toolbar/DoubleToolbarButton.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double DOUBLE_IMAGE_TOP = 9;
constexpr double DOUBLE_IMAGE_SIZE = 21;
constexpr double IMAGE_SIDE_INSET = 20;

// The icon is laid out by constraints, hence the mask translation is off. It takes no touches
// itself; the button over it does.
std::shared_ptr<ui::ImageView> makeIcon() {
    auto view = std::make_shared<ui::ImageView>();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setContentMode(ui::ContentMode::scaleAspectFit);
    view->setTintColor(theme::colors().foreground);
    view->setUserInteractionEnabled(false);
    return view;
}

// Template rendering lets the icon take the view's tint colour instead of its own colours. A
// missing image stays null.
std::shared_ptr<const ui::Image> templated(std::shared_ptr<const ui::Image> image) {
    return image ? image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate) : nullptr;
}

}  // namespace

std::shared_ptr<DoubleToolbarButton> DoubleToolbarButton::create(std::shared_ptr<const ui::Image> leftImage,
                                                                 std::shared_ptr<const ui::Image> rightImage,
                                                                 std::string title) {
    auto item = built(std::make_shared<DoubleToolbarButton>());
    item->mLeftImage->setImage(templated(std::move(leftImage)));
    item->mRightImage->setImage(templated(std::move(rightImage)));
    item->setTitle(std::move(title));
    (void)HoverGestureRecognizer::addHoverScaleEffect(item->mLeftButton, item->mLeftImage);
    (void)HoverGestureRecognizer::addHoverScaleEffect(item->mRightButton, item->mRightImage);
    return item;
}

DoubleToolbarButton::DoubleToolbarButton()
    : ExpandingToolbarItem(graphics::Rect{{0, 0}, SIZE}),
      mLeftButton(Button::make(ui::ButtonType::system)),
      mRightButton(Button::make(ui::ButtonType::system)),
      mLeftImage(makeIcon()),
      mRightImage(makeIcon()) {
    // A factor of 1 leaves the width unchanged in compact mode.
    compactWidthFactor = 1;
}

DoubleToolbarButton::~DoubleToolbarButton() = default;

// Needs an item already owned by a shared_ptr, because shared_from_this is called below; it
// therefore can't run from the constructor.
void DoubleToolbarButton::setUpContents() {
    addSubview(mLeftImage);
    addSubview(mRightImage);
    // In the 120-point item the left icon spans 20 to 41 and the right one 79 to 100, so each lies
    // within its own 60-point half. Vertically both span 9 to 30.
    mLeftImageLeft = mLeftImage->leftAnchor().constraint(leftAnchor(), IMAGE_SIDE_INSET);
    mRightImageRight = mRightImage->rightAnchor().constraint(rightAnchor(), -IMAGE_SIDE_INSET);
    ui::LayoutConstraint::activate({
        mLeftImage->widthAnchor().constraintEqualToConstant(DOUBLE_IMAGE_SIZE),
        mLeftImage->heightAnchor().constraintEqualToConstant(DOUBLE_IMAGE_SIZE),
        mLeftImage->topAnchor().constraint(topAnchor(), DOUBLE_IMAGE_TOP),
        mLeftImageLeft,
        mRightImage->widthAnchor().constraintEqualToConstant(DOUBLE_IMAGE_SIZE),
        mRightImage->heightAnchor().constraintEqualToConstant(DOUBLE_IMAGE_SIZE),
        mRightImage->topAnchor().constraint(topAnchor(), DOUBLE_IMAGE_TOP),
        mRightImageRight,
    });

    const graphics::Size b = bounds().size;
    mLeftButton->setFrame({{0, 0}, {b.width / 2, b.height}});
    mRightButton->setFrame({{b.width / 2, 0}, {b.width / 2, b.height}});
    // Each button may stretch in width and in the margin towards the other half, so the two go on
    // sharing the item when its size changes.
    mLeftButton->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT |
                                     ui::AUTORESIZING_FLEXIBLE_RIGHT_MARGIN);
    mRightButton->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT |
                                      ui::AUTORESIZING_FLEXIBLE_LEFT_MARGIN);
    mLeftButton->setAccessibilityIdentifier("expandingToolbar.left");
    mRightButton->setAccessibilityIdentifier("expandingToolbar.right");
    // The buttons are added after the icons and so lie above them, which lets a whole half take
    // the touch and not just the 21-point icon.
    addSubview(mLeftButton);
    addSubview(mRightButton);

    // The item owns the buttons and the buttons own these actions; a strong capture would form a
    // cycle and the item would never be freed.
    const std::weak_ptr<DoubleToolbarButton> weak = std::static_pointer_cast<DoubleToolbarButton>(shared_from_this());
    // wire borrows `weak` by reference, which is fine as it is used only within this method. The
    // actions it stores outlive the call and so capture their own copy.
    const auto wire = [&weak](Button& button, void (DoubleToolbarButton::*pressed)()) {
        button.addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [weak, pressed](ui::Control&) {
            if (const auto self = weak.lock()) ((*self).*pressed)();
        });
        // Leaving the button restores the icon while the finger is still down, and no action here
        // shrinks it again if the finger returns. Cancel is included so that an interrupted touch
        // doesn't leave the icon small.
        button.addAction(ui::CONTROL_EVENT_TOUCH_DRAG_OUTSIDE | ui::CONTROL_EVENT_TOUCH_UP_INSIDE |
                             ui::CONTROL_EVENT_TOUCH_CANCEL,
                         [weak](ui::Control&) {
                             if (const auto self = weak.lock()) self->setTransformToNormal();
                         });
        // This runs in addition to the reset above, and only for a touch that ends inside; a
        // cancelled or dragged-off touch leaves the tints alone.
        button.addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [weak](ui::Control&) {
            if (const auto self = weak.lock()) self->refreshAllButtonTints();
        });
    };
    wire(*mLeftButton, &DoubleToolbarButton::setLeftToPressed);
    wire(*mRightButton, &DoubleToolbarButton::setRightToPressed);
}

// A new closure replaces the previous one; there is no list of listeners.
DoubleToolbarButton& DoubleToolbarButton::setOnLeftPress(std::function<void()> onPress) {
    mLeftButton->onPress = std::move(onPress);
    return *this;
}

DoubleToolbarButton& DoubleToolbarButton::setOnRightPress(std::function<void()> onPress) {
    mRightButton->onPress = std::move(onPress);
    return *this;
}

void DoubleToolbarButton::press(const std::shared_ptr<ui::ImageView>& image) {
    const std::weak_ptr<ui::ImageView> weak = image;
    (void)animateInToolbar(mPressAnimator, [weak] {
        if (const auto view = weak.lock()) {
            view->setAlpha(PRESSED_ALPHA);
            view->setTransform(scaleTransform(PRESSED_SCALE, PRESSED_SCALE));
        }
    });
}

void DoubleToolbarButton::setLeftToPressed() { press(mLeftImage); }

void DoubleToolbarButton::setRightToPressed() { press(mRightImage); }

// Restores the item and both icons without asking which side was pressed, so one method serves
// either button and also clears a press left over on the other side.
void DoubleToolbarButton::setTransformToNormal() {
    const std::weak_ptr<DoubleToolbarButton> weak = std::static_pointer_cast<DoubleToolbarButton>(shared_from_this());
    (void)animateInToolbar(mPressAnimator, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // The raw pointers stay valid through the loop because `self` holds the item, which owns
        // both icons.
        for (ui::View* view : {static_cast<ui::View*>(self.get()), static_cast<ui::View*>(self->mLeftImage.get()),
                               static_cast<ui::View*>(self->mRightImage.get())}) {
            view->setAlpha(1);
            view->setTransform(graphics::AffineTransform::identity);
        }
    });
}

}  // namespace pemlark
