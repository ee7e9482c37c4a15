#pragma once
// The platform's recognisers: pan, pinch, long press and hover, which run on, and the tap, which
// is recognised once. Main thread only.
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark::ui {

class Timer;

// One or more touches that move: begins once their centroid has moved HYSTERESIS points, changes
// with every move, ends when the last touch lifts (fails when that comes first).
class PanRecognizer : public GestureRecognizer {
public:
    static constexpr double HYSTERESIS = 10;  // points

    int64_t minimumNumberOfTouches = 1;
    int64_t maximumNumberOfTouches = std::numeric_limits<int64_t>::max();
    // Scroll steps count as a pan of two fingers for a pan made for two (minimumNumberOfTouches
    // 2, the canvas's): a drag that one finger drives takes none even when more may join it, so
    // the wheel over a gizmo on the canvas pans the canvas, as two fingers there do. A scroll
    // view turns this off for its own pan, as it scrolls by the wheel itself.
    bool pansWithScrollWheel = true;

    // Movement of the centroid since the gesture began, in a view's coordinates (its linear part).
    [[nodiscard]] graphics::Point translation(const View* view) const;
    void setTranslation(graphics::Point translation, const View* view);
    // Points per second, from the last two moves.
    [[nodiscard]] graphics::Point velocity(const View* view) const;

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;
    [[nodiscard]] bool acceptsScroll(const ScrollInput& input) const override;
    void scrollBegan(const ScrollInput& input) override;
    void scrollMoved(const ScrollInput& input) override;
    void scrollEnded(const ScrollInput& input) override;

private:
    // Window points: centroid minus offset is the translation.
    void rebase();
    graphics::Point centroid() const;
    graphics::Point mOffset;
    graphics::Point mVelocity;
    graphics::Point mLastCentroid;
    double mLastTime = 0;
    size_t mTouchCount = 0;
};

// Two touches whose distance changes: begins once it has changed HYSTERESIS points, with the scale
// of the current distance to the distance when both were down; ends when either lifts.
class PinchRecognizer : public GestureRecognizer {
public:
    static constexpr double HYSTERESIS = 4;  // points

    [[nodiscard]] double scale() const { return mScale; }
    void setScale(double scale);
    // Scale factor per second.
    [[nodiscard]] double velocity() const { return mVelocity; }

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;
    // Zooming steps: the scale multiplies by each step's magnification, about the pointer.
    [[nodiscard]] bool acceptsScroll(const ScrollInput& input) const override;
    void scrollBegan(const ScrollInput& input) override;
    void scrollMoved(const ScrollInput& input) override;
    void scrollEnded(const ScrollInput& input) override;

private:
    double span() const;
    double mInitialSpan = 0;
    double mScaleBase = 1;  // the scale set from outside, which the distance ratio multiplies
    double mScale = 1;
    double mVelocity = 0;
    double mLastTime = 0;
};

// numberOfTouchesRequired touches held for minimumPressDuration without moving allowableMovement:
// begins then (at once for a duration of 0), changes with moves, ends when a touch lifts. With
// numberOfTapsRequired, that many taps (touches down and up again without moving
// allowableMovement, each within MAXIMUM_TAP_INTERVAL of the last) come first, and the touch
// after them is the press.
class LongPressRecognizer : public GestureRecognizer {
public:
    static constexpr double MAXIMUM_TAP_INTERVAL = 0.35;  // seconds from one lift to the next touch

    LongPressRecognizer();
    ~LongPressRecognizer() override;

    double minimumPressDuration = 0.5;  // seconds
    int64_t numberOfTouchesRequired = 1;
    int64_t numberOfTapsRequired = 0;
    double allowableMovement = 10;  // points

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;
    [[nodiscard]] bool awaitsNextTap() const override {
        return state() == State::possible && mTapsDone > 0 && touches().empty();
    }

private:
    void pressed();
    void stopTimer();
    [[nodiscard]] bool inTaps() const { return mTapsDone < numberOfTapsRequired; }
    std::shared_ptr<Timer> mTimer;
    graphics::Point mStart;
    // Where each touch of the tap came down, window points.
    std::vector<std::pair<uint64_t, graphics::Point>> mTouchStarts;
    int64_t mTapsDone = 0;
};

// numberOfTapsRequired taps of numberOfTouchesRequired touches, each down and up again without
// any touch moving allowableMovement from where it came down (so two fingers drawn apart, a
// pinch, are no tap), each within LongPressRecognizer::MAXIMUM_TAP_INTERVAL of the last by the
// touches' own times and within MAXIMUM_TAP_DISTANCE of where the first came down: ended when
// the last one lifts, failed by a move, a cancel, more touches, a late or a distant tap. A tap
// of fewer taps (and as many touches) does not end one of more: on the lifts they share, the
// one of more taps wins.
class TapRecognizer : public GestureRecognizer {
public:
    static constexpr double MAXIMUM_TAP_DISTANCE = 40;  // points

    TapRecognizer();
    ~TapRecognizer() override;

    int64_t numberOfTapsRequired = 1;
    int64_t numberOfTouchesRequired = 1;
    double allowableMovement = 10;  // points

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;
    void reset() override;
    [[nodiscard]] bool awaitsNextTap() const override {
        return state() == State::possible && mTapsDone > 0 && touches().empty();
    }
    // Not when late, nor when as many touches as a tap takes come down too far from the first tap.
    [[nodiscard]] bool takesAsNextTap(const TouchSet& touches, double timestamp) const override;
    [[nodiscard]] bool canPrevent(GestureRecognizer& other) override;

private:
    void stopTimer();
    [[nodiscard]] bool isLate(double timestamp) const {
        return mTapsDone > 0 && timestamp - mLastLift > LongPressRecognizer::MAXIMUM_TAP_INTERVAL;
    }
    [[nodiscard]] bool isFarFromFirstTap(graphics::Point centroid) const;
    std::shared_ptr<Timer> mTimer;
    graphics::Point mStart;
    graphics::Point mFirstTap;  // where the first tap's touches came down, window points
    double mLastLift = 0;       // the time of the last tap's lift
    // Where each touch of the tap came down, window points.
    std::vector<std::pair<uint64_t, graphics::Point>> mTouchStarts;
    int64_t mTapsDone = 0;
    int64_t mMostTouches = 0;
};

// A stylus or pointer hovering over the view: begins when it comes over the view, changes as it
// moves, ends when it leaves or lifts away.
class HoverRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] graphics::Point location(const View* view) const override;
    [[nodiscard]] double zOffset() const { return mHover.zOffset; }
    [[nodiscard]] double altitudeAngle() const { return mHover.altitudeAngle; }
    [[nodiscard]] double azimuthAngle(const View* view) const;
    [[nodiscard]] double rollAngle() const { return mHover.rollAngle; }
    [[nodiscard]] TouchType hoverType() const { return mHover.type; }

    [[nodiscard]] bool acceptsHover() const override { return true; }
    void hoverMoved(const HoverSample& hover, bool entered) override;
    void hoverEnded(const HoverSample& hover) override;

private:
    HoverSample mHover;
};

}  // namespace pemlark::ui
