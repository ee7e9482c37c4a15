/*
 * Wraps a platform animator so that its end is counted in a group, and moves a view towards a
 * point frame by frame. A ViewAnimator raises the group's counter on start and lowers it through
 * signalGroupCompletion, reached either from the platform completion or from stopAnimation; a flag
 * lets only the first of the two count. TargetViewAnimator uses no group and steps the view's
 * centre from a display link.
 */
#include "engine/toolkit/animation/ViewAnimator.hpp"

#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/View.hpp"

namespace pemlark {

ViewAnimatorGroup& ViewAnimatorGroup::addCompletion(std::function<void()> completion) {
    completions.push_back(std::move(completion));
    return *this;
}

std::shared_ptr<ViewAnimator> ViewAnimator::make(double duration, ui::AnimationCurve curve,
                                                 std::function<void()> animations) {
    return std::make_shared<ViewAnimator>(Passkey{}, ui::Animator::make(duration, curve, std::move(animations)));
}

std::shared_ptr<ViewAnimator> ViewAnimator::make(double duration, ui::TimingFunction curve,
                                                 std::function<void()> animations) {
    return std::make_shared<ViewAnimator>(Passkey{}, ui::Animator::make(duration, curve, std::move(animations)));
}

std::shared_ptr<ViewAnimator> ViewAnimator::make(double duration, double dampingRatio,
                                                 std::function<void()> animations) {
    return std::make_shared<ViewAnimator>(Passkey{},
                                          ui::Animator::make(duration, dampingRatio, std::move(animations)));
}

ViewAnimator::ViewAnimator(Passkey, std::shared_ptr<ui::Animator> animator) : mAnimator(std::move(animator)) {}

// Call before startAnimation: the counter goes up there, so a group joined later would be lowered
// without having been raised.
void ViewAnimator::add(const std::shared_ptr<ViewAnimatorGroup>& group) {
    mGroup = group;
    std::weak_ptr<ViewAnimator> weak = weak_from_this();
    mAnimator->addCompletion([weak](ui::AnimatingPosition) {
        if (auto self = weak.lock()) self->signalGroupCompletion();
    });
}

void ViewAnimator::startAnimation() {
    // Lets an animator that is started again report its end again.
    mAlreadySignalled = false;
    if (mGroup) ++mGroup->counter;
    mSelf = shared_from_this();
    // Weak, because this object owns the platform animator that stores the closure; a strong
    // capture would be a cycle.
    mAnimator->addCompletion([weak = weak_from_this()](ui::AnimatingPosition) {
        if (auto self = weak.lock()) self->mSelf.reset();
    });
    mAnimator->startAnimation();
}

void ViewAnimator::stopAnimation(bool withoutFinishing) {
    // Group completions or the reset of mSelf may drop the last other reference while this method
    // still runs.
    const auto keep = shared_from_this();
    mAnimator->stopAnimation(withoutFinishing);
    signalGroupCompletion();
    if (withoutFinishing) mSelf.reset();
}

void ViewAnimator::signalGroupCompletion() {
    if (mAlreadySignalled) return;
    mAlreadySignalled = true;
    if (!mGroup) return;
    const auto group = mGroup;  // a completion may drop this animator
    // With two animators started the counter is 2: the first end leaves 1 and returns, the second
    // reaches 0 and runs the completions.
    if (--group->counter > 0) return;
    const auto completions = group->completions;  // a completion may add others
    for (const auto& completion : completions)
        if (completion) completion();
}

TargetViewAnimator::TargetViewAnimator(const std::shared_ptr<ui::View>& view, graphics::Point t, double d)
    : target(t), delay(d), mView(view) {}

TargetViewAnimator::~TargetViewAnimator() {
    if (mDisplayLink) mDisplayLink->invalidate();
}

void TargetViewAnimator::startAnimation() {
    // The old link's closure holds the animator too, so without this a second start would leave
    // two links stepping the view.
    if (mDisplayLink) mDisplayLink->invalidate();
    // The link holds the animator until it is stopped.
    mDisplayLink = ui::DisplayLink::make([self = shared_from_this()] { self->update(); });
    mDisplayLink->addToMainRunLoop();
}

void TargetViewAnimator::stopAnimation(bool withoutFinishing) {
    if (mDisplayLink) mDisplayLink->invalidate();
    mDisplayLink.reset();
    if (!withoutFinishing)
        if (auto v = mView.lock()) v->setCenter(target);
}

void TargetViewAnimator::update() {
    const auto v = mView.lock();
    if (!v) return;
    const graphics::Point c = v->center();
    // With delay 0.9, a centre at 0 and a target at 100, the frames give 10, 19, 27.1. The step is
    // per refresh, not per second, so a faster display arrives sooner.
    v->setCenter({delay * c.x + (1 - delay) * target.x, delay * c.y + (1 - delay) * target.y});
}

}  // namespace pemlark
