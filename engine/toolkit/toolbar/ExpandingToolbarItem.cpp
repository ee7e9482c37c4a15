/*
 * Sizes an item by two constraints of its own and moves it between its two heights while its title
 * fades in or out. built runs setUpBase and then setUpContents, so a kind's contents find the
 * label and both constraints in place. The bar calls expand, collapse and updateWidth, and the
 * animation borrows the bar's duration through the weak pointer. In the other direction, a button
 * inside an item reaches the rest of the row through refreshAllButtonTints.
 */
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

// The label hangs from the bottom edge. Expanded it spans y 38 to 57 of 60; collapsed it would
// span 18 to 37 of 40, across the contents, so it has to be invisible there.
constexpr double LABEL_SIDE_INSET = 4;
constexpr double LABEL_HEIGHT = 19;
constexpr double LABEL_BOTTOM_INSET = 3;

}  // namespace

std::shared_ptr<ExpandingToolbarItem> ExpandingToolbarItem::make(graphics::Rect frame) {
    return built(std::make_shared<ExpandingToolbarItem>(frame));
}

ExpandingToolbarItem::ExpandingToolbarItem(graphics::Rect frame)
    : ui::View(frame), preferredWidth(frame.size.width), mLabel(std::make_shared<ui::Label>()) {}

void ExpandingToolbarItem::setUpBase() {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    mHeight = heightAnchor().constraintEqualToConstant(COLLAPSED_HEIGHT);
    mWidth = widthAnchor().constraintEqualToConstant(frame().size.width);
    ui::LayoutConstraint::activate({mHeight, mWidth});

    const auto& c = theme::colors();
    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    mLabel->setAdjustsFontSizeToFitWidth(true);
    mLabel->setTextColor(c.foreground);
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setFont(theme::sized(theme::fontPrimaryMedium(), TITLE_FONT_SIZE));
    mLabel->setUserInteractionEnabled(false);
    addSubview(mLabel);
    ui::LayoutConstraint::activate({
        mLabel->leftAnchor().constraint(leftAnchor(), LABEL_SIDE_INSET),
        mLabel->rightAnchor().constraint(rightAnchor(), -LABEL_SIDE_INSET),
        mLabel->heightAnchor().constraintEqualToConstant(LABEL_HEIGHT),
        mLabel->bottomAnchor().constraint(bottomAnchor(), -LABEL_BOTTOM_INSET),
    });
    layer().setCornerRadius(CORNER_RADIUS);
}

ExpandingToolbarItem::~ExpandingToolbarItem() = default;

std::string ExpandingToolbarItem::title() const { return mLabel->text(); }

ExpandingToolbarItem& ExpandingToolbarItem::setTitle(std::string title) {
    // The collapsed bar shows no label: the title is the item's tooltip as well.
    setToolTip(title);
    // The text is moved away here, so the tooltip has to be set before.
    mLabel->setText(std::move(title));
    return *this;
}

ExpandingToolbarItem& ExpandingToolbarItem::setTinted(bool tinted) {
    const auto& c = theme::colors();
    setBackgroundColor(tinted ? c.accent_2 : ui::Color::clear());
    mLabel->setTextColor(tinted ? c.selectedForeground : c.foreground);
    return *this;
}

ExpandingToolbarItem& ExpandingToolbarItem::setTintCondition(std::function<bool()> condition) {
    tintCondition = std::move(condition);
    return *this;
}

ExpandingToolbarItem& ExpandingToolbarItem::setEnabledCondition(std::function<bool()> condition) {
    enabledCondition = std::move(condition);
    return *this;
}

ExpandingToolbarItem& ExpandingToolbarItem::setOnRefreshContents(std::function<void()> refresh) {
    onRefreshContents = std::move(refresh);
    return *this;
}

ExpandingToolbarItem& ExpandingToolbarItem::setPreferredWidth(double width) {
    preferredWidth = width;
    updateWidth();
    return *this;
}

// The compact factor scales a dynamic width too: 90 points at the default 0.6 become 54.
double ExpandingToolbarItem::width() const {
    const double w = dynamicPreferredWidth ? dynamicPreferredWidth() : preferredWidth;
    return compactMode ? w * compactWidthFactor : w;
}

// mWidth exists only after setUpBase, so neither this nor setPreferredWidth may be called on an
// item that has only been constructed.
void ExpandingToolbarItem::updateWidth() {
    const double w = width();
    if (mWidth->constant() != w) mWidth->setConstant(w);
}

void ExpandingToolbarItem::expand() { moveTo(EXPANDED_HEIGHT, 1); }

void ExpandingToolbarItem::collapse() { moveTo(COLLAPSED_HEIGHT, 0); }

void ExpandingToolbarItem::moveTo(double height, double labelAlpha) {
    // Both values are compared because setUpBase gives a new item the height of 40 but does not
    // hide its label; by height alone, its first collapse would be skipped.
    if (mHeight->constant() == height && mLabel->alpha() == labelAlpha) return;
    mHeight->setConstant(height);
    // The constraint already has its new value; layoutIfNeeded inside the closure turns it into
    // animated movement. The pointer is weak because the item holds the animator.
    const std::weak_ptr<ExpandingToolbarItem> weak = std::static_pointer_cast<ExpandingToolbarItem>(shared_from_this());
    (void)animateInToolbar(mAnimator, [weak, labelAlpha] {
        if (const auto self = weak.lock()) {
            self->layoutIfNeeded();
            self->mLabel->setAlpha(labelAlpha);
        }
    });
}

// The slot is the caller's, so animations in different slots run side by side, while a second one
// in the same slot stops the first.
bool ExpandingToolbarItem::animateInToolbar(std::shared_ptr<ui::Animator>& slot, std::function<void()> animations) {
    const auto toolbar = mToolbar.lock();
    if (!toolbar) return false;
    if (slot && slot->state() == ui::AnimatingState::active) slot->stopAnimation(true);
    slot = ui::Animator::make(toolbar->animationDuration, ui::AnimationCurve::easeInOut, std::move(animations));
    slot->startAnimation();
    return true;
}

void ExpandingToolbarItem::refreshAllButtonTints() {
    if (const auto toolbar = mToolbar.lock()) toolbar->refreshItems();
}

}  // namespace pemlark
