// Animated values and press feedback: the eased value's number of steps, the loop's progress in
// each mode on the stepped clock with its one completion, and the press wrapper's shrink and
// spring-back around a wrapped control and around plain touches.
#include "engine/canvas/ValueAnimator.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pemlark {
namespace {

// This is the least the animator needs from a value type: a tween between two values. With 10 and
// 20, t = 0.5 gives 15. At t = 1 the first term vanishes and the result is exactly b, which allows
// the exact comparison with 20 below.
struct Number {
    float v = 0;
    static Number tween(const Number& a, const Number& b, float t) { return {(1 - t) * a.v + t * b.v}; }
};

class Animations : public ::testing::Test {
protected:
    void SetUp() override { dispatch::drainMainQueue(); }
    // Nothing moves on its own in these tests: this advances the manual clock and runs the work
    // that has become due.
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    void frame() { wait(1.0 / ui::displayRefreshRate()); }
    dispatch::ManualClock clock;
};

TEST_F(Animations, AnEasedValueStepsAFixedAmountPerTickAndEndsOnItsEnd) {
    // A tick adds a fixed share of the duration, 1/60 s: 0.5 s takes 30 steps. For 1 s and 0.2 s
    // the rounded float steps fall just short of 1 after 60 and 12, so one more tick is needed.
    struct Case {
        float duration;
        int ticks;  // single-precision steps sum to just under 1 after 60 and 12
    };
    for (const Case c : {Case{0.5f, 30}, Case{1, 61}, Case{0.2f, 13}}) {
        std::vector<float> seen;
        int ends = 0;
        // The ticks are called directly and not left to the timer, so the count does not depend on
        // the clock. The limit of 100 in the loop keeps an animator that never ends from hanging
        // the test.
        auto animator = ValueAnimator<Number>::make({.startValue = {10}, .endValue = {20}, .duration = c.duration},
                                                    [&](const Number& n) { seen.push_back(n.v); }, [&] { ++ends; });
        while (ends == 0 && seen.size() < 100) animator->tick();
        EXPECT_EQ(int(seen.size()), c.ticks) << c.duration;
        EXPECT_EQ(seen.back(), 20) << "the last update is the end";
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(animator->timer->enabled()) << "the timer stopped";
    }
}

TEST_F(Animations, TheLoopsProgressInEachMode) {
    // The input is elapsed time in periods. Normal mode keeps the fraction, so 1.25 gives 0.25 and
    // 3 gives 0. Boomerang runs backwards on odd passes, so 1.25 gives 1 - 0.25 = 0.75, 2.25 gives
    // 0.25 again, and exactly 1 is the turning point. Without a mode, 0.4 passes through as it is.
    struct Case {
        double periods;
        std::optional<LoopMode> mode;
        double progress;
    };
    const Case cases[] = {
        {0.4, std::nullopt, 0.4},         {1.25, LoopMode::normal, 0.25},   {3, LoopMode::normal, 0},
        {1.25, LoopMode::boomerang, 0.75}, {2.25, LoopMode::boomerang, 0.25}, {0.5, LoopMode::boomerang, 0.5},
        // A duration of 0 or less counts as one full period at every frame.
        {1, LoopMode::normal, 0},          {1, LoopMode::boomerang, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(UIAnimationLoop::progress(c.periods, c.mode), c.progress)
            << c.periods << " periods, mode " << (c.mode ? int(*c.mode) : -1);

    // On the clock: normal with a period of 4 shows 0.25 five seconds in.
    std::vector<double> seen;
    // The first update arrives inside make, before any frame, so the callback must be ready to run
    // by then.
    auto loop = UIAnimationLoop::make(4, LoopMode::normal, [&](double p) { seen.push_back(p); });
    ASSERT_EQ(seen, std::vector<double>{0}) << "0 at once";
    wait(5);
    frame();
    // Five seconds are 1.25 periods, hence 0.25; the extra frame adds its own length divided by 4.
    // The tolerance absorbs small differences in when a frame falls.
    EXPECT_NEAR(seen.back(), 0.25 + 1.0 / ui::displayRefreshRate() / 4, 0.02);
    loop->stop();
    const size_t count = seen.size();
    wait(1);
    EXPECT_EQ(seen.size(), count) << "no refresh after stop";

    // A zero period would mean dividing by zero. It counts as one full period instead, which
    // boomerang shows as 1.
    auto zero = UIAnimationLoop::make(0, LoopMode::boomerang, [&](double p) { seen.push_back(p); });
    frame();
    EXPECT_EQ(seen.back(), 1);
}

TEST_F(Animations, ALoopWithoutAModeEndsOnOneAndCompletesOnce) {
    std::vector<double> seen;
    std::vector<UIAnimationLoop::CompletionInfo> completions;
    auto loop = UIAnimationLoop::make(1, std::nullopt, [&](double p) { seen.push_back(p); });
    // Setting the handler after make is early enough, because make only reports the starting 0 and
    // completion comes with a later frame.
    loop->onCompletion = [&](const UIAnimationLoop::CompletionInfo& info) { completions.push_back(info); };
    // At 60 frames a second this is 1.5 s for a 1 s loop. The surplus frames would reveal a second
    // completion or a repeated final value, which the strict increase below rules out.
    for (int i = 0; i < 90; ++i) frame();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 1);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_EQ(completions, (std::vector<UIAnimationLoop::CompletionInfo>{{.wasCancelled = false}}));
    EXPECT_FALSE(loop->isRunning());

    // One that nobody holds refreshes no more; an instant one completes on its first frame.
    int updates = 0;
    // The returned pointer is dropped at once and the loop ends with it, so the single update
    // counted is the one made inside make.
    UIAnimationLoop::make(1, LoopMode::normal, [&](double) { ++updates; });
    frame();
    EXPECT_EQ(updates, 1);
    int done = 0;
    auto instant = UIAnimationLoop::make(-1, std::nullopt, [&](double p) { seen.push_back(p); });
    instant->onCompletion = [&](const UIAnimationLoop::CompletionInfo&) { ++done; };
    // The first frame completes the loop; the second shows that it does not complete again.
    frame();
    frame();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(seen.back(), 1);
}

TEST_F(Animations, APressShrinksTheWrapperAndAReleaseSpringsItBack) {
    auto window = std::make_shared<ui::Window>(graphics::Size{300, 300}, 1);
    auto [button, wrapper] = AnimatedPressView::wrap<Button>();
    window->addSubview(wrapper);
    // Only the wrapper's position and the button's size are constrained, so the wrapper's 100 by
    // 40 can come only from the button inside it.
    ui::LayoutConstraint::activate({wrapper->leftAnchor().constraint(window->leftAnchor(), 50),
                                    wrapper->topAnchor().constraint(window->topAnchor(), 50),
                                    button->widthAnchor().constraintEqualToConstant(100),
                                    button->heightAnchor().constraintEqualToConstant(40)});
    window->layoutIfNeeded();
    EXPECT_EQ(wrapper->frame(), (graphics::Rect{{50, 50}, {100, 40}})) << "the wrapper hugs the view";
    // This reads the scale on screen at the current media time. The wrapper's own transform is the
    // animation's target, so it would not show values in between.
    const auto shownScale = [&] { return wrapper->layer().presentation(ui::mediaTime()).transform.a; };
    int presses = 0;
    button->onPress = [&] { ++presses; };

    // The button covers x 50 to 150 and y 50 to 90, so (100, 70) is a lift inside it and (250,
    // 250) one outside. All three cases must spring back, but only the first counts as a press.
    struct Case {
        const char* label;
        graphics::Point lift;
        bool cancel;
    };
    const Case cases[] = {{"inside", {100, 70}, false}, {"outside", {250, 250}, false}, {"cancelled", {100, 70}, true}};
    uint64_t id = 0;
    for (const Case& c : cases) {
        ui::test::sendTouch(*window, ++id, ui::TouchPhase::began, {100, 70}, ui::mediaTime());
        // Halfway through the 0.15 s shrink the scale must lie strictly between 1 and 0.95; the
        // next wait brings the total to 0.175 s, past its end.
        wait(0.075);
        EXPECT_GT(shownScale(), 0.95) << c.label;
        EXPECT_LT(shownScale(), 1) << c.label;
        wait(0.1);
        EXPECT_DOUBLE_EQ(shownScale(), 0.95) << c.label << ": pressed after 0.15 s";
        // A cancelled touch ends with this one event, while the others move to the lift point
        // first and then end there.
        ui::test::sendTouch(*window, id, c.cancel ? ui::TouchPhase::cancelled : ui::TouchPhase::moved, c.lift,
                            ui::mediaTime());
        if (!c.cancel) ui::test::sendTouch(*window, id, ui::TouchPhase::ended, c.lift, ui::mediaTime());
        wait(0.25);
        EXPECT_EQ(wrapper->transform(), graphics::AffineTransform::identity) << c.label;
        EXPECT_DOUBLE_EQ(shownScale(), 1) << c.label << ": back after 0.2 s";
    }
    EXPECT_EQ(presses, 1);

    // A press during the spring-back starts where the wrapper stands.
    wrapper->animatePress();
    wait(0.2);
    wrapper->animateDepress();
    wait(0.05);
    const double between = shownScale();
    ASSERT_GT(between, 0.95);
    ASSERT_LT(between, 1);
    // The spring-back is interrupted a quarter of the way through. The new press must start from
    // the scale on screen, or the wrapper would visibly jump.
    wrapper->animatePress();
    EXPECT_NEAR(shownScale(), between, 1e-9);
    wait(0.2);
    EXPECT_DOUBLE_EQ(shownScale(), 0.95);
}

TEST_F(Animations, PlainTouchesOnAWrappedViewPressTheWrapper) {
    auto window = std::make_shared<ui::Window>(graphics::Size{300, 300}, 1);
    auto content = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {80, 80}});
    // A plain view has no press handling of its own, so the wrapper must react to the touches
    // itself. The scale of 0.8 differs from the 0.95 seen with default options, which shows that
    // the option is used.
    auto [view, wrapper] = AnimatedPressView::wrap(content, {.pressScale = 0.8});
    EXPECT_EQ(view, content);
    wrapper->setFrame({{10, 10}, {80, 80}});
    // The frame is set by hand, so the autoresizing mask has to be turned into constraints for
    // layout to keep it. The touch at (40, 40) then lands inside the wrapper, which spans 10 to
    // 90.
    wrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
    window->addSubview(wrapper);
    window->layoutIfNeeded();
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, {40, 40}, ui::mediaTime());
    wait(0.2);
    EXPECT_EQ(wrapper->transform().a, 0.8);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, {40, 40}, ui::mediaTime());
    wait(0.25);
    EXPECT_EQ(wrapper->transform(), graphics::AffineTransform::identity);
}

}  // namespace
}  // namespace pemlark
