/*
 * Paces closures by the display refresh. A link calls a proxy, the proxy calls the timer or group
 * if it still exists, and the timer fires when it is enabled and either forced or due. Setters
 * that change whether a timer can fire end in updateLink, which pauses or resumes the timer's own
 * link and asks its group to do the same for the shared one.
 */
#include "engine/render/RenderTimer.hpp"

#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

// Rate 60 gives about 0.0167 s. Rate 0 gives infinity, so no finite time reaches the next due
// time.
double intervalOf(double fps) {
    return fps == 0 ? std::numeric_limits<double>::infinity() : 1.0 / fps;
}

// A display link holds its target strongly; the proxies hold the timer or group weakly, so that a
// released timer or group is not kept alive by its own link.
class TimerDisplayLinkProxy {
public:
    explicit TimerDisplayLinkProxy(std::weak_ptr<RenderTimer> timer) : mTimer(std::move(timer)) {}
    void displayCallback() const {
        if (const auto timer = mTimer.lock()) timer->displayCallback();
    }

private:
    std::weak_ptr<RenderTimer> mTimer;
};

class GroupDisplayLinkProxy {
public:
    explicit GroupDisplayLinkProxy(std::weak_ptr<RenderTimerGroup> group) : mGroup(std::move(group)) {}
    void displayCallback() const {
        if (const auto group = mGroup.lock()) group->displayCallback();
    }

private:
    std::weak_ptr<RenderTimerGroup> mGroup;
};

// The link's closure owns the proxy, so the proxy needs no other owner.
template <class Proxy>
std::shared_ptr<ui::DisplayLink> linkOn(std::shared_ptr<Proxy> proxy) {
    auto link = ui::DisplayLink::make([proxy = std::move(proxy)] { proxy->displayCallback(); });
    link->addToMainRunLoop();
    return link;
}

}  // namespace

// The timer must already be owned by a shared_ptr before the proxy or the group can take a weak
// reference to it, hence a factory rather than work in the constructor.
std::shared_ptr<RenderTimer> RenderTimer::make(double fps, RenderTimerGroup* group, std::function<void()> fire) {
    auto timer = std::make_shared<RenderTimer>(Passkey{}, fps);
    if (group)
        group->add(timer);
    else
        timer->mDisplayLink = linkOn(std::make_shared<TimerDisplayLinkProxy>(timer));
    if (fire) timer->mFire = std::move(fire);
    timer->updateLink();
    return timer;
}

RenderTimer::RenderTimer(Passkey, double fps) : mFps(fps), mRenderInterval(intervalOf(fps)) {}

RenderTimer::~RenderTimer() {
    invalidate();
}

// The immediate fire does not ask the idle condition, and it restarts the interval from now.
void RenderTimer::setFps(double fps) {
    mFps = fps;
    mRenderInterval = intervalOf(fps);
    updateLink();
    if (fps != 0 && mEnabled) fireNow();
}

void RenderTimer::setForceRender(bool force) {
    mForceRender = force;
    updateLink();
}

void RenderTimer::setIdleCondition(std::function<bool()> isIdle) {
    mIsIdle = std::move(isIdle);
    updateLink();
}

void RenderTimer::setEnabled(bool enabled) {
    mEnabled = enabled;
    updateLink();
}

namespace {
bool ticking(const std::shared_ptr<ui::DisplayLink>& link) { return link && link->isAdded() && !link->isPaused(); }
}  // namespace

bool RenderTimer::isTicking() const { return ticking(mDisplayLink); }

bool RenderTimerGroup::isTicking() const { return ticking(mDisplayLink); }

// A grouped timer made by make has no link of its own, so for it only the second step matters.
void RenderTimer::updateLink() {
    if (mDisplayLink) mDisplayLink->setPaused(!canFire());
    if (const auto group = mGroup.lock()) group->updateLink();
}

void RenderTimer::invalidate() {
    dropDisplayLink();
    mEnabled = false;
}

void RenderTimer::dropDisplayLink() {
    if (!mDisplayLink) return;
    mDisplayLink->invalidate();
    mDisplayLink.reset();
}

void RenderTimer::displayCallback() {
    const double now = ui::mediaTime();
    // At rate 30 with a last render at 10.000, the next is due at 10.0333. A refresh at 10.032
    // fires, as 10.032 + 0.002 reaches it; one at 10.017 does not.
    const bool due = mFps != 0 && !isIdle() && mLastRenderTime + mRenderInterval <= now + mAccuracy;
    if (!(mForceRender || due) || !mEnabled) return;
    fireNow();
}

void RenderTimer::fireNow() {
    // Taken before the closure runs, so that the closure's own duration does not stretch the
    // interval.
    mLastRenderTime = ui::mediaTime();
    // Cleared before the closure, so a render forced from inside it stays set for the next
    // refresh.
    mForceRender = false;
    updateLink();
    if (mFire) mFire();
    // What the fire did may have left the owner idle, or busy again.
    updateLink();
}

std::shared_ptr<RenderTimerGroup> RenderTimerGroup::make() {
    auto group = std::make_shared<RenderTimerGroup>(Passkey{});
    group->mDisplayLink = linkOn(std::make_shared<GroupDisplayLinkProxy>(group));
    group->updateLink();
    return group;
}

RenderTimerGroup::~RenderTimerGroup() {
    invalidate();
}

void RenderTimerGroup::add(std::shared_ptr<RenderTimer> timer) {
    timer->mGroup = weak_from_this();
    mTimers.push_back(std::move(timer));
    updateLink();
}

void RenderTimerGroup::updateLink() {
    if (!mDisplayLink) return;
    // With no timers this is false, so an empty group's link is paused.
    const bool any = std::any_of(mTimers.begin(), mTimers.end(), [](const auto& t) { return t->canFire(); });
    mDisplayLink->setPaused(!any);
}

void RenderTimerGroup::invalidate() {
    if (mDisplayLink) {
        mDisplayLink->invalidate();
        mDisplayLink.reset();
    }
    for (const auto& timer : mTimers) {
        timer->dropDisplayLink();
        timer->mEnabled = false;
    }
}

void RenderTimerGroup::displayCallback() {
    // A fire closure may add timers to the group; tick the ones there at the start of the refresh.
    const size_t count = mTimers.size();
    for (size_t i = 0; i < count; ++i) {
        // The copy keeps the timer alive through its tick and stays valid if a closure adds a
        // timer and the vector reallocates.
        const std::shared_ptr<RenderTimer> timer = mTimers[i];
        timer->displayCallback();
    }
}

}  // namespace pemlark
