// The drag and drop controller through touch sequences on the stepped clock with a fixed seed:
// the lift, the start threshold, the badge, the follow delays, drops the delegate carries out or
// leaves, cancellation while lifted, the next press after a drop, and which of a lifted view's
// own recognisers the lift cancels.
#include "engine/toolkit/collection/DragAndDropController.hpp"

#include "engine/toolkit/animation/ViewAnimator.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark {
namespace {

// Plays both delegates and writes each call into one string, so a test can compare the exact order
// of callbacks across the two roles. Location updates are counted apart, because their number
// depends on the moves sent and would blur that order.
class DragOwner : public DragDelegate, public DropDelegate {
public:
    std::vector<std::shared_ptr<ui::View>> views;  // what a press drags
    bool drops = false;                            // drops into the target rectangle
    std::string log;
    std::shared_ptr<DragConfiguration> dragDelegateDragConfigurationForDragOn(DragAndDropController&, ui::View&,
                                                                             graphics::Point) override {
        // Having no views is how a test refuses a press: the controller gets no configuration.
        if (views.empty()) return nullptr;
        auto c = std::make_shared<DragConfiguration>();
        c->views = views;
        // One item per view, so the number on the badge equals the number of views dragged.
        for (size_t i = 0; i < views.size(); ++i) c->dragItems.push_back(std::make_shared<DragItem>());
        return c;
    }
    void dragDelegateWillBeginLiftWith(DragAndDropController&, DragSession&) override { log += "lift;"; }
    void dragDelegateWillBeginDragWith(DragAndDropController&, DragSession&) override { log += "willDrag;"; }
    void dragDelegateDidBeginDragWith(DragAndDropController&, DragSession&) override { log += "didDrag;"; }
    // The session is null when a press is refused before a drag session exists; the log keeps that
    // case apart from the cancelling of a real one.
    void dragDelegateDidCancelDragWith(DragAndDropController&, DragSession* s) override {
        log += s ? "cancel;" : "cancel none;";
    }
    void dragDelegateDidUpdateDragLocation(DragAndDropController&, graphics::Point, ui::View&, DragSession&) override {
        ++updates;
    }
    void dragDelegateWillFinish(DragAndDropController&, DragSession&) override { log += "finish;"; }
    void dropDelegatePerformDropWith(DragAndDropController&, DropCoordinator& c) override {
        log += "drop;";
        // Without drops the coordinator is left untouched, which is the drop the delegate does not
        // carry out. With it, the target rectangle is given in the coordinates of the window
        // holding the first snapshot, so at least one preview must exist and still be in a window.
        if (drops) c.drop({{300, 300}, {20, 20}}, *c.dragSession->dragPreviews.front().view->window());
    }
    int updates = 0;
};

// Eight registered views in a row, a controller and its delegate, all driven by hand-sent touches.
// Time moves only when a test calls wait, directly or through the other helpers, so each timing
// below is exact.
struct Drags : ::testing::Test {
    Drags() {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{400, 400}, 1);
        for (int i = 0; i < 8; ++i) {
            // View i starts at x = 10 + 45 i, so the last covers 325 to 365 and the row fits the
            // window without overlaps.
            auto v = std::make_shared<ui::View>(graphics::Rect{{10 + 45.0 * i, 10}, {40, 40}});
            v->setBackgroundColor(ui::Color(0.2, 0.4, 0.9));
            window->addSubview(v);
            controller->add(v);
            views.push_back(v);
        }
        controller->dragDelegate = owner;
        controller->dropDelegate = owner;
        // A fixed seed makes the controller's random choices repeat from run to run.
        controller->random.seed(7);
        owner->views = {views[0]};
    }
    // Steps the clock and also runs the main queue, so that work which has come due is carried out
    // before the test looks at the result.
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    void frames(int n) {
        // Time passes in single frames, giving the followers a step at each one instead of one
        // long jump.
        for (int i = 0; i < n; ++i) wait(1.0 / 60);
    }
    // A press on view i held past the long-press duration: the lift.
    void press(size_t i, uint64_t id = 1) {
        // The middle of a 40-point view in window coordinates, (30, 30) for view 0. moveBy and
        // lift continue from this stored position, so press has to come first.
        finger = views[i]->convertToView(graphics::Point{20, 20}, nullptr);
        ui::test::sendTouch(*window, id, ui::TouchPhase::began, finger, ui::mediaTime());
        wait(0.6);
    }
    void moveBy(double dx, double dy, uint64_t id = 1) {
        // Moves add up: 4 and then 0.5 put the finger 4.5 points from the press. The short wait
        // gives each touch a later time than the one before.
        finger = {finger.x + dx, finger.y + dy};
        wait(0.016);
        ui::test::sendTouch(*window, id, ui::TouchPhase::moved, finger, ui::mediaTime());
    }
    // Raises the finger where it last was; this is the release, not the "lift;" of the log, which
    // marks the views being picked up.
    void lift(uint64_t id = 1) {
        wait(0.016);
        ui::test::sendTouch(*window, id, ui::TouchPhase::ended, finger, ui::mediaTime());
    }
    // Valid only while a drag session exists, as the session is dereferenced unchecked.
    std::shared_ptr<ui::View> badge() const { return controller->dragSession()->counterView(); }

    // Declared first, so it is built before the window and the controller and destroyed after
    // them.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::vector<std::shared_ptr<ui::View>> views;
    std::shared_ptr<DragAndDropController> controller = std::make_shared<DragAndDropController>();
    std::shared_ptr<DragOwner> owner = std::make_shared<DragOwner>();
    graphics::Point finger;
};

TEST_F(Drags, TheDragBeginsOnlyPastFourPointsFromTheLift) {
    press(0);
    EXPECT_EQ(controller->state(), DragState::didBeginLift);
    EXPECT_EQ(owner->log, "lift;");
    // Gives the lift's animation time to arrive at its full scale.
    wait(0.3);
    EXPECT_EQ(views[0]->transform().a, 1.1) << "lifted";
    moveBy(4, 0);
    EXPECT_EQ(controller->state(), DragState::didBeginLift) << "exactly 4 points is not enough";
    // The total is now 4.5 points, past the threshold, although this move alone is tiny.
    moveBy(0.5, 0);
    EXPECT_EQ(controller->state(), DragState::dragging);
    EXPECT_EQ(owner->log, "lift;willDrag;didDrag;");
    EXPECT_EQ(views[0]->transform(), graphics::AffineTransform::identity) << "the list's view is back at once";
    ASSERT_EQ(controller->dragSession()->dragPreviews.size(), 1u);
}

TEST_F(Drags, ReleasingWithinTheThresholdUnliftsAndFinishesWhenTheViewsAreBack) {
    press(0);
    moveBy(3, 0);
    lift();
    EXPECT_EQ(owner->log, "lift;cancel;");
    // The cancellation is reported at once, but the controller stays busy until the views have
    // shrunk back; only then do finish and idle follow.
    EXPECT_NE(controller->state(), DragState::idle);
    wait(0.25);
    EXPECT_EQ(owner->log, "lift;cancel;finish;");
    EXPECT_EQ(controller->state(), DragState::idle);
    EXPECT_FALSE(controller->dragSession());
    EXPECT_EQ(views[0]->transform(), graphics::AffineTransform::identity);
}

TEST_F(Drags, TheBadgeCountsTheItemsAndSitsOnTheTopSnapshotsCorner) {
    // The pressed view is put last, because the last preview is the top of the stack and the badge
    // is placed by it.
    owner->views = {views[2], views[1], views[0]};
    press(0);
    moveBy(10, 0);
    moveBy(10, 10);
    frames(3);
    auto b = badge();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->alpha(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(b->subviews()[0])->text(), "3");
    const graphics::Rect top = controller->dragSession()->dragPreviews.back().view->frame();
    // y grows downwards, so adding half the width and subtracting half the height gives the top
    // right corner of a snapshot centred on the finger.
    EXPECT_EQ(b->center(), (graphics::Point{finger.x + top.size.width / 2, finger.y - top.size.height / 2}));
    lift();
    // The first drop has to finish before the controller can take the next press.
    wait(0.5);

    owner->views = {views[3]};
    press(3);
    moveBy(10, 0);
    ASSERT_TRUE(badge());
    EXPECT_EQ(badge()->alpha(), 0) << "one item: present but invisible";
}

TEST_F(Drags, SnapshotsFollowWithDelaysGrowingDownTheStack) {
    struct Case {
        size_t count;
        std::vector<double> delays;
    };
    // The delay grows by 0.2 for each place below the top and stops at 0.9. With eight views, the
    // fifth below the top would get 1.0 and gets 0.9, as do the two beneath it; the fourth keeps
    // 0.8.
    for (const Case& c : {Case{5, {0.8, 0.6, 0.4, 0.2, 0}}, Case{8, {0.9, 0.9, 0.9, 0.8, 0.6, 0.4, 0.2, 0}}}) {
        SCOPED_TRACE(c.count);
        owner->views.assign(views.begin(), views.begin() + long(c.count));
        press(0);
        moveBy(10, 0);
        moveBy(10, 0);
        // A reference into the session, so it is read only before the release ends that session.
        const auto& previews = controller->dragSession()->dragPreviews;
        ASSERT_EQ(previews.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            auto follower = std::dynamic_pointer_cast<TargetViewAnimator>(previews[i].animator);
            ASSERT_TRUE(follower);
            EXPECT_NEAR(follower->delay, c.delays[i], 1e-12) << i;
            // Compares two truths: the transform is the identity exactly when this is the last
            // preview, the top one.
            EXPECT_EQ(previews[i].view->transform() == graphics::AffineTransform::identity, i + 1 == c.count)
                << "every snapshot but the top one is turned";
        }
        frames(2);
        EXPECT_EQ(previews.back().view->center(), finger) << "the top one has no delay";
        lift();
        wait(0.5);
        EXPECT_EQ(controller->state(), DragState::idle);
    }
}

TEST_F(Drags, ADropTheDelegateLeavesFadesAndScattersSeeded) {
    std::vector<std::vector<graphics::Point>> runs;
    for (int run = 0; run < 2; ++run) {
        // Seeding again at the start of each run restarts the random sequence, which is what lets
        // the two runs be compared point for point.
        controller->random.seed(11);
        owner->log.clear();
        owner->views = {views[0], views[1], views[2]};
        press(0);
        moveBy(10, 0);
        frames(30);
        std::vector<graphics::Point> before, after;
        std::vector<std::shared_ptr<ui::View>> snapshots;
        for (const auto& p : controller->dragSession()->dragPreviews) {
            before.push_back(p.view->center());
            // Holding the snapshots here keeps them alive after the session is gone, so their
            // final state can still be read.
            snapshots.push_back(p.view);
        }
        lift();
        EXPECT_EQ(owner->log, "lift;willDrag;didDrag;drop;");
        for (size_t i = 0; i < snapshots.size(); ++i) {
            // Read straight after the release, without waiting: centre and alpha already hold the
            // values the fade is heading for.
            const graphics::Point c = snapshots[i]->center();
            after.push_back(c);
            EXPECT_EQ(snapshots[i]->alpha(), 0);
            EXPECT_LE(std::abs(c.x - before[i].x), 40);
            EXPECT_LE(std::abs(c.y - before[i].y), 40);
            if (i == 0) EXPECT_EQ(c, before[0]) << "the first snapshot fades in place";
        }
        runs.push_back(after);
        // The two waits stand on either side of the fade's end: no finish after 0.1 s, but one by
        // 0.25 s.
        wait(0.1);
        EXPECT_EQ(owner->log.find("finish;"), std::string::npos) << "not before the fade ends";
        wait(0.15);
        EXPECT_EQ(owner->log, "lift;willDrag;didDrag;drop;finish;");
        EXPECT_FALSE(snapshots[1]->superview()) << "snapshots leave the window";
    }
    EXPECT_EQ(runs[0], runs[1]) << "the same seed scatters the same way";
}

TEST_F(Drags, ADelegateDropMovesTheSnapshotsIntoItsRectangle) {
    owner->drops = true;
    press(0);
    moveBy(10, 0);
    auto snapshot = controller->dragSession()->dragPreviews.front().view;
    lift();
    // The frame is already the delegate's rectangle right after the release, before any time has
    // passed for the movement.
    EXPECT_EQ(snapshot->frame(), (graphics::Rect{{300, 300}, {20, 20}}));
    wait(0.3);
    EXPECT_EQ(controller->state(), DragState::idle);

    owner->drops = false;
    owner->log.clear();
    // The press is on view 4 while the owner still offers view 0: what is dragged is the
    // delegate's choice, not the pressed view.
    press(4);
    EXPECT_EQ(owner->log, "lift;") << "the next press starts a new drag";
}

TEST_F(Drags, CancellingWhileLiftedShrinksTheViewsBackAndFinishesAtOnce) {
    press(0);
    // Cancels the recogniser that follows the finger on the window. Unlike a release within the
    // threshold, finish is logged in the same call and does not wait for the views to shrink.
    cancelRecognizer(*controller->dragSession()->gestureRecOnWindow);
    EXPECT_EQ(owner->log, "lift;cancel;finish;");
    wait(0.3);
    EXPECT_EQ(controller->state(), DragState::idle);
    EXPECT_EQ(views[0]->transform(), graphics::AffineTransform::identity);
}

TEST_F(Drags, APressElsewhereDuringADragDoesNotDisturbIt) {
    press(0);
    moveBy(10, 0);
    owner->log.clear();
    // Sent directly and not through press, which would overwrite finger and make the later moveBy
    // jump the first touch across the window.
    ui::test::sendTouch(*window, 2, ui::TouchPhase::began, views[5]->convertToView(graphics::Point{20, 20}, nullptr),
                        ui::mediaTime());
    wait(0.6);
    EXPECT_EQ(controller->state(), DragState::dragging);
    EXPECT_EQ(owner->log, "") << "the other press is refused and its cancellation ignored";
    moveBy(10, 0);
    EXPECT_GT(owner->updates, 0);
}

TEST_F(Drags, RefusedPressesAndUnknownViews) {
    owner->views.clear();
    // Has to exist before the press so that the warnings are caught.
    const test::LoggedLines log;
    press(0);
    // A fresh view that was never added: removing it is logged and otherwise changes nothing
    // checked here.
    controller->remove(ui::View());
    const std::string out = log.text();
    EXPECT_NE(out.find("No drag items. Drag will not begin!"), std::string::npos) << out;
    EXPECT_NE(out.find("view was not known by DragAndDropController"), std::string::npos) << out;
    EXPECT_EQ(owner->log, "cancel none;");
    EXPECT_EQ(controller->state(), DragState::idle);
    EXPECT_EQ(dragStateFromRaw(7), std::nullopt);
}

// A registered view with a long press and a tap of its own, which it may keep through a lift.
class KeepingView final : public ui::View, public DraggableWithSimultaneousGestureRecognizersDuringDragAndDrop {
public:
    using ui::View::View;
    std::shared_ptr<ui::GestureRecognizer> kept;
    bool shouldCancelGestureRecognizerOnLift(ui::GestureRecognizer& recognizer) override {
        // Compares identity, not kind. While kept is null the answer is true for every recogniser,
        // which is the "keeps nothing" case.
        return &recognizer != kept.get();
    }
};

// Lets every recogniser run with the others, as the cells' own long presses do.
struct Together final : ui::GestureRecognizerDelegate {
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }
};

// The drag's press at 0.4 s lifts the view before the view's own long press of 0.5 s is due: the
// lift cancels that press and the view's tap, unless the view keeps the press, which then
// begins while the view is lifted; a move after it still drags, and the release taps nothing.
TEST_F(Drags, TheLiftCancelsTheViewsOwnRecognisersUnlessTheViewKeepsThem) {
    struct Case {
        const char* name;
        bool adopts;     // the view answers which recognisers the lift cancels
        bool keepsPress;  // and keeps its long press
        bool pressBegins;
    };
    for (const Case& c : {Case{"a view that does not answer", false, false, false},
                          Case{"a view that keeps nothing", true, false, false},
                          Case{"a view that keeps its long press", true, true, true}}) {
        SCOPED_TRACE(c.name);
        // Each case has a controller of its own, with a press shorter than the view's. The
        // fixture's controller never learns of this view, so it takes no part.
        auto drags = std::make_shared<DragAndDropController>();
        drags->options.longPressDuration = 0.4;
        drags->dragDelegate = owner;
        // Lies below the row of fixture views, which ends at y = 50, so the touch at (130, 230)
        // meets none of them.
        const graphics::Rect frame{{100, 200}, {60, 60}};
        const std::shared_ptr<ui::View> view =
            c.adopts ? std::make_shared<KeepingView>(frame) : std::make_shared<ui::View>(frame);
        window->addSubview(view);
        auto press = std::make_shared<ui::LongPressRecognizer>();
        const auto together = std::make_shared<Together>();
        // Without this delegate the view's press and tap could be held back by other recognisers,
        // and the test could not tell that from the lift's cancelling.
        press->setDelegate(together);
        std::string heard;
        press->addTarget([&](ui::GestureRecognizer& r) { heard += std::string(ui::toString(r.state())) + ";"; });
        auto tap = std::make_shared<ui::TapRecognizer>();
        tap->setDelegate(together);
        int taps = 0;
        tap->addTarget([&](ui::GestureRecognizer& r) { taps += r.state() == ui::GestureRecognizer::State::ended; });
        view->addGestureRecognizer(press);
        view->addGestureRecognizer(tap);
        // The cast holds because the case that keeps its press also adopts the protocol and so
        // built a KeepingView.
        if (c.keepsPress) std::static_pointer_cast<KeepingView>(view)->kept = press;
        drags->add(view);
        owner->views = {view};
        owner->log.clear();

        finger = {130, 230};
        ui::test::sendTouch(*window, 9, ui::TouchPhase::began, finger, ui::mediaTime());
        // Between the two durations: the drag's 0.4 s has passed, the view's own 0.5 s has not.
        // The next wait reaches 0.55 s, when a press that was kept must have begun.
        wait(0.45);
        EXPECT_EQ(drags->state(), DragState::didBeginLift) << "lifted at 0.4 s";
        EXPECT_EQ(heard.find("began"), std::string::npos) << heard;
        wait(0.1);
        EXPECT_EQ(heard.find("began") != std::string::npos, c.pressBegins) << heard;
        moveBy(20, 0, 9);
        EXPECT_EQ(drags->state(), DragState::dragging) << "the move drags either way";
        lift(9);
        wait(0.3);
        EXPECT_EQ(taps, 0) << "the lift cancelled the tap";
        EXPECT_EQ(drags->state(), DragState::idle);
        // The window outlives the case; left in place, this view would still lie under the next
        // one at the same frame.
        view->removeFromSuperview();
    }
}

}  // namespace
}  // namespace pemlark
