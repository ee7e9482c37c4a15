/*
 * Scales a wrapper view down on a press and back to full size on a release. Touches arrive by two
 * routes, the actions that install puts on a wrapped control and the wrapper's own touch
 * overrides, and both end in animatePress or animateDepress. These hand a fresh animator to
 * replaceAnimator, which keeps the current one in mAnimator. The closures hold the wrapper weakly,
 * so neither the control nor an animator keeps it alive.
 */
#include "engine/toolkit/animation/AnimatedPressView.hpp"

#include "platform/ui/controls/Control.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

AnimatedPressView::AnimatedPressView() = default;

AnimatedPressView::~AnimatedPressView() {
    if (mAnimator) mAnimator->stopAnimation(true);
}

// The wrapper must already belong to a shared_ptr, as wrap arranges with make_shared: otherwise
// weak_from_this is empty and the control's actions find no wrapper to animate.
void AnimatedPressView::install(const std::shared_ptr<ui::View>& view, const Options& options) {
    mOptions = options;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(view);
    ui::LayoutConstraint::activate({leftAnchor().constraint(view->leftAnchor()),
                                    rightAnchor().constraint(view->rightAnchor()),
                                    topAnchor().constraint(view->topAnchor()),
                                    bottomAnchor().constraint(view->bottomAnchor())});
    if (auto* control = dynamic_cast<ui::Control*>(view.get())) {
        std::weak_ptr<ui::View> weak = weak_from_this();
        const auto self = [weak] { return std::static_pointer_cast<AnimatedPressView>(weak.lock()); };
        control->addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [self](ui::Control&) {
            if (auto w = self()) w->animatePress();
        });
        // Each way a touch can end counts as a release. Without the cancel event the wrapper would
        // stay shrunk when the system takes the touch away.
        control->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE | ui::CONTROL_EVENT_TOUCH_UP_OUTSIDE |
                               ui::CONTROL_EVENT_TOUCH_CANCEL,
                           [self](ui::Control&) {
                               if (auto w = self()) w->animateDepress();
                           });
    }
}

// The running animation stops where it stands and the new one starts from there.
void AnimatedPressView::replaceAnimator(std::shared_ptr<ui::Animator> animator) {
    if (mAnimator) mAnimator->stopAnimation(true);
    mAnimator = std::move(animator);
    mAnimator->startAnimation();
}

void AnimatedPressView::animatePress() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    replaceAnimator(ui::Animator::make(PRESS_DURATION, ui::AnimationCurve::easeOut, [weak] {
        if (auto self = std::static_pointer_cast<AnimatedPressView>(weak.lock())) {
            // Read when the closure runs. At the default 0.95 both axes shrink with no shift, so a
            // wrapper 200 wide shows 190 wide.
            const double s = self->mOptions.pressScale;
            self->setTransform({s, 0, 0, s, 0, 0});
        }
    }));
}

void AnimatedPressView::animateDepress() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    replaceAnimator(ui::Animator::make(RELEASE_DURATION, RELEASE_DAMPING, [weak] {
        if (auto self = weak.lock()) self->setTransform(graphics::AffineTransform::identity);
    }));
}

void AnimatedPressView::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::View::touchesBegan(touches, event);
    if (!touches.empty()) animatePress();
}

void AnimatedPressView::touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::View::touchesEnded(touches, event);
    animateDepress();
}

void AnimatedPressView::touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::View::touchesCancelled(touches, event);
    animateDepress();
}

}  // namespace pemlark
