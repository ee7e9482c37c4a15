// The toggle through touch sequences on the stepped clock: taps, drags across the threshold and
// back, one notification per change, the slide and fade it shows, changes in code, the resting
// place of the handle at layout, and a picture of toggles in light and dark.
#include "engine/toolkit/controls/Toggle.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace pemlark {
namespace {

// Width given to the toggles here. With the 27-point handle and 2 points of inset, the handle
// rests at x 2 when off and at 51 - 2 - 27 = 22 when on, a travel of 20.
constexpr double WIDTH = 51;

// Holds one toggle in a window, driven by touches and by a clock that the tests step themselves.
// Time stands still between waits, so a position can be read at an exact moment of a slide.
class Toggles : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs what is already queued on the main queue before the views of this test exist.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{300, 100}, 1);
        toggle = placed();
    }
    // Places a toggle by constraints on its left, top and width alone; the height is left to the
    // toggle itself. The layout pass at the end gives it a frame before any touch is aimed at it.
    std::shared_ptr<Toggle> placed(double left = 20) {
        auto t = Toggle::make();
        t->setTranslatesAutoresizingMaskIntoConstraints(false);
        window->addSubview(t);
        ui::LayoutConstraint::activate({t->leadingAnchor().constraint(window->leadingAnchor(), left),
                                        t->topAnchor().constraint(window->topAnchor(), 20),
                                        t->widthAnchor().constraintEqualToConstant(WIDTH)});
        // Each notification adds one digit, so the log gives both the number of changes and their
        // order: "10" means on, then off.
        t->onValueChanged = [this](bool on) { log += on ? "1" : "0"; };
        window->layoutIfNeeded();
        return t;
    }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    // A touch down at x (the toggle's points, halfway down), through each further x, then up.
    void drag(std::initializer_list<double> xs) {
        // A null target view converts to window coordinates, which is what the touches are sent
        // in. The toggle must therefore already be laid out in the window.
        const auto at = [this](double x) { return toggle->convertToView(graphics::Point{x, 15}, nullptr); };
        const double* x = xs.begin();
        // A new id starts a new touch; the moves and the end below reuse it, so they continue the
        // same gesture. With a single x the loop does not run and the sequence is a plain tap.
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, at(*x), ui::mediaTime());
        for (++x; x != xs.end(); ++x) {
            wait(0.016);
            ui::test::sendTouch(*window, touch, ui::TouchPhase::moved, at(*x), ui::mediaTime());
        }
        // The finger lifts one frame of 0.016 s later, at the last x given, so the end itself adds
        // no movement.
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, at(*(xs.end() - 1)), ui::mediaTime());
    }
    // The handle as it appears at the clock's present moment, running animations included. The
    // view's own frame is no use for this: it holds the end value as soon as a slide starts.
    ui::LayerPresentation shownHandle() { return toggle->handleView()->layer().presentation(ui::mediaTime()); }
    double shownHandleX() {
        const auto p = shownHandle();
        // A layer's position is its centre, so half the width is taken off to get the left edge:
        // 15.5 - 13.5 = 2 for the handle at rest when off.
        return p.position.x - p.bounds.size.width / 2;
    }
    std::optional<graphics::Color> shownTrack() { return toggle->layer().presentation(ui::mediaTime()).backgroundColor; }
    // Theme colours depend on light or dark, while a layer shows a plain colour. Resolving with
    // the toggle's own traits makes the two comparable.
    graphics::Color resolved(const ui::Color& c) { return c.resolved(toggle->traitCollection()); }

    // Declared first, so it is in place before the window and the toggle are made and goes away
    // after them.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Toggle> toggle;
    std::string log;
    uint64_t touch = 0;
};

// The defaults that the other tests build on. The radii are half the heights, 27 / 2 = 13.5 and 31
// / 2 = 15.5, which makes the handle a circle and the track a pill.
TEST_F(Toggles, ItIsAPillWithARoundHandleAtItsSide) {
    EXPECT_EQ(toggle->frame().size, (graphics::Size{WIDTH, 31})) << "31 high by its own constraint";
    EXPECT_EQ(toggle->handleView()->frame(), (graphics::Rect{{2, 2}, {27, 27}}));
    EXPECT_EQ(toggle->handleView()->layer().cornerRadius(), 13.5);
    EXPECT_EQ(toggle->layer().cornerRadius(), 15.5);
    EXPECT_EQ(toggle->thumbTimtColor(), ui::Color::white(1));
    EXPECT_FALSE(toggle->onTintColor());
    EXPECT_EQ(toggle->backgroundColor(), themeToggleOffTint());
    // With no minimum duration the press is recognised without a wait, so one recognizer can serve
    // both taps and drags.
    EXPECT_EQ(toggle->dragRecognizer()->minimumPressDuration, 0);
    EXPECT_FALSE(toggle->dragRecognizer()->continuousGestureHistoryContext.canGenerateHistoryEdits);
    EXPECT_EQ(toggle->restingHandleX(true), WIDTH - 2 - 27);
    toggle->setThumbTimtColor(ui::Color(1, 0, 0));
    EXPECT_EQ(toggle->handleView()->backgroundColor(), ui::Color(1, 0, 0));
}

// Follows one change through both animations, which start together but differ in length: the slide
// is over at 0.2 s, when the fade is only halfway through its 0.4 s.
TEST_F(Toggles, ATapSlidesTheHandleFadesTheTrackAndNotifiesOnce) {
    toggle->setOnTintColor(ui::Color(0, 0.5, 1));
    const graphics::Color off = resolved(themeToggleOffTint()), on = resolved(ui::Color(0, 0.5, 1));
    drag({10});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(log, "1");
    EXPECT_EQ(toggle->handleView()->frame().origin.x, 22) << "the model is at the end at once";
    // No time has passed since the finger lifted, so the slide is still at its first position.
    EXPECT_EQ(shownHandleX(), 2) << "shown where it stood";
    wait(0.1);
    const double halfway = shownHandleX();
    EXPECT_GT(halfway, 2 + 20 * 0.5) << "easing out: past the middle at half the time";
    EXPECT_LT(halfway, 22);
    EXPECT_NE(*shownTrack(), on);
    wait(0.1);
    // Compared with a tolerance, as two steps of 0.1 s and the interpolation may leave a rounding
    // error at the very end of the slide.
    EXPECT_NEAR(shownHandleX(), 22, 1e-9) << "the slide takes 0.2 s";
    EXPECT_NE(*shownTrack(), on) << "the fade is still running";
    EXPECT_NE(*shownTrack(), off);
    wait(0.2);
    EXPECT_EQ(*shownTrack(), on) << "the fade takes 0.4 s";
    EXPECT_EQ(log, "1");
}

TEST_F(Toggles, TouchSequences) {
    struct Case {
        const char* label;
        bool startOn;
        // An initializer list does not own its numbers. They live as long as the array of cases
        // below, so a Case must not be built elsewhere and handed out.
        std::initializer_list<double> xs;
        const char* notifications;
        bool endsOn;
    };
    // The threshold lies the width (51) beyond the touch down: to the right when off, to the
    // left when on.
    const Case cases[] = {
        {"a tap on an off toggle", false, {10}, "1", true},
        {"a tap on an on toggle", true, {40}, "0", false},
        {"a short drag right is a tap", false, {10, 30, 50}, "1", true},
        {"a drag right by the width flips during the drag, once", false, {10, 40, 61, 70}, "1", true},
        {"past the threshold and back below it", false, {10, 65, 40}, "10", false},
        {"over, back and over again", false, {10, 65, 40, 62, 20, 80}, "10101", true},
        {"on: a drag left by the width", true, {50, 20, 0, -5}, "0", false},
        {"on: a drag right is a tap", true, {30, 200}, "0", false},
        {"off: a drag left is a tap", false, {30, -100}, "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        toggle->setIsOn(c.startOn);
        // Cleared after the start state is set, so that the log holds what the gesture did and
        // nothing else.
        log.clear();
        drag(c.xs);
        EXPECT_EQ(log, c.notifications) << "one notification per change";
        EXPECT_EQ(toggle->isOn(), c.endsOn);
        // Longer than the slide and the fade, so the next case starts from a toggle at rest.
        wait(0.5);
    }
}

// A cancel differs from a release in one point: a gesture that stayed below the threshold changes
// nothing, where a release would have flipped the toggle. A change already made by crossing is not
// taken back.
TEST_F(Toggles, ACancelledDragOnlyAppliesTheCrossingRule) {
    const auto at = [this](double x) { return toggle->convertToView(graphics::Point{x, 15}, nullptr); };
    for (const double last : {30.0, 70.0}) {
        SCOPED_TRACE(last);
        toggle->setIsOn(false);
        log.clear();
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, at(10), ui::mediaTime());
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::moved, at(last), ui::mediaTime());
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::cancelled, at(last), ui::mediaTime());
        // The threshold is 10 + 51 = 61. The move to 30 stays below it and logs nothing; the move
        // to 70 has flipped the toggle before the cancel arrives.
        EXPECT_EQ(log, last > 61 ? "1" : "") << "no tap for a cancelled gesture";
    }
}

// Setting the state or a colour directly has to win over an animation in flight. Otherwise the
// slide or fade would go on drawing old values over the new ones.
TEST_F(Toggles, ChangesInCodeNeitherAnimateNorNotifyAndStopASlide) {
    toggle->setOnTintColor(ui::Color(0, 1, 0));
    drag({10});
    ASSERT_EQ(log, "1");
    wait(0.05);
    ASSERT_NE(shownHandleX(), 22) << "sliding";
    struct Case {
        const char* label;
        bool slidesTo;  // an animated change in flight toward this state
        std::function<void()> change;
        bool on;
        ui::Color track;
    };
    // The cases share one toggle and their order matters. The first expects the theme's off tint,
    // so it comes before any off tint is set; the second uses the green set at the top of the
    // test; the fourth expects the red that the third left behind.
    const Case cases[] = {
        {"isOn against the slide", true, [&] { toggle->setIsOn(false); }, false, themeToggleOffTint()},
        {"isOn with the slide", true, [&] { toggle->setIsOn(true); }, true, ui::Color(0, 1, 0)},
        {"onTintColor", true, [&] { toggle->setOnTintColor(ui::Color(1, 0, 0)); }, true, ui::Color(1, 0, 0)},
        {"offTintColor while on", true, [&] { toggle->setOffTintColor(ui::Color(0, 0, 1)); }, true, ui::Color(1, 0, 0)},
        {"offTintColor while off", false, [&] { toggle->setOffTintColor(ui::Color(0, 1, 1)); }, false, ui::Color(0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the toggle at rest in the opposite state first. Without this a case could begin in
        // the state it should slide to, and no slide would start.
        toggle->setIsOn(!c.slidesTo);
        toggle->setOn(c.slidesTo, true, false);
        wait(0.05);
        // Makes sure that there is a slide to stop; on a toggle at rest the checks below would
        // pass without proving anything.
        ASSERT_NE(shownHandleX(), toggle->restingHandleX(c.slidesTo)) << "sliding";
        log.clear();
        c.change();
        EXPECT_EQ(log, "") << "never notifies";
        EXPECT_EQ(toggle->isOn(), c.on);
        EXPECT_EQ(shownHandleX(), toggle->restingHandleX(c.on)) << "at once: the slide stopped";
        EXPECT_EQ(*shownTrack(), resolved(c.track)) << "at once: the fade stopped";
        // Outlasts both animations, so one that was merely covered up and still running would show
        // here.
        wait(0.5);
        EXPECT_EQ(shownHandleX(), toggle->restingHandleX(c.on)) << "and nothing resumes";
        EXPECT_EQ(*shownTrack(), resolved(c.track));
    }
}

// A repeated request for the same state must neither restart the slide nor notify again. The first
// slide started at 0 and ends at 0.2 s; one restarted by the second call at 0.1 s would still be
// under way then.
TEST_F(Toggles, AnAnimatedChangeToTheTargetAlreadyRunningLetsItRunOn) {
    toggle->setOn(true, true, true);
    wait(0.1);
    const double before = shownHandleX();
    toggle->setOn(true, true, true);
    EXPECT_EQ(shownHandleX(), before) << "nothing jumps";
    wait(0.1);
    EXPECT_EQ(shownHandleX(), 22) << "it ends when the first slide ends, not 0.2 s after the second call";
    EXPECT_EQ(log, "1");
    // Toward the other state it turns from where the handle stands.
    toggle->setOn(false, true, true);
    // No time passes between the two calls, so this one reverses a slide that has just begun. Both
    // are real changes of state and each one notifies.
    toggle->setOn(true, true, true);
    wait(0.05);
    EXPECT_EQ(log, "101");
}

// The on tint has no default, and an on toggle does not fall back to the off tint. With the off
// tint removed too, the track has no colour in either state.
TEST_F(Toggles, WithoutAnOnTintTheTrackOfAnOnToggleIsTransparent) {
    toggle->setIsOn(true);
    EXPECT_FALSE(toggle->backgroundColor());
    EXPECT_FALSE(shownTrack());
    toggle->setOffTintColor(std::nullopt);
    toggle->setIsOn(false);
    EXPECT_FALSE(toggle->backgroundColor());
}

TEST_F(Toggles, LayoutPutsTheHandleAtItsStatesPlaceUnlessASlideRuns) {
    // Set on before its first layout: the handle was placed when the toggle had no width.
    auto early = Toggle::make();
    early->setIsOn(true);
    // Width minus inset minus handle would give 0 - 2 - 27 = -29 here; the handle is expected at
    // the left place instead.
    EXPECT_EQ(early->handleView()->frame().origin.x, 2) << "no width, no height: the left end";
    early->setFrame({{0, 60}, {WIDTH, 31}});
    window->addSubview(early);
    window->layoutIfNeeded();
    EXPECT_EQ(early->handleView()->frame().origin.x, 22) << "at the right end after layout";
    early->setFrame({{0, 60}, {80, 31}});
    window->layoutIfNeeded();
    EXPECT_EQ(early->handleView()->frame().origin.x, 80 - 2 - 27) << "and after a resize";
    // While a slide runs layout leaves the handle's x to it.
    early->setOn(false, true, false);
    early->setFrame({{0, 60}, {90, 31}});
    window->layoutIfNeeded();
    EXPECT_EQ(early->handleView()->frame().origin.x, 2);
    wait(0.3);
    early->setFrame({{0, 60}, {WIDTH, 31}});
    window->layoutIfNeeded();
    EXPECT_EQ(early->handleView()->frame().origin.x, 2);
}

// An animation that held its views strongly would keep a removed toggle alive. The handle is
// watched through a weak pointer so that the test does not keep it alive itself.
TEST_F(Toggles, GoingAwayStopsItsAnimations) {
    toggle->setOn(true, true, true);
    std::weak_ptr<ui::View> handle = toggle->handleView();
    toggle->removeFromSuperview();
    toggle.reset();
    // Lets both animation lengths pass after the last owners known to the test have let go.
    wait(0.5);
    EXPECT_TRUE(handle.expired()) << "no animator keeps its views";
}

TEST(TogglePicture, OffAndOnInLightAndDark) {
    test::useProgramLook();
    testing::TempDirectory temporary;
    const auto dir = test::pictureFolder(temporary.path());
    for (const bool dark : {false, true}) {
        auto window = std::make_shared<ui::Window>(graphics::Size{200, 50}, 2);
        window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
        window->setBackgroundColor(themeBackground_2());
        double x = 10;
        // Three toggles at x 10, 72 and 134: off, on in green, and on in blue, since only 134 is
        // past 100. The last ends at 185, inside the window's 200.
        for (const bool on : {false, true, true}) {
            auto t = Toggle::make({{x, 10}, {WIDTH, 31}});
            if (on) t->setOnTintColor(x > 100 ? ui::Color(0.2, 0.6, 1) : ui::Color(0.3, 0.8, 0.4));
            t->setIsOn(on);
            window->addSubview(t);
            x += 62;
        }
        window->layoutIfNeeded();
        test::expectWindowGolden(*window, dir, "toolkit", std::string("toggles_") + (dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace pemlark
