/*
 * Drives RenderTimer and RenderTimerGroup through simulated display refreshes and checks when
 * their callbacks run. A firing needs an enabled timer whose interval has elapsed, or one with a
 * pending force, and the display link is expected to tick only while such a firing is possible. A
 * timer made with a null group owns its link, while a timer made with a group shares the group's
 * link and is switched off with it. Callbacks only touch locals captured by reference, so each
 * test reads its counters right after a refresh.
 */
#include "engine/render/RenderTimer.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::render_timer_test {

using namespace std::chrono_literals;

// Every test runs on the manual clock: a refresh is one step of the display interval followed by
// a drain of the main queue.
class RenderTimerTest : public ::testing::Test {
protected:
    // Work left on the main queue by an earlier test would otherwise run during this test's first
    // refresh.
    void SetUp() override { dispatch::drainMainQueue(); }
    // The refresh rate outlives the fixture, so a test that raises it to 120 must not leave it
    // that way for the next one.
    void TearDown() override { ui::setDisplayRefreshRate(60); }
    void refresh(int refreshes = 1) {
        for (int i = 0; i < refreshes; ++i) {
            // The rate is read again for each step, so a rate change takes effect at the next
            // refresh. At 60 Hz a step is 1e9 / 60, rounded to 16,666,667 ns.
            testkit::advanceAndDrain(clock, std::chrono::nanoseconds(std::llround(1e9 / ui::displayRefreshRate())));
        }
    }

    dispatch::ManualClock clock;
};

TEST_F(RenderTimerTest, RateZeroFiresOnlyWhenForcedAndOnce) {
    int fired = 0;
    auto timer = RenderTimer::make(0, nullptr, [&] { ++fired; });
    EXPECT_TRUE(timer->hasDisplayLink());
    // An infinite interval never elapses, so elapsed time alone cannot make this timer due.
    EXPECT_TRUE(std::isinf(timer->renderInterval()));
    refresh(3);
    EXPECT_EQ(fired, 0);
    timer->setForceRender(true);
    EXPECT_EQ(fired, 0) << "forcing fires at the next refresh, not at once";
    refresh();
    EXPECT_EQ(fired, 1);
    // Firing uses up the force, which is why the three refreshes below add nothing.
    EXPECT_FALSE(timer->forceRender());
    EXPECT_DOUBLE_EQ(timer->lastRenderTime(), ui::mediaTime());
    refresh(3);
    EXPECT_EQ(fired, 1);
}

TEST_F(RenderTimerTest, ALinkWhoseTimersCannotFireIsPausedSoTheIdleLoopCanSleep) {
    int fired = 0;
    auto own = RenderTimer::make(0, nullptr, [&] { ++fired; });
    EXPECT_FALSE(own->isTicking()) << "rate 0, not forced";
    own->setForceRender(true);
    EXPECT_TRUE(own->isTicking());
    refresh();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(own->isTicking()) << "paused again once fired";
    own->setFps(60);
    EXPECT_TRUE(own->isTicking());
    own->setEnabled(false);
    EXPECT_FALSE(own->isTicking()) << "disabled";
    own->setEnabled(true);
    // The setFps(60) above already fired once on its own, so the count is taken here to credit
    // only what follows the resume.
    const int beforeResuming = fired;
    refresh(2);
    EXPECT_GT(fired, beforeResuming) << "a paused link calls back again once resumed";
    own->invalidate();

    auto group = RenderTimerGroup::make();
    EXPECT_FALSE(group->isTicking()) << "an empty group";
    int firstFired = 0, secondFired = 0;
    auto first = RenderTimer::make(0, group.get(), [&] { ++firstFired; });
    auto second = RenderTimer::make(0, group.get(), [&] { ++secondFired; });
    EXPECT_FALSE(group->isTicking());
    second->setForceRender(true);
    EXPECT_TRUE(group->isTicking());
    refresh();
    EXPECT_EQ(firstFired, 0);
    EXPECT_EQ(secondFired, 1);
    EXPECT_FALSE(group->isTicking());
    first->setFps(30);
    EXPECT_TRUE(group->isTicking()) << "one timer that can fire keeps the group's link going";
}

TEST_F(RenderTimerTest, SettingANonZeroRateOnAnEnabledTimerFiresAtOnce) {
    int fired = 0;
    auto timer = RenderTimer::make(0, nullptr, [&] { ++fired; });
    // The immediate firing in setFps consumes this force as well: the count ends at 1, not 2, and
    // no refresh is needed to clear the flag.
    timer->setForceRender(true);
    timer->setFps(30);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->forceRender());
    EXPECT_DOUBLE_EQ(timer->renderInterval(), 1.0 / 30);
    EXPECT_DOUBLE_EQ(timer->lastRenderTime(), ui::mediaTime());
    timer->setFps(0);
    EXPECT_EQ(fired, 1);
    timer->setEnabled(false);
    // The new rate is stored even though nothing fires, so the interval below is already 1/60.
    timer->setFps(60);
    EXPECT_EQ(fired, 1) << "a disabled timer never fires";
    EXPECT_DOUBLE_EQ(timer->renderInterval(), 1.0 / 60);
}

TEST_F(RenderTimerTest, AFrameDueWithinTheAccuracyCountsAsDue) {
    struct Case {
        std::chrono::microseconds sinceLastFiring;
        bool fires;
    };
    // The interval is about 16,667 us. Firing 1,867 us early is accepted and 2,067 us early is
    // refused, so the tolerance must lie between those two values.
    for (const Case& c : {Case{14'800us, true}, Case{14'600us, false}, Case{16'700us, true}}) {
        SCOPED_TRACE(std::to_string(c.sinceLastFiring.count()) + " us");
        int fired = 0;
        auto timer = RenderTimer::make(0, nullptr, [&] { ++fired; });
        timer->setFps(60);  // fires now
        // Only the time moves here. The callback is then called by hand, which puts the tick at an
        // exact offset instead of on a refresh boundary.
        clock.advance(c.sinceLastFiring);
        timer->displayCallback();
        EXPECT_EQ(fired, c.fires ? 2 : 1);
    }
}

TEST_F(RenderTimerTest, DisabledForcedTimerFiresAtTheFirstRefreshAfterItIsEnabled) {
    int fired = 0;
    auto timer = RenderTimer::make(0, nullptr, [&] { ++fired; });
    timer->setEnabled(false);
    timer->setForceRender(true);
    refresh(2);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->forceRender()) << "the pending force stays set";
    timer->setEnabled(true);
    refresh();
    EXPECT_EQ(fired, 1);
}

TEST_F(RenderTimerTest, SixtyPerSecondFiresAtEveryRefreshAtSixtyHertzAndEverySecondAtOneTwenty) {
    for (const double hz : {60.0, 120.0}) {
        SCOPED_TRACE(hz);
        ui::setDisplayRefreshRate(hz);
        refresh();  // a link scheduled at the old rate takes its last refresh
        int fired = 0;
        auto timer = RenderTimer::make(60, nullptr, [&] { ++fired; });
        EXPECT_EQ(fired, 0) << "the constructor never fires";
        const int refreshes = static_cast<int>(hz / 6);  // a tenth of a second
        refresh(refreshes);
        // The loop runs 10 refreshes at 60 Hz and 20 at 120 Hz. At 120 Hz one refresh adds only
        // about 8.3 ms, too little even with the tolerance, so every other refresh fires and both
        // rates give 10.
        EXPECT_EQ(fired, 10);
    }
}

TEST_F(RenderTimerTest, GroupTicksItsTimersInOrderOnOneLink) {
    auto group = RenderTimerGroup::make();
    EXPECT_TRUE(group->hasDisplayLink());
    std::vector<std::string> order;
    auto update = RenderTimer::make(60, group.get(), [&] { order.push_back("update"); });
    auto render = RenderTimer::make(0, group.get(), [&] { order.push_back("render"); });
    EXPECT_FALSE(update->hasDisplayLink());
    ASSERT_EQ(group->timers().size(), 2u);
    EXPECT_EQ(group->timers()[0], update);

    // Without this force the rate 0 timer would stay silent. Both callbacks then run in the same
    // refresh, in the order the timers were made.
    render->setForceRender(true);
    refresh();
    EXPECT_EQ(order, (std::vector<std::string>{"update", "render"}));
    refresh();
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), "update");

    // The other timer has rate 0 and no force left, so with this one disabled the refresh adds no
    // entry.
    update->setEnabled(false);
    refresh();
    EXPECT_EQ(order.size(), 3u);
    update->setEnabled(true);
    refresh();
    EXPECT_EQ(order.size(), 4u) << "re-enabled group timers fire at the next due tick";
}

TEST_F(RenderTimerTest, InvalidatedGroupDisablesItsTimersWhichStayAndFireNoMore) {
    auto group = RenderTimerGroup::make();
    int fired = 0;
    auto timer = RenderTimer::make(60, group.get(), [&] { ++fired; });
    refresh();
    EXPECT_EQ(fired, 1);
    group->invalidate();
    EXPECT_FALSE(group->hasDisplayLink());
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(group->timers().size(), 1u);
    // A force does not override the disabled state, so it stays without effect here.
    timer->setForceRender(true);
    refresh(3);
    EXPECT_EQ(fired, 1);
}

TEST_F(RenderTimerTest, InvalidatedTimerWithItsOwnLinkNeverFiresAgain) {
    int fired = 0;
    auto timer = RenderTimer::make(60, nullptr, [&] { ++fired; });
    timer->invalidate();
    EXPECT_FALSE(timer->hasDisplayLink());
    EXPECT_FALSE(timer->enabled());
    // Unlike after a plain setEnabled(false), enabling again does not bring the timer back:
    // neither its rate nor the force produces a firing.
    timer->setEnabled(true);
    timer->setForceRender(true);
    refresh(3);
    EXPECT_EQ(fired, 0);
}

TEST_F(RenderTimerTest, ReleasedTimersAndGroupsInvalidateThemselves) {
    int fired = 0;
    auto own = RenderTimer::make(60, nullptr, [&] { ++fired; });
    const std::weak_ptr<RenderTimer> ownWatch = own;
    own.reset();
    EXPECT_TRUE(ownWatch.expired()) << "the display link does not keep its timer alive";
    refresh(2);
    EXPECT_EQ(fired, 0);

    auto group = RenderTimerGroup::make();
    auto member = RenderTimer::make(60, group.get(), [&] { ++fired; });
    const std::weak_ptr<RenderTimerGroup> groupWatch = group;
    // The member is still held at this point, so the expiry below also shows that a timer does not
    // keep its group alive.
    group.reset();
    EXPECT_TRUE(groupWatch.expired());
    EXPECT_FALSE(member->enabled()) << "a released group disables its timers";
    refresh(2);
    EXPECT_EQ(fired, 0);
}

TEST_F(RenderTimerTest, AnIdleTimerPausesItsGroupsLinkUntilWokenOrForced) {
    auto group = RenderTimerGroup::make();
    // Declared before the timer, and so destroyed after it, because both the fire and the idle
    // condition refer to it.
    bool dirty = true;
    int fired = 0;
    std::shared_ptr<RenderTimer> timer;
    // The fire handles the work, as an editor's refresh clears its reasons.
    timer = RenderTimer::make(60, group.get(), [&] {
        ++fired;
        dirty = false;
    });
    timer->setIdleCondition([&] { return !dirty; });
    EXPECT_TRUE(group->isTicking()) << "work is pending";
    refresh();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(group->isTicking()) << "the fire left nothing to do: the link sleeps";
    refresh(5);
    EXPECT_EQ(fired, 1);

    dirty = true;
    EXPECT_FALSE(group->isTicking()) << "a change the timer has not heard of";
    // Changing the flag alone does not restart a sleeping link; the timer has to be told. Waking
    // only resumes ticking, and the firing itself comes with the next refresh.
    timer->wake();
    EXPECT_TRUE(group->isTicking());
    refresh();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(group->isTicking());

    timer->setForceRender(true);
    EXPECT_TRUE(group->isTicking()) << "a forced render fires although idle";
    refresh();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(group->isTicking());

    // A fire that leaves work behind keeps the link going at the timer's rate.
    timer->setFire([&] { ++fired; });
    dirty = true;
    timer->wake();
    // The flag is never cleared now, so each of the three refreshes fires and the count goes from
    // 3 to 6.
    refresh(3);
    EXPECT_EQ(fired, 6);
    EXPECT_TRUE(group->isTicking());
}

}  // namespace pemlark::render_timer_test
