// The long press: its closure and edit group, the facts of its first touch, its scratch data and
// the distance limit of a tap-then-press.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <any>
#include <limits>
#include <memory>
#include <string>

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;
using ui::TouchPhase;
using ui::test::sendTouch;

// Gives the tests a headless window and a recogniser that reacts as soon as a finger lands. Sent
// touches carry their own timestamps, while timers run on the manual clock, so a test that depends
// on both has to keep them in step itself.
class LongPressFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({300, 300}, 1);
    }
    std::shared_ptr<LongPressGestureRecognizer> add(LongPressGestureRecognizer::OnChange onChange = {}) {
        auto press = std::make_shared<LongPressGestureRecognizer>(std::move(onChange));
        // With no minimum duration a touch is recognised when it begins, so the tests need no wait
        // before the first state. The wide movement allowance keeps the moves below from failing
        // the press.
        press->minimumPressDuration = 0;
        press->allowableMovement = 1000;
        view->addGestureRecognizer(press);
        return press;
    }
    // Moves the manual clock and drains the main queue, so timers that fall due run before the
    // call returns.
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    double now() const { return ui::mediaTime(); }

    // Declared first, so it is in place before the window and the recognisers exist and is
    // destroyed after the fixture's own pointers to them.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
};

TEST_F(LongPressFixture, WithoutAHistoryEveryStateReachesTheClosureAndNoGroupOpens) {
    std::string seen;
    // Adds the first letter of the state at each call, so b, c and e stand for began, changed and
    // ended, and a cancelled state adds a second kind of c.
    auto press = add([&](LongPressGestureRecognizer& r) { seen += debugDescription(r.state()).front(); });
    // The two times can be compared exactly because the manual clock has not moved since the
    // recogniser was made.
    EXPECT_EQ(press->firstTouchDate, now()) << "the creation time until a touch";
    EXPECT_FALSE(press->touchType);
    const double t0 = now();
    sendTouch(*window, 1, TouchPhase::began, {20, 30}, t0, ui::TouchType::pencil);
    sendTouch(*window, 1, TouchPhase::moved, {40, 30}, t0 + 0.01, ui::TouchType::pencil);
    sendTouch(*window, 1, TouchPhase::ended, {40, 30}, t0 + 0.02, ui::TouchType::pencil);
    EXPECT_EQ(seen, "bce");
    EXPECT_FALSE(press->continuousGestureHistoryContext.didBeginEdits);
    EXPECT_EQ(press->touchType, ui::TouchType::pencil);
    EXPECT_EQ(press->firstTouchLocation, (graphics::Point{20, 30}));

    // The closure-without-argument form, and a history connected later: one group per gesture.
    int calls = 0;
    auto plain = std::make_shared<LongPressGestureRecognizer>([&] { ++calls; });
    EXPECT_FALSE(plain->continuousGestureHistoryContext.history.lock());
    // The closure is called directly, without a touch, to show that the form without an argument
    // is wrapped into one that takes the recogniser.
    plain->onChange(*plain);
    EXPECT_EQ(calls, 1);
    auto history = std::make_shared<test::TestEditHistory>();
    // Until here the recogniser had no history, so the first gesture opened no group. The second
    // gesture is the first that can write to the history's log.
    press->connect(history);
    sendTouch(*window, 2, TouchPhase::began, {20, 30}, t0 + 1);
    sendTouch(*window, 2, TouchPhase::moved, {25, 30}, t0 + 1.01);
    sendTouch(*window, 2, TouchPhase::moved, {30, 30}, t0 + 1.02);
    sendTouch(*window, 2, TouchPhase::cancelled, {30, 30}, t0 + 1.03);
    EXPECT_EQ(seen, "bcebccc");  // began, changed twice, cancelled
    EXPECT_EQ(history->calls, "be") << "one group for the whole gesture, closed after its last state";
}

// Follows one std::any value through a gesture: set at began, replaced at changed, still readable
// in the closure's last call and empty once that touch event has been handled.
TEST_F(LongPressFixture, TempDataLastsUntilTheClosureHasHandledTheFinalState) {
    for (const TouchPhase last : {TouchPhase::ended, TouchPhase::cancelled}) {
        SCOPED_TRACE(last == TouchPhase::ended ? "ended" : "cancelled");
        std::string seenInFinal;
        // Reads the value inside the final call, because a check after sendTouch would come too
        // late: by then it has been cleared. An empty value is recorded as "none" instead of
        // throwing in any_cast.
        auto press = add([&](LongPressGestureRecognizer& r) {
            if (r.state() == State::began) r.tempData = std::string("drag");
            if (r.state() == State::changed) r.tempData = std::string("moved");
            if (r.state() == State::ended || r.state() == State::cancelled)
                seenInFinal = r.tempData.has_value() ? std::any_cast<std::string>(r.tempData) : "none";
        });
        const double t0 = now();
        sendTouch(*window, 1, TouchPhase::began, {10, 10}, t0);
        sendTouch(*window, 1, TouchPhase::moved, {30, 10}, t0 + 0.01);
        EXPECT_TRUE(press->tempData.has_value()) << "kept while the gesture runs";
        sendTouch(*window, 1, last, {30, 10}, t0 + 0.02);
        EXPECT_EQ(seenInFinal, "moved");
        EXPECT_FALSE(press->tempData.has_value());
        // The recogniser stays on the view until removed, so without this the next pass would send
        // its touches to both.
        view->removeGestureRecognizer(*press);
    }
}

// The limit is inclusive and measured in a straight line: (18, 24) gives the root of 324 + 576,
// which is 30 and passes, while 31 points along x fails.
TEST_F(LongPressFixture, ATapThenPressFailsBeyondTheDistanceLimitAndPassesAtIt) {
    struct Case {
        const char* label;
        graphics::Point press;
        bool recognised;
    };
    const Case cases[] = {
        {"31 points away", {131, 100}, false},
        {"exactly 30 points (18, 24)", {118, 124}, true},
        {"on the tap", {100, 100}, true},
    };
    double t = now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string seen;
        auto press = add([&](LongPressGestureRecognizer& r) { seen += debugDescription(r.state()).front(); });
        press->numberOfTapsRequired = 1;
        press->maxDoubleTapDistance = 30;
        sendTouch(*window, 1, TouchPhase::began, {100, 100}, t);
        sendTouch(*window, 1, TouchPhase::ended, {100, 100}, t + 0.05);
        EXPECT_EQ(press->firstTouchLocation, (graphics::Point{100, 100}));
        EXPECT_EQ(seen, "") << "a tap alone recognises nothing";
        // The second touch has a new identifier and comes 0.1 after the lift, so only the distance
        // decides whether it pairs with the tap.
        sendTouch(*window, 2, TouchPhase::began, c.press, t + 0.15);
        sendTouch(*window, 2, TouchPhase::ended, c.press, t + 0.2);
        EXPECT_EQ(seen, c.recognised ? "be" : "");
        EXPECT_EQ(press->firstTouchLocation, (graphics::Point{100, 100})) << "the press starts no new sequence";
        view->removeGestureRecognizer(*press);
        // Moves the next case's timestamps one second on. The clock itself stands still in this
        // loop.
        t += 1;
    }

    // The default limit is unbounded: a press anywhere pairs with the tap.
    std::string seen;
    auto press = add([&](LongPressGestureRecognizer& r) { seen += debugDescription(r.state()).front(); });
    press->numberOfTapsRequired = 1;
    EXPECT_EQ(press->maxDoubleTapDistance, std::numeric_limits<double>::infinity());
    // The two places lie 280 points apart on both axes, about 396 in a straight line, so a finite
    // limit such as the 30 above would reject the pair.
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, t);
    sendTouch(*window, 1, TouchPhase::ended, {10, 10}, t + 0.05);
    sendTouch(*window, 2, TouchPhase::began, {290, 290}, t + 0.1);
    sendTouch(*window, 2, TouchPhase::ended, {290, 290}, t + 0.15);
    EXPECT_EQ(seen, "be");

    // A press that comes later than the tap interval starts over as a tap.
    seen.clear();
    // The loop pushed t three seconds ahead of the clock. The next step depends on a timer, so the
    // timestamps return to clock time first.
    t = now();
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, t);
    sendTouch(*window, 1, TouchPhase::ended, {10, 10}, t + 0.05);
    // Goes just past the longest gap allowed between taps and lets the timer run, so the first tap
    // is forgotten. The touch after it then counts as a tap of its own, and a tap alone reports
    // nothing.
    wait(ui::LongPressRecognizer::MAXIMUM_TAP_INTERVAL + 0.05);
    t = now();
    sendTouch(*window, 2, TouchPhase::began, {10, 10}, t);
    sendTouch(*window, 2, TouchPhase::ended, {10, 10}, t + 0.05);
    EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace pemlark
