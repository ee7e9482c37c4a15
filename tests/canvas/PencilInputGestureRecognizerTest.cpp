/*
 * Sends touches through a headless window to a pencil recogniser and compares the order of stroke
 * and edit-group calls with short strings. A recorder for the stroke and a test history write to
 * the same string, so one comparison covers both and shows how they nest. Timestamps travel with
 * the samples while timers follow a manual clock, so tests that wait take their next start time
 * from the clock. Strokes have to be ended before a test finishes, because the teardown compares
 * begins with ends and expects the history to be back at depth zero.
 */
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;
using ui::TouchPhase;
using ui::TouchType;

// Stroke calls and history calls in one log: B begin, R<n> samples, E0 / E1 end, b / e edit group.
struct StrokeRecorder final : PencilInputGestureRecognizerDelegate {
    // Points at the fixture's string, which the history also writes to. It must be set before the
    // first call, as the methods below write through it without a check.
    std::string* log = nullptr;
    std::vector<PencilInputSet> sets;
    int begins = 0, ends = 0;
    // Keeps the set as well as its size, so tests can look at positions, forces and predictions
    // after the log has shown the order.
    void didReceive(const PencilInputSet& inputs) override {
        sets.push_back(inputs);
        *log += "R" + std::to_string(inputs.inputs.size());
    }
    void pencilInputsDidBegin() override {
        ++begins;
        *log += "B";
    }
    void pencilInputsDidEnd(bool cancelled) override {
        ++ends;
        *log += cancelled ? "E1" : "E0";
    }
};

struct NullPinchDelegate final : PinchTransformControllerDelegate {
    // Counts rescale calls, which is how a test tells that the pinch really ran and was not just
    // allowed to.
    int steps = 0;
    void pinchTransformOnBeforeRecognizerCancel() override {}
    void rescale(Float2, Float2, float, float, ContinuousInputState) override { ++steps; }
};

class PencilRecognizer : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({200, 200}, 2);
        // The log is wired to the recorder and the history before the recogniser goes on the view,
        // so no touch can reach them without one.
        rec = std::make_shared<PencilInputGestureRecognizer>();
        recorder->log = &log;
        history->log = &log;
        rec->pencilDelegate = recorder;
        rec->connect(history);
        view->addGestureRecognizer(rec);
        t0 = now();
    }
    // Runs after each test of the fixture and catches a stroke or an edit group that was left open
    // even when the test's own string matched.
    void TearDown() override {
        EXPECT_EQ(recorder->begins, recorder->ends) << "one end for each begin";
        EXPECT_EQ(history->depth, 0) << "every edit group closed";
        // The setting is static and outlives the fixture, so a test that turns it on would
        // otherwise change the ones after it.
        ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches = false;
    }
    // Links the two both ways: the pinch can cancel the stroke, and the stroke can cancel the
    // pinch. Tests that don't call this have no pinch at all.
    void addPinch() {
        pinch = PinchTransformController::make(view, pinchDelegate);
        pinch->recsToCancel.push_back(rec);
        rec->pinchRecToCancel = pinch;
    }
    static double now() { return std::chrono::duration<double>(dispatch::now()).count(); }
    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
    }
    // A sample dt after t0; with an update index its force is an estimate awaiting correction.
    ui::TouchSample sample(double x, double dt, TouchType type = TouchType::pencil, double force = 0.5,
                           std::optional<uint64_t> index = std::nullopt) const {
        ui::TouchSample s;
        s.timestamp = t0 + dt;
        s.preciseLocation = {x, 50};
        s.type = type;
        s.force = force;
        // A maximum of 0 marks a touch without force sensing, so a finger's force value has
        // nothing to be measured against.
        s.maximumPossibleForce = type == TouchType::pencil ? 1 : 0;
        if (index) {
            // Marks the force both as estimated and as still to be corrected. The index is what
            // later ties the correction to this sample.
            s.estimatedProperties = s.estimatedPropertiesExpectingUpdates = ui::TOUCH_PROPERTY_FORCE;
            s.estimationUpdateIndex = index;
        }
        return s;
    }
    void send(uint64_t id, TouchPhase phase, std::vector<ui::TouchSample> samples,
              std::optional<std::vector<ui::TouchSample>> predicted = std::nullopt) {
        const ui::TouchInput input{id, phase, std::move(samples), std::move(predicted)};
        // The event takes the time of its last sample, so the list must not be empty.
        window->sendTouches(input.samples.back().timestamp, {&input, 1});
    }
    // Puts both touches in a single event, which two calls of send would not do. The identifiers
    // are always 1 and 2.
    void sendTwo(TouchPhase phase1, TouchPhase phase2, ui::TouchSample s1, ui::TouchSample s2) {
        const ui::TouchInput inputs[] = {{1, phase1, {s1}, std::nullopt}, {2, phase2, {s2}, std::nullopt}};
        window->sendTouches(s1.timestamp, inputs);
    }
    // The platform's correction of an estimated sample: the same index, nothing expected any more.
    void correct(uint64_t id, double x, double dt, double force, uint64_t index) {
        ui::TouchSample s = sample(x, dt, TouchType::pencil, force, index);
        // sample() marks the force as awaiting an update because an index is given. Clearing both
        // masks turns it into the final value while the index stays.
        s.estimatedProperties = s.estimatedPropertiesExpectingUpdates = 0;
        const ui::TouchUpdate update{id, s};
        window->sendEstimatedPropertiesUpdate({&update, 1});
    }
    std::vector<float> forces(size_t set) const {
        std::vector<float> out;
        // at() throws when that set was never delivered, so a missing delivery fails the test
        // instead of reading past the vector.
        for (const PencilInput& in : recorder->sets.at(set).inputs) out.push_back(in.force);
        return out;
    }

    dispatch::ManualClock clock;
    double t0 = 0;
    // Declared before the recorder and the history that point to it, so it is destroyed after the
    // fixture's own pointers to them.
    std::string log;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    std::shared_ptr<PencilInputGestureRecognizer> rec;
    std::shared_ptr<StrokeRecorder> recorder = std::make_shared<StrokeRecorder>();
    std::shared_ptr<test::TestEditHistory> history = std::make_shared<test::TestEditHistory>();
    std::shared_ptr<NullPinchDelegate> pinchDelegate = std::make_shared<NullPinchDelegate>();
    std::shared_ptr<PinchTransformController> pinch;
};

TEST_F(PencilRecognizer, StylusStrokeBeginsAtOnceAndDeliversFromTheFirstMove) {
    send(1, TouchPhase::began, {sample(10, 0)});
    EXPECT_EQ(log, "bB") << "began in the first event; its samples are not delivered";
    EXPECT_TRUE(rec->duringStroke());
    // While the stylus draws, only stylus touches are accepted. The full list comes back when the
    // stroke has ended, as the last check shows.
    EXPECT_EQ(rec->allowedTouchTypes(), std::vector<TouchType>{TouchType::pencil});
    // The prediction passed here is present but empty, whereas leaving the argument out means none
    // was given. The delivered set has to keep that difference.
    send(1, TouchPhase::moved, {sample(11, 0.01), sample(12, 0.02), sample(13, 0.03)}, std::vector<ui::TouchSample>{});
    EXPECT_EQ(log, "bBR3") << "every coalesced sample in one set";
    ASSERT_TRUE(recorder->sets[0].predictedInputs.has_value());
    EXPECT_TRUE(recorder->sets[0].predictedInputs->empty()) << "an empty prediction is not an absent one";
    EXPECT_EQ(recorder->sets[0].inputs[2].screenPosition, (Float2{13, 50}));
    // The window has scale 2, so the point (13, 50) becomes (26, 100) in pixels, while
    // screenPosition stays in points.
    EXPECT_EQ(recorder->sets[0].inputs[2].position, (Float2{26, 100})) << "view pixels through the identity";

    send(1, TouchPhase::moved, {sample(14, 0.04)}, std::vector<ui::TouchSample>{sample(15, 0.05), sample(16, 0.06)});
    ASSERT_EQ(recorder->sets.size(), 2u);
    ASSERT_TRUE(recorder->sets[1].predictedInputs.has_value());
    EXPECT_EQ(recorder->sets[1].predictedInputs->size(), 2u);

    rec->reportCoalescedTouches = false;
    // Two samples go in and one comes out, the later one at x = 18.
    send(1, TouchPhase::moved, {sample(17, 0.07), sample(18, 0.08)});
    EXPECT_FALSE(recorder->sets[2].predictedInputs.has_value());
    ASSERT_EQ(recorder->sets[2].inputs.size(), 1u) << "the touch's last state only";
    EXPECT_EQ(recorder->sets[2].inputs[0].screenPosition.x, 18);

    // The sample that comes with the lift is delivered as a set of its own before the end is
    // reported.
    send(1, TouchPhase::ended, {sample(19, 0.09)});
    EXPECT_EQ(log, "bBR3R1R1R1E0e") << "the end, then the history's endEdits";
    EXPECT_EQ(rec->state(), State::possible);
    EXPECT_EQ(rec->allowedTouchTypes(), (std::vector<TouchType>{TouchType::pencil, TouchType::direct, TouchType::indirect}));
}

TEST_F(PencilRecognizer, FingerStrokeStartsAfterTheCancellationInterval) {
    send(1, TouchPhase::began, {sample(10, 0, TouchType::direct)});
    // The lift at 0.02 comes before the 0.03 timer. The wait then passes the timer's due time, so
    // a timer left running would show up as a begin in the log.
    send(1, TouchPhase::ended, {sample(10, 0.02, TouchType::direct)});
    wait(0.05);
    EXPECT_EQ(log, "") << "lifted within 0.03 s: no stroke";

    // The clock has moved by 0.05, so the second finger's timestamps start from there and not from
    // t0.
    const double start = now() - t0;
    send(2, TouchPhase::began, {sample(10, start, TouchType::direct)});
    send(2, TouchPhase::moved, {sample(11, start + 0.01, TouchType::direct)});
    EXPECT_EQ(log, "") << "samples before the timer are dropped";
    // Just over 0.03, enough for the timer to start the stroke without any new touch event.
    wait(0.031);
    EXPECT_EQ(log, "bB");
    // The force sent is 0, but a touch whose maximum force is 0 is reported as 1, so a finger
    // draws at full strength.
    send(2, TouchPhase::moved, {sample(12, start + 0.04, TouchType::direct, 0)});
    send(2, TouchPhase::ended, {sample(12, start + 0.05, TouchType::direct)});
    EXPECT_EQ(log, "bBR1R1E0e");
    EXPECT_EQ(forces(0), std::vector<float>{1}) << "a finger without force sensing presses fully";
}

TEST_F(PencilRecognizer, DisallowedFingersFailAtOnce) {
    rec->fingerTouchesAllowed = false;
    send(1, TouchPhase::began, {sample(10, 0, TouchType::direct)});
    EXPECT_EQ(rec->trackedTouch(), nullptr) << "failed and reset";
    // Well past the start delay, so the empty log also shows that no timer was left behind by the
    // failed finger.
    wait(0.1);
    send(1, TouchPhase::moved, {sample(20, 0.1, TouchType::direct)});
    send(1, TouchPhase::ended, {sample(20, 0.11, TouchType::direct)});
    EXPECT_EQ(log, "");
    send(2, TouchPhase::began, {sample(10, 1)});
    send(2, TouchPhase::ended, {sample(10, 1.01)});
    EXPECT_EQ(log, "bBR1E0e") << "a stylus still draws";
}

TEST_F(PencilRecognizer, ASecondTouchSoonAfterTheFirstFailsOrCancels) {
    // Possible: the finger's stroke has not started.
    send(1, TouchPhase::began, {sample(10, 0, TouchType::direct)});
    send(2, TouchPhase::began, {sample(90, 0.01, TouchType::direct)});  // its own event: not tracked
    EXPECT_EQ(rec->trackedTouch()->identifier(), 1u);
    // The second finger landed in an event of its own and changed nothing at that point. The first
    // event that carries both touches is what makes the waiting recogniser fail.
    sendTwo(TouchPhase::moved, TouchPhase::moved, sample(11, 0.02, TouchType::direct),
            sample(91, 0.02, TouchType::direct));
    EXPECT_EQ(rec->trackedTouch(), nullptr) << "failed";
    wait(0.05);
    EXPECT_EQ(log, "");
    // Lifts both fingers, so the next part starts with none down.
    sendTwo(TouchPhase::ended, TouchPhase::ended, sample(11, 0.1, TouchType::direct), sample(91, 0.1, TouchType::direct));

    // Began: the stroke is cancelled.
    const double s = now() - t0;
    send(3, TouchPhase::began, {sample(10, s, TouchType::direct)});
    wait(0.031);
    EXPECT_EQ(log, "bB");
    // The timestamp puts this finger 0.02 after the first, although the clock already stands 0.031
    // after it so that the stroke could begin.
    ui::TouchSample second = sample(90, s + 0.02, TouchType::direct);
    // Built by hand because sendTwo always uses identifiers 1 and 2, and this part needs 3 and 4.
    const ui::TouchInput began{4, TouchPhase::began, {second}, std::nullopt};
    window->sendTouches(second.timestamp, {&began, 1});
    const ui::TouchInput both[] = {{3, TouchPhase::moved, {sample(12, s + 0.025, TouchType::direct)}, std::nullopt},
                                   {4, TouchPhase::moved, {sample(92, s + 0.025, TouchType::direct)}, std::nullopt}};
    window->sendTouches(s + 0.025, both);
    // There is no R entry: the event that brought both fingers cancelled the stroke without
    // delivering its sample.
    EXPECT_EQ(log, "bBE1e");
    const ui::TouchInput lift[] = {{3, TouchPhase::ended, {sample(12, s + 0.1, TouchType::direct)}, std::nullopt},
                                   {4, TouchPhase::ended, {sample(92, s + 0.1, TouchType::direct)}, std::nullopt}};
    window->sendTouches(s + 0.1, lift);
}

TEST_F(PencilRecognizer, OldFingerStrokesCancelThePinchAndStylusStrokesNever) {
    addPinch();
    struct Case {
        TouchType type;
        double secondAt;  // the second finger, after the first touch
        bool pinchRuns;
        std::string log;
    };
    const Case cases[] = {
        {TouchType::direct, 0.4, false, "bBR1"},  // older than 0.3 s: the pinch is cancelled, the stroke goes on
        {TouchType::direct, 0.1, true, "bBR1E1e"},  // young: the pinch begins and cancels the stroke
        {TouchType::pencil, 0.4, true, "bBR1E1e"},  // a stylus never cancels the pinch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondAt);
        log.clear();
        // The count and the log are both cleared for each case, since the recogniser, the pinch
        // and the recorder are shared by all three.
        pinchDelegate->steps = 0;
        const double s = now() - t0;
        send(1, TouchPhase::began, {sample(50, s, c.type)});
        // Lets the finger's start delay run out, so a stroke is under way in all three cases when
        // the second touch arrives.
        wait(0.031);
        send(2, TouchPhase::began, {sample(100, s + c.secondAt, TouchType::direct)});
        // The fingers spread by a fifth.
        sendTwo(TouchPhase::moved, TouchPhase::moved, sample(45, s + c.secondAt + 0.05, c.type),
                sample(105, s + c.secondAt + 0.05, TouchType::direct));
        // The gap between the touches grows from 50 to 60 points, a clear pinch, so a count of
        // zero means that it was cancelled.
        EXPECT_EQ(pinchDelegate->steps > 0, c.pinchRuns);
        // Compared before the lift, so the first case has no end entry yet. Its stroke ends
        // normally with the lift, and that entry is cleared by the next pass.
        EXPECT_EQ(log, c.log);
        sendTwo(TouchPhase::ended, TouchPhase::ended, sample(45, s + 1, c.type), sample(105, s + 1, TouchType::direct));
        // With the 0.031 waited before, the next case starts 1.031 after this one and so later
        // than the lift sent at s + 1.
        wait(1);
    }
}

TEST_F(PencilRecognizer, ARunningPinchBlocksNewStrokes) {
    addPinch();
    sendTwo(TouchPhase::began, TouchPhase::began, sample(50, 0, TouchType::direct), sample(100, 0, TouchType::direct));
    // The gap grows from 50 to 70 points, which starts the pinch. The assertion after it matters,
    // since without a running pinch the empty log would prove nothing.
    sendTwo(TouchPhase::moved, TouchPhase::moved, sample(40, 0.05, TouchType::direct), sample(110, 0.05, TouchType::direct));
    ASSERT_EQ(pinch->rec()->state(), State::began);
    // A stylus normally begins a stroke in its first event, so silence here comes from the running
    // pinch.
    send(3, TouchPhase::began, {sample(150, 0.1)});
    send(3, TouchPhase::moved, {sample(160, 0.11)});
    send(3, TouchPhase::ended, {sample(160, 0.12)});
    EXPECT_EQ(log, "");
    sendTwo(TouchPhase::ended, TouchPhase::ended, sample(40, 0.2, TouchType::direct), sample(110, 0.2, TouchType::direct));
}

TEST_F(PencilRecognizer, CancellingFromOutsideEndsTheStrokeOnce) {
    send(1, TouchPhase::began, {sample(10, 0)});
    // Setting the state directly stands for a cancel by another recogniser, and it has to close
    // both the stroke and the edit group.
    rec->setState(State::cancelled);
    EXPECT_EQ(log, "bBE1e");
    // No stroke is running any more, so reset and endStroke must not report a second end, and the
    // rest of the cancelled touch must not draw.
    rec->reset();
    rec->endStroke(false);
    send(1, TouchPhase::moved, {sample(11, 0.01)});
    send(1, TouchPhase::ended, {sample(11, 0.02)});
    EXPECT_EQ(log, "bBE1e");

    // Beginning a stroke over a running one ends that one as cancelled.
    rec->beginStroke();
    rec->beginStroke();
    rec->endStroke(false);
    EXPECT_EQ(log, "bBE1ebBE1ebBE0e");
}

TEST_F(PencilRecognizer, HeldSamplesWaitForTheirForceAndBufferedOnesFollow) {
    send(1, TouchPhase::began, {sample(10, 0, TouchType::pencil, 0.3, 0)});
    // In the initial section, samples whose force is still an estimate are held. The sample from
    // the first event is not among them, which leaves two waiting.
    send(1, TouchPhase::moved, {sample(11, 0.01, TouchType::pencil, 0.3, 1), sample(12, 0.02, TouchType::pencil, 0.3, 2)});
    EXPECT_EQ(log, "bB") << "both held";
    EXPECT_EQ(rec->estimatedTouches().size(), 2u);
    // A correction releases its own sample with the corrected force. Here 0.3 became 0.45, too far
    // off for the estimates to be relied on, so later ones are still held.
    correct(1, 11, 0.01, 0.45, 1);  // 0.15 off: released, still the initial section
    EXPECT_EQ(log, "bBR1");
    EXPECT_FLOAT_EQ(forces(0)[0], 0.45f);
    EXPECT_FALSE(recorder->sets[0].predictedInputs.has_value());
    EXPECT_TRUE(rec->isInInitialInputSection());
    send(1, TouchPhase::moved, {sample(13, 0.03, TouchType::pencil, 0.3, 3)});
    EXPECT_EQ(log, "bBR1") << "held";
    // 0.3 against 0.35 is close enough to end the initial section. The sample with index 3 was
    // held before that and still waits for its own correction.
    correct(1, 12, 0.02, 0.35, 2);  // 0.05 off: the initial section ends
    EXPECT_FALSE(rec->isInInitialInputSection());
    EXPECT_EQ(log, "bBR1R1");
    // This sample has no index and nothing to wait for, but sending it now would put it ahead of
    // the older held one, so it is buffered.
    send(1, TouchPhase::moved, {sample(14, 0.04, TouchType::pencil, 0.4)});
    EXPECT_EQ(rec->bufferedTouches().size(), 1u) << "waits behind the held sample";
    // Releasing the last held sample also empties the buffer. The two arrive as separate sets,
    // first 0.31 and then 0.4.
    correct(1, 13, 0.03, 0.31, 3);
    EXPECT_EQ(log, "bBR1R1R1R1") << "the held sample, then the buffered one";
    EXPECT_FLOAT_EQ(forces(2)[0], 0.31f);
    EXPECT_FLOAT_EQ(forces(3)[0], 0.4f);
    EXPECT_FALSE(recorder->sets[3].predictedInputs.has_value());
    // A repeated correction for a sample already delivered is ignored: the log grows by only one
    // R1 by the next check, and that one belongs to the sample at x = 15.
    correct(1, 13, 0.03, 0.9, 3);  // nothing waits under that index any more
    send(1, TouchPhase::moved, {sample(15, 0.05, TouchType::pencil, 0.5, 4)});
    EXPECT_EQ(log, "bBR1R1R1R1R1") << "after the initial section samples pass with their estimate";
    send(1, TouchPhase::ended, {sample(15, 0.06)});
    EXPECT_EQ(log, "bBR1R1R1R1R1R1E0e");
}

TEST_F(PencilRecognizer, SamplesStillHeldAtANormalEndAreDeliveredAndDroppedAtACancel) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        log.clear();
        recorder->sets.clear();
        // The two passes use different touch identifiers and share one recogniser, so the second
        // also shows that nothing held is carried over from the first.
        const uint64_t id = cancelled ? 2 : 1;
        const double s = now() - t0;
        send(id, TouchPhase::began, {sample(10, s)});
        // Indices out of time order: released in index order.
        send(id, TouchPhase::moved, {sample(11, s + 0.01, TouchType::pencil, 0.2, 12), sample(12, s + 0.02, TouchType::pencil, 0.3, 11),
                                     sample(13, s + 0.03, TouchType::pencil, 0.4, 13)});
        // 0.3 against 0.32 ends the initial section and delivers the one sample at x = 12, which
        // is the R1 in both expected logs.
        correct(id, 12, s + 0.02, 0.32, 11);  // ends the initial section; 12 and 13 still wait
        send(id, TouchPhase::moved, {sample(14, s + 0.04, TouchType::pencil, 0.6)});
        EXPECT_EQ(rec->bufferedTouches().size(), 1u);
        // A normal end delivers what is still waiting together with the lift's own sample in one
        // set of four. A cancel throws it all away, so no R comes before the E1.
        send(id, cancelled ? TouchPhase::cancelled : TouchPhase::ended, {sample(15, s + 0.05, TouchType::pencil, 0.7)});
        if (cancelled) {
            EXPECT_EQ(log, "bBR1E1e");
        } else {
            EXPECT_EQ(log, "bBR1R4E0e") << "the waiting samples with their estimates, then the buffered ones, then the end";
            // 0.2 and 0.4 are the estimates of the two samples never corrected, 0.6 was buffered
            // behind them and 0.7 came with the lift.
            EXPECT_EQ(forces(1), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.7f}));
            std::vector<float> xs;
            for (const PencilInput& in : recorder->sets[1].inputs) xs.push_back(in.screenPosition.x);
            EXPECT_EQ(xs, (std::vector<float>{11, 13, 14, 15}));
        }
        // Both lists have to be empty either way, or samples from this stroke would turn up in the
        // next one.
        EXPECT_TRUE(rec->estimatedTouches().empty());
        EXPECT_TRUE(rec->bufferedTouches().empty());
        wait(1);
    }
}

TEST_F(PencilRecognizer, IgnoringUpdatesDeliversEstimatesAtOnce) {
    ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches = true;
    send(1, TouchPhase::began, {sample(10, 0, TouchType::pencil, 0.3, 0)});
    send(1, TouchPhase::moved, {sample(11, 0.01, TouchType::pencil, 0.3, 1)});
    // Arrives after its sample has been delivered, so 0.9 neither changes the recorded 0.3 nor
    // adds a set.
    correct(1, 11, 0.01, 0.9, 1);
    send(1, TouchPhase::ended, {sample(12, 0.02, TouchType::pencil, 0.3, 2)});
    // The moved sample and the lift's sample go out at once, although both are marked as awaiting
    // a correction.
    EXPECT_EQ(log, "bBR1R1E0e");
    EXPECT_FLOAT_EQ(forces(0)[0], 0.3f);
}

TEST_F(PencilRecognizer, ConnectKeepsTheFirstLiveHistory) {
    auto other = std::make_shared<test::TestEditHistory>();
    std::string otherLog;
    // This history writes through a pointer too, so it gets a string of its own, which also keeps
    // its calls out of the shared log.
    other->log = &otherLog;
    // The history connected in SetUp is still alive, so this second call changes nothing and the
    // edit group opens on the first one.
    rec->connect(other);
    send(1, TouchPhase::began, {sample(10, 0)});
    send(1, TouchPhase::ended, {sample(10, 0.01)});
    EXPECT_EQ(log, "bBR1E0e");
    EXPECT_EQ(otherLog, "");
}

}  // namespace
}  // namespace pemlark
