/*
 * Measures how far the touches' centroid moves from where it was when the required number of
 * touches came down, and decides once. touchesBegan takes the start point and time, touchesMoved
 * judges against them, and a lift or a cancel while still undecided fails the gesture. Moves do
 * nothing until mStarted is set, which reset clears for the next gesture.
 */
#include "platform/ui/input/SwipeRecognizer.hpp"

#include "platform/ui/core/Touch.hpp"

#include <cmath>

namespace pemlark::ui {

graphics::Point SwipeRecognizer::centroid() const { return location(nullptr); }

void SwipeRecognizer::touchesBegan(const TouchSet&, const TouchEvent& event) {
    if (state() != State::possible) return;
    if (numberOfTouches() > numberOfTouchesRequired) {
        setState(State::failed);
        return;
    }
    if (numberOfTouches() != numberOfTouchesRequired) return;
    mStart = centroid();
    mStartTime = event.timestamp();
    mStarted = true;
}

void SwipeRecognizer::touchesMoved(const TouchSet&, const TouchEvent& event) {
    if (state() != State::possible || !mStarted) return;
    if (event.timestamp() - mStartTime > MAXIMUM_DURATION) {
        setState(State::failed);
        return;
    }
    const graphics::Point c = centroid();
    const double dx = c.x - mStart.x, dy = c.y - mStart.y;
    const bool horizontal = std::abs(dx) >= 2 * std::abs(dy);
    const bool vertical = std::abs(dy) >= 2 * std::abs(dx);
    uint8_t way = 0;
    if (horizontal) way = dx > 0 ? SWIPE_DIRECTION_RIGHT : SWIPE_DIRECTION_LEFT;
    else if (vertical) way = dy > 0 ? SWIPE_DIRECTION_DOWN : SWIPE_DIRECTION_UP;
    // A stroke with neither axis dominant is measured by its vertical part: (60, 40) waits on, as
    // 40 is under 50, while (90, 60) arrives with way 0 and fails.
    const double along = horizontal ? std::abs(dx) : std::abs(dy);
    if (along < MINIMUM_DISTANCE) return;
    setState(way != 0 && (direction & way) ? State::ended : State::failed);
}

void SwipeRecognizer::touchesEnded(const TouchSet&, const TouchEvent&) {
    if (state() == State::possible) setState(State::failed);
}

void SwipeRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (state() == State::possible) setState(State::failed);
}

void SwipeRecognizer::reset() {
    mStart = {};
    mStartTime = 0;
    mStarted = false;
}

}  // namespace pemlark::ui
