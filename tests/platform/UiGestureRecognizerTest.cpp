/*
 * Drives gesture recognisers, a scroll view, timers and the application state by sending made-up
 * touches and hover samples to a window, then compares what was heard as short strings of letters.
 * A scripted recogniser turns raw touches into states by fixed rules, so the arbitration between
 * recognisers can be tested apart from any real gesture. The shared fixture supplies the window, a
 * view that logs its own touches and a clock that moves when a test advances it. One string per
 * recogniser gathers what its targets hear, and it keeps growing across the gestures of a test, so
 * later expectations include the earlier letters.
 */
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using State = GestureRecognizer::State;
using test::sendTouch;
using test::sendTouches;

// A recogniser driven by the test through the touches: begins on a move, ends at lift-off, fails
// when scripted, and writes down every touch callback, reset and reported state.
class ScriptedRecognizer final : public GestureRecognizer {
public:
    // One letter per touch callback in order of arrival: b began, m moved, e ended, c cancelled.
    // These are callbacks, not states: a plain stroke logs "bmme" here while its targets hear
    // "bce".
    std::string log;
    // Read in touchesBegan, where failing wins if both flags are set.
    bool failOnBegin = false;
    bool recognizeOnBegin = false;
    int resets = 0;
    // The states passed to setState, including failures, which the targets never hear. The return
    // to possible after a gesture does not pass through the setter and so does not appear here.
    std::vector<State> setStates;

    // Notes the state before handing it on, so a request is recorded even when the base class
    // holds it back or turns it down. The base must still be called, or no state would change and
    // no target would run.
    void setState(State s) override {
        setStates.push_back(s);
        GestureRecognizer::setState(s);
    }
    void touchesBegan(const TouchSet&, const TouchEvent&) override {
        log += 'b';
        if (failOnBegin) setState(State::failed);
        else if (recognizeOnBegin) setState(State::ended);
    }
    // The first move begins the gesture and later ones change it, so a stroke with two moves
    // yields began, changed.
    void touchesMoved(const TouchSet&, const TouchEvent&) override {
        log += 'm';
        setState(state() == State::possible ? State::began : State::changed);
    }
    // A lift with no move before it fails instead of ending: a plain tap never recognises here.
    void touchesEnded(const TouchSet&, const TouchEvent&) override {
        log += 'e';
        setState(state() == State::possible ? State::failed : State::ended);
    }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {
        log += 'c';
        setState(State::cancelled);
    }
    // Counts and nothing more; the state returns to possible without help from this override.
    void reset() override { ++resets; }
};

struct ViewLog final : View {
    using View::View;
    std::string log;
    void touchesBegan(const TouchSet&, const TouchEvent&) override { log += 'b'; }
    void touchesMoved(const TouchSet&, const TouchEvent&) override { log += 'm'; }
    void touchesEnded(const TouchSet&, const TouchEvent&) override { log += 'e'; }
    void touchesCancelled(const TouchSet&, const TouchEvent&) override { log += 'c'; }
};

class UiGesture : public ::testing::Test {
protected:
    // Work left on the main queue by an earlier test is run first, so it cannot fire in the middle
    // of this one. The view covers 200 of the window's 300 points each way, which leaves room for
    // points and views that miss it.
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<Window>(graphics::Size{300, 300}, 2);
        view = std::make_shared<ViewLog>(graphics::Rect{{0, 0}, {200, 200}});
        window->addSubview(view);
    }
    template <class R>
    std::shared_ptr<R> add(std::shared_ptr<View> to = nullptr) {
        // With no view given, the recogniser goes on the fixture's view. Adding order matters to
        // the tests: where two are equal otherwise, the one added first begins first.
        auto r = std::make_shared<R>();
        (to ? to : std::static_pointer_cast<View>(view))->addGestureRecognizer(r);
        return r;
    }
    // The states a recogniser's targets hear, as letters: b c e x(cancelled).
    static std::shared_ptr<std::string> listen(GestureRecognizer& r) {
        // Shared between the target's closure and the test, so the string stays valid whichever of
        // them lives longer.
        auto heard = std::make_shared<std::string>();
        r.addTarget([heard](GestureRecognizer& g) {
            switch (g.state()) {
            case State::began: *heard += 'b'; break;
            case State::changed: *heard += 'c'; break;
            case State::ended: *heard += 'e'; break;
            case State::cancelled: *heard += 'x'; break;
            // Targets should not hear possible or failed; if one did, the '?' would break the
            // string comparison in the test.
            default: *heard += '?';
            }
        });
        return heard;
    }
    // A whole contact in four events: down at x 10, moves to 30 and 50, lift at 50, all within
    // 0.03 seconds. Callers use a fresh id and a later t0 for each stroke so that gestures stay
    // apart.
    void stroke(uint64_t id, double t0 = 1, TouchType type = TouchType::direct) {
        sendTouch(*window, id, TouchPhase::began, {10, 10}, t0, type);
        sendTouch(*window, id, TouchPhase::moved, {30, 10}, t0 + 0.01, type);
        sendTouch(*window, id, TouchPhase::moved, {50, 10}, t0 + 0.02, type);
        sendTouch(*window, id, TouchPhase::ended, {50, 10}, t0 + 0.03, type);
    }
    // Advances the manual clock and runs the work that falls due, which lets long presses and
    // timers fire without real waiting.
    void refreshClock(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
    }

    // Declared before the window and view, so it is destroyed after them: members go in reverse
    // order.
    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewLog> view;
};

TEST_F(UiGesture, StatesReachTargetsThroughTheOverridableSetterAndResetAfterTheGesture) {
    auto r = add<ScriptedRecognizer>();
    auto heard = listen(*r);
    stroke(1);
    EXPECT_EQ(*heard, "bce");
    EXPECT_EQ(r->log, "bmme");
    // No possible at the end, although the state is possible again two lines on: the reset
    // bypasses the setter.
    EXPECT_EQ(r->setStates, (std::vector<State>{State::began, State::changed, State::ended}));
    EXPECT_EQ(r->resets, 1);
    EXPECT_EQ(r->state(), State::possible);
    EXPECT_EQ(r->numberOfTouches(), 0);
    stroke(2, 2);
    EXPECT_EQ(*heard, "bcebce") << "ready for the next gesture";
}

TEST_F(UiGesture, TheFinalActionReadsWhereTheTouchesLifted) {
    auto r = add<ScriptedRecognizer>();
    std::vector<graphics::Point> heard;
    // The location is read inside the action, since it is cleared by the time sendTouch returns
    // from the lift.
    r->addTarget([&](GestureRecognizer& g) { heard.push_back(g.location(view.get())); });
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    sendTouch(*window, 1, TouchPhase::moved, {30, 12}, 1.01);
    sendTouch(*window, 1, TouchPhase::ended, {44, 16}, 1.02);
    EXPECT_EQ(heard, (std::vector<graphics::Point>{{30, 12}, {44, 16}})) << "the end is heard where it lifted";
    // The reset drops the touches, so the location falls back to the zero point.
    EXPECT_EQ(r->location(view.get()), graphics::Point{}) << "forgotten once reset";
    // Two contacts lifting in one event: their centroid.
    heard.clear();
    sendTouches(*window, 2, {{2, TouchPhase::began, {10, 10}}, {3, TouchPhase::began, {30, 10}}});
    sendTouches(*window, 2.01, {{2, TouchPhase::moved, {10, 20}}, {3, TouchPhase::moved, {30, 20}}});
    sendTouches(*window, 2.02, {{2, TouchPhase::ended, {10, 40}}, {3, TouchPhase::ended, {50, 40}}});
    // Began and ended, one action each. Both moved touches came in a single callback; two would
    // have added a changed.
    ASSERT_EQ(heard.size(), 2u);
    // x is (10 + 50) / 2 = 30, and both lifts are at y 40.
    EXPECT_EQ(heard.back(), (graphics::Point{30, 40}));
}

TEST_F(UiGesture, ADoneRecognizerGetsNoMoreOfItsGesturesTouches) {
    // Added first and failing at once, it must not stand in the way of the next recogniser.
    auto failing = add<ScriptedRecognizer>();
    failing->failOnBegin = true;
    auto instant = add<ScriptedRecognizer>();
    instant->recognizeOnBegin = true;  // possible → ended at once
    auto heard = listen(*instant);
    stroke(1);
    EXPECT_EQ(failing->log, "b");
    // A failed gesture is reset as well, so the recogniser can try the next one.
    EXPECT_EQ(failing->resets, 1);
    EXPECT_EQ(instant->log, "b");
    EXPECT_EQ(*heard, "e");
}

TEST_F(UiGesture, DisablingCancelsARunningGestureAndFailsAPossibleOne) {
    auto r = add<ScriptedRecognizer>();
    auto heard = listen(*r);
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    sendTouch(*window, 1, TouchPhase::moved, {20, 10}, 1.01);
    r->setEnabled(false);
    // The cancellation is reported from within setEnabled, with no touch event to carry it.
    EXPECT_EQ(*heard, "bx");
    EXPECT_EQ(r->resets, 1);
    sendTouch(*window, 1, TouchPhase::moved, {30, 10}, 1.02);
    sendTouch(*window, 1, TouchPhase::ended, {30, 10}, 1.03);
    EXPECT_EQ(r->log, "bm") << "its touches are dropped";
    r->setEnabled(true);
    // A new contact is taken normally after enabling again, which shows that the cancelled gesture
    // left nothing behind.
    stroke(2, 2);
    EXPECT_EQ(*heard, "bxbce");

    // No move follows, so the recogniser is still possible when it is disabled and has no began to
    // take back.
    sendTouch(*window, 3, TouchPhase::began, {10, 10}, 3);
    r->setEnabled(false);
    EXPECT_EQ(r->setStates.back(), State::failed);
    EXPECT_EQ(*heard, "bxbce") << "a failure is not reported";
    r->setEnabled(true);
    sendTouch(*window, 3, TouchPhase::ended, {10, 10}, 3.1);
}

TEST_F(UiGesture, AllowedTouchTypesAndTheDelegateFilterTouches) {
    auto pencilOnly = add<ScriptedRecognizer>();
    pencilOnly->setAllowedTouchTypes({TouchType::pencil});
    stroke(1, 1, TouchType::direct);
    EXPECT_EQ(pencilOnly->log, "");
    stroke(2, 2, TouchType::pencil);
    EXPECT_EQ(pencilOnly->log, "bmme");

    // Turns down touch 3 and takes the others, counting how often it is asked.
    struct Refuse final : GestureRecognizerDelegate {
        int asked = 0;
        bool gestureRecognizerShouldReceive(GestureRecognizer&, const Touch& t) override {
            ++asked;
            return t.identifier() != 3;
        }
    };
    auto refuse = std::make_shared<Refuse>();
    pencilOnly->setDelegate(refuse);
    stroke(3, 3, TouchType::pencil);
    stroke(4, 4, TouchType::pencil);
    // Two strokes of four events each give 2, not 8.
    EXPECT_EQ(refuse->asked, 2) << "asked once per touch, at its beginning";
    // The second "bmme" is from stroke 4; the refused stroke 3 left no letter at all.
    EXPECT_EQ(pencilOnly->log, "bmmebmme");
}

TEST_F(UiGesture, RecognisingCancelsTheViewsTouchesUnlessAskedNotTo) {
    auto r = add<ScriptedRecognizer>();
    stroke(1);
    // The move that starts the gesture still reaches the view, followed by the cancel; the second
    // move and the lift do not.
    EXPECT_EQ(view->log, "bmc") << "the view saw the touch until the gesture began";
    view->log.clear();
    r->setCancelsTouchesInView(false);
    stroke(2, 2);
    EXPECT_EQ(view->log, "bmme");
}

TEST_F(UiGesture, RecognisersOfTheHitViewsChainGetItsTouches) {
    auto child = std::make_shared<View>(graphics::Rect{{0, 0}, {50, 50}});
    view->addSubview(child);
    auto onWindow = add<ScriptedRecognizer>(window);
    auto onView = add<ScriptedRecognizer>();
    auto onChild = add<ScriptedRecognizer>(child);
    auto elsewhere = std::make_shared<View>(graphics::Rect{{250, 250}, {50, 50}});
    window->addSubview(elsewhere);
    auto onElsewhere = add<ScriptedRecognizer>(elsewhere);
    // The point lies in the child, whose ancestors are the view and the window, so the recognisers
    // on all three hear it.
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    EXPECT_EQ(onChild->log, "b");
    EXPECT_EQ(onView->log, "b");
    EXPECT_EQ(onWindow->log, "b");
    EXPECT_EQ(onElsewhere->log, "");
    sendTouch(*window, 1, TouchPhase::cancelled, {10, 10}, 1.1);
    EXPECT_EQ(onChild->log, "bc");
}

TEST_F(UiGesture, OnlyOneRecognisesUnlessSimultaneousIsAllowed) {
    auto first = add<ScriptedRecognizer>();
    auto second = add<ScriptedRecognizer>();
    auto heardFirst = listen(*first);
    auto heardSecond = listen(*second);
    stroke(1);
    EXPECT_EQ(*heardFirst, "bce");
    EXPECT_EQ(*heardSecond, "") << "failed when the first began";
    // It still gets the move on which the first one began, since both were following the touch,
    // but not the second move or the lift.
    EXPECT_EQ(second->log, "bm");

    struct Together final : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
            return true;
        }
    };
    auto together = std::make_shared<Together>();
    // The first recogniser has no delegate at all, so the second one's answer alone lets both run.
    second->setDelegate(together);  // asking either side is enough
    stroke(2, 2);
    EXPECT_EQ(*heardFirst, "bcebce");
    EXPECT_EQ(*heardSecond, "bce");
}

// Taps of a row and of a cell inside it both recognise on the same lift: only the inner one's
// action runs (the outer one used to run too and undo what the inner had selected).
TEST_F(UiGesture, OfTapsRecognisedOnOneLiftTheDeepestViewsWins) {
    auto child = std::make_shared<View>(graphics::Rect{{0, 0}, {50, 50}});
    view->addSubview(child);
    // The outer recogniser is added first, so the inner one wins by the depth of its view and not
    // by adding order.
    auto outer = add<TapRecognizer>();
    auto inner = add<TapRecognizer>(child);
    auto heardOuter = listen(*outer);
    auto heardInner = listen(*inner);
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    sendTouch(*window, 1, TouchPhase::ended, {10, 10}, 1.05);
    EXPECT_EQ(*heardInner, "e");
    EXPECT_EQ(*heardOuter, "");
    // Outside the child only the outer one is hit; with simultaneous recognition both run.
    sendTouch(*window, 2, TouchPhase::began, {100, 100}, 2);
    sendTouch(*window, 2, TouchPhase::ended, {100, 100}, 2.05);
    EXPECT_EQ(*heardOuter, "e");
    struct Together final : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
            return true;
        }
    };
    auto together = std::make_shared<Together>();
    outer->setDelegate(together);
    sendTouch(*window, 3, TouchPhase::began, {10, 10}, 3);
    sendTouch(*window, 3, TouchPhase::ended, {10, 10}, 3.05);
    // Both strings end as "ee": the inner one from lifts 1 and 3, the outer one from lifts 2 and
    // 3.
    EXPECT_EQ(*heardInner, "ee");
    EXPECT_EQ(*heardOuter, "ee");
}

TEST_F(UiGesture, ARecogniserWaitsForTheOneItRequiresToFail) {
    auto waiting = add<ScriptedRecognizer>();
    auto required = add<ScriptedRecognizer>();
    waiting->requireToFail(required);
    auto heardWaiting = listen(*waiting);
    auto heardRequired = listen(*required);

    // The required one recognises: the waiting one fails.
    stroke(1);
    // The waiting recogniser was added first and would win on order alone; the requirement is what
    // holds it back.
    EXPECT_EQ(*heardRequired, "bce");
    EXPECT_EQ(*heardWaiting, "");

    // The required one fails: the waiting one begins then, in its latest state.
    required->failOnBegin = true;
    waiting->recognizeOnBegin = false;
    sendTouch(*window, 2, TouchPhase::began, {10, 10}, 2);
    sendTouch(*window, 2, TouchPhase::moved, {20, 10}, 2.01);
    // The required one failed at touch-down, so nothing is left to wait for and the first move is
    // reported directly.
    EXPECT_EQ(*heardWaiting, "b");
    sendTouch(*window, 2, TouchPhase::ended, {20, 10}, 2.02);
    EXPECT_EQ(*heardWaiting, "be");

    // Still possible: the waiting one holds its began back until the other fails.
    required->failOnBegin = false;
    sendTouch(*window, 3, TouchPhase::began, {10, 10}, 3);
    // The test sets the states by hand, with no move sent, to separate the held began from touch
    // delivery.
    waiting->setState(State::began);
    EXPECT_EQ(*heardWaiting, "be");
    required->setState(State::failed);
    // The failure itself releases the held began; no further touch is needed.
    EXPECT_EQ(*heardWaiting, "beb");
    sendTouch(*window, 3, TouchPhase::ended, {10, 10}, 3.1);
    // The released gesture counts as begun, so the lift ends it. Had it still been possible,
    // touchesEnded would have failed it and no 'e' would follow.
    EXPECT_EQ(*heardWaiting, "bebe");
}

// A three-finger page flip waiting on a three-finger tap: the flip moves on while it waits, and a
// real tap recognises on the lift, settled (and reset) before the flip is.
TEST_F(UiGesture, AWaitingRecogniserBeginsBeforeItsLaterStateAndFailsWhenTheRequiredOneRecognises) {
    auto tap = add<TapRecognizer>();
    auto waiting = add<ScriptedRecognizer>();
    waiting->requireToFail(tap);
    auto heardWaiting = listen(*waiting);
    auto heardTap = listen(*tap);

    // Began within the tap's allowance, changed beyond it, where the tap fails: began comes first.
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    // Moves 5 points, which the tap tolerates. The scripted recogniser asks to begin here and is
    // held.
    sendTouch(*window, 1, TouchPhase::moved, {15, 10}, 1.01);
    EXPECT_EQ(*heardWaiting, "") << "the tap is still possible";
    sendTouch(*window, 1, TouchPhase::moved, {30, 10}, 1.02);
    // Both letters come from this one event, 20 points from the start: the tap gives up, the held
    // began goes out, and the change follows it.
    EXPECT_EQ(*heardWaiting, "bc");
    sendTouch(*window, 1, TouchPhase::ended, {30, 10}, 1.03);
    EXPECT_EQ(*heardWaiting, "bce");
    EXPECT_EQ(*heardTap, "");

    // Began, then lifted within the allowance: the tap recognises and the waiting one fails.
    sendTouch(*window, 2, TouchPhase::began, {10, 10}, 2);
    sendTouch(*window, 2, TouchPhase::moved, {14, 10}, 2.01);
    sendTouch(*window, 2, TouchPhase::ended, {14, 10}, 2.02);
    EXPECT_EQ(*heardTap, "e");
    EXPECT_EQ(*heardWaiting, "bce") << "nothing more";
    // The held began is never reported; the gesture ends as a failure, which targets do not hear.
    EXPECT_EQ(waiting->setStates.back(), State::failed);
}

TEST_F(UiGesture, DelegateFailureRequirementsBothWays) {
    auto a = add<ScriptedRecognizer>();
    auto b = add<ScriptedRecognizer>();
    // Sits on one recogniser and answers for both directions. The flags change between strokes, so
    // the answers have to be asked for again with each gesture.
    struct RequireOther final : GestureRecognizerDelegate {
        bool requireFailure = false, beRequired = false;
        bool gestureRecognizerShouldRequireFailure(GestureRecognizer&, GestureRecognizer&) override {
            return requireFailure;
        }
        bool gestureRecognizerShouldBeRequiredToFail(GestureRecognizer&, GestureRecognizer&) override {
            return beRequired;
        }
    };
    auto d = std::make_shared<RequireOther>();
    a->setDelegate(d);
    auto heardA = listen(*a);
    auto heardB = listen(*b);
    d->requireFailure = true;  // a waits for b
    stroke(1);
    // Without the requirement a would have won, being added first.
    EXPECT_EQ(*heardA, "");
    EXPECT_EQ(*heardB, "bce");
    d->requireFailure = false;
    d->beRequired = true;  // b waits for a
    stroke(2, 2);
    EXPECT_EQ(*heardA, "bce");
    // Still the letters of the first stroke: b heard nothing during the second.
    EXPECT_EQ(*heardB, "bce");
}

TEST_F(UiGesture, PanTranslationVelocityAndHysteresis) {
    auto pan = add<PanRecognizer>();
    auto heard = listen(*pan);
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, 1);
    sendTouch(*window, 1, TouchPhase::moved, {15, 10}, 1.1);
    EXPECT_EQ(*heard, "") << "within the hysteresis";
    sendTouch(*window, 1, TouchPhase::moved, {30, 10}, 1.2);
    EXPECT_EQ(*heard, "b");
    // Measured from touch-down, 30 - 10, so the distance spent within the hysteresis is included.
    EXPECT_DOUBLE_EQ(pan->translation(nullptr).x, 20);
    // From the last two samples: (30 - 15) points in 0.1 seconds.
    EXPECT_NEAR(pan->velocity(nullptr).x, 150, 1e-6);
    // The scale of 2 halves distances in the view's own coordinates: 20 points in the window are
    // 10 in the view.
    view->setTransform({2, 0, 0, 2, 0, 0});
    EXPECT_DOUBLE_EQ(pan->translation(view.get()).x, 10) << "in the scaled view's points";
    // Restarts the count at the current position, so the next move from 30 to 40 reads 10 and not
    // 30.
    pan->setTranslation({0, 0}, nullptr);
    sendTouch(*window, 1, TouchPhase::moved, {40, 10}, 1.3);
    EXPECT_DOUBLE_EQ(pan->translation(nullptr).x, 10);
    sendTouch(*window, 1, TouchPhase::ended, {40, 10}, 1.4);
    EXPECT_EQ(*heard, "bce");

    sendTouch(*window, 2, TouchPhase::began, {10, 10}, 2);
    sendTouch(*window, 2, TouchPhase::ended, {10, 10}, 2.1);
    EXPECT_EQ(*heard, "bce") << "a tap is not a pan";
}

TEST_F(UiGesture, PinchScaleFromTheDistanceOfTwoTouches) {
    auto pinch = add<PinchRecognizer>();
    auto heard = listen(*pinch);
    sendTouches(*window, 1, {{1, TouchPhase::began, {50, 100}}, {2, TouchPhase::began, {150, 100}}});
    // The distance goes from 100 to 101, too small a change to begin.
    sendTouches(*window, 1.1, {{1, TouchPhase::moved, {49, 100}}});
    EXPECT_EQ(*heard, "");
    sendTouches(*window, 1.2, {{1, TouchPhase::moved, {0, 100}}, {2, TouchPhase::moved, {200, 100}}});
    EXPECT_EQ(*heard, "b");
    // The distance is now 200 against the 100 at touch-down, not against the 101 in between.
    EXPECT_DOUBLE_EQ(pinch->scale(), 2);
    EXPECT_EQ(pinch->numberOfTouches(), 2);
    EXPECT_DOUBLE_EQ(pinch->location(nullptr).x, 100);
    // Makes the current distance of 200 the new base, so 400 after the next move reads 2 again
    // rather than 4.
    pinch->setScale(1);
    sendTouches(*window, 1.3, {{2, TouchPhase::moved, {400, 100}}});
    EXPECT_DOUBLE_EQ(pinch->scale(), 2);
    // One finger lifting ends the pinch, as a distance needs two.
    sendTouches(*window, 1.4, {{2, TouchPhase::ended, {400, 100}}});
    EXPECT_EQ(*heard, "bce");
    sendTouches(*window, 1.5, {{1, TouchPhase::ended, {0, 100}}});
}

TEST_F(UiGesture, LongPressBeginsAfterItsDurationOnTheStepClock) {
    auto press = add<LongPressRecognizer>();
    auto heard = listen(*press);
    // The touches are stamped from the clock the press is timed by, so that both start together.
    const double t0 = std::chrono::duration<double>(dispatch::now()).count();
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, t0);
    refreshClock(0.4);
    EXPECT_EQ(*heard, "");
    refreshClock(0.11);
    // 0.51 seconds have passed in total. The press begins from the clock alone, with no touch
    // event.
    EXPECT_EQ(*heard, "b");
    // Once begun, moving 20 points is a change; the same distance before the duration is up makes
    // it fail, as the next contact shows.
    sendTouch(*window, 1, TouchPhase::moved, {30, 10}, t0 + 0.6);
    sendTouch(*window, 1, TouchPhase::ended, {30, 10}, t0 + 0.7);
    EXPECT_EQ(*heard, "bce");

    sendTouch(*window, 2, TouchPhase::began, {10, 10}, t0 + 1);
    sendTouch(*window, 2, TouchPhase::moved, {30, 10}, t0 + 1.1);  // moved too far
    refreshClock(0.6);
    EXPECT_EQ(*heard, "bce");
    sendTouch(*window, 2, TouchPhase::ended, {30, 10}, t0 + 1.7);

    press->minimumPressDuration = 0;
    // With no duration to wait for, the press begins within the touch-down itself, without the
    // clock moving.
    sendTouch(*window, 3, TouchPhase::began, {10, 10}, t0 + 2);
    EXPECT_EQ(*heard, "bceb");
    sendTouch(*window, 3, TouchPhase::cancelled, {10, 10}, t0 + 2.1);
    EXPECT_EQ(*heard, "bcebx");
}

TEST_F(UiGesture, HoverBeginsOverTheViewAndEndsWhenItLeaves) {
    auto hover = add<HoverRecognizer>();
    auto heard = listen(*hover);
    HoverSample s;
    s.location = {20, 20};
    s.zOffset = 0.5;
    window->sendHover(s);
    // The first sample over the view begins the hover and the next one changes it; no sample has
    // to announce the start.
    s.location = {30, 20};
    window->sendHover(s);
    EXPECT_EQ(*heard, "bc");
    EXPECT_DOUBLE_EQ(hover->location(view.get()).x, 30);
    EXPECT_DOUBLE_EQ(hover->zOffset(), 0.5);
    // Past the view's 200 points but still inside the 300-point window.
    s.location = {250, 20};  // off the view
    window->sendHover(s);
    EXPECT_EQ(*heard, "bce");
    s.location = {20, 20};
    window->sendHover(s);
    // The pointer is over the view here, so the hover can also end by phase and not just by
    // leaving.
    s.phase = HoverSample::Phase::ended;
    window->sendHover(s);
    EXPECT_EQ(*heard, "bcebe");
    // The sample's type is left as it was, which is not among the allowed ones, so even a move
    // over the view begins nothing.
    hover->setAllowedTouchTypes({TouchType::indirectPointer});
    s.phase = HoverSample::Phase::moved;
    window->sendHover(s);
    EXPECT_EQ(*heard, "bcebe");
}

// A hover cancelled while the pointer stays over the view (a stroke disables and enables the
// recogniser) begins again at the next move, without the pointer leaving the view first.
TEST_F(UiGesture, AHoverCancelledOverTheViewBeginsAgainAtTheNextMove) {
    auto hover = add<HoverRecognizer>();
    auto heard = listen(*hover);
    HoverSample s;
    s.location = {20, 20};
    window->sendHover(s);
    hover->setEnabled(false);
    hover->setEnabled(true);
    EXPECT_EQ(*heard, "bx");
    s.location = {24, 20};
    window->sendHover(s);
    s.location = {28, 20};
    window->sendHover(s);
    // The move to 24 begins afresh and the move to 28 changes it, so the cancelled hover is not
    // carried on.
    EXPECT_EQ(*heard, "bxbc");
}

TEST_F(UiGesture, ScrollViewPansItsContentWithinItsSize) {
    auto scroll = ScrollView::make({{0, 0}, {100, 100}});
    // Leaves an offset range of 300 - 100 = 200 across and 150 - 100 = 50 down.
    scroll->setContentSize({300, 150});
    // Without bouncing the offset stops at the limits during the drag, so it can be checked before
    // the lift.
    scroll->setBounces(false);
    window->addSubview(scroll);
    sendTouch(*window, 1, TouchPhase::began, {80, 80}, 1);
    sendTouch(*window, 1, TouchPhase::moved, {60, 80}, 1.1);
    // 40 points left and 80 up in total: x takes the full 40, y would be 80 and stops at 50.
    sendTouch(*window, 1, TouchPhase::moved, {40, 0}, 1.2);
    EXPECT_EQ(scroll->contentOffset(), (graphics::Point{40, 50})) << "clamped to the content height";
    sendTouch(*window, 1, TouchPhase::ended, {40, 0}, 1.3);
    scroll->setContentOffset(scroll->contentOffset(), false);  // stops the deceleration
    scroll->setScrollEnabled(false);
    EXPECT_FALSE(scroll->isScrollEnabled());
    sendTouch(*window, 2, TouchPhase::began, {80, 80}, 2);
    // A 60-point drag that would move x from 40 to 100, well within range, if scrolling were
    // enabled.
    sendTouch(*window, 2, TouchPhase::moved, {20, 80}, 2.1);
    sendTouch(*window, 2, TouchPhase::ended, {20, 80}, 2.2);
    EXPECT_EQ(scroll->contentOffset(), (graphics::Point{40, 50}));
}

TEST_F(UiGesture, TimersFireOnTheSteppedClockAndStopWhenInvalidated) {
    int once = 0, repeated = 0;
    // The closures hold the counters by reference, so the timers must be done before the test
    // returns: here each one has fired out or been invalidated by then.
    auto oneShot = Timer::scheduledTimer(0.5, false, [&](Timer&) { ++once; });
    // Invalidates itself from inside its own callback on the third firing.
    auto repeating = Timer::scheduledTimer(0.25, true, [&](Timer& t) {
        if (++repeated == 3) t.invalidate();
    });
    std::weak_ptr<Timer> watch = oneShot;
    oneShot.reset();  // the run loop keeps a scheduled timer
    refreshClock(0.3);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 1);
    // The clock stands at 0.55: the one-shot fires at 0.5 and the repeating timer a second time at
    // 0.5.
    refreshClock(0.25);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 2);
    // After its single firing the run loop lets go, and no other owner is left.
    EXPECT_TRUE(watch.expired());
    // Another second, enough for four more firings; the count stops at 3.
    for (int i = 0; i < 4; ++i) refreshClock(0.25);
    EXPECT_EQ(repeated, 3);
    EXPECT_FALSE(repeating->isValid());

    auto cancelled = Timer::scheduledTimer(0.1, false, [&](Timer&) { ++once; });
    cancelled->invalidate();
    refreshClock(0.2);
    EXPECT_EQ(once, 1);
}

TEST(UiApplication, StateIsActiveUntilReported) {
    EXPECT_EQ(Application::state(), ApplicationState::active);
    Application::setState(ApplicationState::background);
    EXPECT_EQ(Application::state(), ApplicationState::background);
    // The state is shared by the whole process, so it is put back for whatever runs next.
    Application::setState(ApplicationState::active);
}

// A mouse press with its buttons and the keyboard's modifiers: a secondary press reaches only the
// recognisers that require that button and never the view; the others take every other contact.
// Each recogniser reads the modifiers of the event it was given.
TEST_F(UiGesture, SecondaryPressesReachOnlyTheirRecognisersAndModifiersTravelWithTheEvent) {
    auto primaryTap = add<TapRecognizer>();
    auto secondaryTap = add<TapRecognizer>();
    secondaryTap->setButtonMaskRequired(EVENT_BUTTON_MASK_SECONDARY);
    // Lets the view see the whole press, so "be" in the table shows that the contact reached it.
    primaryTap->setCancelsTouchesInView(false);
    auto primaryHeard = listen(*primaryTap);
    auto secondaryHeard = listen(*secondaryTap);
    uint32_t primaryFlags = 0, secondaryFlags = 0;
    primaryTap->addTarget([&](GestureRecognizer& g) { primaryFlags = g.modifierFlags(); });
    secondaryTap->addTarget([&](GestureRecognizer& g) { secondaryFlags = g.modifierFlags(); });
    // One press and what should come of it: letters for the two recognisers, then the view's log.
    // With both buttons down the press counts as secondary.
    struct Case {
        const char* name;
        uint8_t buttons;
        uint32_t modifiers;
        TouchType type;
        const char* primary;
        const char* secondary;
        const char* viewLog;
    };
    const Case cases[] = {
        {"finger", EVENT_BUTTON_MASK_NONE, 0, TouchType::direct, "e", "", "be"},
        {"left click", EVENT_BUTTON_MASK_PRIMARY, 0, TouchType::pencil, "e", "", "be"},
        {"ctrl+left click", EVENT_BUTTON_MASK_PRIMARY, KEY_MODIFIER_COMMAND, TouchType::pencil, "e", "", "be"},
        {"right click", EVENT_BUTTON_MASK_SECONDARY, 0, TouchType::pencil, "", "e", ""},
        {"shift+right click", EVENT_BUTTON_MASK_SECONDARY, KEY_MODIFIER_SHIFT, TouchType::pencil, "", "e", ""},
        {"both buttons", EVENT_BUTTON_MASK_PRIMARY | EVENT_BUTTON_MASK_SECONDARY, 0, TouchType::pencil, "", "e", ""},
    };
    double t = 1;
    for (const Case& c : cases) {
        primaryHeard->clear();
        secondaryHeard->clear();
        view->log.clear();
        // A value that no row expects, so an action that failed to store the flags would show.
        primaryFlags = secondaryFlags = 0xffffffff;
        for (const TouchPhase phase : {TouchPhase::began, TouchPhase::ended}) {
            // The identifier stays 7 in both phases, which makes them one contact; the lift
            // carries the same buttons and modifiers as the press.
            const TouchInput input{7, phase, {test::touchSample({50, 50}, t, c.type)}, std::nullopt, c.buttons, c.modifiers};
            window->sendTouches(t, {&input, 1});
            t += 0.05;
        }
        t += 1;  // past the double-tap interval
        EXPECT_EQ(*primaryHeard, c.primary) << c.name;
        EXPECT_EQ(*secondaryHeard, c.secondary) << c.name;
        EXPECT_EQ(view->log, c.viewLog) << c.name;
        // The flags are compared when this recogniser acted; otherwise they still hold the filler
        // value.
        if (*primaryHeard == "e") {
            EXPECT_EQ(primaryFlags, c.modifiers) << c.name;
        }
        if (*secondaryHeard == "e") {
            EXPECT_EQ(secondaryFlags, c.modifiers) << c.name;
        }
    }
    // A recogniser may take both kinds of press.
    auto either = add<TapRecognizer>();
    either->setButtonMaskRequired(EVENT_BUTTON_MASK_PRIMARY | EVENT_BUTTON_MASK_SECONDARY);
    // A finger has no buttons, and a mask that includes the primary one takes it too.
    EXPECT_TRUE(either->allowsButtons(EVENT_BUTTON_MASK_NONE));
    EXPECT_TRUE(either->allowsButtons(EVENT_BUTTON_MASK_SECONDARY));
    EXPECT_FALSE(secondaryTap->allowsButtons(EVENT_BUTTON_MASK_PRIMARY));
}

}  // namespace
}  // namespace pemlark::ui
