/*
 * Sends finger and wheel events through a window and checks the steps the pinch controller passes
 * to its delegate. The recorder keeps each rescale call in order, so tests compare both the values
 * and the number of steps. Fingers drive the pinch recogniser, which has to pass its hysteresis
 * before it begins; the wheel has a pan recogniser of its own and ends by time, so that test steps
 * a manual clock. Positions go in as view points and come out as pixels at content scale 2. Scale
 * and rotation are changes since the step before, not totals since the fingers went down.
 */
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;
using ui::TouchPhase;
using ui::test::sendTouches;

// Holds the arguments of one rescale call: the pivot, the translation, and the factor and angle to
// apply on top of the earlier steps.
struct PinchStep {
    Float2 around, with;
    float scale, rotation;
    ContinuousInputState state;
};

struct RecordingPinchDelegate final : PinchTransformControllerDelegate {
    std::vector<PinchStep> steps;
    // Counts the calls made before other recognisers are cancelled, which lets tests tell a pinch
    // that really began from one that was rejected or came from the wheel.
    int prepared = 0;
    void pinchTransformOnBeforeRecognizerCancel() override { ++prepared; }
    void rescale(Float2 around, Float2 with, float scale, float rotation, ContinuousInputState state) override {
        steps.push_back({around, with, scale, rotation, state});
    }
};

class PinchTransform : public ::testing::Test {
protected:
    void SetUp() override {
        // Blocks left queued by an earlier test run here, before this test's window and controller
        // exist.
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({400, 400}, 2);
        controller = PinchTransformController::make(view, delegate);
    }
    // Both fingers down at a and b, then moved to a2 and b2 in one event.
    void pinch(graphics::Point a, graphics::Point b, graphics::Point a2, graphics::Point b2, double t = 1) {
        sendTouches(*window, t, {{1, TouchPhase::began, a}, {2, TouchPhase::began, b}});
        // Both fingers move in one event, so the recogniser never measures a pair made of one new
        // and one old position, which would add a step or alter the first factor.
        sendTouches(*window, t + 0.01, {{1, TouchPhase::moved, a2}, {2, TouchPhase::moved, b2}});
    }
    // Both fingers end in the same event, so there is no stage with a single finger left. The
    // default time of 2 is later than the moves of a pinch started at 1.
    void lift(double t = 2) { sendTouches(*window, t, {{1, TouchPhase::ended, {}}, {2, TouchPhase::ended, {}}}); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    std::shared_ptr<RecordingPinchDelegate> delegate = std::make_shared<RecordingPinchDelegate>();
    // Declared last and so destroyed first, while the view it takes its recognisers off and the
    // delegate are still there.
    std::shared_ptr<PinchTransformController> controller;
};

TEST_F(PinchTransform, StepsCarryPivotTranslationScaleAndRotationInViewPixels) {
    // Touch 1 to the right of touch 0: the angle is π.
    pinch({100, 200}, {300, 200}, {100, 200}, {300, 200.5});  // within the hysteresis: nothing yet
    EXPECT_TRUE(delegate->steps.empty());
    // The finger with id 1 is touch 0 of the pair and id 2 is touch 1. Their distance grows from
    // 200 to 300 points, a factor of 1.5, while the centroid stays at (200, 200).
    sendTouches(*window, 1.02, {{1, TouchPhase::moved, {50, 200}}, {2, TouchPhase::moved, {350, 200}}});
    ASSERT_EQ(delegate->steps.size(), 1u);
    const PinchStep began = delegate->steps[0];
    EXPECT_EQ(began.state, ContinuousInputState::began);
    EXPECT_EQ(began.around, (Float2{400, 400})) << "centroid (200, 200) points at content scale 2";
    EXPECT_EQ(began.with, (Float2{0, 0}));
    EXPECT_FLOAT_EQ(began.scale, 1.5f) << "the platform scale itself";
    EXPECT_FLOAT_EQ(began.rotation, 0);
    // The angle is that of the vector from touch 1 to touch 0. Here it is (-300, 0), which points
    // left and gives π.
    EXPECT_FLOAT_EQ(controller->lastRotation, std::numbers::pi_v<float>);
    EXPECT_EQ(delegate->prepared, 1);

    // Move the centroid 10 points right, double the distance and turn the pair a quarter turn
    // (touch 0 below touch 1: the angle is π/2), unwrapped.
    sendTouches(*window, 1.03, {{1, TouchPhase::moved, {210, 500}}, {2, TouchPhase::moved, {210, -100}}});
    ASSERT_EQ(delegate->steps.size(), 2u);
    const PinchStep changed = delegate->steps[1];
    EXPECT_EQ(changed.state, ContinuousInputState::changed);
    EXPECT_FLOAT_EQ(changed.with.x, 20) << "10 points at scale 2";
    EXPECT_FLOAT_EQ(changed.with.y, 0);
    // The distance goes from 300 to 600, so the step is 2. Measured from the touch-down distance
    // of 200 it would be 3.
    EXPECT_FLOAT_EQ(changed.scale, 2);
    // The vector is now (0, 600), an angle of π/2, and π/2 − π = −π/2.
    EXPECT_NEAR(changed.rotation, -std::numbers::pi / 2, 1e-6);
    lift();
    ASSERT_EQ(delegate->steps.size(), 3u);
    EXPECT_EQ(delegate->steps[2].state, ContinuousInputState::ended);
}

TEST_F(PinchTransform, AngleOfThePairDependsOnWhichSideTouchOneIsOn) {
    struct Case {
        graphics::Point a, b, a2, b2;
        float angle;
    };
    const Case cases[] = {
        {{100, 200}, {300, 200}, {100, 200}, {400, 200}, std::numbers::pi_v<float>},  // touch 1 to the right
        {{100, 200}, {50, 200}, {100, 200}, {40, 200}, 0},                             // to the left
    };
    double t = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b.x);
        pinch(c.a, c.b, c.a2, c.b2, t);
        // The recorder is not cleared between rounds, so the newest step is the one to look at. It
        // also shows that the same controller can begin again after a lift.
        ASSERT_EQ(delegate->steps.back().state, ContinuousInputState::began);
        EXPECT_FLOAT_EQ(controller->lastRotation, c.angle);
        // Event times keep rising across rounds: the first lifts at 1.5 and the next starts at 2.
        lift(t + 0.5);
        t += 1;
    }
}

TEST_F(PinchTransform, APinchOpenedTooFarBeforeRecognitionIsCancelledWithoutPreparing) {
    // The distance jumps from 100 to 160 points in one move. The factor of 1.5 in the first test
    // of this fixture is still accepted.
    pinch({150, 200}, {250, 200}, {120, 200}, {280, 200});  // 1.6× at the first step
    ASSERT_EQ(delegate->steps.size(), 1u);
    EXPECT_EQ(delegate->steps[0].state, ContinuousInputState::cancelled);
    EXPECT_EQ(delegate->prepared, 0);
    // Rejecting one pinch must not leave the controller switched off for the next.
    EXPECT_TRUE(controller->enabled());
    sendTouches(*window, 1.1, {{1, TouchPhase::moved, {100, 200}}});
    EXPECT_EQ(delegate->steps.size(), 1u) << "the cancelled pinch gets no more touches";
    lift();
}

TEST_F(PinchTransform, LiftingOneFingerEndsWithTheNeutralStep) {
    pinch({150, 200}, {250, 200}, {140, 200}, {260, 200});
    ASSERT_EQ(delegate->steps.size(), 1u);
    sendTouches(*window, 1.1, {{2, TouchPhase::ended, {260, 200}}});
    ASSERT_EQ(delegate->steps.size(), 2u);
    const PinchStep last = delegate->steps[1];
    // The closing step is neutral in each value, so a delegate that applies it like the others
    // leaves the page where it is.
    EXPECT_EQ(last.state, ContinuousInputState::ended);
    EXPECT_EQ(last.around, (Float2{0, 0}));
    EXPECT_EQ(last.with, (Float2{0, 0}));
    EXPECT_EQ(last.scale, 1);
    EXPECT_EQ(last.rotation, 0);
    // The finger that stays down belongs to a finished pinch, and neither its move nor its lift
    // may add a step.
    sendTouches(*window, 1.2, {{1, TouchPhase::moved, {100, 200}}});
    sendTouches(*window, 1.3, {{1, TouchPhase::ended, {100, 200}}});
    EXPECT_EQ(delegate->steps.size(), 2u);
}

TEST_F(PinchTransform, CoincidentFingersGiveNeutralStepsNotNonFiniteOnes) {
    pinch({150, 200}, {250, 200}, {140, 200}, {260, 200});
    // Both fingers meet at (200, 200), so the distance is 0 and the pair has no direction. The
    // next event puts them 100 points apart again, which would make the factor 100 / 0.
    sendTouches(*window, 1.1, {{1, TouchPhase::moved, {200, 200}}, {2, TouchPhase::moved, {200, 200}}});
    sendTouches(*window, 1.2, {{1, TouchPhase::moved, {150, 200}}, {2, TouchPhase::moved, {250, 200}}});
    ASSERT_EQ(delegate->steps.size(), 3u);
    for (const PinchStep& s : delegate->steps) {
        EXPECT_TRUE(std::isfinite(s.scale));
        EXPECT_TRUE(std::isfinite(s.rotation));
        EXPECT_TRUE(std::isfinite(s.with.x) && std::isfinite(s.with.y));
    }
    EXPECT_EQ(delegate->steps[1].rotation, 0) << "no angle between coincident fingers";
    EXPECT_EQ(delegate->steps[2].scale, 1) << "a factor from a zero distance is neutral";
    // The angle before the meeting was π and is π again afterwards. Had the meeting been stored as
    // angle 0, this step would turn the page by π.
    EXPECT_NEAR(delegate->steps[2].rotation, 0, 1e-6) << "measured against the last real angle";
    lift();
}

TEST_F(PinchTransform, BeginningCancelsTheListedRecognisersThatAreAliveAndEnabled) {
    // Begins on the first touch and never changes its state after that, so a later cancelled state
    // must come from outside.
    struct Held final : ui::GestureRecognizer {
        void touchesBegan(const ui::TouchSet&, const ui::TouchEvent&) override { setState(State::began); }
    };
    auto running = std::make_shared<Held>();
    auto disabled = std::make_shared<Held>();
    auto gone = std::make_shared<Held>();
    for (const auto& r : {running, disabled, gone}) controller->recsToCancel.push_back(r);
    std::string heard;
    // Writes down the first letter of each state. The name of the changed state would give the
    // same letter as cancelled, but Held never sets changed.
    running->addTarget([&](ui::GestureRecognizer& r) { heard += debugDescription(r.state()).front(); });
    view->addGestureRecognizer(running);
    disabled->setEnabled(false);
    // Once the loop's temporary list has ended, this is the test's last reference to gone, so the
    // pinch has to cope with an entry whose recogniser no longer exists.
    gone.reset();
    auto simultaneous = controller->recDelegate();
    ASSERT_NE(simultaneous, nullptr);
    // Being listed also allows a recogniser to run together with the pinch. Without that, the one
    // already running from the first finger would keep the pinch from beginning and so from
    // cancelling it.
    EXPECT_TRUE(simultaneous->gestureRecognizerShouldRecognizeSimultaneously(*controller->rec(), *running));
    auto unlisted = std::make_shared<Held>();
    EXPECT_FALSE(simultaneous->gestureRecognizerShouldRecognizeSimultaneously(*controller->rec(), *unlisted));

    pinch({150, 200}, {250, 200}, {140, 200}, {260, 200});
    EXPECT_EQ(heard, "bc") << "began with the first finger, cancelled by the pinch";
    EXPECT_EQ(delegate->steps.size(), 1u) << "the pinch ran alongside it";
    // Cancelling must not switch on a listed recogniser that was off before.
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->state(), State::possible);
    lift();
}

TEST_F(PinchTransform, TheWheelPansAndControlWithTheWheelZoomsAboutThePointer) {
    // Time stands still unless the test advances it, so the end of a scroll happens only where the
    // test asks for it.
    dispatch::ManualClock clock;
    struct WheelCase {
        const char* label;
        double unitsX, unitsY;
        bool control, shift;
        Float2 with;
        float scale;
    };
    // The pointer at (100, 50) points is (200, 100) view pixels at content scale 2.
    const WheelCase cases[] = {
        {"down: the page moves up", 0, -1, false, false, {0, -80}, 1},
        {"right: the page moves left", 1, 0, false, false, {-80, 0}, 1},
        {"shift and down: the page moves left", 0, -1, false, true, {-80, 0}, 1},
        {"control and up: zooms in", 0, 1, true, false, {0, 0}, 1.1f},
        {"control and two notches down: zooms out", 0, -2, true, false, {0, 0}, 1 / 1.21f},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.label);
        delegate->steps.clear();
        // The two events are 0.01 s apart with no rest between them, so they belong to one scroll.
        // The second must repeat the first step's values; a running scale would read 1.21 after
        // two notches up.
        for (int i = 0; i < 2; ++i)
            window->sendScroll(ui::wheelScrollInput(c.unitsX, c.unitsY, c.control, c.shift, {100, 50}, 1 + 0.01 * i));
        ASSERT_EQ(delegate->steps.size(), 2u) << "one step a notch";
        for (const PinchStep& step : delegate->steps) {
            EXPECT_EQ(step.state, ContinuousInputState::changed) << "a scroll neither snaps nor fits at its end";
            EXPECT_EQ(step.around, (Float2{200, 100}));
            EXPECT_NEAR(step.with.x, c.with.x, 1e-3);
            EXPECT_NEAR(step.with.y, c.with.y, 1e-3);
            EXPECT_NEAR(step.scale, c.scale, 1e-5) << "each step is its own factor, not the running scale";
            EXPECT_EQ(step.rotation, 0);
        }
        // The scroll has to end before the next case, or that case's events would continue it.
        testkit::advanceAndDrainSeconds(clock, 1);  // the wheel rests
        EXPECT_EQ(delegate->steps.size(), 2u) << "its end sends nothing";
    }
    EXPECT_EQ(delegate->prepared, 0) << "a scroll rolls back no edit";

    controller->setEnabled(false);
    window->sendScroll(ui::wheelScrollInput(0, -1, false, false, {100, 50}, 5));
    window->sendScroll(ui::wheelScrollInput(0, 1, true, false, {100, 50}, 5.1));
    // The count of 2 is left over from the last case of the table, so neither the pan nor the zoom
    // event added a step.
    EXPECT_EQ(delegate->steps.size(), 2u) << "a locked canvas takes no scroll";
    controller->setEnabled(true);
    // Lets wheel work that still waits on the manual clock run before the clock goes out of scope.
    testkit::advanceAndDrainSeconds(clock, 1);
}

TEST_F(PinchTransform, TouchesNeverReachTheWheelPan) {
    int panned = 0;
    controller->wheelPanRec()->addTarget([&](ui::GestureRecognizer&) { ++panned; });
    pinch({150, 200}, {250, 200}, {140, 200}, {260, 200});
    // The centroid moves from (200, 200) to (200, 260), a shift that a pan recogniser open to
    // touches would pick up.
    sendTouches(*window, 1.1, {{1, TouchPhase::moved, {100, 260}}, {2, TouchPhase::moved, {300, 260}}});
    lift();
    EXPECT_EQ(panned, 0) << "the touch pinch moves the page alone";
    // Shows that the touches did arrive, so the zero count above is not merely the result of
    // nothing being delivered.
    EXPECT_EQ(delegate->steps.back().state, ContinuousInputState::ended);
}

TEST_F(PinchTransform, DestroyedControllerTakesItsRecogniserOffTheView) {
    ASSERT_EQ(view->gestureRecognizers().size(), 2u) << "the pinch and the wheel's pan";
    // One call has to reach both recognisers, otherwise a locked canvas would still follow either
    // the fingers or the wheel.
    controller->setEnabled(false);
    EXPECT_FALSE(controller->rec()->isEnabled());
    EXPECT_FALSE(controller->wheelPanRec()->isEnabled());
    // The recognisers come off in the controller's destruction, so this works only while nothing
    // else, such as a target callback, holds a strong reference to it.
    controller.reset();
    EXPECT_TRUE(view->gestureRecognizers().empty());
}

}  // namespace
}  // namespace pemlark
