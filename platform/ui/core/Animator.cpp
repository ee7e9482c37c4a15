/*
 * Animates layer properties by running blocks of plain changes under a capture. Layers report each
 * property before it changes, the capture records the value shown, and the value left after the
 * block becomes the target. install then puts animations tagged with the animator's id on the
 * layers. Pausing, scrubbing and reversing install the recorded changes again with new values or
 * timing. mEpoch makes earlier scheduled completions void, and mSelf keeps a started animator
 * alive until it completes or is stopped without finishing.
 */
#include "platform/ui/core/Animator.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Animator+Private.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pemlark::ui {

namespace detail {
// Returned by reference so that callers can swap a capture in and put the old one back, which lets
// blocks nest. Null means that changes are not recorded.
AnimationCapture*& currentAnimationCapture() {
    static AnimationCapture* capture = nullptr;
    return capture;
}
}  // namespace detail

namespace {

using Values = std::array<double, 6>;

Values colorValues(const graphics::Color& c) { return {c.red, c.green, c.blue, c.alpha, 0, 0}; }

// Flattens a property into six numbers, unused ones 0. The order must match apply, which reads
// them back. A missing background counts as transparent black, so a fill can fade in from nothing.
Values valuesOf(const LayerPresentation& p, AnimatableProperty property) {
    switch (property) {
    case AnimatableProperty::position: return {p.position.x, p.position.y, 0, 0, 0, 0};
    case AnimatableProperty::bounds:
        return {p.bounds.origin.x, p.bounds.origin.y, p.bounds.size.width, p.bounds.size.height, 0, 0};
    case AnimatableProperty::transform:
        return {p.transform.a, p.transform.b, p.transform.c, p.transform.d, p.transform.tx, p.transform.ty};
    case AnimatableProperty::opacity: return {p.opacity, 0, 0, 0, 0, 0};
    case AnimatableProperty::backgroundColor: return colorValues(p.backgroundColor.value_or(graphics::Color{0, 0, 0, 0}));
    case AnimatableProperty::cornerRadius: return {p.cornerRadius, 0, 0, 0, 0, 0};
    case AnimatableProperty::borderColor: return colorValues(p.borderColor);
    case AnimatableProperty::borderWidth: return {p.borderWidth, 0, 0, 0, 0, 0};
    case AnimatableProperty::shadowOpacity: return {p.shadowOpacity, 0, 0, 0, 0, 0};
    }
    return {};
}

Values modelValues(const Layer& l, AnimatableProperty property) {
    LayerPresentation p{l.bounds(),       l.position(),    l.affineTransform(), l.opacity(),     l.backgroundColor(),
                        l.cornerRadius(), l.borderColor(), l.borderWidth(),     l.shadowOpacity()};
    return valuesOf(p, property);
}

// Sets the model value, unseen by any capture.
void apply(Layer& l, AnimatableProperty property, const Values& v) {
    // With a capture in place, the setter below would be recorded as a change to animate.
    detail::AnimationCapture* const saved = std::exchange(detail::currentAnimationCapture(), nullptr);
    switch (property) {
    case AnimatableProperty::position: l.setPosition({v[0], v[1]}); break;
    case AnimatableProperty::bounds: l.setBounds({{v[0], v[1]}, {std::max(0.0, v[2]), std::max(0.0, v[3])}}); break;
    case AnimatableProperty::transform: l.setAffineTransform({v[0], v[1], v[2], v[3], v[4], v[5]}); break;
    case AnimatableProperty::opacity: l.setOpacity(v[0]); break;
    case AnimatableProperty::backgroundColor: l.setBackgroundColor(graphics::Color{v[0], v[1], v[2], v[3]}); break;
    case AnimatableProperty::cornerRadius: l.setCornerRadius(v[0]); break;
    case AnimatableProperty::borderColor: l.setBorderColor({v[0], v[1], v[2], v[3]}); break;
    case AnimatableProperty::borderWidth: l.setBorderWidth(v[0]); break;
    case AnimatableProperty::shadowOpacity: l.setShadowOpacity(v[0]); break;
    }
    detail::currentAnimationCapture() = saved;
}

uint64_t nextAnimatorId() {
    static uint64_t next = 0;
    return ++next;
}

double finiteDuration(double d) { return std::isfinite(d) ? std::max(0.0, d) : 0; }

}  // namespace

TimingFunction timingFunction(AnimationCurve curve) {
    switch (curve) {
    case AnimationCurve::easeInOut: return TimingFunction::easeInEaseOut();
    case AnimationCurve::easeIn: return TimingFunction::easeIn();
    case AnimationCurve::easeOut: return TimingFunction::easeOut();
    case AnimationCurve::linear: return TimingFunction::linear();
    }
    return TimingFunction::linear();
}

// Records the first change of each layer property in the block, with the value shown then.
class Animator::Capture final : public detail::AnimationCapture {
public:
    Capture(std::vector<Change>& into, double delayFactor) : mInto(into), mDelayFactor(delayFactor), mTime(mediaTime()) {}
    void willChange(Layer& layer, AnimatableProperty property) override {
        // A property already listed keeps its first starting value; changing it again only marks
        // it for the keyframe in progress.
        for (size_t i = 0; i < mInto.size(); ++i)
            if (mInto[i].property == property && mInto[i].layer.lock().get() == &layer) {
                touch(i);
                return;
            }
        Change c;
        // A weak pointer: the animator does not keep layers alive, and later uses skip those that
        // are gone.
        c.layer = layer.weak_from_this();
        c.property = property;
        // The shown value, not the model's, lets a layer already in motion go on from where it
        // stands. mTime is read once, so all changes of a block are measured at the same moment.
        c.from = valuesOf(layer.presentation(mTime), property);
        c.delayFactor = mDelayFactor;
        mInto.push_back(std::move(c));
        touch(mInto.size() - 1);
    }
    // A keyframe's block runs between these: what it changed gets a stretch to its new value.
    void beginKeyframe() {
        mInKeyframe = true;
        mTouched.clear();
    }
    void endKeyframe(double start, double duration) {
        mInKeyframe = false;
        for (size_t i : mTouched) {
            Change& c = mInto[i];
            const auto layer = c.layer.lock();
            if (!layer) continue;
            PropertyKeyframe k{start, duration, modelValues(*layer, c.property)};
            // Kept by start; a later keyframe of the same start comes after.
            const auto at = std::upper_bound(c.keyframes.begin(), c.keyframes.end(), k,
                                             [](const PropertyKeyframe& a, const PropertyKeyframe& b) {
                                                 return a.start < b.start;
                                             });
            c.keyframes.insert(at, k);
        }
        mTouched.clear();
    }

private:
    // Indices, unlike pointers, stay good while the list grows. Each is kept once, so a property
    // changed twice in a keyframe gets one stretch, to its last value.
    void touch(size_t index) {
        if (mInKeyframe && std::find(mTouched.begin(), mTouched.end(), index) == mTouched.end()) mTouched.push_back(index);
    }

    std::vector<Change>& mInto;
    double mDelayFactor;
    double mTime;
    bool mInKeyframe = false;
    std::vector<size_t> mTouched;
};

std::shared_ptr<Animator> Animator::make(double duration, AnimationCurve curve, std::function<void()> animations) {
    return make(duration, timingFunction(curve), std::move(animations));
}

std::shared_ptr<Animator> Animator::make(double duration, TimingFunction curve, std::function<void()> animations) {
    auto a = std::make_shared<Animator>(Passkey{}, duration, AnimationTiming::withCurve(curve));
    if (animations) a->addAnimations(std::move(animations));
    return a;
}

std::shared_ptr<Animator> Animator::make(double duration, double dampingRatio, std::function<void()> animations) {
    auto a = std::make_shared<Animator>(Passkey{}, duration, AnimationTiming::spring(dampingRatio));
    if (animations) a->addAnimations(std::move(animations));
    return a;
}

// The caller may drop the result: a started animator holds itself until it completes.
std::shared_ptr<Animator> Animator::runningAnimator(double duration, double delay, AnimationCurve curve,
                                                    std::function<void()> animations,
                                                    std::function<void(AnimatingPosition)> completion) {
    auto a = make(duration, curve, std::move(animations));
    if (completion) a->addCompletion(std::move(completion));
    a->startAnimation(delay);
    return a;
}

void Animator::addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& animations) {
    // Finds the block that is running; outside one, the changes are simply made at once.
    auto* capture = dynamic_cast<Capture*>(detail::currentAnimationCapture());
    if (!capture) {
        if (animations) animations();
        return;
    }
    const double start = std::isfinite(relativeStart) ? std::clamp(relativeStart, 0.0, 1.0) : 0;
    // The stretch may not pass the end: start 0.75 with duration 0.5 is cut to 0.25.
    const double duration = std::isfinite(relativeDuration) ? std::clamp(relativeDuration, 0.0, 1.0 - start) : 0;
    capture->beginKeyframe();
    if (animations) animations();
    capture->endKeyframe(start, duration);
}

void Animator::performWithoutAnimation(const std::function<void()>& changes) {
    detail::AnimationCapture* const saved = std::exchange(detail::currentAnimationCapture(), nullptr);
    if (changes) changes();
    detail::currentAnimationCapture() = saved;
}

Animator::Animator(Passkey, double duration, AnimationTiming timing)
    : mDuration(finiteDuration(duration)), mTiming(timing), mId(nextAnimatorId()) {}

Animator::~Animator() = default;

double Animator::elapsed() const {
    if (mPaused) return mPausedElapsed;
    // Before a delayed start the difference is negative, and the clamp holds it at 0.
    return std::clamp(mediaTime() - mStartTime, 0.0, mDuration);
}

void Animator::run(const std::function<void()>& animations, double delayFactor) {
    const size_t first = mChanges.size();
    Capture capture(mChanges, std::clamp(std::isfinite(delayFactor) ? delayFactor : 0.0, 0.0, 1.0));
    detail::AnimationCapture* const saved = std::exchange(detail::currentAnimationCapture(), &capture);
    if (animations) animations();
    detail::currentAnimationCapture() = saved;
    // The block's changes that came while running start now, from where the views stand.
    if (mState == AnimatingState::active && first > 0) {
        const double e = elapsed();
        for (size_t i = first; i < mChanges.size(); ++i) {
            Change& c = mChanges[i];
            // The delay factor applies to the time left. With a duration of 1, 0.4 elapsed and a
            // factor of 0.5, the new factor is 0.4 + 0.5 * 0.6 = 0.7.
            c.delayFactor = (e + c.delayFactor * (mDuration - e)) / std::max(mDuration, 1e-9);
        }
    }
    // Targets are read only now, after the block, when the model holds the last value set.
    for (size_t i = first; i < mChanges.size(); ++i)
        if (auto l = mChanges[i].layer.lock()) mChanges[i].to = modelValues(*l, mChanges[i].property);
}

void Animator::install(double at) {
    for (const Change& c : mChanges) {
        auto layer = c.layer.lock();
        if (!layer) continue;
        PropertyAnimation a;
        a.property = c.property;
        a.from = c.from;
        a.to = c.to;
        a.keyframes = c.keyframes;
        // A delayed change starts later but ends with the others: with a duration of 2 and a
        // factor of 0.25 it begins at 0.5 and lasts 1.5.
        const double offset = c.delayFactor * mDuration;
        a.beginTime = mStartTime + offset;
        a.duration = std::max(1e-9, mDuration - offset);
        a.timing = mTiming;
        a.owner = mId;
        // Time is counted from the change's own start: paused at 0.3 with an offset of 0.5 gives
        // 0, not yet begun.
        if (mPaused) a.pausedAt = std::max(0.0, at - offset);
        layer->addPropertyAnimation(a);
    }
}

// Before the start, blocks are only queued, and startAnimation, pauseAnimation or
// setFractionComplete runs them. On an active animator they run at once; on a stopped one they are
// ignored.
void Animator::addAnimations(std::function<void()> animations, double delayFactor) {
    if (mState == AnimatingState::stopped) return;
    if (mState == AnimatingState::inactive) {
        mPending.emplace_back(std::move(animations), delayFactor);
        return;
    }
    run(animations, delayFactor);
    install(elapsed());
}

void Animator::addCompletion(std::function<void(AnimatingPosition)> completion) {
    if (completion) mCompletions.push_back(std::move(completion));
}

void Animator::startAnimation(double afterDelay) {
    if (mState == AnimatingState::stopped) return;
    if (mState == AnimatingState::active) {
        if (!mPaused) return;
        // Resumes from where it stands.
        mPaused = false;
        // Moves the start back so that elapsed goes on from the pause: paused at 0.4, the start
        // lies 0.4 before now.
        mStartTime = mediaTime() - mPausedElapsed;
        install(mPausedElapsed);
        scheduleCompletion();
        return;
    }
    mState = AnimatingState::active;
    mSelf = shared_from_this();
    mDelay = finiteDuration(afterDelay);
    mStartTime = mediaTime() + mDelay;
    // Taken out first, so the list being walked cannot change under the loop if a block calls back
    // into the animator.
    auto pending = std::move(mPending);
    mPending.clear();
    for (const auto& [block, factor] : pending) run(block, factor);
    install(0);
    scheduleCompletion();
}

void Animator::scheduleCompletion() {
    // Each new epoch voids the callbacks scheduled before it: after a pause, a reversal or a stop,
    // an old one finds a different number and returns.
    const uint64_t epoch = ++mEpoch;
    const double remaining = std::max(0.0, mStartTime + mDuration - mediaTime());
    std::weak_ptr<Animator> weak = weak_from_this();
    dispatch::Queue::main().asyncAfter(std::chrono::nanoseconds(int64_t(std::ceil(remaining * 1e9))), [weak, epoch] {
        auto self = weak.lock();
        if (!self || self->mEpoch != epoch || self->mState != AnimatingState::active || self->mPaused) return;
        self->complete(self->mReversed ? AnimatingPosition::start : AnimatingPosition::end);
    });
}

void Animator::complete(AnimatingPosition position) {
    // mSelf may be the last reference and is reset below; this one carries the object to the end
    // of the method.
    const auto keep = shared_from_this();
    mState = AnimatingState::inactive;
    mPaused = false;
    ++mEpoch;
    for (const Change& c : mChanges)
        if (auto l = c.layer.lock()) l->removePropertyAnimations(mId);
    mChanges.clear();
    // Moved out before the calls, so each completion runs once and one may add others without
    // disturbing the loop.
    const auto completions = std::move(mCompletions);
    mCompletions.clear();
    for (const auto& f : completions) f(position);
    mSelf.reset();
}

void Animator::pauseAnimation() {
    if (mState == AnimatingState::inactive) {
        // There is no motion to freeze yet; this runs the queued blocks and holds the animator
        // paused at fraction 0.
        setFractionComplete(0);
        return;
    }
    if (mState != AnimatingState::active || mPaused) return;
    // Read before mPaused is set, as elapsed returns the stored value once paused.
    mPausedElapsed = elapsed();
    mPaused = true;
    ++mEpoch;
    install(mPausedElapsed);
}

void Animator::stopAnimation(bool withoutFinishing) {
    if (mState == AnimatingState::inactive) {
        if (withoutFinishing) mPending.clear();
        return;
    }
    const double now = mediaTime();
    // Where each view stands now becomes its model value.
    for (const Change& c : mChanges) {
        auto l = c.layer.lock();
        if (!l) continue;
        const Values shown = valuesOf(l->presentation(now), c.property);
        l->removePropertyAnimations(mId);
        apply(*l, c.property, shown);
    }
    ++mEpoch;
    mPaused = false;
    // Without finishing, the animator returns to inactive and its completions never run; otherwise
    // it waits as stopped, keeping its changes, for finishAnimation.
    if (withoutFinishing) {
        mState = AnimatingState::inactive;
        mChanges.clear();
        mCompletions.clear();
        mSelf.reset();
    } else {
        mState = AnimatingState::stopped;
    }
}

// Works only from the stopped state. A position other than start or end leaves the values where
// the stop put them, and the completions run in each case.
void Animator::finishAnimation(AnimatingPosition position) {
    if (mState != AnimatingState::stopped) return;
    for (const Change& c : mChanges) {
        auto l = c.layer.lock();
        if (!l) continue;
        if (position == AnimatingPosition::end) apply(*l, c.property, c.to);
        if (position == AnimatingPosition::start) apply(*l, c.property, c.from);
    }
    complete(position);
}

double Animator::fractionComplete() const {
    if (mState != AnimatingState::active || !(mDuration > 0)) return mPaused ? 1 : 0;
    const double f = elapsed() / mDuration;
    return mReversed ? 1 - f : f;
}

void Animator::setFractionComplete(double fraction) {
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    if (mState == AnimatingState::stopped) return;
    if (mState == AnimatingState::inactive) {
        // Starts paused at the fraction.
        mState = AnimatingState::active;
        mSelf = shared_from_this();
        mStartTime = mediaTime();
        auto pending = std::move(mPending);
        mPending.clear();
        for (const auto& [block, factor] : pending) run(block, factor);
    }
    // Set before install, which gives the animations a fixed pausedAt only while this is true.
    mPaused = true;
    ++mEpoch;
    // With a duration of 2, a fraction of 0.25 is 0.5 elapsed, or 1.5 when reversed.
    mPausedElapsed = (mReversed ? 1 - fraction : fraction) * mDuration;
    install(mPausedElapsed);
}

void Animator::setReversed(bool reversed) {
    if (reversed == mReversed) return;
    mReversed = reversed;
    if (mState != AnimatingState::active) return;
    // Back from where the views stand to where they came from, over the time spent so far.
    const double now = mediaTime();
    // The way back takes as long as the way out so far: after 0.3 of a duration of 1 it lasts 0.3.
    // The minimum of 1e-3 covers a reversal right at the start.
    const double spent = std::max(elapsed(), 1e-3);
    for (Change& c : mChanges) {
        auto l = c.layer.lock();
        if (!l) continue;
        const Values shown = valuesOf(l->presentation(now), c.property);
        const Values target = c.from;
        c.from = shown;
        c.to = target;
        c.delayFactor = 0;
        c.keyframes.clear();
        // The model takes the target now, so the layer rests there when the animation is removed.
        apply(*l, c.property, target);
    }
    mDuration = spent;
    mStartTime = now;
    mPausedElapsed = 0;
    install(0);
    // A paused animator stays paused at the new beginning, and resuming it schedules the
    // completion.
    if (!mPaused) scheduleCompletion();
}

}  // namespace pemlark::ui
