// A pinch is one edit group of a connected history, its callback's own nested edits inside it;
// without a history the callback still runs.
#include "TouchWindow.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

using ui::TouchPhase;

// The fingers start 100 points apart and move 5 outwards each in six steps, ending at x = 70 and
// 230, which is 160 apart. Times start at 1 in each call.
void pinch(ui::Window& window) {
    double t = 1;
    ui::test::sendTouches(window, t, {{1, TouchPhase::began, {100, 100}}, {2, TouchPhase::began, {200, 100}}});
    for (int i = 1; i <= 6; ++i)
        ui::test::sendTouches(window, t += 0.01,
                              {{1, TouchPhase::moved, {100.0 - 5 * i, 100}}, {2, TouchPhase::moved, {200.0 + 5 * i, 100}}});
    ui::test::sendTouches(window, t += 0.01, {{1, TouchPhase::ended, {70, 100}}, {2, TouchPhase::ended, {230, 100}}});
}

TEST(PinchGroup, OnePinchIsOneEditGroupWithOrWithoutNestedEdits) {
    toolkittest::TouchWindow screen;
    auto target = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {400, 300}});
    target->setMultipleTouchEnabled(true);
    screen.window->addSubview(target);
    auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    const auto edits = history->editHistory();
    std::string log;
    // The callback reads connected by reference, so setting it later changes what the second pinch
    // expects. One mismatch keeps asExpected false for good.
    bool connected = false, asExpected = true;
    auto rec = std::make_shared<PinchGestureRecognizer>([&](PinchGestureRecognizer& r) {
        log += r.state() == ui::GestureRecognizer::State::began ? "b" : r.state() == ui::GestureRecognizer::State::changed ? "c" : "e";
        // Asked before the callback opens its own group, which would otherwise be the one found.
        asExpected = asExpected && edits->hasCurrentEditContext() == connected;
        edits->beginEdits();  // the callback's own nested group
        // This must close the nested group only: if it closed the pinch's group too, the next
        // callback would find no context.
        edits->endEdits();
        // Set again in the final callback, so finding it empty afterwards shows that the clearing
        // comes after that call.
        r.tempData = 1;
    });
    target->addGestureRecognizer(rec);
    pinch(*screen.window);
    // An ASSERT, because front() and back() on an empty string are undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), 'b');
    EXPECT_EQ(log.back(), 'e');
    EXPECT_TRUE(asExpected) << "without a history nothing is opened: " << log;
    EXPECT_FALSE(rec->tempData.has_value()) << "cleared when the pinch ended";

    rec->connect(edits);
    connected = true;
    log.clear();
    pinch(*screen.window);
    EXPECT_EQ(log.front(), 'b');
    EXPECT_TRUE(asExpected) << "every callback inside the one group: " << log;
    EXPECT_FALSE(edits->hasCurrentEditContext()) << "closed once, after the final callback";
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

TEST(SwipeRecognizer, AQuickStrokeThePermittedWayCallsOnceAndOthersNever) {
    struct Case {
        const char* label;
        graphics::Point to;
        double seconds;
        int expected;
    };
    // Each stroke starts at (100, 100). Against the first case, 80 points right in 0.2 seconds,
    // the others change the direction, the time or the length.
    const Case cases[] = {
        {"right, quick", {180, 100}, 0.2, 1},
        {"left: not permitted", {20, 100}, 0.2, 0},
        {"too slow", {180, 100}, 0.8, 0},
        {"too short", {130, 100}, 0.2, 0},
        {"diagonal", {160, 160}, 0.2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new window and recognizer for each case, so no touch state carries over.
        toolkittest::TouchWindow screen;
        auto target = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {400, 300}});
        screen.window->addSubview(target);
        int swipes = 0;
        target->addGestureRecognizer(std::make_shared<SwipeGestureRecognizer>([&] { ++swipes; }));
        double t = 1;
        ui::test::sendTouch(*screen.window, 1, ui::TouchPhase::began, {100, 100}, t);
        for (int i = 1; i <= 4; ++i) {
            // Four equal steps: the first case passes x = 120, 140, 160 and 180, the last being
            // the end point, and lifts 0.01 seconds later.
            const graphics::Point p{100 + (c.to.x - 100) * i / 4, 100 + (c.to.y - 100) * i / 4};
            ui::test::sendTouch(*screen.window, 1, ui::TouchPhase::moved, p, t + c.seconds * i / 4);
        }
        ui::test::sendTouch(*screen.window, 1, ui::TouchPhase::ended, c.to, t + c.seconds + 0.01);
        EXPECT_EQ(swipes, c.expected);
    }
}

}  // namespace
}  // namespace pemlark
