#include "engine/toolkit/views/NotificationView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/Animator.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/LayoutConstraint.hpp"

namespace pemlark {

NotificationView::NotificationView(graphics::Rect frame) : ui::View(frame), mLabel(std::make_shared<ui::Label>()) {
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setFont(theme::fontPrimary());
    mLabel->setTextColor(theme::colors().foreground);
    mLabel->setBackgroundColor(theme::colors().background_0);
    mLabel->layer().setCornerRadius(10);
    setHidden(true);
}

NotificationView::~NotificationView() = default;

void NotificationView::show(double duration) {
    if (!mLabel->superview()) {
        addSubview(mLabel);
        mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::LayoutConstraint::activate({mLabel->centerXAnchor().constraint(centerXAnchor()),
                                        mLabel->topAnchor().constraint(topAnchor()),
                                        mLabel->heightAnchor().constraintEqualToConstant(30)});
    }
    mLabel->sizeToFit();
    if (mAnimator) mAnimator->stopAnimation(true);
    setAlpha(1);
    setHidden(false);
    const std::weak_ptr<ui::View> weak = weak_from_this();
    mAnimator = ui::Animator::make(duration, ui::AnimationCurve::easeInOut, [weak] {
        if (const auto self = weak.lock()) self->setAlpha(0);
    });
    mAnimator->addCompletion([weak](ui::AnimatingPosition position) {
        if (const auto self = weak.lock(); self && position == ui::AnimatingPosition::end) self->setHidden(true);
    });
    mAnimator->startAnimation(HOLD);
}

}  // namespace pemlark
