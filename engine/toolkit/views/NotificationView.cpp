/*
 * Builds the banner once, hidden, then runs one cycle per message: full alpha, a hold, a fade to
 * alpha 0, hidden. The animator is kept as a member so that the next show or the destructor can
 * stop it. Its callbacks hold the banner weakly, so a pending fade does not keep it alive.
 */
#include "engine/toolkit/views/NotificationView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

NotificationView::NotificationView(Passkey, graphics::Rect frame) : ui::View(frame) {}

std::shared_ptr<NotificationView> NotificationView::make(graphics::Rect frame) {
    auto banner = std::make_shared<NotificationView>(Passkey{}, frame);
    banner->build();
    return banner;
}

NotificationView::~NotificationView() {
    if (mAnimator) mAnimator->stopAnimation(true);
}

void NotificationView::build() {
    const auto& c = theme::colors();
    mLabel = std::make_shared<ui::Label>();
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setFont(theme::fontPrimary());
    mLabel->setTextColor(c.foreground);
    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mLabel);
    ui::LayoutConstraint::activate({
        mLabel->centerXAnchor().constraint(centerXAnchor()),
        mLabel->heightAnchor().constraintEqualToConstant(LABEL_HEIGHT),
        mLabel->topAnchor().constraint(topAnchor()),
    });

    // A sibling of the label, not its parent, so it must go to the back or it would cover the
    // text. A label 80 wide and 20 high gets a plate of 100 by 30.
    mPlate = std::make_shared<ui::View>();
    addSubview(mPlate);
    sendSubviewToBack(*mPlate);
    mPlate->setBackgroundColor(c.background_0);
    mPlate->layer().setCornerRadius(PLATE_CORNER_RADIUS);
    // 10 points beyond the text at the sides, 5 above and below.
    ui::fill(mLabel, mPlate, {-5, -10, -5, -10});
    setHidden(true);
}

void NotificationView::show(double duration) {
    // The label has no width constraint, so its size must be taken anew from the current text.
    mLabel->sizeToFit();
    mLabel->invalidateIntrinsicContentSize();
    // Otherwise the earlier cycle's completion could hide the new message early.
    if (mAnimator && mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    setAlpha(1);
    setHidden(false);
    const std::weak_ptr<NotificationView> weak = std::static_pointer_cast<NotificationView>(shared_from_this());
    mAnimator = ui::Animator::make(duration, ui::AnimationCurve::easeInOut, [weak] {
        if (const auto self = weak.lock()) self->setAlpha(0);
    });
    mAnimator->addCompletion([weak](ui::AnimatingPosition) {
        if (const auto self = weak.lock()) self->setHidden(true);
    });
    mAnimator->startAnimation(HOLD);
}

}  // namespace pemlark
