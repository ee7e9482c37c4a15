// The gizmo handle on a headless window: its enlarged hit box, drags reported in the delegate's
// view with their phases, the release corrected to where the finger rested, taps only without a
// drag, the first history kept, and its default look.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pemlark {
namespace {

using ui::TouchPhase;

// A parent that records what its handles report.
class RecordingGizmo final : public ui::View, public GizmoHandleDelegate {
public:
    explicit RecordingGizmo(graphics::Rect frame) : View(frame) {}
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle&) override { return dragSpace.lock(); }
    void gizmoHandleDragged(GizmoHandle& handle) override {
        locations.push_back(handle.dragLocation());
        states.push_back(handle.dragState());
    }
    void gizmoHandleTapped(GizmoHandle&, TapGestureRecognizer&) override { ++taps; }

    std::weak_ptr<ui::View> dragSpace;
    std::vector<Float2> locations;
    std::vector<ContinuousInputState> states;
    int taps = 0;
};

class GizmoHandleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window->addSubview(gizmo);
        handle = GizmoHandle::make({.idX = 1, .idY = 0.5f, .size = 16, .parent = gizmo, .history = history, .tappable = true});
        handle->setFrame({{100, 100}, {16, 16}});
    }
    // Seconds of the dispatch clock (the filter's) and the media clock (the touches') together.
    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
        time += seconds;
    }
    void send(TouchPhase phase, Float2 p) { ui::test::sendTouch(*window, 3, phase, {p.x, p.y}, time); }
    // Down at the handle's centre, then through the points, each after its pause, then up where
    // the last one was.
    void drag(const std::vector<std::pair<double, Float2>>& moves, bool cancel = false) {
        send(TouchPhase::began, {108, 108});
        for (const auto& [pause, p] : moves) {
            wait(pause);
            send(TouchPhase::moved, p);
        }
        wait(0.01);
        send(cancel ? TouchPhase::cancelled : TouchPhase::ended, moves.back().second);
    }

    dispatch::ManualClock clock;
    double time = 1;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(graphics::Size{400, 400}, 1);
    std::shared_ptr<RecordingGizmo> gizmo = std::make_shared<RecordingGizmo>(graphics::Rect{{0, 0}, {400, 400}});
    std::shared_ptr<test::TestEditHistory> history = std::make_shared<test::TestEditHistory>();
    std::shared_ptr<GizmoHandle> handle;
};

TEST_F(GizmoHandleFixture, TouchesReachAsFarAsThePadding) {
    struct Case {
        const char* label;
        double padding;
        graphics::Point p;  // in the handle's own coordinates
        bool hits;
    };
    const Case cases[] = {
        {"10 points left of the edge", 12, {-10, 8}, true},     {"13 points left of the edge", 12, {-13, 8}, false},
        {"10 points below", 12, {8, 26}, true},                {"13 points below", 12, {8, 29}, false},
        {"padding 0: just inside", 0, {0.5, 8}, true},         {"padding 0: one point out", 0, {-1, 8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        handle->hitboxPadding = c.padding;
        EXPECT_EQ(handle->pointInside(c.p), c.hits);
    }
    // Through the window: a touch 10 points outside starts a drag on the handle.
    handle->hitboxPadding = 12;
    ui::test::sendTouch(*window, 9, TouchPhase::began, {90, 108}, time);
    wait(0.01);
    ui::test::sendTouch(*window, 9, TouchPhase::moved, {60, 108}, time);
    ui::test::sendTouch(*window, 9, TouchPhase::ended, {60, 108}, time);
    ASSERT_FALSE(gizmo->states.empty());
    EXPECT_TRUE(gizmo->states.front().isBegan());
}

TEST_F(GizmoHandleFixture, DragsReportPhasesInTheDelegatesViewAndEndWhereTheFingerRested) {
    struct Case {
        const char* label;
        std::vector<std::pair<double, Float2>> moves;
        bool cancel;
        Float2 end;
        ContinuousInputState last;
    };
    std::vector<std::pair<double, Float2>> slow;
    for (int i = 1; i <= 20; ++i) slow.push_back({0.06, {108 + 3.f * float(i), 108}});  // 1.2 s of steps
    std::vector<std::pair<double, Float2>> rested = slow;
    rested.push_back({0.2, {200, 140}});  // a pause, then one move as the finger lifts
    const Case cases[] = {
        {"under a second: exactly the last location", {{0.1, {150, 108}}, {0.1, {180, 130}}}, false, {180, 130},
         ContinuousInputState::ended},
        {"over a second, a pause, one lift move: before the move", rested, false, {168, 108},
         ContinuousInputState::ended},
        {"cancelled: still corrected", rested, true, {168, 108}, ContinuousInputState::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gizmo->locations.clear();
        gizmo->states.clear();
        history->calls.clear();
        drag(c.moves, c.cancel);
        ASSERT_GE(gizmo->states.size(), 2u);
        EXPECT_TRUE(gizmo->states.front().isBegan());
        EXPECT_EQ(gizmo->states.back(), c.last);
        EXPECT_TRUE(gizmo->states.back().isEnded()) << "cancelled carries the ended bit";
        EXPECT_EQ(gizmo->locations.back(), c.end);
        EXPECT_EQ(history->calls, "be") << "one drag, one edit group";
        EXPECT_EQ(gizmo->taps, 0) << "a drag is never a tap";
    }

    // Measured in the delegate's view: one offset by (50, 20).
    auto space = std::make_shared<ui::View>(graphics::Rect{{50, 20}, {300, 300}});
    space->setUserInteractionEnabled(false);
    window->addSubview(space);
    gizmo->dragSpace = space;
    gizmo->locations.clear();
    drag({{0.1, {150, 108}}});
    ASSERT_FALSE(gizmo->locations.empty());
    EXPECT_EQ(gizmo->locations.back(), (Float2{100, 88}));
}

TEST_F(GizmoHandleFixture, TapsOnlyWhenNothingMoved) {
    send(TouchPhase::began, {108, 108});
    wait(0.05);
    send(TouchPhase::ended, {108, 108});
    wait(0.5);
    EXPECT_EQ(gizmo->taps, 1);
    EXPECT_TRUE(gizmo->states.empty()) << "no drag was reported";

    drag({{0.05, {130, 108}}});
    wait(0.5);
    EXPECT_EQ(gizmo->taps, 1) << "a small move makes it a drag";

    // Without a delegate the tap is dropped and the drag is measured in the superview.
    handle->setDelegate({});
    send(TouchPhase::began, {108, 108});
    wait(0.05);
    send(TouchPhase::ended, {108, 108});
    wait(0.5);
    EXPECT_EQ(gizmo->taps, 1);
    drag({{0.05, {140, 120}}});
    EXPECT_EQ(handle->dragLocation(), (Float2{140, 120}));
    EXPECT_TRUE(handle->dragState().isEnded());
}

TEST_F(GizmoHandleFixture, ParentsHistoriesIdsAndLook) {
    auto plain = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {50, 50}});
    auto other = GizmoHandle::make({.id = 82, .size = 20, .parent = plain, .history = history, .defaultAppearance = true});
    EXPECT_EQ(other->superview(), plain);
    EXPECT_FALSE(other->delegate()) << "a parent that is no delegate";
    EXPECT_FALSE(other->tapRec()) << "not tappable";
    EXPECT_EQ(other->id, 82);
    EXPECT_EQ(other->idI, 0);
    EXPECT_EQ(other->idJ, 0);
    EXPECT_TRUE(other->dragState().isEnded()) << "ended before any drag";

    // Three rings centred in the 20-point handle: 18, 16 and 12 points across, round.
    ASSERT_EQ(other->subviews().size(), 3u);
    const double diameters[] = {18, 16, 12};
    for (size_t i = 0; i < 3; ++i) {
        const auto& ring = other->subviews()[i];
        EXPECT_EQ(ring->frame().size.width, diameters[i]);
        EXPECT_EQ(ring->center().x, 10);
        EXPECT_EQ(ring->center().y, 10);
    }

    // The drag's context keeps its first history.
    auto second = std::make_shared<test::TestEditHistory>();
    other->dragRec()->connect(second);
    EXPECT_EQ(other->dragRec()->continuousGestureHistoryContext.history.lock(), history);
    EXPECT_EQ(handle->dragRec()->continuousGestureHistoryContext.history.lock(), history)
        << "two handles share the history and nothing else";
    EXPECT_NE(handle->dragRec(), other->dragRec());
}

}  // namespace
}  // namespace pemlark
