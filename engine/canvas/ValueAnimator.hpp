#pragma once
// A value eased from a start to an end over a duration, one step per tick of its own render timer
// (60 a second). Each tick hands the value to onUpdate; the tick that reaches the end calls onEnd
// and stops the timer. T has a static T::tween(a, b, t). Main thread only.
#include "engine/core/EasingCurve.hpp"
#include "engine/render/RenderTimer.hpp"

#include <algorithm>
#include <functional>
#include <memory>

namespace pemlark {

template <class T>
struct AnimatedValue {
    T startValue;
    T endValue;
    EasingCurve easing;
    float duration = 0;  // seconds
    float currentT = 0;  // 0 to 1
};

template <class T>
class ValueAnimator : public std::enable_shared_from_this<ValueAnimator<T>> {
    struct Passkey {};

public:
    static constexpr double FPS = 60;

    // Starts ticking at once.
    static std::shared_ptr<ValueAnimator> make(AnimatedValue<T> value, std::function<void(const T&)> onUpdate,
                                               std::function<void()> onEnd) {
        auto animator = std::make_shared<ValueAnimator>(Passkey{}, std::move(value), std::move(onUpdate),
                                                        std::move(onEnd));
        std::weak_ptr<ValueAnimator> weak = animator;
        animator->timer = RenderTimer::make(FPS, nullptr, [weak] {
            if (auto self = weak.lock()) self->tick();
        });
        return animator;
    }
    ValueAnimator(Passkey, AnimatedValue<T> v, std::function<void(const T&)> update, std::function<void()> end)
        : value(std::move(v)), onUpdate(std::move(update)), onEnd(std::move(end)) {}

    std::shared_ptr<RenderTimer> timer;
    AnimatedValue<T> value;
    std::function<void(const T&)> onUpdate;
    std::function<void()> onEnd;

    // One step: advance, ease, update; at the end, the end action and the timer stopped.
    void tick() {
        const auto keep = this->shared_from_this();  // the end action may drop the owner's reference
        const float step = value.duration > 0 ? 1.0f / (value.duration * float(FPS)) : 1.0f;
        value.currentT = std::min(value.currentT + step, 1.0f);
        const float e = value.easing.ease(value.currentT);
        const T current = T::tween(value.startValue, value.endValue, e);
        if (onUpdate) onUpdate(current);
        if (value.currentT >= 1) {
            if (onEnd) onEnd();
            if (timer) timer->invalidate();
        }
    }
};

}  // namespace pemlark
