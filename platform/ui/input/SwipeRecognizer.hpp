#pragma once
// A quick stroke in one of the permitted directions: recognised (a discrete gesture: ended) once
// the touches' centroid has moved MINIMUM_DISTANCE points that way, at least twice as far as
// across it, within MAXIMUM_DURATION of the first touch; fails on a stroke too slow, too short at
// the lift or the wrong way. Main thread only.
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>

namespace pemlark::ui {

// Directions, combinable as bits.
enum SwipeDirection : uint8_t {
    SWIPE_DIRECTION_RIGHT = 1,
    SWIPE_DIRECTION_LEFT = 2,
    SWIPE_DIRECTION_UP = 4,
    SWIPE_DIRECTION_DOWN = 8,
};

class SwipeRecognizer : public GestureRecognizer {
public:
    static constexpr double MINIMUM_DISTANCE = 50;  // points
    static constexpr double MAXIMUM_DURATION = 0.5;  // seconds

    uint8_t direction = SWIPE_DIRECTION_RIGHT;
    int64_t numberOfTouchesRequired = 1;

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;

private:
    [[nodiscard]] graphics::Point centroid() const;
    graphics::Point mStart;
    double mStartTime = 0;
    bool mStarted = false;
};

}  // namespace pemlark::ui
