/*
 * Slides a panel in and out of its parent by switching the constant of one edge constraint between
 * a collapsed and an expanded value. Installing computes both values from the options and pins the
 * panel; presenting and dismissing hand one of them to moveTo(), which applies it at once or
 * through an animator. Options, constants and constraints belong together, so a move has no effect
 * until the panel has been installed.
 */
#include "engine/toolkit/panels/SlidingPanelView.hpp"

#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {

SlidingPanelView::SlidingPanelView() = default;
SlidingPanelView::~SlidingPanelView() = default;

void SlidingPanelView::setSlidingState(SlidingState state) {
    if (state == mSlidingState) return;
    // Called while mSlidingState still holds the old state, and not at all when the state stays
    // the same.
    if (onSlidingStateWillChange) onSlidingStateWillChange();
    mSlidingState = state;
}

void SlidingPanelView::install(ui::View& parent, const Options& o) {
    const double s = sign(o.slideOutDirection);
    mCollapsedConstant = s * o.collapsedMargin;
    // The distance falls back to the panel's own size. With a sign of -1, no margin and a size of
    // 300, the constants are 0 and -300.
    mExpandedConstant = mCollapsedConstant + s * o.slidingDistance.value_or(o.fixedDimension);
    switch (o.slideOutDirection) {
    case SlidingDirection::left:
    case SlidingDirection::right:
        mDimension = widthAnchor().constraintEqualToConstant(o.fixedDimension);
        mLeading = topAnchor().constraint(parent.topAnchor(), o.flexibleDimensionLeadingInset);
        // The inset is negated because the constant is measured from the parent's far edge, and a
        // positive one would push the panel past it.
        mTrailing = bottomAnchor().constraint(parent.bottomAnchor(), -o.flexibleDimensionTrailingInset);
        // The panel's near edge is tied to the opposite side of the parent: sliding left starts at
        // the parent's right edge, so at constant 0 the panel lies just outside it.
        mSliding = o.slideOutDirection == SlidingDirection::left
                       ? leftAnchor().constraint(parent.rightAnchor(), mCollapsedConstant)
                       : rightAnchor().constraint(parent.leftAnchor(), mCollapsedConstant);
        break;
    case SlidingDirection::up:
    case SlidingDirection::down:
        mDimension = heightAnchor().constraintEqualToConstant(o.fixedDimension);
        mLeading = leftAnchor().constraint(parent.leftAnchor(), o.flexibleDimensionLeadingInset);
        mTrailing = rightAnchor().constraint(parent.rightAnchor(), -o.flexibleDimensionTrailingInset);
        mSliding = o.slideOutDirection == SlidingDirection::up
                       ? topAnchor().constraint(parent.bottomAnchor(), mCollapsedConstant)
                       : bottomAnchor().constraint(parent.topAnchor(), mCollapsedConstant);
        break;
    }
    ui::LayoutConstraint::activate({mDimension, mSliding, mLeading, mTrailing});
    // The constraint is made collapsed; a panel refreshed while open has to return to its expanded
    // place.
    if (mSlidingState == SlidingState::expanded) mSliding->setConstant(mExpandedConstant);
    mOptions = o;
}

void SlidingPanelView::refresh(const Options& options) {
    const auto parent = superview();
    if (!parent) return;
    const auto& siblings = parent->subviews();
    const auto at = std::find(siblings.begin(), siblings.end(), shared_from_this());
    if (at == siblings.end()) return;
    // Taken before the removal, so that the panel goes back to the same depth among its siblings.
    const size_t index = size_t(at - siblings.begin());
    // This strong reference keeps the panel alive between leaving the parent and being inserted
    // again.
    const auto self = std::static_pointer_cast<SlidingPanelView>(shared_from_this());
    // Leaving the parent drops the constraints between the panel and the rest; its own size
    // constraint goes with the others.
    for (const auto& c : {mDimension, mSliding, mLeading, mTrailing})
        if (c) c->setActive(false);
    removeFromSuperview();
    parent->insertSubview(self, index);
    install(*parent, options);
}

void SlidingPanelView::slide(std::function<void()> change, Completion completion) {
    const auto& type = mOptions.animationType;
    mAnimator = type.isSpring ? ui::Animator::make(mOptions.slidingDuration, type.dampingRatio, std::move(change))
                              : ui::Animator::make(mOptions.slidingDuration, type.curve, std::move(change));
    // The panel owns the animator, so a strong capture in its completion would form a cycle.
    std::weak_ptr<ui::View> weak = weak_from_this();
    mAnimator->addCompletion([weak](ui::AnimatingPosition) {
        if (auto self = std::static_pointer_cast<SlidingPanelView>(weak.lock())) self->mAnimating = false;
    });
    if (completion)
        mAnimator->addCompletion([completion = std::move(completion)](ui::AnimatingPosition position) {
            // Runs only if the animation reaches its end, whereas mAnimating is cleared at
            // whatever position it finishes.
            if (position == ui::AnimatingPosition::end) completion();
        });
    mAnimator->startAnimation();
    mAnimating = true;
}

void SlidingPanelView::moveTo(double constant, bool animated, Completion completion) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto change = [weak, constant] {
        auto self = std::static_pointer_cast<SlidingPanelView>(weak.lock());
        if (!self || !self->mSliding) return;
        self->mSliding->setConstant(constant);
        // Laying out inside the change block is what makes the frames move with the animation; the
        // new constant alone would wait for a later layout pass.
        if (auto parent = self->superview()) parent->layoutIfNeeded();
    };
    if (animated) {
        slide(std::move(change), std::move(completion));
    } else {
        change();
        if (completion) completion();
    }
}

void SlidingPanelView::present(bool animated, Completion completion) {
    moveTo(mExpandedConstant, animated, std::move(completion));
    // Set as soon as the slide has started, not when it ends, so toggle() during a running slide
    // turns it around.
    setSlidingState(SlidingState::expanded);
}

void SlidingPanelView::dismiss(Completion completion) {
    moveTo(mCollapsedConstant, true, std::move(completion));
    setSlidingState(SlidingState::collapsed);
}

void SlidingPanelView::toggle(Completion completion) {
    if (mSlidingState == SlidingState::collapsed) present(true, std::move(completion));
    else SlidingPanelView::dismiss(std::move(completion));
}

void SlidingPanelView::resize(double fixedDimension, std::optional<double> newSlidingDistance, bool animated,
                              Completion completion) {
    const double oldDimension = mOptions.fixedDimension;
    mOptions.fixedDimension = fixedDimension;
    if (newSlidingDistance) mOptions.slidingDistance = newSlidingDistance;
    // A new distance wins, then the stored one, then the new size. Growing from 300 to 400 slides
    // by 400, but by 250 if that distance was stored earlier.
    const double distance = newSlidingDistance.value_or(mOptions.slidingDistance.value_or(fixedDimension));
    const double newExpanded = mCollapsedConstant + distance * sign(mOptions.slideOutDirection);
    if (oldDimension == fixedDimension && newExpanded == mExpandedConstant) return;
    mExpandedConstant = newExpanded;
    if (mDimension) mDimension->setConstant(fixedDimension);
    // A collapsed panel only takes its new size now; the new expanded constant is used at the next
    // present().
    if (mSlidingState == SlidingState::expanded) {
        // Marks the parent first, as moveTo() lays out only if needed and the sliding constant may
        // be unchanged when just the size differs.
        if (auto parent = superview()) parent->setNeedsLayout();
        present(animated, std::move(completion));
    } else if (completion) {
        completion();
    }
}

}  // namespace pemlark
