// View animators on the stepped clock: a group's completions run once when its last animator
// ends, however each ends; target followers close in by their delay each frame.
#include "engine/toolkit/animation/ViewAnimator.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/View.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pemlark {
namespace {

// Time in these tests passes only through the stepped clock, so an animation stands still until
// wait or frame moves it and each expectation falls at an exact moment. The duration, curve and
// view are shared so that a case differs only in how its animators end.
class ViewAnimators : public ::testing::Test {
protected:
    // Work left on the main queue by an earlier test would otherwise run inside this test's first
    // wait.
    void SetUp() override { dispatch::drainMainQueue(); }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    void frame() { wait(1.0 / ui::displayRefreshRate()); }
    // The block captures a copy of the shared pointer, so it keeps the view itself and does not
    // reach back into the fixture.
    std::shared_ptr<ViewAnimator> moving(double duration) {
        return ViewAnimator::make(duration, ui::AnimationCurve::linear, [v = view] { v->setAlpha(0.5); });
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {10, 10}});
};

// The two cases must show the same numbers at the same times, which is how the test proves that a
// stop and a natural end count alike.
TEST_F(ViewAnimators, AGroupCompletesOnceAfterItsLastAnimatorHowEverEachEnds) {
    struct Case {
        const char* label;
        bool stopFirst;
    };
    for (const Case c : {Case{"both run to the end", false}, Case{"the first stopped without finishing", true}}) {
        SCOPED_TRACE(c.label);
        auto group = std::make_shared<ViewAnimatorGroup>();
        std::string log;
        group->addCompletion([&] { log += "a"; }).addCompletion([&] { log += "b"; });
        // The durations leave a gap for the first check: 0.3 seconds is past 0.2 but short of 0.5,
        // and the second wait reaches 0.6, past both.
        auto first = moving(0.2), second = moving(0.5);
        first->add(group);
        second->add(group);
        first->startAnimation();
        second->startAnimation();
        EXPECT_EQ(group->counter, 2);
        // The first animator leaves the group at time 0 here rather than at 0.2, and by the check
        // at 0.3 there is no difference to see.
        if (c.stopFirst) first->stopAnimation(true);
        wait(0.3);
        EXPECT_EQ(group->counter, 1);
        EXPECT_EQ(log, "") << "not before the second ends";
        wait(0.3);
        EXPECT_EQ(group->counter, 0);
        EXPECT_EQ(log, "ab") << "once, in the order added";
        // Because ending does not empty the list, a group used again would run its old completions
        // too; the next test clears them for that reason.
        EXPECT_EQ(group->completions.size(), 2u) << "they stay registered";
    }
}

TEST_F(ViewAnimators, AStoppedAnimatorThatFinishesLaterSignalsOnce) {
    auto group = std::make_shared<ViewAnimatorGroup>();
    int completed = 0;
    group->addCompletion([&] { ++completed; });
    auto animator = moving(0.5);
    std::string order;
    // Both logs write to one string, so the order of the words shows which completion ran first.
    animator->animator().addCompletion([&](ui::AnimatingPosition) { order += "own "; });
    animator->add(group);
    group->addCompletion([&] { order += "group"; });
    animator->startAnimation();
    wait(0.1);
    // With false the animator is stopped but not yet finished: its own completion waits for
    // finishAnimation below, while the group hears of the end now.
    animator->stopAnimation(false);
    EXPECT_EQ(completed, 1) << "a stop counts as the end";
    EXPECT_TRUE(animator->alreadySignalled());
    // A second signal here would raise completed to 2 and upset the counter, so both are checked
    // again.
    animator->animator().finishAnimation(ui::AnimatingPosition::end);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(group->counter, 0);
    EXPECT_EQ(order, "groupown ") << "signalled at the stop, before the animator's own completion ran";

    // A restart counts again; the completion added before joining runs before the signal.
    auto again = moving(0.2);
    std::string seen;
    again->animator().addCompletion([&](ui::AnimatingPosition) { seen += "own "; });
    again->add(group);
    // The earlier completions write to completed and order, and would run again with this second
    // round.
    group->completions.clear();
    group->addCompletion([&] { seen += "group"; });
    std::weak_ptr<ViewAnimator> watch = again;
    again->startAnimation();
    // This drops the test's only strong pointer, so what keeps the animator alive from here is the
    // running animation.
    again.reset();
    EXPECT_FALSE(watch.expired()) << "a running animator keeps itself";
    wait(0.3);
    EXPECT_EQ(seen, "own group");
    EXPECT_TRUE(watch.expired()) << "and lets go once it has ended";
}

// The delay is the share of the remaining distance still left after a frame. At 0 nothing is left;
// at 0.5 a view at 0 heading for 64 goes to 32, then to 48.
TEST_F(ViewAnimators, ATargetFollowerClosesInByItsDelayEachFrame) {
    view->setCenter({0, 0});
    auto jump = std::make_shared<TargetViewAnimator>(view, graphics::Point{100, 50}, 0);
    jump->startAnimation();
    frame();
    EXPECT_EQ(view->center(), (graphics::Point{100, 50})) << "delay 0: on the target at the next frame";
    // A started follower goes on until it is stopped, so this one would keep pulling the view to
    // (100, 50) during the next part.
    jump->stopAnimation(true);

    view->setCenter({0, 0});
    std::weak_ptr<TargetViewAnimator> watch;
    {
        auto follow = std::make_shared<TargetViewAnimator>(view, graphics::Point{64, 0}, 0.5);
        watch = follow;
        follow->startAnimation();
    }
    ASSERT_FALSE(watch.expired()) << "a started follower lives until it is stopped";
    frame();
    EXPECT_DOUBLE_EQ(view->center().x, 32);
    frame();
    EXPECT_DOUBLE_EQ(view->center().x, 48);
    // A new target redirects from where the view stands.
    watch.lock()->target = {48, 100};
    // Half of the way from (48, 0) to (48, 100) is (48, 50): x is already on the target and stays.
    frame();
    EXPECT_DOUBLE_EQ(view->center().x, 48);
    EXPECT_DOUBLE_EQ(view->center().y, 50);
    // The pointer from lock lives only to the end of this statement, so it cannot hide a release
    // from the next check.
    watch.lock()->stopAnimation(true);
    EXPECT_TRUE(watch.expired()) << "stopped: the link lets go";
    EXPECT_DOUBLE_EQ(view->center().y, 50) << "without finishing it stays";

    // At 0.9 one frame covers a tenth of the way, from (48, 50) to about (43.7, 45.6). Landing
    // exactly on (5, 6) must therefore come from the stop.
    auto finish = std::make_shared<TargetViewAnimator>(view, graphics::Point{5, 6}, 0.9);
    finish->startAnimation();
    frame();
    finish->stopAnimation(false);
    EXPECT_EQ(view->center(), (graphics::Point{5, 6})) << "finishing puts it on the target";
    frame();
    EXPECT_EQ(view->center(), (graphics::Point{5, 6}));
    EXPECT_FALSE(finish->displayLink());
}

}  // namespace
}  // namespace pemlark
