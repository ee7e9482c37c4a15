// The interface's tap: its closure in both forms, palm-sized finger contacts failing it while a
// stylus of any size and any touch without a limit pass, and the platform tap's counts, moves and
// intervals underneath.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/UIGlobals.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <memory>
#include <optional>

namespace pemlark {
namespace {

using ui::TouchPhase;

// Every test starts with a new window and view holding one tap recognizer, and taps counts the
// runs of its closure. Time passes through wait, which moves the manual clock instead of sleeping.
class Taps : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        std::tie(window, view) = ui::test::viewInWindow({300, 300}, 1);
        tap = std::make_shared<TapGestureRecognizer>([this](TapGestureRecognizer& r) {
            EXPECT_EQ(&r, tap.get());
            ++taps;
        });
        view->addGestureRecognizer(tap);
    }
    // The limit is set through a static of UIGlobals, so without this reset the last limit of one
    // test would carry over into the next.
    void TearDown() override { UIGlobals::setTouchMajorRadiusLimit(std::nullopt); }
    // One contact down and up at p, its radius and type given.
    void touch(graphics::Point p, double radius = 5, ui::TouchType type = ui::TouchType::direct,
               graphics::Point up = {-1, -1}) {
        // A negative x means that no lift point was given, so the contact ends where it began. No
        // moved phase is sent: a different lift point reaches the recognizer in the ended sample.
        if (up.x < 0) up = p;
        const uint64_t id = ++lastId;
        for (const auto& [phase, at] : {std::pair{TouchPhase::began, p}, std::pair{TouchPhase::ended, up}}) {
            auto sample = ui::test::touchSample(at, ui::mediaTime(), type);
            sample.majorRadius = radius;
            const ui::TouchInput input{id, phase, {sample}, std::nullopt};
            window->sendTouches(ui::mediaTime(), {&input, 1});
            // A contact thus lasts 0.01 s, and two calls in a row come close enough together for a
            // double tap.
            wait(0.01);
        }
    }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> view;
    std::shared_ptr<TapGestureRecognizer> tap;
    int taps = 0;
    uint64_t lastId = 0;
};

TEST_F(Taps, PalmSizedFingersFailWhileStylusesAndUnlimitedTouchesPass) {
    struct Case {
        const char* label;
        std::optional<double> limit;
        double radius;
        ui::TouchType type;
        int taps;
    };
    // The finger rows fit a threshold at the larger of the limit and 40, with a radius equal to it
    // still passing: a limit of 10 lets 40 tap and fails 41, a limit of 60 fails 61.
    const Case cases[] = {
        {"no limit, a huge finger", std::nullopt, 500, ui::TouchType::direct, 1},
        {"a finger within the limit", 20.0, 20, ui::TouchType::direct, 1},
        {"a small limit still lets 40 through", 10.0, 40, ui::TouchType::direct, 1},
        {"a finger above 40 and the limit", 10.0, 41, ui::TouchType::direct, 0},
        {"a finger above a limit over 40", 60.0, 61, ui::TouchType::direct, 0},
        {"a stylus of any size", 10.0, 500, ui::TouchType::pencil, 1},
        {"an indirect touch of any size", 10.0, 500, ui::TouchType::indirect, 1},
    };
    for (const Case& c : cases) {
        UIGlobals::setTouchMajorRadiusLimit(c.limit);
        taps = 0;
        touch({100, 100}, c.radius, c.type);
        EXPECT_EQ(taps, c.taps) << c.label;
        // Half a second is too long for a double tap, as the next test shows, so no case's tap
        // joins the one after it.
        wait(0.5);
    }
}

TEST_F(Taps, CountsMovesAndIntervals) {
    // The lift is 8 points from the start here and 20 in the next call, so the allowed movement
    // ends somewhere between.
    touch({50, 50}, 5, ui::TouchType::direct, {58, 50});
    EXPECT_EQ(taps, 1) << "within the allowed movement";
    touch({50, 50}, 5, ui::TouchType::direct, {70, 50});
    EXPECT_EQ(taps, 1) << "moved too far";

    tap->numberOfTapsRequired = 2;
    touch({50, 50});
    EXPECT_EQ(taps, 1);
    touch({52, 50});
    EXPECT_EQ(taps, 2) << "a double tap";
    touch({50, 50});
    wait(0.5);
    touch({50, 50});
    EXPECT_EQ(taps, 2) << "the second tap came too late";

    // Two fingers where one is asked fails; the closure without an argument.
    tap->numberOfTapsRequired = 1;
    int plain = 0;
    auto other = std::make_shared<TapGestureRecognizer>([&] { ++plain; });
    view->removeGestureRecognizer(*tap);
    view->addGestureRecognizer(other);
    // Two contacts beginning together fail the tap; the single touch afterwards shows that the
    // recognizer starts over once both have ended.
    ui::test::sendTouches(*window, ui::mediaTime(), {{40, TouchPhase::began, {10, 10}}, {41, TouchPhase::began, {30, 10}}});
    ui::test::sendTouches(*window, ui::mediaTime(), {{40, TouchPhase::ended, {10, 10}}, {41, TouchPhase::ended, {30, 10}}});
    EXPECT_EQ(plain, 0);
    touch({50, 50});
    EXPECT_EQ(plain, 1);
}

TEST_F(Taps, TwoFingersDrawnApartAreAPinchNotATap) {
    tap->numberOfTouchesRequired = 2;
    // The fingers move by equal and opposite amounts, so their centroid stays at x 120. A spread
    // of 12 takes them in steps of 3 points from 100 to 88 and from 140 to 152.
    const auto twoFingers = [&](double spread) {
        ui::test::sendTouches(*window, ui::mediaTime(), {{60, TouchPhase::began, {100, 100}}});
        wait(0.02);
        ui::test::sendTouches(*window, ui::mediaTime(), {{61, TouchPhase::began, {140, 100}}});
        for (int i = 1; i <= 4; ++i) {
            wait(1.0 / 60);
            ui::test::sendTouches(*window, ui::mediaTime(),
                                  {{60, TouchPhase::moved, {100 - spread * i / 4, 100}},
                                   {61, TouchPhase::moved, {140 + spread * i / 4, 100}}});
        }
        ui::test::sendTouches(*window, ui::mediaTime(),
                              {{60, TouchPhase::ended, {100 - spread, 100}}, {61, TouchPhase::ended, {140 + spread, 100}}});
        wait(0.02);
    };
    twoFingers(3);
    EXPECT_EQ(taps, 1) << "two fingers that barely move tap";
    // taps is not reset between the gestures, so the 1 expected below is the first one's.
    twoFingers(12);
    EXPECT_EQ(taps, 1) << "drawn apart, the centroid stays but each finger moved: no tap";
}

}  // namespace
}  // namespace pemlark
