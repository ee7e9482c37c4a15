/*
 * Turns time on the media clock into a progress handed to a closure at each display refresh. A
 * refresh enters displayCallback, which counts the periods since mStartTime, folds them by the
 * loop mode and passes the result to callUpdate. The display link doubles as the running flag:
 * stop clears it, and displayCallback then does nothing.
 */
#include "engine/toolkit/animation/UIAnimationLoop.hpp"

#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <cmath>

namespace pemlark {

std::shared_ptr<UIAnimationLoop> UIAnimationLoop::make(double duration, std::optional<LoopMode> loopMode,
                                                       std::function<void(double)> update) {
    auto loop = std::make_shared<UIAnimationLoop>(Passkey{}, duration, loopMode, std::move(update));
    // The link reaches the loop weakly: a loop nobody holds refreshes no more.
    std::weak_ptr<UIAnimationLoop> weak = loop;
    loop->mStartTime = ui::mediaTime();
    loop->mDisplayLink = ui::DisplayLink::make([weak] {
        if (auto self = weak.lock()) self->displayCallback();
    });
    loop->mDisplayLink->addToMainRunLoop();
    // Taken again once the link is attached, so that setup time does not count as progress.
    loop->mStartTime = ui::mediaTime();
    loop->callUpdate(0);
    return loop;
}

UIAnimationLoop::UIAnimationLoop(Passkey, double d, std::optional<LoopMode> mode, std::function<void(double)> update)
    : duration(d), loopMode(mode), mUpdate(std::move(update)) {}

UIAnimationLoop::~UIAnimationLoop() { stop(); }

void UIAnimationLoop::stop() {
    if (!mDisplayLink) return;
    mDisplayLink->invalidate();
    mDisplayLink.reset();
}

// Moves only the start: a stopped loop hears 0 but gets no new link, so it stays stopped.
void UIAnimationLoop::restart() {
    mStartTime = ui::mediaTime();
    callUpdate(0);
}

std::optional<int64_t> UIAnimationLoop::elapsedPeriods() const {
    // Written as a negation so that NaN is turned away too.
    if (!(duration > 0)) return std::nullopt;
    const double periods = std::floor((ui::mediaTime() - mStartTime) / duration);
    // The bound lies just under 2^63, about 9.223e18, which keeps the cast below defined.
    if (!std::isfinite(periods) || periods >= 9.2e18 || periods <= -9.2e18) return std::nullopt;
    return int64_t(periods);
}

void UIAnimationLoop::callUpdate(double progress) {
    ui::Transaction::begin();
    // Keeps layer changes made by the closure from starting implicit animations that would lag
    // behind the progress.
    ui::Transaction::setDisableActions(true);
    if (mUpdate) mUpdate(progress);
    ui::Transaction::commit();
}

double UIAnimationLoop::progress(double p, std::optional<LoopMode> mode) {
    if (!mode) return p;
    const double whole = std::floor(p);
    const double f = p - whole;
    if (*mode == LoopMode::normal) return f;
    // At p = 1.25 normal gives 0.25, while boomerang gives 0.75 because period 1 is odd; at 2.25
    // both give 0.25.
    return std::fmod(whole, 2) != 0 ? 1 - f : f;
}

void UIAnimationLoop::displayCallback() {
    if (!mDisplayLink) return;
    const auto keep = shared_from_this();  // the completion may drop the owner's reference
    const double p = duration <= 0 ? 1 : (ui::mediaTime() - mStartTime) / duration;
    if (!loopMode && p >= 1) {
        // Stopped first, so isRunning is already false in the last update and the completion. A
        // late refresh at, say, 1.03 still shows exactly 1.
        stop();
        callUpdate(1);
        if (onCompletion) onCompletion({.wasCancelled = false});
        return;
    }
    callUpdate(progress(p, loopMode));
}

}  // namespace pemlark
