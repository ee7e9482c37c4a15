// View property animators on the manual clock: the model changes at once and the presentation
// moves by the curve or spring, after the delay; pausing, scrubbing, reversing, stopping where the
// views stand and finishing at a position.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace pemlark::ui {
namespace {

using graphics::Rect;
using namespace std::chrono_literals;

// Runs view animators on a clock moved by hand and compares two readings of the same view. The
// model, read with frame() and alpha(), takes its new value when the animator's block runs; the
// presentation, read with shownX() and shownAlpha(), follows the time. A test builds a view and an
// animator, starts it, moves time with step() and reads both. Most moves go from x 0 to 100 in one
// second on the linear curve, so the shown x reads as the percentage of time run.
class UiAnimator : public ::testing::Test {
protected:
    // Work an earlier test left on the main queue runs here, not inside this test's first step.
    void SetUp() override { dispatch::drainMainQueue(); }
    // The clock moves before the queue is drained, so work that falls due at the new time runs
    // within this step. The other way round it would wait for the next one, and checks of
    // completions and states would come a step early.
    void step(std::chrono::nanoseconds d) {
        clock.advance(d);
        dispatch::drainMainQueue();
    }
    // Where the view is shown now.
    double shownX(const View& v) const {
        // The presentation gives a position and bounds, not a frame, so half the width comes off
        // to reach the left edge: a 10 point wide view at position 45 shows x 40. This holds while
        // the anchor is the middle and the layer is neither scaled nor turned.
        const LayerPresentation p = v.layer().presentation(mediaTime());
        return p.position.x - p.bounds.width() / 2;
    }
    double shownAlpha(const View& v) const { return v.layer().presentation(mediaTime()).opacity; }

    // Being alive is enough for it to set the time: mediaTime() takes no clock. GoogleTest builds
    // a new fixture for each test, so no elapsed time carries over.
    dispatch::ManualClock clock;
};

TEST_F(UiAnimator, FourCurvesAtAQuarterHalfAndThreeQuarters) {
    struct Case {
        AnimationCurve curve;
        double at[3];  // the share of the change shown at 25, 50 and 75 % of the time
    };
    // The cubic curves (0.42, 0, 0.58, 1), (0.42, 0, 1, 1), (0, 0, 0.58, 1) and the line.
    const Case cases[] = {
        {AnimationCurve::linear, {0.25, 0.5, 0.75}},
        {AnimationCurve::easeInOut, {0.129, 0.5, 0.871}},
        {AnimationCurve::easeIn, {0.093, 0.315, 0.622}},
        {AnimationCurve::easeOut, {0.378, 0.685, 0.907}},
    };
    for (const Case& c : cases) {
        auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
        auto a = Animator::make(1, c.curve, [&] { v->setFrame({{100, 0}, {10, 10}}); });
        a->startAnimation();
        EXPECT_DOUBLE_EQ(v->frame().minX(), 100) << "the model at once";
        // No time has passed since the start, so the old place still shows although the model
        // already says 100.
        EXPECT_NEAR(shownX(*v), 0, 1e-9);
        for (int i = 0; i < 3; ++i) {
            step(250ms);
            // The table has three decimals, which over 100 points is at most 0.05 of rounding; the
            // rest of the 0.2 is room for solving the curve.
            EXPECT_NEAR(shownX(*v), 100 * c.at[i], 0.2) << int(c.curve) << " at " << (i + 1) * 25 << "%";
        }
        step(250ms);
        EXPECT_NEAR(shownX(*v), 100, 1e-9);
        EXPECT_EQ(a->state(), AnimatingState::inactive);
    }
}

TEST_F(UiAnimator, SpringsOvershootBelowADampingRatioOfOneAndSettleWithinTheDuration) {
    struct Case {
        double damping;
        bool overshoots;
    };
    for (const Case c : {Case{0.3, true}, Case{0.7, true}, Case{1.0, false}}) {
        auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
        // A number in the curve's place selects a spring with that damping ratio.
        auto a = Animator::make(1, c.damping, [&] { v->setFrame({{100, 0}, {10, 10}}); });
        a->startAnimation();
        double most = 0;
        // A hundred steps of 10 ms cover the whole second. One long step would land on the end and
        // miss the peak in between.
        for (int i = 0; i < 100; ++i) {
            step(10ms);
            most = std::max(most, shownX(*v));
        }
        // An ideal spring released at rest passes its target by exp(-πζ/√(1-ζ²)): about 37 % at
        // 0.3 and 4.6 % at 0.7, both well over the half point allowed here for rounding.
        EXPECT_EQ(most > 100.5, c.overshoots) << c.damping << ": " << most;
        EXPECT_NEAR(shownX(*v), 100, 1e-9);
    }
}

TEST_F(UiAnimator, ADelayHoldsTheStartAndCompletionsHearTheEnd) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    std::optional<AnimatingPosition> finished;
    // Duration 0.5, then delay 0.25: the fade runs from 250 ms to 750 ms. The animator is already
    // started when it is returned, so no startAnimation() follows.
    auto a = Animator::runningAnimator(0.5, 0.25, AnimationCurve::linear, [&] { v->setAlpha(0); },
                                       [&](AnimatingPosition p) { finished = p; });
    EXPECT_DOUBLE_EQ(v->alpha(), 0);
    step(200ms);
    EXPECT_DOUBLE_EQ(shownAlpha(*v), 1) << "still waiting";
    // 500 ms in all, less the delay of 250, is half of the fade.
    step(300ms);
    EXPECT_NEAR(shownAlpha(*v), 0.5, 1e-9);
    EXPECT_FALSE(finished);
    step(250ms);
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, AnimatingPosition::end);
    EXPECT_DOUBLE_EQ(shownAlpha(*v), 0);
}

TEST_F(UiAnimator, StoppingWithoutFinishingLeavesTheViewsWhereTheyStandAndRunsNoCompletion) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    bool completed = false;
    auto a = Animator::make(1, AnimationCurve::linear, [&] { v->setFrame({{100, 0}, {10, 10}}); });
    a->addCompletion([&](AnimatingPosition) { completed = true; });
    a->startAnimation();
    step(400ms);
    // With true the animator becomes inactive directly, with no finishAnimation() to follow. The
    // model, which said 100, is written back to the 40 that showed.
    a->stopAnimation(true);
    EXPECT_NEAR(v->frame().minX(), 40, 1e-6) << "the model is where it stood";
    EXPECT_NEAR(shownX(*v), 40, 1e-6);
    // Goes well past the planned end, where a completion still waiting on the clock would run.
    step(1s);
    EXPECT_FALSE(completed);
    EXPECT_NEAR(shownX(*v), 40, 1e-6);
    EXPECT_EQ(a->state(), AnimatingState::inactive);
}

TEST_F(UiAnimator, StoppingThenFinishingPutsTheViewsAtThePosition) {
    struct Case {
        AnimatingPosition position;
        double x;
    };
    for (const Case c : {Case{AnimatingPosition::end, 100}, Case{AnimatingPosition::start, 0}, Case{AnimatingPosition::current, 40}}) {
        auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
        std::optional<AnimatingPosition> heard;
        auto a = Animator::make(1, AnimationCurve::linear, [&] { v->setFrame({{100, 0}, {10, 10}}); });
        a->addCompletion([&](AnimatingPosition p) { heard = p; });
        a->startAnimation();
        step(400ms);
        // With false the animator stays stopped and holds its completion back until
        // finishAnimation() names a position.
        a->stopAnimation(false);
        EXPECT_EQ(a->state(), AnimatingState::stopped);
        EXPECT_FALSE(heard);
        a->finishAnimation(c.position);
        EXPECT_NEAR(v->frame().minX(), c.x, 1e-6);
        EXPECT_NEAR(shownX(*v), c.x, 1e-6);
        // Nothing is drained after finishAnimation(), so the completion must have run inside that
        // call. The assertion also guards the dereference below.
        ASSERT_TRUE(heard);
        EXPECT_EQ(*heard, c.position);
    }
}

TEST_F(UiAnimator, PausingAndScrubbingHoldThePresentationAndResumingCarriesOn) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    auto a = Animator::make(1, AnimationCurve::linear, [&] { v->setFrame({{100, 0}, {10, 10}}); });
    // Scrubbing an animator that was not started makes it active but paused: the change is in
    // place at 30 % and the 500 ms that follow do not move it.
    a->setFractionComplete(0.3);
    EXPECT_EQ(a->state(), AnimatingState::active);
    EXPECT_FALSE(a->isRunning());
    step(500ms);
    EXPECT_NEAR(shownX(*v), 30, 1e-6);
    a->setFractionComplete(0.6);
    EXPECT_NEAR(shownX(*v), 60, 1e-6);
    // Resumes from the scrubbed 0.6 at the normal pace, so 200 ms more reach 0.8.
    a->startAnimation();
    step(200ms);
    EXPECT_NEAR(shownX(*v), 80, 1e-6);
    a->pauseAnimation();
    EXPECT_NEAR(a->fractionComplete(), 0.8, 1e-6);
    // Time spent paused does not count towards the duration.
    step(1s);
    EXPECT_NEAR(shownX(*v), 80, 1e-6);
    a->startAnimation();
    // 200 ms were left; the extra 100 ms go past the end.
    step(300ms);
    EXPECT_NEAR(shownX(*v), 100, 1e-6);
    EXPECT_EQ(a->state(), AnimatingState::inactive);
}

TEST_F(UiAnimator, ReversedRunsBackToTheStart) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    std::optional<AnimatingPosition> heard;
    auto a = Animator::make(1, AnimationCurve::linear, [&] { v->setFrame({{100, 0}, {10, 10}}); });
    a->addCompletion([&](AnimatingPosition p) { heard = p; });
    a->startAnimation();
    step(500ms);
    // The model changes to the start value at once, while the view runs back from the 50 it shows
    // at the same pace: 25 after 250 ms, 0 after 500.
    a->setReversed(true);
    EXPECT_DOUBLE_EQ(v->frame().minX(), 0);
    step(250ms);
    EXPECT_NEAR(shownX(*v), 25, 1e-6);
    step(300ms);
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, AnimatingPosition::start);
    EXPECT_NEAR(shownX(*v), 0, 1e-6);
}

TEST_F(UiAnimator, LayoutInTheBlockAnimatesAndDisabledActionsDoNot) {
    auto window = std::make_shared<Window>(graphics::Size{200, 100}, 1);
    auto v = std::make_shared<View>(Rect{});
    window->addSubview(v);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto left = v->leftAnchor().constraint(window->leftAnchor(), 0);
    LayoutConstraint::activate({left, v->topAnchor().constraint(window->topAnchor()), v->widthAnchor().constraintEqualToConstant(10),
                                v->heightAnchor().constraintEqualToConstant(10)});
    // Lays the view out at x 0 before the animator exists, so the animated change is exactly 0 to
    // 80.
    window->layoutIfNeeded();
    // Changing the constant does not move the frame yet. The layout pass inside the block does,
    // and so the move is animated.
    left->setConstant(80);
    auto a = Animator::make(1, AnimationCurve::linear, [&] { window->layoutIfNeeded(); });
    a->startAnimation();
    EXPECT_DOUBLE_EQ(v->frame().minX(), 80);
    step(500ms);
    EXPECT_NEAR(shownX(*v), 40, 1e-6);
    // Takes the first animator past its end, so it has no part in what the second shows.
    step(600ms);
    // Without actions the change shows at once.
    auto b = Animator::make(1, AnimationCurve::linear, [&] {
        // Two ways out of the animation, one for each property: a transaction with actions
        // disabled and performWithoutAnimation(). Both values are checked without a step.
        Transaction::begin();
        Transaction::setDisableActions(true);
        v->setAlpha(0.5);
        Transaction::commit();
        Animator::performWithoutAnimation([&] { v->setFrame({{10, 0}, {10, 10}}); });
    });
    b->startAnimation();
    EXPECT_DOUBLE_EQ(shownAlpha(*v), 0.5);
    EXPECT_DOUBLE_EQ(shownX(*v), 10);
}

TEST_F(UiAnimator, AnimationsAddedWhileRunningStartFromWhereTheViewsStandAndEndTogether) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    auto a = Animator::make(1, AnimationCurve::linear, [&] { v->setFrame({{100, 0}, {10, 10}}); });
    a->startAnimation();
    step(500ms);
    // Half a second is left and the added fade takes just that: 250 ms later alpha is 0.5, where a
    // full second of its own would give 0.75.
    a->addAnimations([&] { v->setAlpha(0); });
    EXPECT_DOUBLE_EQ(shownAlpha(*v), 1);
    step(250ms);
    EXPECT_NEAR(shownAlpha(*v), 0.5, 1e-6);
    step(250ms);
    EXPECT_NEAR(shownAlpha(*v), 0, 1e-6);
    EXPECT_NEAR(shownX(*v), 100, 1e-6);
}

// Keyframes on relative times: each stretch starts where the previous one of its property left the
// value, a stretch of no duration jumps, and a stop without finishing leaves what shows and calls
// no completion.
TEST_F(UiAnimator, KeyframesMoveEachPropertyInItsStretchesOfTheTime) {
    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    bool completed = false;
    auto a = Animator::make(4, AnimationCurve::linear, [&] {
        // Start and duration are shares of the animator's 4 s: x goes to 100 from 1 s to 2 s,
        // alpha jumps at 2 s, and x returns from 3 s to 4 s.
        Animator::addKeyframe(0.25, 0.25, [&] { v->setFrame({{100, 0}, {10, 10}}); });
        Animator::addKeyframe(0.5, 0, [&] { v->setAlpha(0.5); });
        Animator::addKeyframe(0.75, 0.25, [&] { v->setFrame({{0, 0}, {10, 10}}); });
    });
    a->addCompletion([&](AnimatingPosition) { completed = true; });
    a->startAnimation();
    EXPECT_DOUBLE_EQ(v->frame().minX(), 0) << "the model holds the last keyframe's value";
    EXPECT_DOUBLE_EQ(v->alpha(), 0.5);
    struct Row {
        std::chrono::milliseconds at;
        double x, alpha;
    };
    // Between stretches a value holds: at 2900 ms x is still 100. At 3990 ms the last stretch has
    // 10 ms of its second left, so x is 1.
    const Row rows[] = {
        {0ms, 0, 1},    {900ms, 0, 1},     {1500ms, 50, 1},   {2000ms, 100, 0.5},
        {2900ms, 100, 0.5}, {3500ms, 50, 0.5}, {3990ms, 1, 0.5},
    };
    auto elapsed = 0ms;
    for (const Row& r : rows) {
        // Rows give times since the start, so the clock moves by the difference from the row
        // before.
        step(r.at - elapsed);
        elapsed = r.at;
        SCOPED_TRACE(r.at.count());
        EXPECT_NEAR(shownX(*v), r.x, 1e-6);
        EXPECT_NEAR(shownAlpha(*v), r.alpha, 1e-9);
    }
    step(10ms);
    EXPECT_TRUE(completed);

    // Stopped without finishing in the first stretch: the view stays where it showed, no
    // completion runs.
    completed = false;
    auto b = Animator::make(4, AnimationCurve::linear, [&] {
        Animator::addKeyframe(0.25, 0.25, [&] { v->setFrame({{100, 0}, {10, 10}}); });
    });
    b->addCompletion([&](AnimatingPosition) { completed = true; });
    b->startAnimation();
    // Halfway through the stretch from 1 s to 2 s, hence 50.
    step(1500ms);
    b->stopAnimation(true);
    EXPECT_NEAR(v->frame().minX(), 50, 1e-6);
    step(4s);
    EXPECT_FALSE(completed);
    EXPECT_NEAR(shownX(*v), 50, 1e-6);

    // Outside an animator's block a keyframe's changes happen at once.
    Animator::addKeyframe(0.5, 0.5, [&] { v->setAlpha(0.25); });
    EXPECT_DOUBLE_EQ(shownAlpha(*v), 0.25);
}

}  // namespace
}  // namespace pemlark::ui
