/*
 * Drives display links with a manual clock, so refreshes happen only when a test steps time and
 * drains the main queue. A link made with a callback does nothing until it is added to the main
 * run loop; then each step past a due refresh leads to one call. The tests count those calls while
 * links are added twice, removed, paused, invalidated or dropped. The last test ties the media
 * time to the same clock.
 */
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace pemlark::ui {
namespace {

using namespace std::chrono_literals;

class UiDisplayLink : public ::testing::Test {
protected:
    void SetUp() override { dispatch::drainMainQueue(); }  // this thread is the main thread
    // Steps the clock by whole refreshes of the 60 Hz display and runs what became due.
    void refresh(int refreshes = 1) {
        // One refresh is 1/60 s rounded up to a whole nanosecond, so a step never falls just short
        // of the due time. Several refreshes are a single jump followed by a drain: refresh(4)
        // moves 66,666,668 ns at once, as if the thread had been blocked.
        testkit::advanceAndDrain(clock, refreshes * std::chrono::nanoseconds(16'666'667));
    }

    dispatch::ManualClock clock;
};

TEST_F(UiDisplayLink, CallsBackOncePerRefreshAndNeverMakesUpMissedOnes) {
    int calls = 0;
    auto link = DisplayLink::make([&] { ++calls; });
    refresh();
    EXPECT_EQ(calls, 0) << "not added yet";
    link->addToMainRunLoop();
    link->addToMainRunLoop();  // a second add changes nothing
    for (int i = 1; i <= 5; ++i) {
        refresh();
        EXPECT_EQ(calls, i);
    }
    // Calls go from 5 to 6, not to 9: the late refresh is delivered once and the ones missed in
    // between are dropped.
    refresh(4);  // the main thread was busy for four refreshes
    EXPECT_EQ(calls, 6);
    refresh();
    EXPECT_EQ(calls, 7);
}

TEST_F(UiDisplayLink, RemovedLinkStopsAndCanBeAddedAgainWithoutDoubleRefreshes) {
    int calls = 0;
    auto link = DisplayLink::make([&] { ++calls; });
    link->addToMainRunLoop();
    refresh();
    link->removeFromMainRunLoop();
    EXPECT_FALSE(link->isAdded());
    refresh(2);
    EXPECT_EQ(calls, 1);
    link->addToMainRunLoop();
    link->removeFromMainRunLoop();
    link->addToMainRunLoop();  // the refresh scheduled by the first add is stale
    // Calls stood at 1 before the link was added again. If the stale refresh still counted, this
    // step would give 3 instead of 2.
    refresh();
    EXPECT_EQ(calls, 2);
}

TEST_F(UiDisplayLink, APausedLinkStaysAddedButCallsBackNoMoreAndKeepsNoTimer) {
    int calls = 0;
    auto link = DisplayLink::make([&] { ++calls; });
    link->setPaused(true);
    link->addToMainRunLoop();
    refresh(3);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(link->isAdded());
    EXPECT_TRUE(link->isPaused());
    link->setPaused(false);
    refresh();
    EXPECT_EQ(calls, 1);
    link->setPaused(true);
    // This brief unpause may schedule a refresh, but the link is paused again before time moves,
    // so the steps that follow must not call back.
    link->setPaused(false);
    link->setPaused(true);
    refresh(2);
    EXPECT_EQ(calls, 1);
    // Nothing waits on the main queue while paused: the loop may sleep.
    refresh(10);
    EXPECT_EQ(dispatch::drainMainQueue(), 0u);
    link->setPaused(false);
    refresh();
    EXPECT_EQ(calls, 2) << "one chain of refreshes, not one per unpause";
}

TEST_F(UiDisplayLink, InvalidatingDropsTheCallbackEvenFromInsideIt) {
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    std::shared_ptr<DisplayLink> link;
    // The callback takes the link by reference because the variable is still empty while the
    // lambda is built. It takes the counter by value, so that it shares ownership of it.
    link = DisplayLink::make([held, &link] {
        ++*held;
        link->invalidate();
    });
    // Leaves the callback as the counter's only owner, so the weak pointer expires exactly when
    // the callback itself is destroyed.
    held.reset();
    link->addToMainRunLoop();
    refresh();
    EXPECT_TRUE(watch.expired()) << "the captured state is released";
    link->addToMainRunLoop();  // invalidated for good
    EXPECT_FALSE(link->isAdded());
}

TEST_F(UiDisplayLink, DroppedLinkCallsBackNoMore) {
    int calls = 0;
    auto link = DisplayLink::make([&] { ++calls; });
    link->addToMainRunLoop();
    // Drops the only owner while a refresh is pending. That refresh must neither keep the link
    // alive nor reach its callback.
    link.reset();
    refresh(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(UiDisplayLink, MediaTimeIsTheProcessClockInSeconds) {
    const double start = mediaTime();
    // The two readings can be compared exactly because the manual clock stands still between them.
    EXPECT_DOUBLE_EQ(start, std::chrono::duration<double>(dispatch::now()).count());
    clock.advance(250ms);
    EXPECT_NEAR(mediaTime() - start, 0.25, 1e-9);
}

}  // namespace
}  // namespace pemlark::ui
