// The popover's placement as a table and a seeded property, and its life by touches: outside
// taps, the opening touch, double dismissal, the dismiss request, tear-off, and a popover opened
// from a collection cell closing when the cell is pooled.
#include "engine/toolkit/popovers/Popover.hpp"

#include "TouchWindow.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/PopoverPlacement.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pemlark::popover_test {
namespace {

using namespace std::chrono_literals;
using D = PopoverArrowDirection;
using graphics::Rect;

const std::vector<D> ALL{D::down, D::up, D::left, D::right, D::none};

PopoverPlacementInput input(Rect source, graphics::Size content, std::vector<D> permitted = ALL) {
    PopoverPlacementInput in;
    in.superviewSize = {800, 600};
    in.contentSize = content;
    in.permittedArrowDirections = std::move(permitted);
    in.source = source;
    return in;
}

TEST(PopoverPlacement, OpensWhereItShowsMost) {
    struct Case {
        const char* label;
        PopoverPlacementInput in;
        D direction;
        Rect frame;
        bool drawArrow;
    };
    PopoverPlacementInput safe = input({{380, 5}, {40, 30}}, {200, 100});
    safe.safeArea = {50, 0, 0, 0};
    PopoverPlacementInput tall = input({{380, 280}, {40, 40}}, {100, 590}, {D::up});
    tall.safeArea = {50, 0, 0, 0};
    const Case cases[] = {
        // The source at the top: above would be cut, below fits.
        {"top source opens below", input({{380, 5}, {40, 30}}, {200, 100}), D::up, {{300, 49}, {200, 100}}, true},
        {"bottom source opens above", input({{380, 560}, {40, 30}}, {200, 100}), D::down, {{300, 446}, {200, 100}}, true},
        {"left source opens to the right", input({{5, 280}, {30, 40}}, {200, 100}, {D::left, D::right}), D::left,
         {{49, 250}, {200, 100}}, true},
        // Mid-window both fit wholly: the earlier permitted direction wins the tie.
        {"tie goes to the first listed", input({{380, 280}, {40, 40}}, {100, 100}, {D::up, D::down}), D::up,
         {{350, 334}, {100, 100}}, true},
        {"tie, other order", input({{380, 280}, {40, 40}}, {100, 100}, {D::down, D::up}), D::down,
         {{350, 166}, {100, 100}}, true},
        {"none centres on the source", input({{380, 280}, {40, 40}}, {100, 100}, {D::none}), D::none,
         {{350, 250}, {100, 100}}, false},
        // The safe area pushes the container's top to 50: the anchor is clamped there.
        {"safe area", safe, D::up, {{300, 64}, {200, 100}}, true},
        // Larger than the window: shrunk to it; centred, it shows wholly.
        {"larger than the superview", input({{380, 280}, {40, 40}}, {1000, 900}), D::none, {{0, 0}, {800, 600}}, false},
        // 10 narrower than the superview: side insets 2, not 10, so it may sit 5 from the left.
        {"narrow margins", input({{380, 280}, {40, 40}}, {790, 100}, {D::up}), D::up, {{5, 334}, {790, 100}}, true},
        {"narrow margins, pushed left", input({{780, 280}, {10, 40}}, {790, 100}, {D::up}), D::up,
         {{8, 334}, {790, 100}}, true},
        // Larger than its container: the top and left edges stay inside.
        // ... and the frame is trimmed to the superview.
        {"taller than the container", tall, D::up, {{350, 50}, {100, 550}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = placePopover(c.in);
        ASSERT_TRUE(result.placement);
        EXPECT_EQ(result.placement->arrowDirection, c.direction);
        EXPECT_EQ(result.placement->frame, c.frame);
        EXPECT_EQ(result.placement->drawArrow, c.drawArrow);
    }
    EXPECT_FALSE(placePopover(input({{0, 0}, {10, 10}}, {100, 100}, {})).placement) << "no direction: the size only";
}

TEST(PopoverPlacement, AFittingPopoverLiesInItsContainerWithItsTipAwayFromTheCorners) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        const graphics::Size content{40 + 300 * unit(gen), 40 + 200 * unit(gen)};
        const Rect source{{760 * unit(gen), 560 * unit(gen)}, {10 + 30 * unit(gen), 10 + 30 * unit(gen)}};
        const auto result = placePopover(input(source, content));
        ASSERT_TRUE(result.placement);
        const auto& p = *result.placement;
        EXPECT_GE(p.frame.minX(), p.container.minX() - 1e-9);
        EXPECT_LE(p.frame.maxX(), p.container.maxX() + 1e-9);
        EXPECT_GE(p.frame.minY(), p.container.minY() - 1e-9);
        EXPECT_LE(p.frame.maxY(), p.container.maxY() + 1e-9);
        const double v = 0.2 * 14;
        if (p.arrowDirection == D::up || p.arrowDirection == D::down) {
            EXPECT_GE(p.tip.x, p.frame.minX() + v - 1e-9);
            EXPECT_LE(p.tip.x, p.frame.maxX() - v + 1e-9);
        } else if (p.arrowDirection != D::none) {
            EXPECT_GE(p.tip.y, p.frame.minY() + v - 1e-9);
            EXPECT_LE(p.tip.y, p.frame.maxY() - v + 1e-9);
        }
    }
}

// A window with a root controller and a button-sized source at the top.
struct PopoverFixture : ::testing::Test {
    void SetUp() override {
        dispatch::drainMainQueue();
        root->view()->setFrame({{0, 0}, {400, 300}});
        screen.window->setRootViewController(root);
        source->setFrame({{180, 10}, {40, 30}});
        root->view()->addSubview(source);
        behind->setFrame({{0, 200}, {400, 100}});
        root->view()->addSubview(behind);
        content->setPreferredContentSize({200, 100});
        popover->viewController = content;
        popover->sourceView = source;
        popover->willDismiss = [this] { ++willDismissCalls; };
        screen.window->update();
    }
    void TearDown() override { dispatch::drainMainQueue(); }
    void show() {
        present(*root, popover, false);
        screen.window->update();
    }
    void settle() {
        dispatch::drainMainQueue();
        screen.clock.advance(100ms);
        dispatch::drainMainQueue();
        screen.window->update();
    }

    toolkittest::TouchWindow screen;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::View> source = std::make_shared<ui::View>();
    std::shared_ptr<ui::Control> behind = std::make_shared<ui::Control>();
    std::shared_ptr<ui::ViewController> content = std::make_shared<ui::ViewController>();
    std::shared_ptr<Popover> popover = std::make_shared<Popover>();
    int willDismissCalls = 0;
};

TEST_F(PopoverFixture, PresentedBelowItsSourceWithItsContentAsAChild) {
    show();
    EXPECT_EQ(popover->superview(), root->view());
    EXPECT_EQ(content->parent(), root);
    EXPECT_EQ(popover->arrowDirection(), D::up);
    EXPECT_EQ(popover->frame(), (Rect{{100, 54}, {200, 100}}));
    ASSERT_TRUE(popover->shapeLayer());
    content->setPreferredContentSize({220, 120});
    EXPECT_EQ(popover->frame().size, (graphics::Size{220, 120})) << "follows its content";
}

// Under a desktop window's menu bar the content area is smaller than the window: a popover
// presented from a panel's controller is still hosted by the controller filling that area, not
// inside the panel.
TEST_F(PopoverFixture, UnderAMenuBarThePopoverIsHostedByTheControllerFillingTheContentArea) {
    struct MenuOwner final : ui::ApplicationDelegate {};
    ui::Application::setDelegate(std::make_shared<MenuOwner>());
    screen.window->update();
    ASSERT_TRUE(screen.window->menuBar());
    ASSERT_EQ(root->view()->bounds().size, screen.window->contentBounds().size);
    ASSERT_NE(root->view()->bounds().size, screen.window->bounds().size);
    auto panel = std::make_shared<ui::ViewController>();
    root->addChild(panel);
    panel->view()->setFrame({{0, 150}, {400, 100}});
    root->view()->addSubview(panel->view());
    panel->didMoveToParent(root.get());
    popover->sourceView = panel->view();
    present(*panel, popover, false);
    screen.window->update();
    ui::Application::setDelegate(nullptr);
    EXPECT_EQ(popover->superview(), root->view()) << "hosted over the whole content, not inside the panel";
    EXPECT_EQ(content->parent(), root);
    popover->dismiss(false);
    screen.window->update();
}

TEST_F(PopoverFixture, AnOutsideTapClosesItAndIsSwallowedButTheOpeningTouchIsNot) {
    int behindTouches = 0;
    behind->addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [&](ui::Control&) { ++behindTouches; });
    screen.touch(ui::TouchPhase::began, {200, 20}, 0ms);  // the touch that opens it
    show();
    screen.touch(ui::TouchPhase::ended, {200, 20});
    settle();
    EXPECT_EQ(popover->superview(), root->view()) << "the opening touch does not close it";

    screen.touch(ui::TouchPhase::began, {200, 250});
    screen.touch(ui::TouchPhase::ended, {200, 250});
    dispatch::drainMainQueue();
    EXPECT_TRUE(popover->isBeingDismissed()) << "fading out";
    settle();
    EXPECT_EQ(popover->superview(), nullptr);
    EXPECT_EQ(content->parent(), nullptr);
    EXPECT_EQ(behindTouches, 0) << "the tap was eaten";
    EXPECT_EQ(willDismissCalls, 1);

    // Without consuming, the tap also reaches the view below.
    popover->options.consumesTapForDismiss = false;
    show();
    screen.touch(ui::TouchPhase::began, {200, 250});
    screen.touch(ui::TouchPhase::ended, {200, 250});
    settle();
    EXPECT_EQ(popover->superview(), nullptr);
    EXPECT_EQ(behindTouches, 1);
}

TEST_F(PopoverFixture, DismissingTwiceCallsWillDismissOnceAndTheRequestSparesFloatingPanels) {
    show();
    popover->dismiss(true);
    popover->dismiss(true);
    settle();
    EXPECT_EQ(willDismissCalls, 1);
    EXPECT_EQ(popover->superview(), nullptr);

    show();
    Alert::notifications().post(Popover::REQUEST_DISMISS_NOTIFICATION);
    EXPECT_EQ(popover->superview(), nullptr) << "at once, no fade";
    EXPECT_EQ(willDismissCalls, 2);
}

// A menu opened from a row inside the popover closes with the popover (an Escape that closes the
// first popover of the screen), animated or not; a popover opened from elsewhere stays.
TEST_F(PopoverFixture, APopoverOpenedFromInsideAnotherClosesWithIt) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        show();
        auto row = std::make_shared<ui::View>(graphics::Rect{{10, 10}, {40, 20}});
        content->view()->addSubview(row);
        auto menu = std::make_shared<Popover>(std::make_shared<ui::ViewController>());
        menu->viewController->setPreferredContentSize({120, 80});
        menu->sourceView = row;
        present(*content, menu, false);
        auto other = std::make_shared<Popover>(std::make_shared<ui::ViewController>());
        other->viewController->setPreferredContentSize({120, 80});
        other->sourceView = behind;
        present(*root, other, false);
        screen.window->update();
        ASSERT_TRUE(menu->superview());
        popover->dismiss(animated);
        settle();
        EXPECT_EQ(popover->superview(), nullptr);
        EXPECT_EQ(menu->superview(), nullptr) << "its menu went with it";
        EXPECT_NE(other->superview(), nullptr) << "a popover from outside it stays";
        other->dismiss(false);
        settle();
    }
}

// A popover pointing at a view inside a collection cell is that cell's opened page: the cell
// pooled (its row gone, the cell free for another row), it closes once the pooling pass is over;
// torn off into a floating panel, it stands on its own and stays.
TEST_F(PopoverFixture, APopoverFromARowClosesWhenTheRowsCellIsPooledUnlessTornOff) {
    for (const bool tornOff : {false, true}) {
        SCOPED_TRACE(tornOff ? "torn off" : "pointing at its row");
        auto cell = std::make_shared<CollectionViewProCell>(Rect{{160, 0}, {80, 50}});
        root->view()->addSubview(cell);
        source->setFrame({{20, 10}, {40, 30}});
        cell->addSubview(source);
        popover = std::make_shared<Popover>(content);
        popover->sourceView = source;
        popover->options.canBeFloatingPanel = tornOff;
        show();
        EXPECT_EQ(cell->openedPage(), content);
        if (tornOff) {
            const graphics::Point grip{popover->frame().minX() + 100, popover->frame().minY() + 10};
            screen.touch(ui::TouchPhase::began, grip);
            for (int i = 1; i <= 5; ++i) screen.touch(ui::TouchPhase::moved, {grip.x + 8 * i, grip.y + 8 * i});
            screen.touch(ui::TouchPhase::ended, {grip.x + 40, grip.y + 40});
            settle();
            ASSERT_TRUE(popover->floatingPanelOrigin());
        }
        cell->cellWillBePooledForReuse();
        EXPECT_FALSE(cell->openedPage());
        EXPECT_EQ(popover->superview(), root->view()) << "not inside the pooling pass";
        settle();
        settle();
        EXPECT_EQ(popover->superview() != nullptr, tornOff);
        if (tornOff) popover->dismiss(false);
        cell->removeFromSuperview();
        settle();
    }
}

TEST_F(PopoverFixture, TornOffFromTheGrabAreaOnly) {
    popover->options.canBeFloatingPanel = true;
    show();
    const graphics::Point topLeft = popover->frame().origin;
    const auto drag = [&](double fromY) {
        const graphics::Point start{topLeft.x + 100, topLeft.y + fromY};
        screen.touch(ui::TouchPhase::began, start);
        for (int i = 1; i <= 5; ++i) screen.touch(ui::TouchPhase::moved, {start.x + 8 * i, start.y + 8 * i});
        screen.touch(ui::TouchPhase::ended, {start.x + 40, start.y + 40});
        settle();
    };
    drag(40);
    EXPECT_FALSE(popover->floatingPanelOrigin()) << "40 points below the top is not the grab area";
    drag(10);
    ASSERT_TRUE(popover->floatingPanelOrigin());
    EXPECT_GT(popover->frame().origin.x, topLeft.x);
    EXPECT_FALSE(popover->panelCloseButton()->isHidden());
    EXPECT_FALSE(popover->drawsArrow());
    Alert::notifications().post(Popover::REQUEST_DISMISS_NOTIFICATION);
    EXPECT_EQ(popover->superview(), root->view()) << "a floating panel stays";
    screen.touch(ui::TouchPhase::began, {5, 295});
    screen.touch(ui::TouchPhase::ended, {5, 295});
    settle();
    EXPECT_EQ(popover->superview(), root->view()) << "and ignores outside taps";
}

}  // namespace
}  // namespace pemlark::popover_test
