/*
 * Draws a fill inside a track by resizing a single subview. Progress, layout and tint changes all
 * end in two shared helpers, one computing the fill's frame from the bounds and the other setting
 * both colours. The fill exists from construction but joins the view tree only when the view gets
 * its superview callback.
 */
#include "platform/ui/controls/ProgressView.hpp"

#include "platform/ui/core/Animator.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

ProgressView::ProgressView(graphics::Rect frame) : View(frame), mBar(std::make_shared<View>(graphics::Rect{})) {
    setClipsToBounds(true);
    // The bar joins once the view is owned (addSubview needs the view's pointer).
    restyle();
    setNeedsLayout();
}

void ProgressView::didMoveToSuperview() {
    if (mBar->superview().get() != this) {
        addSubview(mBar);
        setNeedsLayout();
    }
}

void ProgressView::setProgress(double progress, bool animated) {
    // NaN and infinities become 0, so positive infinity empties the bar. A stored NaN would defeat
    // the equality test below, as NaN equals nothing.
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0;
    if (progress == mProgress) return;
    mProgress = progress;
    if (animated) {
        auto animator = Animator::make(0.25, AnimationCurve::easeInOut, [this] { mBar->setFrame(barFrame()); });
        animator->startAnimation();
    } else {
        mBar->setFrame(barFrame());
    }
}

void ProgressView::setProgressTintColor(std::optional<Color> color) {
    mProgressTint = std::move(color);
    restyle();
}

void ProgressView::setTrackTintColor(std::optional<Color> color) {
    mTrackTint = std::move(color);
    restyle();
}

graphics::Size ProgressView::intrinsicContentSize() const { return {NO_INTRINSIC_METRIC, BAR_HEIGHT}; }

// At progress 0.25 in bounds 200 wide starting at 0, the fill is 50 wide and starts at 0, or at
// 150 in a right-to-left layout.
graphics::Rect ProgressView::barFrame() const {
    const graphics::Rect b = bounds();
    const double w = b.width() * mProgress;
    const bool rtl = effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    return {{rtl ? b.maxX() - w : b.minX(), b.minY()}, {w, b.height()}};
}

void ProgressView::layoutSubviews() {
    View::layoutSubviews();
    mBar->setFrame(barFrame());
    const double radius = bounds().height() / 2;
    layer().setCornerRadius(radius);
    mBar->layer().setCornerRadius(radius);
}

void ProgressView::tintColorDidChange() { restyle(); }

void ProgressView::restyle() {
    setBackgroundColor(mTrackTint.value_or(Color::pair(Color::white(0.47, 0.2), Color::white(0.47, 0.32))));
    mBar->setBackgroundColor(mProgressTint.value_or(tintColor()));
}

}  // namespace pemlark::ui
