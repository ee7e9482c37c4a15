// The constraint helpers and the mobile constraint sets, the hit-test views and the
// synchronised scroll views.
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "engine/toolkit/views/HittestViews.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"

#include "TouchWindow.hpp"
#include "platform/ui/core/Layer.hpp"
#include "tests/testkit/ui/LayoutConflicts.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

// Checks layout helpers, touch routing and linked scrolling on small view trees built by hand. The
// constraint tests run a layout pass before they read frames, while the size class test reads only
// active and hidden flags. The touch tests ask a window, or a view directly, which view a point
// reaches. The scrolling test logs callbacks into a string, so that one comparison checks both
// their order and their number.
TEST(LayoutConstraints, FillPinsTheChildInsideTheInsets) {
    auto parent = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {300, 200}});
    auto child = std::make_shared<ui::View>();
    parent->addSubview(child);
    // The insets run top, left, bottom, right: x is 20 and y is 10, the width 300 - 20 - 40 = 240
    // and the height 200 - 10 - 30 = 160.
    fill(parent, child, {10, 20, 30, 40});
    ui::layoutPinnedViews(*parent);
    EXPECT_EQ(child->frame(), (graphics::Rect{{20, 10}, {240, 160}}));
    // Left on, the child's own frame would be turned into constraints that compete with the four
    // pins.
    EXPECT_FALSE(child->translatesAutoresizingMaskIntoConstraints());
}

// The screens' programs fail a test whose required constraints conflict, and the failure names
// the constraint that gave way: the later of two required widths.
TEST(LayoutConstraints, ARequiredConstraintThatGivesWayFailsTheTestNamingIt) {
    auto parent = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {300, 200}});
    parent->setAccessibilityIdentifier("conflict.parent");
    auto child = std::make_shared<ui::View>();
    parent->addSubview(child);
    fill(parent, child);
    // The pins already force a width of 300, so a required width of 100 cannot hold beside them.
    const auto narrower = child->widthAnchor().constraintEqualToConstant(100);
    // Passes only if the block raises exactly one non-fatal failure containing this text.
    // Activation and layout are both inside, so it does not matter which of them reports.
    EXPECT_NONFATAL_FAILURE(
        {
            narrower->setActive(true);
            ui::layoutPinnedViews(*parent);
        },
        "View in \"conflict.parent\".width == 100");
    EXPECT_EQ(child->frame().size.width, 300) << "the earlier pins hold";
    // Reported once: the next pass over the same constraints is quiet.
    parent->setNeedsLayout();
    // Runs outside the macro, so a second report would fail this test.
    ui::layoutPinnedViews(*parent);
}

// One width constraint pair and two views with visibility entries. The members are initialised
// before the constructor's body runs, although they are written below it, so the body can already
// use them.
struct MobileSets {
    MobileSets() {
        parent->addSubview(child);
        // The first constraint goes to defaultConstraints and the second to mobileConstraints at
        // the same index, so a pair shares its index.
        manager.add(child->widthAnchor().constraintEqualToConstant(100), child->widthAnchor().constraintEqualToConstant(50));
        // The last value is the hidden state while the named class is current, and the opposite
        // applies in the other class: onlyMobile is hidden under default_, notMobile under mobile.
        manager.viewVisibilityEntries = {{onlyMobile, MobileConstraintsManager::SizeClass::mobile, false},
                                         {notMobile, MobileConstraintsManager::SizeClass::mobile, true}};
    }
    std::shared_ptr<ui::View> parent = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {300, 200}});
    std::shared_ptr<ui::View> child = std::make_shared<ui::View>();
    std::shared_ptr<ui::View> onlyMobile = std::make_shared<ui::View>();
    std::shared_ptr<ui::View> notMobile = std::make_shared<ui::View>();
    MobileConstraintsManager manager;
};

TEST(LayoutConstraints, AMobileSwitchTradesTheSetsAndTheViews) {
    using SizeClass = MobileConstraintsManager::SizeClass;
    MobileSets s;
    EXPECT_TRUE(s.manager.defaultConstraints[0]->isActive());
    EXPECT_FALSE(s.manager.mobileConstraints[0]->isActive()) << "waits for a switch";
    s.manager.setSizeClass(SizeClass::mobile);
    EXPECT_FALSE(s.manager.defaultConstraints[0]->isActive());
    EXPECT_TRUE(s.manager.mobileConstraints[0]->isActive());
    EXPECT_FALSE(s.onlyMobile->isHidden());
    EXPECT_TRUE(s.notMobile->isHidden());
    // Set again after another change: nothing is touched.
    s.manager.mobileConstraints[0]->setActive(false);
    s.manager.setSizeClass(SizeClass::mobile);
    // Had the repeated call applied the sets again, the constraint switched off by hand would be
    // active.
    EXPECT_FALSE(s.manager.mobileConstraints[0]->isActive());
    // Added while mobile: the default constraint is active at once, reconciled at the next change.
    s.manager.add(s.child->heightAnchor().constraintEqualToConstant(10), s.child->heightAnchor().constraintEqualToConstant(5));
    EXPECT_TRUE(s.manager.defaultConstraints[1]->isActive());
    s.manager.setSizeClass(SizeClass::default_);
    EXPECT_TRUE(s.manager.defaultConstraints[0]->isActive());
    EXPECT_FALSE(s.manager.mobileConstraints[1]->isActive());
    EXPECT_TRUE(s.onlyMobile->isHidden());
    EXPECT_FALSE(s.notMobile->isHidden());
    EXPECT_EQ(s.manager.currentSizeClass, SizeClass::default_);

    // With no constraints and no entries, a switch still records the class.
    MobileConstraintsManager empty;
    empty.setSizeClass(SizeClass::mobile);
    EXPECT_EQ(empty.currentSizeClass, SizeClass::mobile);
}

TEST(HittestViews, APassthroughBackgroundLetsTouchesThroughAndAShieldSwallowsAllButOne) {
    toolkittest::TouchWindow screen;
    auto behind = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {400, 300}});
    auto overlay = std::make_shared<HittestPassthroughView>(graphics::Rect{{0, 0}, {400, 300}});
    auto button = std::make_shared<ui::View>(graphics::Rect{{10, 10}, {50, 50}});
    overlay->addSubview(button);
    screen.window->addSubview(behind);
    screen.window->addSubview(overlay);
    // Only the overlay itself lets touches fall through; its subviews still take theirs, as the
    // button does at (20, 20).
    EXPECT_EQ(screen.window->hitTest({200, 200}), behind);
    EXPECT_EQ(screen.window->hitTest({20, 20}), button);

    auto shield = std::make_shared<HittestBlockingView>(graphics::Rect{{100, 100}, {10, 10}});
    auto field = std::make_shared<ui::View>(graphics::Rect{{200, 200}, {60, 30}});
    // The field lies under both the overlay and the shield, so a touch reaches it only if each of
    // them declines the point.
    behind->addSubview(field);
    shield->passthroughView = field;
    screen.window->addSubview(shield);
    EXPECT_EQ(shield->hitTest({-50, -50}), shield) << "also outside its own bounds";
    EXPECT_EQ(screen.window->hitTest({210, 210}), field) << "the chosen view takes its touches";
    // The window point (210, 210) is (110, 110) in the shield's coordinates, as its origin is
    // (100, 100). The last check below uses that same spot once the field is gone.
    EXPECT_FALSE(shield->pointInside(shield->convertFromView(graphics::Point{210, 210}, nullptr)));
    behind->addSubview(std::make_shared<ui::View>());
    // Both the superview's hold on the field and the local pointer are dropped while the shield
    // still has it set as its pass-through view.
    field->removeFromSuperview();
    field.reset();
    EXPECT_EQ(shield->hitTest({110, 110}), shield) << "its pass-through view gone, it takes everything";
}

TEST(HittestViews, ALayerViewIsBackedByItsLayerKind) {
    CALayerView<ui::GradientLayer> strip;
    EXPECT_NE(dynamic_cast<ui::GradientLayer*>(&strip.layer()), nullptr);
    // Same address: typedLayer gives the view's one layer under its concrete type, not a second
    // layer.
    EXPECT_EQ(&strip.typedLayer(), &strip.layer());
}

TEST(SynchronizedScrollView, OffsetsFollowAxisByAxisOneLevelDeep) {
    using Direction = SynchronizedScrollView::ScrollDirection;
    auto source = SynchronizedScrollView::make({{0, 0}, {100, 80}});
    auto follower = SynchronizedScrollView::make({{0, 0}, {100, 80}});
    // Five frame widths wide but only one frame high. The vertical offsets below are still
    // accepted, so setContentOffset does not limit them to the content.
    EXPECT_EQ(source->contentSize(), (graphics::Size{500, 80}));
    std::string log;
    source->onDidScroll = [&] { log += "source "; };
    follower->onDidScroll = [&] { log += "follower "; };
    source->addSyncTarget(follower, Direction::horizontal);
    // The two views now target each other. Without the one-level limit, a scroll could be passed
    // back and forth between them.
    follower->addSyncTarget(source, Direction::horizontal);
    follower->setContentOffset({0, 7});
    // Moving the follower logs too, so the log is emptied before the scroll under test.
    log.clear();

    source->setContentOffset({120, 40});
    EXPECT_EQ(follower->contentOffset(), (graphics::Point{120, 7})) << "x taken, its own y kept";
    EXPECT_EQ(log, "follower source ") << "one level deep, the target first";
    log.clear();
    source->setContentOffset({120, 40});
    EXPECT_EQ(log, "") << "the same offset again";

    source->inputScrollDirection = Direction::vertical;
    // x stays at 120 because only the vertical part of the new offset is let through.
    source->setContentOffset({150, 60});
    EXPECT_EQ(source->contentOffset(), (graphics::Point{120, 60})) << "only vertically";
    source->inputScrollDirection = Direction::none;
    log.clear();
    source->setContentOffset({10, 10});
    EXPECT_EQ(source->contentOffset(), (graphics::Point{120, 60})) << "does not move";
    EXPECT_EQ(follower->contentOffset(), (graphics::Point{120, 7})) << "and its follower gets the unchanged offset";
    // The refused offset is first taken and then written back, and oldContentOffset holds the
    // value before that second write: (10, 10), not the (120, 60) from before the call.
    EXPECT_EQ(source->oldContentOffset, (graphics::Point{10, 10})) << "before the limit's own write";
}

}  // namespace
}  // namespace pemlark
