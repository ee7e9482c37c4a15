#pragma once
// View property animators: the changes an animations block makes to views (frames, bounds,
// centres, transforms, alpha, background and border colours, corner radii, the layout it runs)
// take effect in the model at once and are shown moving there from where they stood, over the
// duration on the media clock (a dispatch::ManualClock in tests), by one of four curves, a
// cubic timing curve or a spring of a damping ratio, after a delay. An animator can pause,
// scrub, reverse, stop where its views stand (withoutFinishing: no completion) or stop and then
// finish at the end, the start or where it stands; completions hear the position it finished
// at. Main thread only.
#include "platform/ui/core/Layer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::ui {

enum class AnimationCurve : uint8_t { easeInOut, easeIn, easeOut, linear };
enum class AnimatingPosition : uint8_t { end, start, current };
enum class AnimatingState : uint8_t { inactive, active, stopped };

[[nodiscard]] TimingFunction timingFunction(AnimationCurve curve);

class Animator : public std::enable_shared_from_this<Animator> {
    struct Passkey {};

public:
    static std::shared_ptr<Animator> make(double duration, AnimationCurve curve, std::function<void()> animations = {});
    static std::shared_ptr<Animator> make(double duration, TimingFunction curve, std::function<void()> animations = {});
    // A spring that settles within the duration.
    static std::shared_ptr<Animator> make(double duration, double dampingRatio, std::function<void()> animations = {});
    // Made and started at once.
    static std::shared_ptr<Animator> runningAnimator(double duration, double delay, AnimationCurve curve,
                                                     std::function<void()> animations,
                                                     std::function<void(AnimatingPosition)> completion = {});
    // The animations run now without animating (the changes show at once).
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Inside an animator's animations: the block's changes move over [relativeStart,
    // relativeStart + relativeDuration] of the animator's time (shares from 0 to 1), each from
    // where the property's previous keyframe left it; a keyframe of no duration jumps. Outside
    // an animator's block the changes happen at once.
    static void addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& animations);

    Animator(Passkey, double duration, AnimationTiming timing);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    [[nodiscard]] double duration() const { return mDuration; }
    [[nodiscard]] double delay() const { return mDelay; }
    [[nodiscard]] AnimatingState state() const { return mState; }
    [[nodiscard]] bool isRunning() const { return mState == AnimatingState::active && !mPaused; }

    // Animations added while running start from where the views stand and end with the others;
    // a delay factor starts them that share of the (remaining) duration later.
    void addAnimations(std::function<void()> animations, double delayFactor = 0);
    void addCompletion(std::function<void(AnimatingPosition)> completion);

    void startAnimation(double afterDelay = 0);
    void pauseAnimation();
    // Stops the views where they stand now. Without finishing, the animator is done (no
    // completion runs); else it waits in the stopped state for finishAnimation.
    void stopAnimation(bool withoutFinishing);
    // After a stop without finishing: puts the views at the position and runs the completions.
    void finishAnimation(AnimatingPosition position);

    // The share of the animation done; setting it pauses the animator there first.
    [[nodiscard]] double fractionComplete() const;
    void setFractionComplete(double fraction);
    // Runs back to the start (completions hear start).
    [[nodiscard]] bool isReversed() const { return mReversed; }
    void setReversed(bool reversed);

private:
    struct Change {
        std::weak_ptr<Layer> layer;
        AnimatableProperty property;
        std::array<double, 6> from{}, to{};
        double delayFactor = 0;
        std::vector<PropertyKeyframe> keyframes;
    };
    class Capture;
    void run(const std::function<void()>& animations, double delayFactor);
    void install(double elapsed);
    void scheduleCompletion();
    void complete(AnimatingPosition position);
    [[nodiscard]] double elapsed() const;

    double mDuration;
    AnimationTiming mTiming;
    double mDelay = 0;
    AnimatingState mState = AnimatingState::inactive;
    bool mPaused = false, mReversed = false;
    double mStartTime = 0;     // media time the animations' time 0 falls on (after the delay)
    double mPausedElapsed = 0;
    uint64_t mId;
    uint64_t mEpoch = 0;       // a completion scheduled for an earlier run is stale
    std::vector<std::pair<std::function<void()>, double>> mPending;
    std::vector<std::function<void(AnimatingPosition)>> mCompletions;
    std::vector<Change> mChanges;
    std::shared_ptr<Animator> mSelf;  // kept alive while active
};

}  // namespace pemlark::ui
