// Taps of one, two and three taps on one view: which of them recognise on a run of clicks, by the
// clicks' places and times, with and without a failure requirement between them, on the stepped
// clock.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using State = GestureRecognizer::State;

// A click of a run: where, and how long after the last one lifted its touch comes down. A busy
// program takes it late: its time is its own, but no timer ran meanwhile.
struct Click {
    graphics::Point at{100, 100};
    double after = 0.1;
    bool timersRunMeanwhile = true;
};

class UiTapSequence : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<Window>(graphics::Size{400, 300}, 1);
        view = std::make_shared<View>(graphics::Rect{{0, 0}, {200, 200}});
        side = std::make_shared<View>(graphics::Rect{{250, 0}, {100, 100}});
        window->addSubview(view);
        window->addSubview(side);
        sideTap = std::make_shared<TapRecognizer>();
        side->addGestureRecognizer(sideTap);
        sideTap->addTarget([this](GestureRecognizer& r) {
            if (r.state() == State::ended) heard += 's';
        });
        mTime = mediaTime();
    }
    // Taps of one, two and three taps on the view, each writing its count when it recognises.
    std::vector<std::shared_ptr<TapRecognizer>> addTaps(int upTo) {
        std::vector<std::shared_ptr<TapRecognizer>> taps;
        for (int n = 1; n <= upTo; ++n) {
            auto tap = std::make_shared<TapRecognizer>();
            tap->numberOfTapsRequired = n;
            tap->addTarget([this, n](GestureRecognizer& r) {
                if (r.state() == State::ended) heard += std::to_string(n);
            });
            view->addGestureRecognizer(tap);
            taps.push_back(std::move(tap));
        }
        return taps;
    }
    void clicks(const std::vector<Click>& run) {
        for (const Click& c : run) {
            pass(c.after, c.timersRunMeanwhile);
            test::sendTouch(*window, ++mId, TouchPhase::began, c.at, mTime, TouchType::pencil);
            pass(0.03, c.timersRunMeanwhile);
            test::sendTouch(*window, mId, TouchPhase::ended, c.at, mTime, TouchType::pencil);
        }
    }
    // Time passes: the touches' clock always, the timers' while they run.
    void pass(double seconds, bool timersRun = true) {
        mTime += seconds;
        if (timersRun) testkit::advanceAndDrainSeconds(clock, seconds);
    }

    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> view, side;
    std::shared_ptr<TapRecognizer> sideTap;
    std::string heard;

private:
    double mTime = 0;
    uint64_t mId = 0;
};

constexpr graphics::Point ON_SIDE{300, 50};

// With no rule between them each count recognises in its turn as the clicks come: the single
// tap at the first lift, the double tap at the second (where the single tap, one tap into a new
// run, loses), the triple at the third; a run broken by time or distance starts again.
TEST_F(UiTapSequence, OneTwoAndThreeTapsWithoutRulesRecogniseEachInTurn) {
    struct Case {
        const char* name;
        std::vector<Click> run;
        std::string heard;
    };
    const Case cases[] = {
        {"one click", {{}}, "1"},
        {"a double click", {{}, {}}, "12"},
        {"a triple click", {{}, {}, {}}, "123"},
        {"four clicks: the fourth begins a run of its own", {{}, {}, {}, {}}, "1231"},
        {"the second tap 8 points off the first", {{{100, 100}}, {{106, 105}}}, "12"},
        {"the second tap further off than the distance allows", {{{100, 100}}, {{100 + TapRecognizer::MAXIMUM_TAP_DISTANCE + 5, 100}}},
         "11"},
        {"the second tap after the interval", {{}, {{100, 100}, 0.5}}, "11"},
        {"the second tap late by its own time, taken before any timer ran", {{}, {{100, 100}, 0.5, false}}, "11"},
        {"the second tap in time, taken late by a busy program", {{}, {{100, 100}, 0.1, false}}, "12"},
        {"a click elsewhere between two clicks ends the run", {{}, {ON_SIDE}, {}}, "1s1"},
    };
    addTaps(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        clicks(c.run);
        pass(1);
        EXPECT_EQ(heard, c.heard);
    }
}

// The single tap waiting for the double tap to fail: it recognises once the interval has passed
// without a second tap, or at once when a touch begins elsewhere; a double click is the double
// tap's alone.
TEST_F(UiTapSequence, ASingleTapWaitingForTheDoubleTapRecognisesOnlyWhenNoSecondTapCame) {
    const auto taps = addTaps(2);
    taps[0]->requireToFail(taps[1]);
    struct Case {
        const char* name;
        std::vector<Click> run;
        std::string heardAtOnce, heardLater;
    };
    const Case cases[] = {
        {"one click", {{}}, "", "1"},
        {"a double click", {{}, {}}, "2", "2"},
        {"two clicks beyond the interval", {{}, {{100, 100}, 0.5}}, "1", "11"},
        {"two clicks in time, further apart than the distance allows", {{}, {{160, 100}}}, "1", "11"},
        {"the second click late by its own time, taken before any timer ran", {{}, {{100, 100}, 0.5, false}}, "1", "11"},
        {"a click, then one elsewhere", {{}, {ON_SIDE}}, "1s", "1s"},
        {"a triple click: a double tap, then a single one", {{}, {}, {}}, "2", "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        clicks(c.run);
        EXPECT_EQ(heard, c.heardAtOnce) << "as the last touch lifted";
        pass(LongPressRecognizer::MAXIMUM_TAP_INTERVAL + 0.05);
        EXPECT_EQ(heard, c.heardLater) << "once the interval has passed";
    }
}

// The waiting single tap reports where its own click was, whatever touch ends its run: a second
// click too far off, itself then a tap of its own, or a press near it that drags away.
TEST_F(UiTapSequence, ASingleTapWaitingForTheDoubleTapReportsWhereItsClickWas) {
    const auto taps = addTaps(2);
    taps[0]->requireToFail(taps[1]);
    std::vector<graphics::Point> places;
    taps[0]->addTarget([&](GestureRecognizer& r) {
        if (r.state() == State::ended) places.push_back(r.location(nullptr));
    });
    clicks({{{100, 100}}, {{160, 100}}});
    pass(1);
    EXPECT_EQ(heard, "11");
    EXPECT_EQ(places, (std::vector<graphics::Point>{{100, 100}, {160, 100}}));

    heard.clear();
    places.clear();
    clicks({{{100, 100}}});
    pass(0.1);
    test::sendTouch(*window, 99, TouchPhase::began, {104, 100}, mediaTime(), TouchType::pencil);
    test::sendTouch(*window, 99, TouchPhase::moved, {130, 100}, mediaTime(), TouchType::pencil);
    EXPECT_EQ(heard, "1") << "the press dragged: no double tap";
    test::sendTouch(*window, 99, TouchPhase::ended, {130, 100}, mediaTime(), TouchType::pencil);
    pass(1);
    EXPECT_EQ(heard, "1");
    EXPECT_EQ(places, (std::vector<graphics::Point>{{100, 100}}));
}

// A tap-then-press waits between its tap and its press like a double tap does: a single tap
// required to wait for it waits, and recognises when no press came.
TEST_F(UiTapSequence, ARecogniserWaitingForATapThenPressWaitsBetweenTheTapAndThePress) {
    auto tap = std::make_shared<TapRecognizer>();
    auto tapThenPress = std::make_shared<LongPressRecognizer>();
    tapThenPress->numberOfTapsRequired = 1;
    tapThenPress->minimumPressDuration = 0;
    tap->requireToFail(tapThenPress);
    view->addGestureRecognizer(tap);
    view->addGestureRecognizer(tapThenPress);
    tap->addTarget([this](GestureRecognizer& r) {
        if (r.state() == State::ended) heard += 't';
    });
    tapThenPress->addTarget([this](GestureRecognizer& r) {
        if (r.state() == State::began) heard += 'p';
    });
    clicks({{}});
    EXPECT_EQ(heard, "");
    pass(LongPressRecognizer::MAXIMUM_TAP_INTERVAL + 0.05);
    EXPECT_EQ(heard, "t") << "no press came";
    heard.clear();
    clicks({{}});
    pass(0.1);
    test::sendTouch(*window, 99, TouchPhase::began, {100, 100}, mediaTime(), TouchType::pencil);
    EXPECT_EQ(heard, "p");
    test::sendTouch(*window, 99, TouchPhase::ended, {100, 100}, mediaTime(), TouchType::pencil);
    pass(1);
    EXPECT_EQ(heard, "p") << "the tap failed as the press began";
}

// Disabling a tap between its taps ends its run: enabled again, it starts from the first tap.
TEST_F(UiTapSequence, DisablingATapBetweenItsTapsEndsTheRun) {
    const auto taps = addTaps(2);
    view->removeGestureRecognizer(*taps[0]);
    clicks({{}});
    taps[1]->setEnabled(false);
    taps[1]->setEnabled(true);
    clicks({{}});
    EXPECT_EQ(heard, "");
    clicks({{}});
    EXPECT_EQ(heard, "2");
}

}  // namespace
}  // namespace pemlark::ui
