/*
 * Turns touches, scroll steps and hover samples into pans, pinches, long presses, taps and hovers
 * by measuring them and calling setState. Handlers read the base class's touches(), which in the
 * end handlers still lists the touches that are lifting. Measurements are stored before setState,
 * so code that reacts to the new state reads current values. Positions and vectors are kept in
 * window points and converted to a view's coordinates when asked for. Fields carry over from one
 * event to the next, and for taps from one tap to the next, until reset() clears them for a new
 * gesture.
 */
#include "platform/ui/input/GestureRecognizers.hpp"

#include "platform/ui/core/Timer.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

using State = GestureRecognizer::State;

namespace {

// True between a gesture's beginning and its end. Pan, pinch and long press use it to choose ended
// or cancelled for a gesture that began, and failed for one that did not.
bool running(State s) { return s == State::began || s == State::changed; }

// The centroid in window points of the touches not in without.
graphics::Point centroidOf(const TouchSet& touches, const TouchSet& without = {}) {
    graphics::Point sum;
    double n = 0;
    for (const auto& t : touches) {
        if (std::find(without.begin(), without.end(), t) != without.end()) continue;
        const graphics::Point p = t->location(nullptr);
        sum.x += p.x;
        sum.y += p.y;
        n += 1;
    }
    // With no touches left to average, the result is the origin rather than a division by zero, so
    // callers that care must check the count themselves.
    return n > 0 ? graphics::Point{sum.x / n, sum.y / n} : graphics::Point{};
}

double distance(graphics::Point a, graphics::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A window-space vector in the view's coordinates.
graphics::Point vectorIn(const View* view, graphics::Point v) {
    if (!view) return v;
    // Only a, b, c and d are applied: a translation or velocity is a difference between points, so
    // the view's position must not shift it. In a view drawn at twice its size, 20 window points
    // become 10.
    const graphics::AffineTransform t = inverted(view->transformToRoot());
    return {t.a * v.x + t.c * v.y, t.b * v.x + t.d * v.y};
}

// The inverse of vectorIn, so a translation set in a view's coordinates reads back the same in
// that view while its transform stays put.
graphics::Point vectorFrom(const View* view, graphics::Point v) {
    if (!view) return v;
    const graphics::AffineTransform t = view->transformToRoot();
    return {t.a * v.x + t.c * v.y, t.b * v.x + t.d * v.y};
}

}  // namespace

// Pan.

graphics::Point PanRecognizer::centroid() const { return centroidOf(touches()); }

void PanRecognizer::rebase() {
    // Keeps the translation where it was while the set of touches changes.
    const graphics::Point c = centroid();
    // The translation so far is the last centroid minus the offset. With the centroid at x 30 and
    // the offset at 10 it is 20; if a second finger moves the centroid to 80, the offset becomes
    // 60 and the translation is still 20. Without this the content would jump by 50.
    const graphics::Point t{mLastCentroid.x - mOffset.x, mLastCentroid.y - mOffset.y};
    // The first touch has no translation to keep, so the offset is the centroid itself and the pan
    // starts from zero.
    mOffset = mTouchCount == 0 ? c : graphics::Point{c.x - t.x, c.y - t.y};
    mLastCentroid = c;
    mTouchCount = touches().size();
}

graphics::Point PanRecognizer::translation(const View* view) const {
    return vectorIn(view, {mLastCentroid.x - mOffset.x, mLastCentroid.y - mOffset.y});
}

// Moves only the offset, so later movement adds to the value set here. An action that sets zero
// after each change therefore reads the movement since its last call.
void PanRecognizer::setTranslation(graphics::Point translation, const View* view) {
    const graphics::Point t = vectorFrom(view, translation);
    mOffset = {mLastCentroid.x - t.x, mLastCentroid.y - t.y};
}

graphics::Point PanRecognizer::velocity(const View* view) const { return vectorIn(view, mVelocity); }

void PanRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Too many touches fail only a pan that has not begun. Once it is running, an extra finger
    // joins it and rebase() absorbs the shift of the centroid.
    if (numberOfTouches() > maximumNumberOfTouches && state() == State::possible) {
        setState(State::failed);
        return;
    }
    rebase();
    // Zero means no time has been recorded yet, so a later finger does not restart the interval
    // the next velocity is measured over.
    if (mLastTime == 0) mLastTime = event.timestamp();
    (void)touches;
}

void PanRecognizer::touchesMoved(const TouchSet&, const TouchEvent& event) {
    const graphics::Point c = centroid();
    const double dt = event.timestamp() - mLastTime;
    // Velocity comes from the last step alone: 6 points in 0.012 seconds is 500 points a second.
    // Events with equal times keep the previous value instead of dividing by zero.
    if (dt > 0) mVelocity = {(c.x - mLastCentroid.x) / dt, (c.y - mLastCentroid.y) / dt};
    mLastTime = event.timestamp();
    mLastCentroid = c;
    if (state() == State::possible) {
        // The distance from the offset is the length of the translation. It is not cleared on
        // beginning, so the first reported translation includes the travel that passed the
        // threshold.
        if (numberOfTouches() >= minimumNumberOfTouches && distance(c, mOffset) >= HYSTERESIS)
            setState(State::began);
    } else if (running(state())) {
        setState(State::changed);
    }
}

void PanRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    // The sizes are unsigned; the min keeps the subtraction from wrapping round if more touches
    // are handed in than are listed.
    const size_t remaining = this->touches().size() - std::min(this->touches().size(), touches.size());
    if (remaining == 0) {
        setState(running(state()) ? State::ended : State::failed);
        return;
    }
    // The next touches' centroid, continuing the translation.
    const graphics::Point c = centroidOf(this->touches(), touches);
    const graphics::Point t{mLastCentroid.x - mOffset.x, mLastCentroid.y - mOffset.y};
    // As in rebase(), but the centroid leaves out the lifting fingers, which touches() still
    // holds. The pan goes on with those that remain, even if they are fewer than the minimum.
    mOffset = {c.x - t.x, c.y - t.y};
    mLastCentroid = c;
    mTouchCount = remaining;
}

void PanRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    setState(running(state()) ? State::cancelled : State::failed);
}

void PanRecognizer::reset() {
    mOffset = mVelocity = mLastCentroid = {};
    mLastTime = 0;
    mTouchCount = 0;
}

bool PanRecognizer::acceptsScroll(const ScrollInput& input) const {
    return pansWithScrollWheel && !input.zoom && minimumNumberOfTouches == 2 && maximumNumberOfTouches >= 2 &&
           touches().empty();
}

void PanRecognizer::scrollBegan(const ScrollInput& input) {
    GestureRecognizer::scrollBegan(input);
    // Offset and centroid are both zero here and serve only as a running sum, not as positions;
    // the pointer's place is kept by the base class.
    mOffset = mLastCentroid = mVelocity = {};
    mLastTime = input.timestamp;
    setState(State::began);
}

void PanRecognizer::scrollMoved(const ScrollInput& input) {
    if (!running(state())) return;
    GestureRecognizer::scrollMoved(input);
    // The fingers move the content: against the scroll.
    const graphics::Point step{-input.delta.x, -input.delta.y};
    const double dt = input.timestamp - mLastTime;
    // A delta of 10 down the content over 0.02 seconds gives a step of -10 and a velocity of -500.
    if (dt > 0) mVelocity = {step.x / dt, step.y / dt};
    mLastTime = input.timestamp;
    mLastCentroid = {mLastCentroid.x + step.x, mLastCentroid.y + step.y};
    setState(State::changed);
}

void PanRecognizer::scrollEnded(const ScrollInput& input) {
    GestureRecognizer::scrollEnded(input);
    // A wheel stops where it is.
    mVelocity = {};
    if (running(state())) setState(State::ended);
}

// Pinch.

bool PinchRecognizer::acceptsScroll(const ScrollInput& input) const { return input.zoom && touches().empty(); }

void PinchRecognizer::scrollBegan(const ScrollInput& input) {
    GestureRecognizer::scrollBegan(input);
    mVelocity = 0;
    mLastTime = input.timestamp;
    setState(State::began);
}

void PinchRecognizer::scrollMoved(const ScrollInput& input) {
    if (!running(state())) return;
    GestureRecognizer::scrollMoved(input);
    // A zero, negative or non-finite factor counts as 1, because the scale is a running product
    // and one such factor would spoil every later value.
    const double m = input.magnification > 0 && std::isfinite(input.magnification) ? input.magnification : 1;
    const double dt = input.timestamp - mLastTime;
    // The change in scale per second, taken before the scale is multiplied. At scale 2, a factor
    // of 1.1 over 0.1 seconds gives a velocity of 2 and then a scale of 2.2.
    mVelocity = dt > 0 ? mScale * (m - 1) / dt : 0;
    mLastTime = input.timestamp;
    mScale *= m;
    setState(State::changed);
}

void PinchRecognizer::scrollEnded(const ScrollInput& input) {
    GestureRecognizer::scrollEnded(input);
    if (running(state())) setState(State::ended);
}

double PinchRecognizer::span() const {
    if (numberOfTouches() < 2) return 0;
    // The first two touches alone define the pinch; further fingers do not affect the span.
    return distance(touches()[0]->location(nullptr), touches()[1]->location(nullptr));
}

// Makes the present span the new reference. If the span grew from 100 to 150 and the scale is set
// back to 1, a span of 180 then reads 1.2. With fewer than two touches the reference becomes 0,
// and the next move with two takes its own span instead.
void PinchRecognizer::setScale(double scale) {
    mScale = scale;
    mScaleBase = scale;
    mInitialSpan = span();
}

void PinchRecognizer::touchesBegan(const TouchSet&, const TouchEvent& event) {
    if (numberOfTouches() >= 2 && mInitialSpan == 0) {
        mInitialSpan = span();
        mLastTime = event.timestamp();
    }
}

void PinchRecognizer::touchesMoved(const TouchSet&, const TouchEvent& event) {
    if (numberOfTouches() < 2) return;
    const double s = span();
    if (mInitialSpan <= 0) {
        mInitialSpan = s;
        return;
    }
    const double scale = mScaleBase * s / mInitialSpan;
    const double dt = event.timestamp() - mLastTime;
    if (dt > 0) mVelocity = (scale - mScale) / dt;
    mLastTime = event.timestamp();
    if (state() == State::possible) {
        // The threshold is a change of span in window points, not a ratio, and counts in both
        // directions.
        if (std::abs(s - mInitialSpan) < HYSTERESIS) return;
        mScale = scale;
        setState(State::began);
    } else if (running(state())) {
        mScale = scale;
        setState(State::changed);
    }
}

void PinchRecognizer::touchesEnded(const TouchSet&, const TouchEvent&) {
    // One lifted finger finishes the pinch, whichever it is and however many stay down.
    setState(running(state()) ? State::ended : State::failed);
}

void PinchRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    setState(running(state()) ? State::cancelled : State::failed);
}

void PinchRecognizer::reset() {
    mInitialSpan = 0;
    mScaleBase = mScale = 1;
    mVelocity = 0;
    mLastTime = 0;
}

// Long press.

LongPressRecognizer::LongPressRecognizer() = default;

LongPressRecognizer::~LongPressRecognizer() { stopTimer(); }

void LongPressRecognizer::stopTimer() {
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
}

void LongPressRecognizer::pressed() {
    // Checked again when the timer fires, since the gesture may have failed or the number of
    // fingers changed since it was started.
    if (state() == State::possible && numberOfTouches() == numberOfTouchesRequired) setState(State::began);
}

void LongPressRecognizer::touchesBegan(const TouchSet&, const TouchEvent&) {
    if (state() != State::possible) return;
    if (numberOfTouches() > numberOfTouchesRequired) {
        setState(State::failed);
        return;
    }
    if (numberOfTouches() != numberOfTouchesRequired) return;
    mStart = centroidOf(touches());
    stopTimer();
    if (inTaps()) return;  // a tap: counted when it lifts
    if (minimumPressDuration <= 0) {
        setState(State::began);
        return;
    }
    // The timer holds the recogniser weakly, so a pending press does not keep it alive. The cast
    // back is sound because the pointer was made from this very object.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    mTimer = Timer::scheduledTimer(minimumPressDuration, false, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<LongPressRecognizer>(weak.lock())) self->pressed();
    });
}

void LongPressRecognizer::touchesMoved(const TouchSet&, const TouchEvent&) {
    if (state() == State::possible) {
        // Movement matters only before the press is recognised; afterwards any distance is
        // reported as a change.
        if (numberOfTouches() == numberOfTouchesRequired && distance(centroidOf(touches()), mStart) > allowableMovement)
            setState(State::failed);
    } else if (running(state())) {
        setState(State::changed);
    }
}

void LongPressRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    if (state() == State::possible && inTaps()) {
        // The touches still listed include the lifting ones.
        if (numberOfTouches() > static_cast<int64_t>(touches.size())) return;
        ++mTapsDone;
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        // Fails the sequence if the next touches do not come in time. Their touchesBegan stops
        // this timer once the required number is down.
        mTimer = Timer::scheduledTimer(MAXIMUM_TAP_INTERVAL, false, [weak](Timer&) {
            if (auto self = weak.lock(); self && self->state() == State::possible) self->setState(State::failed);
        });
        return;
    }
    setState(running(state()) ? State::ended : State::failed);
}

void LongPressRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    setState(running(state()) ? State::cancelled : State::failed);
}

void LongPressRecognizer::reset() {
    stopTimer();
    mStart = {};
    mTapsDone = 0;
}

// Tap.

TapRecognizer::TapRecognizer() = default;

TapRecognizer::~TapRecognizer() { stopTimer(); }

void TapRecognizer::stopTimer() {
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
}

void TapRecognizer::touchesBegan(const TouchSet& began, const TouchEvent& event) {
    if (state() != State::possible) return;
    stopTimer();
    // A busy program may take a late tap before its interval timer has fired: the touches' times
    // decide.
    if (isLate(event.timestamp())) {
        setState(State::failed);
        return;
    }
    for (const auto& t : began) mTouchStarts.emplace_back(t->identifier(), t->location(nullptr));
    // The peak number of fingers in this tap. They may land and lift one by one, so the count at
    // the last lift would not show how many took part.
    mMostTouches = std::max(mMostTouches, numberOfTouches());
    if (numberOfTouches() > numberOfTouchesRequired) {
        setState(State::failed);
        return;
    }
    if (numberOfTouches() != numberOfTouchesRequired) return;
    mStart = centroidOf(touches());
    // Later taps are measured from the first, not from the one before, so a series cannot wander:
    // taps at x 0, 30 and 60 are 30 and 60 away.
    if (mTapsDone == 0) mFirstTap = mStart;
    else if (isFarFromFirstTap(mStart)) setState(State::failed);
}

bool TapRecognizer::isFarFromFirstTap(graphics::Point centroid) const {
    return mTapsDone > 0 && distance(centroid, mFirstTap) > MAXIMUM_TAP_DISTANCE;
}

bool TapRecognizer::takesAsNextTap(const TouchSet& touches, double timestamp) const {
    if (isLate(timestamp)) return false;
    // Fewer touches than a tap takes: where the tap is is known once the rest come down.
    return static_cast<int64_t>(touches.size()) != numberOfTouchesRequired || !isFarFromFirstTap(centroidOf(touches));
}

void TapRecognizer::touchesMoved(const TouchSet& moved, const TouchEvent&) {
    if (state() != State::possible) return;
    if (numberOfTouches() == numberOfTouchesRequired && distance(centroidOf(touches()), mStart) > allowableMovement) {
        setState(State::failed);
        return;
    }
    // Each finger is checked as well as the centroid, because two fingers moving apart by equal
    // amounts leave the centroid where it was.
    for (const auto& t : moved)
        for (const auto& [id, start] : mTouchStarts)
            if (id == t->identifier() && distance(t->location(nullptr), start) > allowableMovement) {
                setState(State::failed);
                return;
            }
}

void TapRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (state() != State::possible) return;
    // The touches still listed include the lifting ones.
    if (numberOfTouches() > static_cast<int64_t>(touches.size())) return;
    if (mMostTouches != numberOfTouchesRequired || distance(centroidOf(this->touches()), mStart) > allowableMovement) {
        setState(State::failed);
        return;
    }
    // Cleared for the next tap of the sequence, which counts its own fingers.
    mMostTouches = 0;
    mLastLift = event.timestamp();
    if (++mTapsDone >= numberOfTapsRequired) {
        setState(State::ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    mTimer = Timer::scheduledTimer(LongPressRecognizer::MAXIMUM_TAP_INTERVAL, false, [weak](Timer&) {
        if (auto self = weak.lock(); self && self->state() == State::possible) self->setState(State::failed);
    });
}

void TapRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (state() == State::possible) setState(State::failed);
}

bool TapRecognizer::canPrevent(GestureRecognizer& other) {
    const auto* tap = dynamic_cast<const TapRecognizer*>(&other);
    // With equal touch counts, a tap does not prevent one that needs more taps: a single tap
    // leaves a double tap possible, while a double tap prevents a single. Recognisers of other
    // kinds, and taps with another number of touches, can be prevented.
    return !tap || tap->numberOfTouchesRequired != numberOfTouchesRequired || tap->numberOfTapsRequired <= numberOfTapsRequired;
}

void TapRecognizer::reset() {
    stopTimer();
    mStart = mFirstTap = {};
    mLastLift = 0;
    mTouchStarts.clear();
    mTapsDone = 0;
    mMostTouches = 0;
}

// Hover.

graphics::Point HoverRecognizer::location(const View* view) const {
    return view ? view->convertFromView(mHover.location, nullptr) : mHover.location;
}

double HoverRecognizer::azimuthAngle(const View* view) const {
    // The angle is turned into a unit vector, converted and read back, so rotation and mirroring
    // of the view both count. In a view rotated by 90 degrees, a window angle of 0 reads as -90.
    const graphics::Point d = vectorIn(view, {std::cos(mHover.azimuthAngle), std::sin(mHover.azimuthAngle)});
    return std::atan2(d.y, d.x);
}

// A hover that was cancelled (the recogniser disabled and enabled again, as a stroke does) while
// the pointer stayed over the view begins again at the pointer's next move, as it does on entering.
void HoverRecognizer::hoverMoved(const HoverSample& hover, bool) {
    mHover = hover;
    if (state() == State::possible) {
        setState(State::began);
    } else if (running(state())) {
        setState(State::changed);
    }
}

void HoverRecognizer::hoverEnded(const HoverSample& hover) {
    // Only the time is taken, so the location and angles read at the end are those of the last
    // move.
    mHover.timestamp = hover.timestamp;
    if (running(state())) setState(State::ended);
}

}  // namespace pemlark::ui
