// Swipe actions on list rows through touch sequences on the stepped clock: the vertical check,
// the activation threshold, the actions' width, the elastic overshoot, closing by tap and pan,
// swiping back across the rest position, immediate actions and handlers that never complete.
#include "engine/toolkit/collection/SwipeController.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Layer.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace pemlark {
namespace {

using collectiontest::Fixture;

// Answers every swipe with `count` actions (or none) and logs what it hears.
class SwipeOwner : public CollectionViewProDelegate {
public:
    int count = 2;
    bool immediate = false;
    bool completes = true;
    int asked = 0;
    std::string log;
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro&, SwipeDirection d,
                                                                                PMIndexPath p) override {
        ++asked;
        if (count == 0) return nullptr;
        log += std::string(d == SwipeDirection::left ? "left " : "right ") + std::to_string(p.item) + ";";
        std::vector<std::shared_ptr<SwipeAction>> actions;
        for (int i = 0; i < count; ++i) {
            auto a = std::make_shared<SwipeAction>(i == 0 ? "Delete" : "More" + std::to_string(i),
                                                   [this](SwipeAction& a, std::function<void()> done) {
                                                       log += "run " + a.title.value_or("") + ";";
                                                       if (completes) done();
                                                   });
            a->backgroundColor = i == 0 ? ui::Color(0.9, 0.2, 0.2) : ui::Color::white(0.55);
            actions.push_back(a);
        }
        if (immediate) return SwipeActionsConfiguration::immediate(actions.front());
        return std::make_shared<SwipeActionsConfiguration>(actions);
    }
};

struct Swipes : ::testing::Test, Fixture {
    explicit Swipes(graphics::Size size = {300, 400}) : Fixture(size) {
        model->reuseIdentifier = "swipe";
        model->addSection(5, {size.width, 60}, "r");
        view->delegate = owner;
        view->reloadData(false);
        row = cell("r1");
        rest = row->center().x;
    }
    // One finger from (x0, 30) of the row through each offset (dx, dy), then up there.
    void drag(double x0, std::initializer_list<graphics::Point> offsets, bool lift = true) {
        const auto at = [&](graphics::Point d) {
            return row->superview()->convertToView(graphics::Point{x0 + d.x, row->frame().minY() + 30 + d.y}, nullptr);
        };
        const graphics::Point start = at({0, 0});
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, start, ui::mediaTime());
        graphics::Point last = start;
        for (const graphics::Point d : offsets) {
            wait(0.016);
            last = {start.x + d.x, start.y + d.y};
            ui::test::sendTouch(*window, touch, ui::TouchPhase::moved, last, ui::mediaTime());
        }
        if (!lift) return;
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, last, ui::mediaTime());
    }
    void tap(graphics::Point windowPoint) {
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, windowPoint, ui::mediaTime());
        wait(0.05);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, windowPoint, ui::mediaTime());
    }
    double displacement() const { return row->center().x - rest; }
    // Where the row is drawn now, animations included.
    double shownDisplacement() const { return row->layer().presentation(ui::mediaTime()).position.x - rest; }
    SwipeController& swipe() const { return *row->swipeController(); }

    std::shared_ptr<SwipeOwner> owner = std::make_shared<SwipeOwner>();
    std::shared_ptr<collectiontest::TestCell> row;
    double rest = 0;
    uint64_t touch = 0;
};

TEST_F(Swipes, AMainlyVerticalFirstMoveNeverBeginsASwipe) {
    drag(250, {{-3, 12}, {-6, 24}, {-9, 36}});
    EXPECT_EQ(displacement(), 0);
    EXPECT_TRUE(swipe().isIdle());
    EXPECT_FALSE(swipe().swipeActionsView());
}

TEST_F(Swipes, ReleasedAtFiftySnapsBackAtFiftyOneOpensToTheActionsWidth) {
    drag(250, {{-20, 0}, {-40, 0}, {-50, 0}});
    EXPECT_EQ(shownDisplacement(), -50);
    wait(0.1);
    EXPECT_LT(shownDisplacement(), -10) << "the snap back takes 0.2 s";
    wait(0.15);
    EXPECT_EQ(displacement(), 0);
    EXPECT_TRUE(swipe().isIdle());
    EXPECT_FALSE(swipe().swipeActionsView()) << "cleaned up";

    drag(250, {{-20, 0}, {-40, 0}, {-51, 0}});
    wait(0.11);
    EXPECT_EQ(displacement(), -140) << "two actions of 70";
    EXPECT_EQ(swipe().state(), SwipeController::State::actions);
    auto actions = swipe().swipeActionsView();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->frame().minX(), row->frame().maxX()) << "against the row's right edge";
    EXPECT_EQ(owner->log, "left 1;left 1;");
}

TEST_F(Swipes, TheOvershootIsElasticAndAPanOnTheRowDoesNotMoveIt) {
    drag(280, {{-20, 0}, {-60, 0}, {-240, 0}}, false);
    EXPECT_NEAR(displacement(), -(140 + 100 / (100 * 0.015 + 1)), 1e-9) << "100 beyond the actions moves 40";
    wait(0.016);
    ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, {40, row->frame().minY() + 30}, ui::mediaTime());
    wait(0.2);
    EXPECT_EQ(displacement(), -140);

    drag(100, {{-20, 0}, {-40, 0}});
    EXPECT_GE(shownDisplacement(), -140) << "revealed: the row does not follow the finger";
    wait(0.3);
    EXPECT_TRUE(swipe().isIdle()) << "a pan on the guard closes it";
    EXPECT_EQ(displacement(), 0);
}

TEST_F(Swipes, ATapClosesTheRowWithoutTappingTheCell) {
    drag(250, {{-20, 0}, {-60, 0}});
    wait(0.15);
    ASSERT_EQ(swipe().state(), SwipeController::State::actions);
    tap(row->convertToView(graphics::Point{200, 30}, nullptr));
    wait(0.3);
    EXPECT_TRUE(swipe().isIdle());
    EXPECT_EQ(displacement(), 0);
}

TEST_F(Swipes, SwipingBackAcrossRestStartsASwipeTheOtherWay) {
    drag(150, {{-20, 0}, {-40, 0}, {10, 0}, {30, 0}}, false);
    EXPECT_EQ(owner->log, "left 1;right 1;");
    EXPECT_EQ(displacement(), 30) << "right swipes follow the finger";
    EXPECT_EQ(swipe().swipeDirection(), SwipeDirection::right);
}

TEST_F(Swipes, NoConfigurationMovesNothingAndIsAskedAgainAtEveryUpdate) {
    owner->count = 0;
    drag(250, {{-20, 0}, {-40, 0}, {-60, 0}});
    EXPECT_EQ(displacement(), 0);
    EXPECT_GE(owner->asked, 3);
}

TEST_F(Swipes, ImmediateActionsRunAtOnceAndHandlersThatNeverCompleteKeepTheRowOpen) {
    owner->immediate = true;
    drag(250, {{-12, 0}, {-14, 0}, {-16, 0}});
    EXPECT_NE(owner->log.find("run Delete;"), std::string::npos) << "however short: " << owner->log;
    wait(0.3);
    EXPECT_TRUE(swipe().isIdle());

    owner->immediate = false;
    owner->completes = false;
    owner->log.clear();
    drag(250, {{-20, 0}, {-60, 0}});
    wait(0.15);
    auto actions = swipe().swipeActionsView();
    ASSERT_TRUE(actions);
    auto* button = dynamic_cast<ui::PushButton*>(actions->subviews()[0]->subviews()[0].get());
    ASSERT_NE(button, nullptr);
    tap(button->convertToView(graphics::Point{10, 10}, nullptr));
    wait(0.3);
    EXPECT_NE(owner->log.find("run Delete;"), std::string::npos);
    EXPECT_EQ(swipe().state(), SwipeController::State::actions) << "no completion, the row stays open";
    row->removeFromSuperview();
    EXPECT_TRUE(swipe().isIdle()) << "leaving the view closes it at once";
    EXPECT_FALSE(swipe().swipeActionsView());
    EXPECT_EQ(displacement(), 0);
}

struct NarrowSwipes : Swipes {
    NarrowSwipes() : Swipes({200, 400}) {}
};

TEST_F(NarrowSwipes, ThreeActionsAreCutAtThreeQuartersOfTheRow) {
    owner->count = 3;
    drag(190, {{-20, 0}, {-60, 0}});
    wait(0.15);
    auto actions = swipe().swipeActionsView();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->frame().size.width, 150);
    EXPECT_EQ(actions->subviews()[2]->frame().minX(), 140) << "the third shows 10 points";
    EXPECT_TRUE(actions->clipsToBounds());
    EXPECT_EQ(displacement(), -150);
}

}  // namespace
}  // namespace pemlark
