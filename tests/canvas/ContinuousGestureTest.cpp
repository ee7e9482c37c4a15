/*
 * Sends synthetic touches and hovers through a window to gesture recognisers and checks what their
 * closures saw. Closures write one letter for each state, so \"bce\" reads began, changed, ended,
 * and the test history writes \"b\" when an edit group opens and \"e\" when it closes. Together
 * the strings show both the calls and their order. A manual clock stands behind delays such as the
 * press duration, while each touch also carries its own timestamp. The first tests cover the plain
 * state values that the recognisers report.
 */
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <memory>
#include <string>

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;
using ui::TouchPhase;
using ui::test::sendTouch;
using ui::test::sendTouches;

// States are bit sets. Cancelled is 12, the ended bit 4 together with bit 8, so whoever handles
// ended also handles cancelled without a separate check.
TEST(ContinuousInputState, MembersPropertiesAndDescriptions) {
    struct Case {
        ContinuousInputState state;
        bool ended, cancelled;
        std::string description;
    };
    // The two queries test single bits, while the description lists only members that are wholly
    // present. That is why the value 8 counts as cancelled yet describes itself as an empty
    // string.
    const Case cases[] = {
        {ContinuousInputState::began, false, false, "began"},
        {ContinuousInputState::changed, false, false, "changed"},
        {ContinuousInputState::ended, true, false, "ended"},
        {ContinuousInputState::cancelled, true, true, "ended, cancelled"},
        {ContinuousInputState::began | ContinuousInputState::changed, false, false, "began, changed"},
        {ContinuousInputState{8}, false, true, ""},  // bit 8 alone is not the cancelled member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state.rawValue));
        EXPECT_EQ(c.state.isEnded(), c.ended);
        EXPECT_EQ(c.state.isCancelled(), c.cancelled);
        EXPECT_EQ(c.state.debugDescription(), c.description);
    }
    EXPECT_TRUE(ContinuousInputState::cancelled.contains(ContinuousInputState::ended));
    EXPECT_EQ(ContinuousInputState::cancelled.rawValue, 12);
}

// The simplified form has no failure or idle value: whatever is neither began nor changed becomes
// ended, possible included. A state outside the enumeration gets a description instead of breaking
// the function.
TEST(ContinuousInputState, SimplifiedAndDescribedGestureStates) {
    const std::pair<State, SimplifiedGestureRecState> cases[] = {
        {State::possible, SimplifiedGestureRecState::ended}, {State::began, SimplifiedGestureRecState::began},
        {State::changed, SimplifiedGestureRecState::changed}, {State::ended, SimplifiedGestureRecState::ended},
        {State::cancelled, SimplifiedGestureRecState::ended}, {State::failed, SimplifiedGestureRecState::ended},
    };
    for (const auto& [state, simple] : cases) EXPECT_EQ(simplified(state), simple);
    EXPECT_EQ(debugDescription(State::cancelled), "cancelled");
    EXPECT_EQ(debugDescription(State::possible), "possible");
    EXPECT_EQ(debugDescription(State(7)), "unknown");
}

class ContinuousGestureFamily : public ::testing::Test {
protected:
    void SetUp() override {
        // Work left on the main queue by an earlier test would otherwise run in the middle of this
        // one and could change its states.
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({300, 300}, 2, graphics::Size{200, 200});
    }
    // Gives a pan one call for each of three states: the first move of 30 points begins it, the
    // second changes it and lifting ends it. The touch down alone produces none. Callers pass a
    // new id and a later time for each drag, so that two drags do not look like one touch.
    void drag(uint64_t id, double t0, bool cancel = false) {
        sendTouch(*window, id, TouchPhase::began, {10, 10}, t0);
        sendTouch(*window, id, TouchPhase::moved, {40, 10}, t0 + 0.01);
        sendTouch(*window, id, TouchPhase::moved, {60, 10}, t0 + 0.02);
        sendTouch(*window, id, cancel ? TouchPhase::cancelled : TouchPhase::ended, {60, 10}, t0 + 0.03);
    }
    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
    }
    // Reads the same clock that the recognisers' dates are compared with, in seconds.
    static double now() { return std::chrono::duration<double>(dispatch::now()).count(); }

    // Declared first and so destroyed last: the window, the view and the recognisers on it are
    // gone before the clock is.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    // Held here by a strong pointer because recognisers keep only a weak one; dropping this one is
    // how a test makes the history disappear.
    std::shared_ptr<test::TestEditHistory> history = std::make_shared<test::TestEditHistory>();
};

// The group has to open before the closure sees began and close after it has seen ended. Otherwise
// the first or the last edit would fall outside and become an undo step of its own.
TEST_F(ContinuousGestureFamily, APanIsOneEditGroupHoweverManyEditsItsClosureMakes) {
    std::string seen;
    auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& r) {
        seen += debugDescription(r.state()).front();
        history->calls += "x";  // an edit inside the group
    });
    pan->connect(history);
    view->addGestureRecognizer(pan);
    drag(1, 1);
    EXPECT_EQ(seen, "bce");
    // One \"x\" for each of the three calls, all between a single \"b\" and \"e\".
    EXPECT_EQ(history->calls, "bxxxe");
    EXPECT_EQ(pan->touchType, ui::TouchType::direct);
    EXPECT_EQ(pan->firstTouchLocation, (graphics::Point{10, 10}));

    // An action that arrives ended opens and closes one empty group.
    history->calls.clear();
    pan->onPan = nullptr;
    // No began came before this, yet the group must be balanced: an end without a beginning would
    // upset the history's nesting.
    pan->setState(State::ended);
    EXPECT_EQ(history->calls, "be");

    // Without a history the closure still runs and no group opens anywhere.
    auto unconnected = std::make_shared<PanGestureRecognizer>([&] { seen += '!'; });
    // Turned off so that it neither competes for the next drag nor opens a group that would be
    // blamed on the unconnected one.
    pan->setEnabled(false);
    view->addGestureRecognizer(unconnected);
    history->calls.clear();
    drag(2, 2);
    EXPECT_EQ(seen, "bce!!!");
    EXPECT_EQ(history->calls, "");
}

// Connecting again is harmless while the first history lives, so a second call cannot move a
// gesture's edits to another history.
TEST_F(ContinuousGestureFamily, ConnectKeepsALiveHistoryAndCanGenerateIsOnlyAFlag) {
    auto other = std::make_shared<test::TestEditHistory>();
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->connect(history);
    pan->connect(other);
    EXPECT_EQ(pan->continuousGestureHistoryContext.history.lock(), history);
    pan->doesNotGenerateHistoryEdits();
    EXPECT_FALSE(pan->continuousGestureHistoryContext.canGenerateHistoryEdits);
    view->addGestureRecognizer(pan);
    drag(1, 1);
    EXPECT_EQ(history->calls, "be") << "the flag does not stop the group";
    // This was the last strong pointer, so the recogniser's weak one is now empty and connect
    // accepts a new history.
    history.reset();
    pan->connect(other);
    EXPECT_EQ(pan->continuousGestureHistoryContext.history.lock(), other) << "the first one is gone";
}

// Data stored at began must still be there at changed and be gone after the gesture, whether it
// ended or was cancelled. Data kept longer would leak into the next gesture.
TEST_F(ContinuousGestureFamily, TempDataLastsOneGesture) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        bool sawData = false;
        std::shared_ptr<PanGestureRecognizer> pan;
        pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& r) {
            if (r.state() == State::began) r.tempData = 42;
            if (r.state() == State::changed) sawData = r.tempData.has_value();
        });
        view->addGestureRecognizer(pan);
        drag(cancelled ? 2 : 1, cancelled ? 2 : 1, cancelled);
        EXPECT_TRUE(sawData);
        EXPECT_FALSE(pan->tempData.has_value());
        // Each pass makes its own recogniser, so the old one has to leave the view before the next
        // drag.
        view->removeGestureRecognizer(*pan);
    }
}

// The pause after a failure keeps the finger that remains, or lands right after a two-finger
// gesture, from starting a press by accident.
TEST_F(ContinuousGestureFamily, SinglePressFailsOnASecondFingerAndWaitsAfterwards) {
    std::string seen;
    auto press = std::make_shared<SinglePressAndDragRecognizer>(
        [&](SinglePressAndDragRecognizer& r) { seen += debugDescription(r.state()).front(); });
    // With no waiting time a single finger begins the press at once, so silence in the steps below
    // can only come from the failure or the pause.
    press->minimumPressDuration = 0;
    press->connect(history);
    view->addGestureRecognizer(press);

    // Both fingers land in one event, so the press has to fail before its closure is ever called.
    sendTouches(*window, 1, {{1, TouchPhase::began, {10, 10}}, {2, TouchPhase::began, {50, 10}}});
    EXPECT_EQ(seen, "");
    EXPECT_DOUBLE_EQ(press->lastFailDate, now());
    sendTouches(*window, 1.01, {{1, TouchPhase::ended, {10, 10}}, {2, TouchPhase::ended, {50, 10}}});

    wait(0.1);
    sendTouch(*window, 3, TouchPhase::began, {10, 10}, 1.1);
    EXPECT_EQ(seen, "") << "too soon after the failure";
    sendTouch(*window, 3, TouchPhase::ended, {10, 10}, 1.11);

    // The two waits add up to 0.25 s since the failure. 0.1 s was refused and this is accepted.
    wait(0.15);
    sendTouch(*window, 4, TouchPhase::began, {10, 10}, 1.25);
    sendTouch(*window, 4, TouchPhase::moved, {12, 10}, 1.26);
    sendTouch(*window, 4, TouchPhase::ended, {12, 10}, 1.27);
    EXPECT_EQ(seen, "bce");
    // A single pair also shows that neither of the two refused attempts opened a group.
    EXPECT_EQ(history->calls, "be") << "the state after the closure closes the group";
    EXPECT_EQ(press->numberOfTrackedTouches, 0);
}

// The recogniser sits on the control but scales the icon inside it, so the area that reacts is
// larger than the part that moves. Hovering makes no edits, which is why the history flag is off.
TEST_F(ContinuousGestureFamily, HoverScaleEffectScalesWhileAStylusHovers) {
    auto control = std::make_shared<ui::View>(graphics::Rect{{10, 10}, {40, 40}});
    auto icon = std::make_shared<ui::View>(graphics::Rect{{5, 5}, {10, 10}});
    view->addSubview(control);
    control->addSubview(icon);
    auto hover = HoverGestureRecognizer::addHoverScaleEffect(control, icon);
    EXPECT_EQ(hover->view(), control);
    EXPECT_FALSE(hover->continuousGestureHistoryContext.canGenerateHistoryEdits);

    ui::HoverSample s;
    s.location = {20, 20};
    for (const ui::TouchType finger : {ui::TouchType::indirectPointer, ui::TouchType::direct}) {
        s.type = finger;
        window->sendHover(s);
        EXPECT_EQ(icon->transform(), graphics::AffineTransform::identity) << "fingers and pointers do not count";
    }
    s.type = ui::TouchType::pencil;
    window->sendHover(s);
    EXPECT_EQ(icon->transform(), (graphics::AffineTransform{1.08, 0, 0, 1.08, 0, 0}));
    EXPECT_EQ(control->transform(), graphics::AffineTransform::identity);
    // Ending the hover must put the identity back, or the icon would stay 8 % too large.
    s.phase = ui::HoverSample::Phase::ended;
    window->sendHover(s);
    EXPECT_EQ(icon->transform(), graphics::AffineTransform::identity);

    // With viewToScale gone, the control itself scales.
    icon->removeFromSuperview();
    // Dropping the last strong pointer destroys the icon. The effect must not have kept it alive,
    // and must look again at each hover instead of remembering its choice.
    icon.reset();
    s.phase = ui::HoverSample::Phase::moved;
    window->sendHover(s);
    EXPECT_EQ(control->transform(), (graphics::AffineTransform{1.08, 0, 0, 1.08, 0, 0}));
}

// A touch in a subview belongs to that subview, so the recogniser on the parent stays out of it
// unless the subview is the one excepted.
TEST_F(ContinuousGestureFamily, UniversalDelegateIgnoresSubviewsExceptTheOneNamed) {
    auto sub = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {50, 50}});
    auto named = std::make_shared<ui::View>(graphics::Rect{{100, 0}, {50, 50}});
    view->addSubview(sub);
    view->addSubview(named);
    std::string seen;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](LongPressGestureRecognizer&) { seen += 'a'; });
    press->minimumPressDuration = 0;
    auto delegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews);
    delegate->viewToNotIgnore = named;
    setUniversalDelegate(*press, delegate);
    std::weak_ptr<UniversalGestureRecognizerDelegate> watch = delegate;
    // Only the recogniser can own the delegate from here on. The delegate refers back through a
    // weak pointer, so the two do not keep each other alive.
    delegate.reset();
    ASSERT_FALSE(watch.expired()) << "the recogniser keeps its delegate";
    EXPECT_EQ(watch.lock()->rec.lock(), press);
    view->addGestureRecognizer(press);

    // With no press duration a touch calls the closure twice, at began and at ended, hence \"aa\"
    // where it is accepted and nothing where it is not.
    const std::pair<graphics::Point, std::string> cases[] = {
        {{10, 10}, ""},     // a subview
        {{110, 10}, "aa"},  // viewToNotIgnore
        {{150, 150}, "aa"}, // the view itself
    };
    double t = 1;
    for (const auto& [p, expected] : cases) {
        seen.clear();
        sendTouch(*window, 1, TouchPhase::began, p, t);
        sendTouch(*window, 1, TouchPhase::ended, p, t + 0.01);
        EXPECT_EQ(seen, expected) << p.x;
        t += 1;
    }
    EXPECT_EQ(press->firstTouchLocation, (graphics::Point{150, 150}));
    EXPECT_EQ(press->touchType, ui::TouchType::direct);
}

// The same touches go to a scroll view and to a plain view that has a pan of its own. Only the
// first may be held back, so the option has to look at what the other recogniser belongs to.
TEST_F(ContinuousGestureFamily, ScrollViewsWaitForARecogniserRequiredToFailByThem) {
    for (const bool inScrollView : {true, false}) {
        SCOPED_TRACE(inScrollView);
        std::shared_ptr<ui::View> container;
        std::shared_ptr<ui::PanRecognizer> containerPan;
        if (inScrollView) {
            auto scroll = ui::ScrollView::make({{0, 0}, {200, 200}});
            scroll->setContentSize({400, 400});
            containerPan = scroll->panGestureRecognizer();
            container = scroll;
        } else {
            container = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {200, 200}});
            containerPan = std::make_shared<ui::PanRecognizer>();
            container->addGestureRecognizer(containerPan);
        }
        window->addSubview(container);
        auto cell = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {100, 100}});
        container->addSubview(cell);
        auto press = std::make_shared<LongPressGestureRecognizer>();
        // The finger moves 30 points before the press begins; with a small allowance the press
        // would fail and release the waiting pan.
        press->allowableMovement = 1000;
        setUniversalDelegate(*press, std::make_shared<UniversalGestureRecognizerDelegate>(
                                         UniversalGestureRecognizerDelegate::Options::requiredToFailByScrollView));
        cell->addGestureRecognizer(press);
        std::string panned;
        containerPan->addTarget([&](ui::GestureRecognizer&) { panned += 'p'; });

        // Touch times start from the manual clock, so that they agree with the wait that lets the
        // press begin.
        const double t0 = now();
        sendTouch(*window, 1, TouchPhase::began, {50, 50}, t0);
        sendTouch(*window, 1, TouchPhase::moved, {50, 20}, t0 + 0.1);
        EXPECT_EQ(panned.empty(), inScrollView) << "the scroll view waits for the press";
        wait(0.6);  // the press begins: the waiting scroll view fails
        sendTouch(*window, 1, TouchPhase::moved, {50, 0}, t0 + 0.7);
        sendTouch(*window, 1, TouchPhase::ended, {50, 0}, t0 + 0.8);
        // The pan stays silent even for the later move, because a pan that failed takes no further
        // part in that touch. The press has returned to possible, ready for the next one.
        if (inScrollView) {
            EXPECT_EQ(panned, "");
            EXPECT_EQ(press->state(), State::possible);
        }
        // Both containers cover the same area, so the first must go before the second pass sends
        // its touches.
        container->removeFromSuperview();
    }
}

// Cancelling must report a cancelled state to the closure, close the open group and leave the
// recogniser usable.
TEST_F(ContinuousGestureFamily, CancelStopsARunningGestureAndLeavesADisabledOneAlone) {
    std::string seen;
    auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& r) {
        seen += debugDescription(r.state()).front();
    });
    pan->connect(history);
    view->addGestureRecognizer(pan);
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    sendTouch(*window, 1, TouchPhase::moved, {40, 10}, 1.01);
    cancel(*pan);
    EXPECT_EQ(seen, "bc");  // began, then cancelled
    EXPECT_EQ(history->calls, "be");
    EXPECT_TRUE(pan->isEnabled());
    sendTouch(*window, 1, TouchPhase::ended, {40, 10}, 1.02);

    // Cancelling must not switch a recogniser on that somebody had turned off.
    pan->setEnabled(false);
    cancel(*pan);
    EXPECT_FALSE(pan->isEnabled());
}

}  // namespace
}  // namespace pemlark
