#pragma once
// A view that scrolls its content: its bounds' origin is the content offset, which runs from
// minus the top-left insets to the content's size plus the bottom-right insets less the bounds.
// Its own pan recogniser drags the offset (past the ends with a rubber band where it bounces,
// along one axis once the drag has chosen it under the directional lock), then lets it
// decelerate at the deceleration rate and springs it back within the ends; a wheel or touchpad
// scroll over it moves the offset at once, within the ends, and passes on what it cannot take.
// Animated offsets and scroll-to-visible ease there. Every change of the offset goes through the
// one virtual setter, which subclasses override to follow or limit it. Content touches wait for
// the pan to fail (delaysContentTouches) and are cancelled once it recognises
// (canCancelContentTouches). Motion runs on display refreshes of the media clock. Collection and
// table views derive from it. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark::ui {

class DisplayLink;
class PanRecognizer;
class ScrollView;

// Each default does nothing.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the offset.
    virtual void scrollViewDidScroll(ScrollView& scrollView);
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView);
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate);
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView);
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView);
};

class ScrollView : public View {
public:
    // The share of velocity kept per millisecond.
    static constexpr double DECELERATION_RATE_NORMAL = 0.998;
    static constexpr double DECELERATION_RATE_FAST = 0.99;
    // Below this speed (points per second) a decelerating scroll stops.
    static constexpr double MINIMUM_VELOCITY = 5;
    // Seconds of an animated offset change.
    static constexpr double ANIMATION_DURATION = 0.3;
    // The spring back within the ends: critically damped at this angular frequency (per second).
    static constexpr double BOUNCE_STIFFNESS = 12;

    explicit ScrollView(graphics::Rect frame = {});
    ~ScrollView() override;

    // Adds the pan recogniser to the view; call once the view is shared.
    void setUp();
    // A new scroll view, set up.
    static std::shared_ptr<ScrollView> make(graphics::Rect frame);

    [[nodiscard]] graphics::Point contentOffset() const { return bounds().origin; }
    // The one setter of the offset: drags, wheels, deceleration, bounces and animations all call
    // it. It stores the offset as given (no limits) and tells the delegate.
    virtual void setContentOffset(graphics::Point offset);
    // Animated: eases there over ANIMATION_DURATION, through the setter at every refresh.
    void setContentOffset(graphics::Point offset, bool animated);
    [[nodiscard]] graphics::Size contentSize() const { return mContentSize; }
    void setContentSize(graphics::Size size) { mContentSize = size; }
    [[nodiscard]] const EdgeInsets& contentInset() const { return mContentInset; }
    void setContentInset(EdgeInsets insets) { mContentInset = insets; }
    // The ends of the offset.
    [[nodiscard]] graphics::Point minimumContentOffset() const;
    [[nodiscard]] graphics::Point maximumContentOffset() const;

    // Moves the least that shows the rect (content coordinates) inside the insets; a rect larger
    // than the view shows its top left.
    void scrollRectToVisible(graphics::Rect rect, bool animated);

    [[nodiscard]] bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    // Past the ends with a rubber band (on an axis whose content is larger than the view, or
    // always where alwaysBounce is set for it).
    [[nodiscard]] bool bounces() const { return mBounces; }
    void setBounces(bool bounces) { mBounces = bounces; }
    [[nodiscard]] bool alwaysBounceVertical() const { return mAlwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { mAlwaysBounceVertical = bounce; }
    [[nodiscard]] bool alwaysBounceHorizontal() const { return mAlwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { mAlwaysBounceHorizontal = bounce; }
    // A drag that starts mostly along one axis scrolls along it only.
    [[nodiscard]] bool isDirectionalLockEnabled() const { return mDirectionalLock; }
    void setDirectionalLockEnabled(bool enabled) { mDirectionalLock = enabled; }
    [[nodiscard]] double decelerationRate() const { return mDecelerationRate; }
    void setDecelerationRate(double rate);
    [[nodiscard]] bool delaysContentTouches() const;
    void setDelaysContentTouches(bool delays);
    [[nodiscard]] bool canCancelContentTouches() const;
    void setCanCancelContentTouches(bool cancels);
    // Kept for the callers that set them: this platform draws no indicators and has no status
    // bar to tap.
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool scrollsToTop = true;

    // A drag is under way (from its start to the lift).
    [[nodiscard]] bool isDragging() const { return mDragging; }
    // The offset moves on its own after a drag (deceleration or a bounce back).
    [[nodiscard]] bool isDecelerating() const { return mMotion == Motion::decelerating; }

    [[nodiscard]] std::shared_ptr<ScrollViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] const std::shared_ptr<PanRecognizer>& panGestureRecognizer() const { return mPan; }

    bool scrollWheel(const ScrollInput& input) override;

private:
    enum class Motion : uint8_t { none, decelerating, animating };
    enum class Lock : uint8_t { none, horizontal, vertical };
    struct Axis {
        double velocity = 0;  // points per second of the offset
        bool springing = false;
        double springStart = 0, springFrom = 0, springVelocity = 0;  // time, displacement, velocity
    };
    void pan();
    // Whether an axis moves at all / may go past its ends.
    [[nodiscard]] bool scrolls(bool horizontal) const;
    [[nodiscard]] bool bouncesAlong(bool horizontal) const;
    // The offset a drag to raw shows: clamped, or rubber-banded past the ends.
    [[nodiscard]] graphics::Point dragged(graphics::Point raw) const;
    [[nodiscard]] graphics::Point clamped(graphics::Point offset) const;
    void startMotion(Motion motion);
    void stopMotion();
    void refresh();
    // One axis of deceleration and bounce; true while it still moves.
    bool stepAxis(Axis& axis, double& offset, double lo, double hi, double now, double dt);

    graphics::Size mContentSize;
    EdgeInsets mContentInset;
    graphics::Point mPanStartOffset;
    std::shared_ptr<PanRecognizer> mPan;
    std::weak_ptr<ScrollViewDelegate> mDelegate;
    bool mBounces = true;
    bool mAlwaysBounceVertical = false;
    bool mAlwaysBounceHorizontal = false;
    bool mDirectionalLock = false;
    bool mDragging = false;
    Lock mLock = Lock::none;
    double mDecelerationRate = DECELERATION_RATE_NORMAL;
    Motion mMotion = Motion::none;
    Axis mAxes[2];  // x, y
    double mLastRefresh = 0;
    graphics::Point mAnimationFrom, mAnimationTo;
    double mAnimationStart = 0;
    std::shared_ptr<DisplayLink> mLink;
};

}  // namespace pemlark::ui
