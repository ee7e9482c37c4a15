// The push button's callbacks, press colour and finger-size check, driven by touches.
#include "engine/toolkit/controls/Button.hpp"

#include "TouchWindow.hpp"
#include "engine/core/UIGlobals.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

using ui::TouchPhase;
using ui::TouchType;

// Each callback appends a word to the log, so one string comparison checks which callbacks ran,
// how often and in what order.
struct ButtonFixture : ::testing::Test {
    void SetUp() override {
        button = Button::make();
        // The button covers x 100 to 180 and y 100 to 140. The tests use (120, 120) as inside and
        // (390, 290) as far outside.
        button->setFrame({{100, 100}, {80, 40}});
        screen.window->addSubview(button);
        button->onPress = [this] { log += "press "; };
        button->onTouchDown = [this] { log += "down "; };
        button->onTouchUp = [this] { log += "up "; };
        button->onTouchMoveOutside = [this] { log += "out "; };
    }
    // The limit is global state and would otherwise carry over into later tests.
    void TearDown() override { UIGlobals::setTouchMajorRadiusLimit(std::nullopt); }
    [[nodiscard]] std::optional<graphics::Color> background() const {
        // No background and a transparent one are different results, hence the optional.
        if (!button->backgroundColor()) return std::nullopt;
        return button->backgroundColor()->resolved({});
    }

    toolkittest::TouchWindow screen;
    std::shared_ptr<Button> button;
    std::string log;
};

TEST_F(ButtonFixture, TouchSequencesReportTheirPhases) {
    struct Step {
        TouchPhase phase;
        graphics::Point p;
        double radius = 10;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        TouchType type;
        std::optional<double> limit;
        std::string expected;
    };
    // With a limit of 30 the effective one is max(30, 40) = 40. A radius of 45 goes past it and
    // costs the press even though the finger lifts at 20, while 38 stays within it. A refused
    // touch still reports its up, so code that pairs down with up stays balanced.
    const Case cases[] = {
        {"up inside", {{TouchPhase::began, {120, 120}}, {TouchPhase::ended, {121, 120}}}, TouchType::direct,
         std::nullopt, "down press up "},
        {"up outside, far away",
         {{TouchPhase::began, {120, 120}}, {TouchPhase::moved, {390, 290}}, {TouchPhase::ended, {390, 290}}},
         TouchType::direct, std::nullopt, "down out up "},
        {"out and back in",
         {{TouchPhase::began, {120, 120}},
          {TouchPhase::moved, {390, 290}},
          {TouchPhase::moved, {130, 120}},
          {TouchPhase::ended, {130, 120}}},
         TouchType::direct, std::nullopt, "down out press up "},
        {"a finger that grew past max(limit, 40)",
         {{TouchPhase::began, {120, 120}, 20}, {TouchPhase::moved, {121, 120}, 45}, {TouchPhase::ended, {121, 120}, 20}},
         TouchType::direct, 30.0, "down up "},
        {"a finger within the floor of 40",
         {{TouchPhase::began, {120, 120}, 20}, {TouchPhase::moved, {121, 120}, 38}, {TouchPhase::ended, {121, 120}}},
         TouchType::direct, 30.0, "down press up "},
        {"a broad stylus always counts",
         {{TouchPhase::began, {120, 120}, 90}, {TouchPhase::moved, {121, 120}, 90}, {TouchPhase::ended, {121, 120}, 90}},
         TouchType::pencil, 30.0, "down press up "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set for each case, also when it is empty, so that a limit of 30 doesn't leak into the
        // next one.
        UIGlobals::setTouchMajorRadiusLimit(c.limit);
        log.clear();
        for (const Step& s : c.steps) screen.touch(s.phase, s.p, std::chrono::milliseconds(10), c.type, s.radius);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ButtonFixture, ThePressColourShowsWhilePressedAndTheOldBackgroundComesBack) {
    // This first press has no press colour set, so the background must stay absent, not turn into
    // some default.
    screen.touch(TouchPhase::began, {120, 120});
    screen.touch(TouchPhase::ended, {120, 120});
    EXPECT_EQ(background(), std::nullopt) << "without a press colour nothing changes";

    button->pressBackgroundColor = ui::Color(1, 0, 0);
    screen.touch(TouchPhase::began, {120, 120});
    EXPECT_EQ(background(), (graphics::Color{1, 0, 0, 1}));
    screen.touch(TouchPhase::moved, {390, 290});
    EXPECT_EQ(background(), std::nullopt) << "dragged out: the background of before, none";
    screen.touch(TouchPhase::moved, {120, 120});
    EXPECT_EQ(background(), (graphics::Color{1, 0, 0, 1})) << "back in";
    screen.touch(TouchPhase::ended, {120, 120});
    EXPECT_EQ(background(), std::nullopt);

    // From here the button has a background of its own, and that colour, not an empty one, has to
    // come back.
    button->setBackgroundColor(ui::Color(0, 0, 1));
    screen.touch(TouchPhase::began, {120, 120});
    screen.touch(TouchPhase::moved, {390, 290});
    screen.touch(TouchPhase::moved, {120, 120});
    // The touch ends outside without a move there first, so the restoring has to happen on the end
    // itself and not just on a drag out.
    screen.touch(TouchPhase::ended, {390, 290});
    EXPECT_EQ(background(), (graphics::Color{0, 0, 1, 1}));
}

TEST_F(ButtonFixture, SettersChain) {
    Button& same = button->setOnPress([] {}).setTitleText("Go");
    // Comparing addresses shows that the chain returns the button itself and not a copy.
    EXPECT_EQ(&same, button.get());
    EXPECT_EQ(button->title(), "Go");
}

}  // namespace
}  // namespace pemlark
