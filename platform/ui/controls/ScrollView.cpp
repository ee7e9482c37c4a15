/*
 * Scrolls by moving the origin of the view's bounds, which is the content offset. Pan gestures,
 * the wheel and programmatic calls set it directly, while a display link drives timed animations
 * and the glide after a drag. One motion value says which of those two is running, and starting a
 * drag, a wheel step or a programmatic scroll to an offset stops it first. Each axis glides and
 * springs back on its own, and the motion ends when both rest. Instances need the factory method,
 * since the pan handler is connected there.
 */
#include "platform/ui/controls/ScrollView.hpp"

#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

namespace {

// How far a drag past an end shows: the overshoot squeezed, never beyond the view's side.
double rubberBand(double overshoot, double dimension) {
    // Without a side there is nothing to scale by, and the division below would be by zero.
    if (!(dimension > 0)) return 0;
    const double sign = overshoot < 0 ? -1 : 1;
    const double x = std::abs(overshoot);
    // Near the end the content follows at 0.55 of the drag, then ever less: an overshoot of 100 in
    // a view 400 long shows as about 48.
    return sign * (1 - 1 / (x * 0.55 / dimension + 1)) * dimension;
}

// Two parabolas that meet at one half: 0.25 gives 0.125 and 0.75 gives 0.875. The clamp makes a
// tick that comes after the end give exactly 1.
double easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace

// Empty defaults let a delegate override just the calls it wants.
void ScrollViewDelegate::scrollViewDidScroll(ScrollView&) {}
void ScrollViewDelegate::scrollViewWillBeginDragging(ScrollView&) {}
void ScrollViewDelegate::scrollViewDidEndDragging(ScrollView&, bool) {}
void ScrollViewDelegate::scrollViewDidEndDecelerating(ScrollView&) {}
void ScrollViewDelegate::scrollViewDidEndScrollingAnimation(ScrollView&) {}

ScrollView::ScrollView(graphics::Rect frame) : View(frame), mPan(std::make_shared<PanRecognizer>()) {
    setClipsToBounds(true);
    mPan->pansWithScrollWheel = false;  // the view scrolls by the wheel itself
    mPan->setDelaysTouchesBegan(true);
}

ScrollView::~ScrollView() {
    if (mLink) mLink->invalidate();
}

std::shared_ptr<ScrollView> ScrollView::make(graphics::Rect frame) {
    auto view = std::make_shared<ScrollView>(frame);
    view->setUp();
    return view;
}

// Kept out of the constructor because weak_from_this() yields nothing until a shared pointer owns
// the view. The handler holds the view weakly; a strong pointer would form a cycle through the
// recognizer the view owns.
void ScrollView::setUp() {
    std::weak_ptr<View> weak = weak_from_this();
    mPan->addTarget([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->pan();
    });
    addGestureRecognizer(mPan);
}

// Does not limit the offset or stop a running motion, since dragging and the display link's ticks
// come through here with offsets past the ends. An unchanged offset returns early, so the delegate
// hears of real moves only.
void ScrollView::setContentOffset(graphics::Point offset) {
    graphics::Rect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

// Stopping first tells the delegate that the earlier motion ended before the new one begins. The
// target is taken as given, even beyond the ends.
void ScrollView::setContentOffset(graphics::Point offset, bool animated) {
    stopMotion();
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    mAnimationFrom = contentOffset();
    mAnimationTo = offset;
    mAnimationStart = mediaTime();
    startMotion(Motion::animating);
}

graphics::Point ScrollView::minimumContentOffset() const { return {-mContentInset.left, -mContentInset.top}; }

// Content 1000 high with a bottom inset of 20 in a view 600 high ends at 420. For content shorter
// than the view the maximum becomes the minimum, which also keeps the bounds in the order
// std::clamp requires.
graphics::Point ScrollView::maximumContentOffset() const {
    const graphics::Point lo = minimumContentOffset();
    return {std::max(lo.x, mContentSize.width + mContentInset.right - bounds().width()),
            std::max(lo.y, mContentSize.height + mContentInset.bottom - bounds().height())};
}

graphics::Point ScrollView::clamped(graphics::Point offset) const {
    const graphics::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

// Moves as little as needed. With 0 to 100 visible, a rectangle from 80 to 130 moves the offset by
// 30. One from 150 to 300 is too long to fit, so it moves by 150 to show its start, not by 200 to
// show its end.
void ScrollView::scrollRectToVisible(graphics::Rect rect, bool animated) {
    const graphics::Rect b = bounds();
    const graphics::Point offset = contentOffset();
    const auto along = [](double at, double visibleMin, double visibleMax, double rectMin, double rectMax) {
        if (rectMin < visibleMin) return at - (visibleMin - rectMin);
        if (rectMax > visibleMax) return at + std::min(rectMax - visibleMax, rectMin - visibleMin);
        return at;
    };
    const graphics::Point target{
        along(offset.x, offset.x + mContentInset.left, offset.x + b.width() - mContentInset.right, rect.minX(), rect.maxX()),
        along(offset.y, offset.y + mContentInset.top, offset.y + b.height() - mContentInset.bottom, rect.minY(), rect.maxY())};
    setContentOffset(clamped(target), animated);
}

// The recognizer's enabled flag is the only record of this setting, and the wheel handler checks
// it too.
bool ScrollView::isScrollEnabled() const { return mPan->isEnabled(); }

void ScrollView::setScrollEnabled(bool enabled) { mPan->setEnabled(enabled); }

void ScrollView::setDecelerationRate(double rate) {
    // Both ends are excluded because the glide divides by the rate's logarithm, which is zero at 1
    // and not finite at 0.
    if (rate > 0 && rate < 1) mDecelerationRate = rate;
}

bool ScrollView::delaysContentTouches() const { return mPan->delaysTouchesBegan(); }
void ScrollView::setDelaysContentTouches(bool delays) { mPan->setDelaysTouchesBegan(delays); }
bool ScrollView::canCancelContentTouches() const { return mPan->cancelsTouchesInView(); }
void ScrollView::setCanCancelContentTouches(bool cancels) { mPan->setCancelsTouchesInView(cancels); }

bool ScrollView::scrolls(bool horizontal) const {
    const graphics::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return horizontal ? (hi.x > lo.x || (mBounces && mAlwaysBounceHorizontal))
                      : (hi.y > lo.y || (mBounces && mAlwaysBounceVertical));
}

bool ScrollView::bouncesAlong(bool horizontal) const { return mBounces && scrolls(horizontal); }

// Works from the raw offset of the drag, not the one on show, so the rubber band is not applied to
// its own result. An axis that cannot scroll keeps the offset it had at the start, brought within
// the ends.
graphics::Point ScrollView::dragged(graphics::Point raw) const {
    const graphics::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const graphics::Point start = mPanStartOffset;
    const auto axis = [&](bool horizontal, double value, double low, double high, double from, double side) {
        if (!scrolls(horizontal)) return std::clamp(from, low, high);
        if (!bouncesAlong(horizontal)) return std::clamp(value, low, high);
        if (value < low) return low + rubberBand(value - low, side);
        if (value > high) return high + rubberBand(value - high, side);
        return value;
    };
    return {axis(true, raw.x, lo.x, hi.x, start.x, bounds().width()),
            axis(false, raw.y, lo.y, hi.y, start.y, bounds().height())};
}

void ScrollView::pan() {
    const auto state = mPan->state();
    if (state == GestureRecognizer::State::began) {
        stopMotion();
        mPanStartOffset = contentOffset();
        mDragging = true;
        mLock = Lock::none;
        if (mDirectionalLock) {
            const graphics::Point t = mPan->translation(this);
            // An axis locks when its movement is more than twice the other's: 10 by 4 locks
            // horizontally, 10 by 6 leaves both free. This is decided once, as the drag begins.
            if (std::abs(t.x) > 2 * std::abs(t.y)) mLock = Lock::horizontal;
            else if (std::abs(t.y) > 2 * std::abs(t.x)) mLock = Lock::vertical;
        }
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    if (state == GestureRecognizer::State::began || state == GestureRecognizer::State::changed) {
        graphics::Point t = mPan->translation(this);
        if (mLock == Lock::horizontal) t.y = 0;
        if (mLock == Lock::vertical) t.x = 0;
        // The rubber band keeps the start of the overshoot where the drag crossed the end.
        setContentOffset(dragged({mPanStartOffset.x - t.x, mPanStartOffset.y - t.y}));
        return;
    }
    if (state != GestureRecognizer::State::ended && state != GestureRecognizer::State::cancelled) return;
    mDragging = false;
    graphics::Point v = mPan->velocity(this);
    // The offset runs against the finger: dragging up moves the content up and makes the offset
    // grow.
    v = {-v.x, -v.y};
    if (mLock == Lock::horizontal || !scrolls(false)) v.y = 0;
    if (mLock == Lock::vertical || !scrolls(true)) v.x = 0;
    if (state == GestureRecognizer::State::cancelled) v = {};
    mAxes[0] = Axis{v.x};
    mAxes[1] = Axis{v.y};
    const graphics::Point offset = contentOffset();
    // An offset left past an end needs the spring even at zero velocity, as after a cancelled
    // drag; otherwise the content would stay there.
    const bool outside = clamped(offset) != offset;
    const bool moving = std::hypot(v.x, v.y) >= MINIMUM_VELOCITY;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, moving || outside);
    if (moving || outside) startMotion(Motion::decelerating);
}

bool ScrollView::scrollWheel(const ScrollInput& input) {
    if (input.zoom || !isScrollEnabled() || mDragging) return false;
    const graphics::Point offset = contentOffset();
    graphics::Point target{offset.x + input.delta.x, offset.y + input.delta.y};
    if (!scrolls(true)) target.x = offset.x;
    if (!scrolls(false)) target.y = offset.y;
    // The wheel stays within the ends; what it cannot take goes on to the views behind.
    const graphics::Point limited = clamped(target);
    // An axis without wheel input keeps its offset even when that lies past an end, so a vertical
    // wheel step does not snap a horizontal overshoot. At 90 of at most 100, a step of 30 moves to
    // 100 and is consumed; the next one returns false.
    const graphics::Point reachable{input.delta.x == 0 ? offset.x : limited.x, input.delta.y == 0 ? offset.y : limited.y};
    if (reachable == offset) return false;
    stopMotion();
    setContentOffset(reachable);
    return true;
}

void ScrollView::startMotion(Motion motion) {
    mMotion = motion;
    // Starting the clock here keeps the first tick from counting the idle time before the motion.
    mLastRefresh = mediaTime();
    if (!mLink) {
        std::weak_ptr<View> weak = weak_from_this();
        mLink = DisplayLink::make([weak] {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->refresh();
        });
    }
    mLink->addToMainRunLoop();
}

void ScrollView::stopMotion() {
    // The state is cleared before the delegate is called, so a motion the delegate starts in reply
    // is not wiped, and a second stop reports nothing.
    const Motion was = mMotion;
    mMotion = Motion::none;
    mAxes[0] = mAxes[1] = Axis{};
    if (mLink) mLink->removeFromMainRunLoop();
    if (was == Motion::animating)
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
    if (was == Motion::decelerating)
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
}

// Advances one axis and returns whether it still moves. It glides until it leaves the range, then
// switches to the spring for good, until that comes to rest.
bool ScrollView::stepAxis(Axis& a, double& offset, double lo, double hi, double now, double dt) {
    if (!a.springing) {
        if (a.velocity != 0) {
            // v(t) = v₀·rate^(1000 t); the offset moves by its integral.
            const double k = 1000 * std::log(mDecelerationRate);
            // The exact integral makes the distance independent of the tick rate. At a rate of
            // 0.998 and a velocity of 1000, a step of 0.1 moves about 90.6 and leaves about 819.
            // The offset has to be updated before the velocity it uses decays.
            const double decay = std::exp(k * dt);
            offset += a.velocity * (decay - 1) / k;
            a.velocity *= decay;
            if (std::abs(a.velocity) < MINIMUM_VELOCITY) a.velocity = 0;
        }
        if (offset >= lo && offset <= hi) return a.velocity != 0;
        if (!mBounces) {
            offset = std::clamp(offset, lo, hi);
            a.velocity = 0;
            return false;
        }
        // Past an end: a critically damped spring brings it back.
        a.springing = true;
        a.springStart = now;
        // Signed distance from the nearest end: positive past the high one, negative past the low
        // one. The sign later tells which end to return to.
        a.springFrom = offset - std::clamp(offset, lo, hi);
        a.springVelocity = a.velocity;
        a.velocity = 0;
        return true;
    }
    const double target = a.springFrom > 0 ? hi : lo;
    const double w = BOUNCE_STIFFNESS, t = now - a.springStart;
    const double e = std::exp(-w * t);
    // At t = 0 this equals the starting overshoot, and its derivative v equals the glide's last
    // velocity, so the change from glide to spring shows no jump.
    const double x = (a.springFrom + (a.springVelocity + w * a.springFrom) * t) * e;
    const double v = (a.springVelocity - w * (a.springVelocity + w * a.springFrom) * t) * e;
    // Both must be small, as a fast spring can be near the end while still moving. The offset then
    // lands exactly on the end.
    if (std::abs(x) < 0.1 && std::abs(v) < MINIMUM_VELOCITY) {
        offset = target;
        a = Axis{};
        return false;
    }
    offset = target + x;
    return true;
}

void ScrollView::refresh() {
    const double now = mediaTime();
    const double dt = std::max(0.0, now - mLastRefresh);
    mLastRefresh = now;
    if (mMotion == Motion::animating) {
        const double t = ANIMATION_DURATION > 0 ? (now - mAnimationStart) / ANIMATION_DURATION : 1;
        const double e = easeInOut(t);
        setContentOffset({mAnimationFrom.x + (mAnimationTo.x - mAnimationFrom.x) * e,
                          mAnimationFrom.y + (mAnimationTo.y - mAnimationFrom.y) * e});
        // The last offset is set before stopping, so the delegate hears of the final scroll before
        // the end of the animation.
        if (t >= 1) stopMotion();
        return;
    }
    if (mMotion != Motion::decelerating) {
        stopMotion();
        return;
    }
    const graphics::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    graphics::Point offset = contentOffset();
    // Both axes are stepped before either result is tested; joining the calls in one condition
    // could skip the second axis.
    const bool movingX = stepAxis(mAxes[0], offset.x, lo.x, hi.x, now, dt);
    const bool movingY = stepAxis(mAxes[1], offset.y, lo.y, hi.y, now, dt);
    setContentOffset(offset);
    if (!movingX && !movingY) stopMotion();
}

}  // namespace pemlark::ui
