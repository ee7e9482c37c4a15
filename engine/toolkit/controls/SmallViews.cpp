/*
 * Builds three small views: a triangle that turns when opened, a round colour swatch and a list
 * row with an icon and a title. The triangle and the row come from make() functions, because their
 * wiring needs an object already held by a shared_ptr. A tap on the triangle goes through toggle()
 * to set(), which stores the state, notifies and turns the view. The row keeps its original
 * background aside and swaps colours as touches and selection come and go, with mSelected deciding
 * whether a finished touch restores it.
 */
#include "engine/toolkit/controls/SmallViews.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

constexpr graphics::Size TRIANGLE_BUTTON_SIZE{24, 38};
constexpr double TRIANGLE_TURN_DURATION = 0.2;
constexpr double TRIANGLE_TURN_DAMPING = 0.9;
constexpr double LIST_ICON_SPACING = 6;

// A turn about the origin without translation; pi / 2 gives {0, 1, -1, 0, 0, 0} up to rounding, a
// quarter turn.
graphics::AffineTransform rotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

}  // namespace

// Disclosure triangle.

std::shared_ptr<DisclosureTriangleView> DisclosureTriangleView::make() {
    auto view = std::make_shared<DisclosureTriangleView>();
    // The view owns the button and the button owns this closure, so a strong capture would keep
    // the view alive for good.
    const std::weak_ptr<DisclosureTriangleView> weak = view;
    view->mButton->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->toggle();
    });
    view->addSubview(view->mButton);
    ui::LayoutConstraint::activate({
        view->mButton->widthAnchor().constraintEqualToConstant(TRIANGLE_BUTTON_SIZE.width),
        view->mButton->heightAnchor().constraintEqualToConstant(TRIANGLE_BUTTON_SIZE.height),
        view->mButton->centerXAnchor().constraint(view->centerXAnchor()),
        view->mButton->centerYAnchor().constraint(view->centerYAnchor()),
    });
    return view;
}

// A system button: it shows the template arrow in its tint (a custom one in its title colour).
DisclosureTriangleView::DisclosureTriangleView() : mButton(std::make_shared<ui::PushButton>(ui::ButtonType::system)) {
    mButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    mButton->setBackgroundColor(ui::Color::clear());
    // As a template the arrow takes the button's tint, which is how setButtonTint recolours it. If
    // no image is found, the button stays without one.
    if (const auto arrow = ui::Image::named("layer_controls/closed_arrow"))
        mButton->setImage(arrow->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
    mButton->imageView()->setContentMode(ui::ContentMode::scaleAspectFill);
    mButton->setTintColor(theme::colors().foreground);
    mButton->setClipsToBounds(true);
    mButton->setAccessibilityIdentifier("disclosureTriangle.button");
}

ui::Color DisclosureTriangleView::buttonTint() const { return mButton->tintColor(); }

void DisclosureTriangleView::setButtonTint(ui::Color tint) { mButton->setTintColor(tint); }

void DisclosureTriangleView::set(bool open, bool animated, bool notifyChange) {
    // Stored before the callback, so a handler that reads the state sees the new one. The handler
    // runs before the turn starts, not after it ends.
    mOpen = open;
    if (notifyChange && valueDidChange) valueDidChange(open);
    const graphics::AffineTransform target = rotation(open ? std::numbers::pi / 2 : 0);
    if (!animated) {
        setTransform(target);
        return;
    }
    // A turn still running is stopped first, so that two animators do not drive the same
    // transform.
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    // Empty if no shared_ptr holds the view, in which case the animated turn does nothing.
    const std::weak_ptr<View> weak = weak_from_this();
    mAnimator = ui::Animator::make(TRIANGLE_TURN_DURATION, TRIANGLE_TURN_DAMPING, [weak, target] {
        if (const auto self = weak.lock()) self->setTransform(target);
    });
    mAnimator->startAnimation();
}

void DisclosureTriangleView::toggle() { set(!mOpen, true, true); }

// Colour button.

ColorButtonView::ColorButtonView(graphics::Rect frame)
    : ui::View(frame), mColorView(std::make_shared<ui::View>(graphics::Rect{{0, 0}, frame.size})) {
    mColorView->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    // Touches then land on the button view itself, not on the colour inside it.
    mColorView->setUserInteractionEnabled(false);
    addSubview(mColorView);
    // Half the width makes a circle only of a square frame: 30 by 30 gets a radius of 15.
    // layoutSubviews derives it again from the bounds after a resize.
    const double radius = frame.size.width / 2;
    mColorView->layer().setCornerRadius(radius);
    layer().setCornerRadius(radius);
    layer().setBorderWidth(1);
    layer().setBorderColor(graphics::Color{1, 1, 1, 0.5});
    setBackgroundColor(Pattern::checker_pattern().withAlphaComponent(0.3));
}

void ColorButtonView::layoutSubviews() {
    const double radius = bounds().size.width / 2;
    mColorView->layer().setCornerRadius(radius);
    layer().setCornerRadius(radius);
    ui::View::layoutSubviews();
}

void ColorButtonView::setGradient(const std::vector<RGBAColor>& colors) {
    // The parent layer keeps the gradient alive and this view only watches it, so later calls
    // reuse the layer, and a new one is made if the old is gone.
    auto gradient = mGradientLayer.lock();
    if (!gradient) {
        gradient = std::make_shared<ui::GradientLayer>();
        gradient->setType(ui::GradientLayer::Type::axial);
        // In unit coordinates both points lie on the diagonal, 0.707 apart on each axis and so
        // about 1 apart in all: the colours span the diameter of the inscribed circle.
        gradient->setStartPoint({0.1465, 0.1465});
        gradient->setEndPoint({0.8535, 0.8535});
        gradient->setCornerRadius(bounds().size.width / 2);
        gradient->setMasksToBounds(true);
        layer().addSublayer(gradient);
        mGradientLayer = gradient;
    }
    std::vector<graphics::Color> cg;
    cg.reserve(colors.size());
    for (const RGBAColor& c : colors) cg.push_back({c.rgb.r(), c.rgb.g(), c.rgb.b(), c.a});
    gradient->setColors(std::move(cg));
    gradient->setBounds(bounds());
    gradient->setFrame(bounds());
}

// List cell.

std::shared_ptr<ListCellView> ListCellView::make(graphics::Rect frame) {
    // The order matters: buildStack calls shared_from_this, which throws inside a constructor, and
    // a cell made without this function has no stack among its subviews.
    auto cell = std::make_shared<ListCellView>(frame);
    cell->setUp();
    cell->buildStack();
    return cell;
}

ListCellView::ListCellView(graphics::Rect frame)
    : CollectionViewProCell(frame),
      touchDownHighlightColor(theme::colors().accent_3),
      selectionHighlightColor(theme::colors().accent_3),
      mImageView(std::make_shared<ui::ImageView>()),
      mLabel(std::make_shared<ui::Label>()),
      mStack(std::make_shared<ui::StackView>()) {}

void ListCellView::buildStack() {
    // After construction, so that a subclass's stackInsets applies.
    mStack->setTranslatesAutoresizingMaskIntoConstraints(false);
    mStack->setAxis(ui::LayoutAxis::horizontal);
    // Fill, not fill-proportionally: the stack's proportional widths would override the icon's
    // square column; with it fixed, the title takes the rest either way.
    mStack->setDistribution(ui::StackViewDistribution::fill);
    mStack->setInsetsLayoutMarginsFromSafeArea(false);
    addSubview(mStack);
    ui::fill(shared_from_this(), mStack, stackInsets());
    mImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    mImageView->setContentMode(ui::ContentMode::center);
    mStack->addArrangedSubview(mImageView);
    mStack->setCustomSpacing(LIST_ICON_SPACING, *mImageView);
    // The layout resolves each axis on its own, so the icon's width follows the row's height
    // through a constant kept up to date.
    mIconWidth = mImageView->widthAnchor().constraintEqualToConstant(bounds().size.height);
    // The icon's height follows the cell while its width is a constant, so geometryDidChange must
    // keep the two equal.
    ui::LayoutConstraint::activate({mIconWidth, mImageView->heightAnchor().constraint(heightAnchor())});
    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    mLabel->setFont(theme::fontPrimary());
    mStack->addArrangedSubview(mLabel);
}

void ListCellView::geometryDidChange() {
    CollectionViewProCell::geometryDidChange();
    // The constraint does not exist until buildStack has run, hence the null test. When a row
    // grows from 44 to 60, the constant becomes 60 and the icon column stays square; a change of
    // width or position alone leaves the constraint untouched.
    if (mIconWidth && mIconWidth->constant() != bounds().size.height) mIconWidth->setConstant(bounds().size.height);
}

void ListCellView::setStackMargins(ui::EdgeInsets margins) {
    // Without this flag the stack would ignore its layout margins when placing the icon and title.
    mStack->setLayoutMarginsRelativeArrangement(true);
    mStack->setLayoutMargins(margins);
}

void ListCellView::saveDefaultBackground() {
    // Called before each highlight, so the first call sees the background the cell was given. Once
    // a colour is stored, later calls keep it, and a background set afterwards is replaced by the
    // stored one on deselection.
    if (!mDefaultBackgroundColor) mDefaultBackgroundColor = backgroundColor();
}

void ListCellView::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    saveDefaultBackground();
    // Deselecting restores the stored background, so saveDefaultBackground has to come first.
    setBackgroundColor(selected ? std::optional<ui::Color>(selectionHighlightColor) : mDefaultBackgroundColor);
    mSelected = selected;
}

void ListCellView::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    CollectionViewProCell::touchesBegan(touches, event);
    saveDefaultBackground();
    setBackgroundColor(touchDownHighlightColor);
}

void ListCellView::touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    CollectionViewProCell::touchesEnded(touches, event);
    // The base class runs first, so a selection made during that call already shows in mSelected
    // and its colour is not wiped here.
    if (!mSelected) setBackgroundColor(mDefaultBackgroundColor);
}

void ListCellView::touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    CollectionViewProCell::touchesCancelled(touches, event);
    // A cancelled touch needs the same restoring, or an unselected row would keep the touch-down
    // colour.
    if (!mSelected) setBackgroundColor(mDefaultBackgroundColor);
}

}  // namespace pemlark
