// Tooltips: the text of the view under a resting pointer comes up after the delay of the
// dispatch clock, below the pointer and inside the window, and goes with a key, a touch, a
// scroll or the pointer's leaving; a tip taken away stays away until the pointer leaves the view.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ToolTip.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pemlark::ui {
namespace {

using namespace std::chrono_literals;

class ToolTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(graphics::Size{300, 200}, 1);
        tipped = std::make_shared<View>(graphics::Rect{{10, 10}, {60, 40}});
        tipped->setToolTip("Brush (B)");
        inner = std::make_shared<View>(graphics::Rect{{5, 5}, {20, 20}});  // no tip of its own
        tipped->addSubview(inner);
        bottom = std::make_shared<View>(graphics::Rect{{100, 170}, {60, 30}});
        bottom->setToolTip("Crop (C)");
        plain = std::make_shared<View>(graphics::Rect{{200, 10}, {60, 40}});
        window->addSubview(tipped);
        window->addSubview(bottom);
        window->addSubview(plain);
    }

    void hover(graphics::Point at, HoverSample::Phase phase = HoverSample::Phase::moved) {
        HoverSample s;
        s.phase = phase;
        s.location = at;
        s.type = TouchType::indirectPointer;
        window->sendHover(s);
        dispatch::drainMainQueue();
    }
    // The dispatch clock moves on.
    void wait(std::chrono::milliseconds step) {
        clock.advance(step);
        dispatch::drainMainQueue();
    }
    [[nodiscard]] std::shared_ptr<Label> shown() const {
        for (const auto& v : window->subviews())
            if (v->accessibilityIdentifier() == "window/toolTip") return std::dynamic_pointer_cast<Label>(v);
        return nullptr;
    }
    void showOver(graphics::Point at) {
        hover(at);
        wait(std::chrono::milliseconds(int(ToolTipPresenter::DELAY * 1000) + 10));
    }

    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> tipped, inner, bottom, plain;
};

TEST_F(ToolTipTest, ARestingPointerShowsTheNearestTipAfterTheDelayBelowThePointer) {
    hover({25, 25});  // over the inner view: its superview's tip
    wait(std::chrono::milliseconds(int(ToolTipPresenter::DELAY * 1000) - 50));
    EXPECT_FALSE(shown()) << "not before the delay";
    wait(60ms);
    const auto tip = shown();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text(), "Brush (B)");
    const graphics::Rect frame = tip->frame();
    EXPECT_GE(frame.minY(), 25 + ToolTipPresenter::POINTER_CLEARANCE - 1e-9) << "below the pointer";
    EXPECT_LE(frame.maxX(), 300);
    EXPECT_FALSE(tip->isUserInteractionEnabled()) << "the tip takes no clicks from what lies under it";

    hover({40, 30});
    EXPECT_EQ(shown(), tip) << "moving within the view keeps the tip";
    EXPECT_EQ(tip->frame(), frame) << "where it came up";

    hover({230, 30});  // onto a view without a tip
    EXPECT_FALSE(shown());
    wait(1000ms);
    EXPECT_FALSE(shown());

    // Near the window's bottom edge the tip goes above the pointer.
    showOver({120, 190});
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->text(), "Crop (C)");
    EXPECT_LE(shown()->frame().maxY(), 190);
    EXPECT_GE(shown()->frame().minY(), 0);
}

TEST_F(ToolTipTest, AKeyATouchAScrollOrLeavingTakesTheTipAwayUntilThePointerLeavesTheView) {
    struct Case {
        const char* label;
        std::function<void(Window&)> input;
    };
    const Case cases[] = {
        {"a key",
         [](Window& w) {
             Key k;
             k.characters = k.charactersIgnoringModifiers = "b";
             w.sendKey(PressPhase::began, k, false, 0);
             w.sendKey(PressPhase::ended, k, false, 0);
         }},
        {"a touch",
         [](Window& w) {
             TouchInput t;
             t.identifier = 1;
             t.phase = TouchPhase::began;
             TouchSample sample;
             sample.preciseLocation = {30, 30};
             t.samples = {sample};
             w.sendTouches(0, std::span<const TouchInput>(&t, 1));
             t.phase = TouchPhase::ended;
             w.sendTouches(0, std::span<const TouchInput>(&t, 1));
         }},
        {"a scroll",
         [](Window& w) {
             ScrollInput s;
             s.location = {30, 30};
             s.delta = {0, 10};
             w.sendScroll(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        showOver({30, 30});
        ASSERT_TRUE(shown());
        c.input(*window);
        dispatch::drainMainQueue();
        EXPECT_FALSE(shown());
        hover({35, 32});
        wait(1000ms);
        EXPECT_FALSE(shown()) << "resting on the same view brings it back only after leaving";
        hover({230, 30});
    }
    // Leaving the window takes it away, and coming back to the view shows it again.
    showOver({30, 30});
    ASSERT_TRUE(shown());
    hover({30, 30}, HoverSample::Phase::ended);
    EXPECT_FALSE(shown());
    showOver({30, 30});
    EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace pemlark::ui
