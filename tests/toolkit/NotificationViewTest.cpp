// The banner on the stepped clock: a message opaque for half a second, then fading and hidden; a
// second message during the first's wait restarts the cycle, and the first fade never hides it;
// a longer text widens label and plate around the same centre.
#include "engine/toolkit/views/NotificationView.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

class Banner : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{400, 200}, 1);
        banner = NotificationView::make({{0, 20}, {400, 40}});
        window->addSubview(banner);
    }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    double shownAlpha() const { return banner->layer().presentation(ui::mediaTime()).opacity; }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<NotificationView> banner;
};

TEST_F(Banner, AMessageHoldsThenFadesAndHides) {
    EXPECT_TRUE(banner->isHidden()) << "hidden until the first message";
    banner->label()->setText("Stroke outside the canvas");
    banner->show(1);
    EXPECT_FALSE(banner->isHidden());
    wait(0.45);
    EXPECT_DOUBLE_EQ(shownAlpha(), 1);
    wait(0.55);  // half-way through the fade
    EXPECT_GT(shownAlpha(), 0.2);
    EXPECT_LT(shownAlpha(), 0.8);
    EXPECT_FALSE(banner->isHidden());
    wait(0.6);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(Banner, ASecondMessageRestartsTheCycleAndTheFirstFadeNeverHidesIt) {
    banner->label()->setText("First");
    banner->show(0.5);  // would have ended at 1.0
    wait(0.3);
    banner->label()->setText("Second message");
    banner->show(2);
    wait(0.45);  // 0.75 in all
    EXPECT_DOUBLE_EQ(shownAlpha(), 1) << "fully visible for half a second after its call";
    EXPECT_EQ(banner->label()->text(), "Second message");
    wait(0.5);  // 1.25: past the end of the first fade
    EXPECT_FALSE(banner->isHidden()) << "the first fade's end does not hide the banner";
    EXPECT_LT(shownAlpha(), 1);
    EXPECT_GT(shownAlpha(), 0.5);
    wait(1.7);  // 2.95: the second fade is over
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(Banner, ALongerTextWidensLabelAndPlateAroundTheCentre) {
    const auto measure = [&](const std::string& text) {
        banner->label()->setText(text);
        banner->show(0.5);
        window->layoutIfNeeded();
        return std::pair{banner->label()->frame(), banner->plate()->frame()};
    };
    const auto [shortLabel, shortPlate] = measure("Saved");
    const auto [longLabel, longPlate] = measure("The text edit was refused");
    EXPECT_GT(longLabel.size.width, shortLabel.size.width + 50);
    for (const auto& [label, plate] : {std::pair{shortLabel, shortPlate}, std::pair{longLabel, longPlate}}) {
        EXPECT_DOUBLE_EQ(label.origin.x + label.size.width / 2, 200);
        EXPECT_EQ(label.size.height, 20);
        EXPECT_EQ(label.origin.y, 0);
        EXPECT_EQ(plate, (graphics::Rect{{label.origin.x - 10, -5}, {label.size.width + 20, 30}}));
    }
    EXPECT_EQ(banner->plate()->layer().cornerRadius(), 10);
}

}  // namespace
}  // namespace pemlark
