#pragma once
// Display-paced timers: a RenderTimer calls its closure at most once per display refresh, when its
// rate says a frame is due or a render was forced. Timers of a RenderTimerGroup share the group's
// display link and are ticked in the order they were added. Times are seconds of the media clock
// (`ui::mediaTime()`). Main thread only: links, ticks and `fire` closures all run there.
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class DisplayLink;
}

class RenderTimerGroup;

class RenderTimer : public std::enable_shared_from_this<RenderTimer> {
    struct Passkey {};

public:
    // Joins group when given (no display link of its own), else makes its own display link on the
    // main run loop. Never fires.
    static std::shared_ptr<RenderTimer> make(double fps, RenderTimerGroup* group = nullptr,
                                             std::function<void()> fire = {});
    RenderTimer(Passkey, double fps);
    // Invalidates the timer.
    ~RenderTimer();
    RenderTimer(const RenderTimer&) = delete;
    RenderTimer& operator=(const RenderTimer&) = delete;

    [[nodiscard]] const std::function<void()>& fire() const { return mFire; }
    void setFire(std::function<void()> fire) { mFire = std::move(fire); }
    [[nodiscard]] double fps() const { return mFps; }
    // Stores the rate and its interval; a non-zero rate on an enabled timer then fires at once.
    void setFps(double fps);
    [[nodiscard]] bool forceRender() const { return mForceRender; }
    void setForceRender(bool force);
    [[nodiscard]] bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    // 1 / fps: infinite for rate 0.
    [[nodiscard]] double renderInterval() const { return mRenderInterval; }
    [[nodiscard]] double lastRenderTime() const { return mLastRenderTime; }
    // A frame due within this many seconds counts as due now.
    [[nodiscard]] double accuracy() const { return mAccuracy; }
    void setAccuracy(double accuracy) { mAccuracy = accuracy; }
    [[nodiscard]] bool hasDisplayLink() const { return mDisplayLink != nullptr; }
    // While it holds, the rate asks for no frames (a forced render still fires): the owner has
    // nothing that changes from frame to frame. It is asked after every fire and at wake().
    void setIdleCondition(std::function<bool()> isIdle);
    // The owner's state read by the idle condition changed: its link resumes when the timer can
    // fire again.
    void wake() { updateLink(); }
    // Enabled, and forced or of a non-zero rate that is not idle. A link no timer of which can
    // fire is paused, so that an idle run loop sleeps.
    [[nodiscard]] bool canFire() const { return mEnabled && (mForceRender || (mFps != 0 && !isIdle())); }
    // Its own link is added and not paused.
    [[nodiscard]] bool isTicking() const;

    // Removes and drops the timer's own display link and disables the timer.
    void invalidate();
    // One display refresh: fires when enabled and either forced or due.
    void displayCallback();

private:
    friend class RenderTimerGroup;
    void dropDisplayLink();
    void fireNow();
    // Pauses or resumes the link that ticks the timer (its own or its group's).
    void updateLink();
    [[nodiscard]] bool isIdle() const { return mIsIdle && mIsIdle(); }

    std::function<void()> mFire;
    std::function<bool()> mIsIdle;
    double mFps = 0;
    bool mForceRender = false;
    bool mEnabled = true;
    double mRenderInterval = 0;
    double mLastRenderTime = 0;
    double mAccuracy = 0.002;
    std::shared_ptr<ui::DisplayLink> mDisplayLink;
    std::weak_ptr<RenderTimerGroup> mGroup;
};

class RenderTimerGroup : public std::enable_shared_from_this<RenderTimerGroup> {
    struct Passkey {};

public:
    // A group with its display link on the main run loop.
    static std::shared_ptr<RenderTimerGroup> make();
    explicit RenderTimerGroup(Passkey) {}
    // Invalidates the group, which disables its timers.
    ~RenderTimerGroup();
    RenderTimerGroup(const RenderTimerGroup&) = delete;
    RenderTimerGroup& operator=(const RenderTimerGroup&) = delete;

    [[nodiscard]] const std::vector<std::shared_ptr<RenderTimer>>& timers() const { return mTimers; }
    [[nodiscard]] bool hasDisplayLink() const { return mDisplayLink != nullptr; }
    // The group's link is added and not paused.
    [[nodiscard]] bool isTicking() const;

    // Keeps timer (strongly) and ticks it after the timers added before.
    void add(std::shared_ptr<RenderTimer> timer);
    // Stops the group's display link; every timer loses its own link, if any, and is disabled. The
    // timers stay in the group.
    void invalidate();
    // One display refresh: ticks every timer in turn.
    void displayCallback();

private:
    friend class RenderTimer;
    void updateLink();

    std::vector<std::shared_ptr<RenderTimer>> mTimers;
    std::shared_ptr<ui::DisplayLink> mDisplayLink;
};

}  // namespace pemlark
