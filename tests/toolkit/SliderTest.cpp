// The slider's drags by touches: grip, precision zones, snapping, lift-off correction, a track
// with no travel, the phases and one edit group per drag.
#include "engine/toolkit/controls/Slider.hpp"

#include "TouchWindow.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using ui::TouchPhase;

// A 200 × 40 slider at (100, 100): its centre line is y = 120, a 30-point thumb travels 170.
struct SliderFixture : ::testing::Test {
    // The callback is attached after the starting value is set, so nothing from that step can land
    // in the reports. The update afterwards lays the thumb out, which the touch positions in the
    // tests depend on.
    void SetUp() override {
        slider = Slider::make({{100, 100}, {200, 40}});
        screen.window->addSubview(slider);
        slider->setValue(0);
        slider->onValueChanged = [this](const ContinuousValue<float>& v) { reports.push_back(v); };
        screen.window->update();
    }
    // The delay is the time since the previous touch, which decides whether a lift counts as
    // following a rest. The default y lies on the centre line, so a drag stays out of the
    // precision zones unless a test moves it away.
    void at(TouchPhase phase, double x, double y = 120, std::chrono::milliseconds after = 10ms) {
        screen.touch(phase, {x, y}, after);
    }

    toolkittest::TouchWindow screen;
    std::shared_ptr<Slider> slider;
    std::vector<ContinuousValue<float>> reports;
};

TEST_F(SliderFixture, ADragOnTheThumbKeepsItsGripAndOneBesideItJumpsThere) {
    // The 3-point offset is kept for the whole drag: at x = 135 the thumb's centre is at 132,
    // which is 17 of the 170 points of travel.
    at(TouchPhase::began, 118);  // 3 points right of the thumb's centre at 115
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0].state, ContinuousInputState::began);
    EXPECT_FLOAT_EQ(slider->value(), 0) << "no jump at touch down";
    EXPECT_TRUE(slider->dragBeganOnThumb);
    at(TouchPhase::moved, 135);
    EXPECT_NEAR(slider->value(), 17 / 170.0, 1e-6);
    // No time passes before the lift, so there is no rest for the lift-off correction to act on.
    at(TouchPhase::ended, 135, 120, 0ms);
    EXPECT_EQ(reports.back().state, ContinuousInputState::ended);
    EXPECT_FALSE(slider->isHighlighted());

    reports.clear();
    // The thumb now covers 117 to 147, so 200 is beside it. The value jumps to (200 − 115) / 170 =
    // 0.5 at touch down, while the value from before the jump stays readable.
    at(TouchPhase::began, 200, 120, 100ms);
    EXPECT_FALSE(slider->dragBeganOnThumb);
    EXPECT_NEAR(slider->value(), 85 / 170.0, 1e-6) << "the thumb's centre under the finger";
    EXPECT_NEAR(slider->valueBeforeDragBegin, 17 / 170.0, 1e-6);
    at(TouchPhase::ended, 200, 120, 0ms);
}

TEST_F(SliderFixture, AwayFromTheTrackTheSameTravelMovesTheValueLessWithoutAJump) {
    slider->setValue(0.5f);
    screen.window->update();
    at(TouchPhase::began, 200);
    // This sample changes only the distance from the track. It makes x = 200 the new anchor, so
    // the next move is measured from there; without it the zone change and the travel could not be
    // told apart.
    at(TouchPhase::moved, 200, 165);  // 45 points below the centre line: zone 1
    EXPECT_NEAR(slider->value(), 0.5, 1e-6) << "re-anchored at the switch";
    at(TouchPhase::moved, 218, 165);
    // Zone 1's virtual track is 1.75 × 200 long: 18 points are 18 / (350 − 30), not 18 / 170.
    EXPECT_NEAR(slider->value(), 0.5 + 18.0 / 320, 1e-5);
    at(TouchPhase::ended, 218, 165, 0ms);
}

TEST_F(SliderFixture, SnapValuesCatchACrossingAndHoldWithinTheThreshold) {
    // The only snap value is 0.1 above the start, well outside the threshold of 0.03, so the drag
    // begins unsnapped.
    slider->snapping.snapValues = std::vector<float>{0.5f};
    slider->setValue(0.4f);
    screen.window->update();
    const double x04 = 100 + 15 + 0.4 * 170;  // the thumb's centre at 0.4
    at(TouchPhase::began, x04);
    // Touch locations are whole points: 34 points are 0.2, 20 are 0.118, 24 are 0.141.
    at(TouchPhase::moved, x04 + 34);
    // The raw value is 0.6, too far from 0.5 for the threshold, so it is the crossing from 0.4
    // that catches it.
    EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "crossed 0.5 in one event";
    at(TouchPhase::moved, x04 + 20);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "raw 0.518 is within 0.03";
    at(TouchPhase::moved, x04 + 24);
    // Raw 0.541 is more than 0.03 away and has crossed nothing since the last sample, so the snap
    // lets go. The value follows the finger's travel from the grip, not from the snapped position.
    EXPECT_NEAR(slider->value(), 0.4 + 24.0 / 170, 1e-5);
    at(TouchPhase::ended, x04 + 24, 120, 0ms);
}

TEST_F(SliderFixture, LiftingAfterARestKeepsTheValueOfTheRest) {
    struct Case {
        const char* label;
        ui::TouchType type;
        std::chrono::milliseconds rest;
        bool restored;
    };
    // A finger's rest of 40 ms counts and one of 20 ms does not, while 8 ms is already enough for
    // a stylus. The small slip of the lift from 160 to 166 is then undone or kept accordingly.
    const Case cases[] = {
        {"finger, 40 ms", ui::TouchType::direct, 40ms, true},
        {"finger, 20 ms", ui::TouchType::direct, 20ms, false},
        {"stylus, 8 ms", ui::TouchType::pencil, 8ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts with the thumb's centre back at 115, exactly under the first touch, so
        // the grip offset is zero and the expected values are plain distances.
        slider->setValue(0);
        screen.window->update();
        screen.touch(TouchPhase::began, {115, 120}, 100ms, c.type);
        screen.touch(TouchPhase::moved, {150, 120}, 10ms, c.type);
        screen.touch(TouchPhase::moved, {160, 120}, 5ms, c.type);
        // This is 45 / 170, the value at x = 160; an uncorrected lift at 166 gives 51 / 170.
        const float rested = slider->value();
        screen.touch(TouchPhase::ended, {166, 120}, c.rest, c.type);
        if (c.restored) {
            EXPECT_FLOAT_EQ(slider->value(), rested);
        } else {
            EXPECT_NEAR(slider->value(), 51 / 170.0, 1e-6);
        }
        EXPECT_FLOAT_EQ(reports.back().currentValue, slider->value()) << "the report carries the corrected value";
    }
}

TEST_F(SliderFixture, ADragHandledLateKeepsTheTimesOfItsSamples) {
    // The whole drag reaches a busy program at once, 300 ms after it began: no pause is read
    // into it, so the lift keeps the last value.
    screen.touch(TouchPhase::began, {115, 120}, 100ms);
    // The last argument is how late a sample is handled. Handled 300 ms after the start but 290 ms
    // late, this one was made at 10 ms; the next two were made at 20 and 30 ms. The gap before the
    // lift is therefore 10 ms, too short to be a rest.
    screen.touch(TouchPhase::moved, {150, 120}, 300ms, ui::TouchType::direct, 10, 290ms);
    screen.touch(TouchPhase::moved, {160, 120}, 0ms, ui::TouchType::direct, 10, 280ms);
    screen.touch(TouchPhase::ended, {166, 120}, 0ms, ui::TouchType::direct, 10, 270ms);
    EXPECT_NEAR(slider->value(), 51 / 170.0, 1e-6);

    // A click on the track reaching the program 300 ms late keeps the value it set.
    slider->setValue(0);
    screen.window->update();
    screen.touch(TouchPhase::began, {200, 120}, 100ms, ui::TouchType::direct, 10, 300ms);
    // About 0.5, from (200 − 115) / 170. The value before the click was 0, and the late delivery
    // must not make the lift restore it.
    const float clicked = slider->value();
    EXPECT_GT(clicked, 0.4f);
    screen.touch(TouchPhase::ended, {200, 120}, 1ms, ui::TouchType::direct, 10, 300ms);
    EXPECT_FLOAT_EQ(slider->value(), clicked);
}

TEST_F(SliderFixture, ACancelledDragReportsCancelledAfterTheSameCorrection) {
    at(TouchPhase::began, 115);
    at(TouchPhase::moved, 150);
    const float rested = slider->value();
    // The 50 ms pause counts as a rest, so the value stays at 35 / 170 instead of following the
    // finger to 55 / 170.
    at(TouchPhase::cancelled, 170, 120, 50ms);
    EXPECT_EQ(reports.back().state, ContinuousInputState::cancelled);
    EXPECT_FLOAT_EQ(slider->value(), rested);
}

TEST_F(SliderFixture, ATrackNoLongerThanTheThumbKeepsTheValue) {
    // Track and thumb are both 30 points wide, which leaves a travel of 0. Turning a position into
    // a value would divide by that, hence the check for NaN. Precision is off so that no zone's
    // longer virtual track gives the thumb room to move.
    slider->setFrame({{100, 100}, {30, 40}});
    slider->precision.enabled = false;
    slider->setValue(0.25f);
    screen.window->update();
    at(TouchPhase::began, 110);
    at(TouchPhase::moved, 140);
    at(TouchPhase::ended, 140, 120, 0ms);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) EXPECT_FLOAT_EQ(r.currentValue, 0.25f);
    EXPECT_FALSE(std::isnan(slider->value()));
}

TEST_F(SliderFixture, AnEmptyRangePutsTheThumbAtTheRightEnd) {
    // With both ends at 0.5 the value's share of the range would be 0 / 0, so the layout needs a
    // fixed answer: the thumb at 200 − 30 = 170 and the active track up to its centre at 185.
    slider->minimumValue = slider->maximumValue = 0.5f;
    slider->setNeedsLayout();
    screen.window->update();
    EXPECT_EQ(slider->thumb()->frame().origin.x, 170);
    EXPECT_EQ(slider->activeTrackView()->frame().size.width, 185);
}

TEST_F(SliderFixture, TheThumbGrowsWhileDraggedAndADefaultSizeSetMeanwhileWaits) {
    slider->draggedThumbSize = {40, 40};
    at(TouchPhase::began, 115);
    EXPECT_EQ(slider->thumb()->frame().size, (graphics::Size{40, 40}));
    // During a drag the new default is only stored; the thumb keeps its dragged size and takes the
    // stored one at the lift.
    slider->setDefaultThumbSize({20, 20});
    EXPECT_EQ(slider->thumb()->frame().size, (graphics::Size{40, 40}));
    at(TouchPhase::ended, 115, 120, 0ms);
    EXPECT_EQ(slider->thumb()->frame().size, (graphics::Size{20, 20}));
}

TEST_F(SliderFixture, EachDragIsOneEditGroupAndAFirstHistoryStays) {
    auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    auto other = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    slider->connect(history->editHistory());
    // The second connection has no effect: the first history stays the one whose edit group the
    // drags open.
    slider->connect(other->editHistory());
    std::vector<bool> open;
    // Replaces the fixture's callback. Each report notes whether the first history has an open
    // group while the other has none.
    slider->onValueChanged = [&](const ContinuousValue<float>&) {
        open.push_back(history->editHistory()->hasCurrentEditContext() && !other->editHistory()->hasCurrentEditContext());
    };
    for (int drag = 0; drag < 2; ++drag) {
        at(TouchPhase::began, 115, 120, 100ms);
        at(TouchPhase::moved, 140);
        at(TouchPhase::ended, 150, 120, 0ms);
        // The group must outlast the last report, so that an edit made in response to it still
        // belongs to the drag.
        EXPECT_FALSE(history->editHistory()->hasCurrentEditContext()) << "closed after the final report";
    }
    // Two drags with three touches each, and one report per touch, make six entries.
    EXPECT_EQ(open, std::vector<bool>(6, true));
}

}  // namespace
}  // namespace pemlark
