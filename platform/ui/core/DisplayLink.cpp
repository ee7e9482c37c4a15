#include "platform/ui/core/DisplayLink.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace pemlark::ui {
namespace {

std::atomic<double> gRefreshRate{60.0};

std::chrono::nanoseconds refreshInterval() {
    return std::chrono::nanoseconds(std::llround(1e9 / gRefreshRate.load(std::memory_order_relaxed)));
}

}  // namespace

double displayRefreshRate() {
    return gRefreshRate.load(std::memory_order_relaxed);
}

void setDisplayRefreshRate(double refreshesPerSecond) {
    precondition(std::isfinite(refreshesPerSecond) && refreshesPerSecond > 0 && refreshesPerSecond <= 1e6,
                 "ui::setDisplayRefreshRate: the rate must be positive and finite");
    gRefreshRate.store(refreshesPerSecond, std::memory_order_relaxed);
}

// Touched on the main thread only. Each addition to the run loop starts a new generation, so a
// refresh scheduled for an earlier one finds itself stale and ends the chain.
struct DisplayLink::State {
    std::function<void()> callback;
    bool added = false;
    bool invalidated = false;
    bool paused = false;
    uint64_t generation = 0;
};

// The next refresh of s: the first grid point after now.
void DisplayLink::scheduleRefresh(const std::shared_ptr<State>& s) {
    const std::chrono::nanoseconds interval = refreshInterval();
    const std::chrono::nanoseconds now = dispatch::now();
    const std::chrono::nanoseconds next = (now / interval + 1) * interval;
    const uint64_t generation = s->generation;
    dispatch::Queue::main().asyncAfter(next - now, [s, generation] {
        if (!s->added || s->paused || s->generation != generation) return;
        // The callback may invalidate the link, which drops the stored callback while it runs.
        const std::function<void()> callback = s->callback;
        if (callback) callback();
        if (s->added && !s->paused && s->generation == generation) scheduleRefresh(s);
    });
}

std::shared_ptr<DisplayLink> DisplayLink::make(std::function<void()> callback) {
    return std::make_shared<DisplayLink>(Passkey{}, std::move(callback));
}

DisplayLink::DisplayLink(Passkey, std::function<void()> callback) : mState(std::make_shared<State>()) {
    mState->callback = std::move(callback);
}

DisplayLink::~DisplayLink() {
    invalidate();
}

void DisplayLink::addToMainRunLoop() {
    if (mState->added || mState->invalidated) return;
    mState->added = true;
    ++mState->generation;
    if (!mState->paused) scheduleRefresh(mState);
}

void DisplayLink::removeFromMainRunLoop() {
    mState->added = false;
}

void DisplayLink::invalidate() {
    mState->added = false;
    mState->invalidated = true;
    mState->callback = nullptr;
}

bool DisplayLink::isAdded() const {
    return mState->added;
}

void DisplayLink::setPaused(bool paused) {
    if (paused == mState->paused) return;
    mState->paused = paused;
    // A new chain of refreshes; the one waiting, if any, finds itself stale.
    ++mState->generation;
    if (!paused && mState->added) scheduleRefresh(mState);
}

bool DisplayLink::isPaused() const {
    return mState->paused;
}

}  // namespace pemlark::ui
