// Helpers over views and controllers: root controllers, superview chains, the nearest ancestor of
// a class, cancelling gestures in a tree, and the windowed top inset.
#include "engine/toolkit/extensions/ViewExtensions.hpp"

#include "engine/toolkit/extensions/Share.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Controllers are linked by addChild and views by addSubview. The view chain is outer, inner,
// plain, leafView, with a plain view between scroll views so that a search by class has something
// to pass over.
TEST(ViewExtensions, RootControllersAndSuperviewChains) {
    auto top = std::make_shared<ui::ViewController>();
    auto middle = std::make_shared<ui::ViewController>();
    auto leaf = std::make_shared<ui::ViewController>();
    top->addChild(middle);
    middle->addChild(leaf);
    EXPECT_EQ(findRootViewController(*leaf), top);
    EXPECT_EQ(findRootViewController(*top), top) << "no parent: itself";

    auto outer = std::make_shared<ui::ScrollView>();
    auto inner = std::make_shared<ui::ScrollView>();
    auto plain = std::make_shared<ui::View>();
    auto leafView = std::make_shared<ui::ScrollView>();
    outer->addSubview(inner);
    inner->addSubview(plain);
    plain->addSubview(leafView);
    EXPECT_TRUE(isDirectOrIndirectParent(*outer, *leafView)) << "a subview of a subview";
    EXPECT_TRUE(isDirectOrIndirectParent(*plain, *leafView));
    EXPECT_FALSE(isDirectOrIndirectParent(*leafView, *leafView)) << "not itself";
    // An unrelated view, made for this one call, shows that the answer depends on the chain and
    // not on the class.
    EXPECT_FALSE(isDirectOrIndirectParent(*std::make_shared<ui::View>(), *leafView));
    // The search starts above leafView, passes plain because it is no scroll view, and stops at
    // inner without going on to outer.
    EXPECT_EQ(findParentView<ui::ScrollView>(*leafView), inner) << "the receiver skipped, the nearest found";
    EXPECT_EQ(findParentView<ui::ScrollView>(*outer), nullptr);
}

TEST(ViewExtensions, CancellingGesturesKeepsEveryRecognizersEnabledState) {
    dispatch::drainMainQueue();
    auto window = std::make_shared<ui::Window>(graphics::Size{200, 200}, 1);
    auto parent = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {200, 200}});
    // The child covers its parent completely, so a touch at (10, 10) lands on the child and its
    // pan takes part.
    auto child = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {200, 200}});
    window->addSubview(parent);
    parent->addSubview(child);
    auto running = std::make_shared<ui::PanRecognizer>();
    std::string states;
    // Each state change appends its number, so the string is a full history: an unexpected extra
    // change would show as an extra digit.
    running->addTarget([&](ui::GestureRecognizer& r) { states += std::to_string(int(r.state())); });
    auto off = std::make_shared<ui::PanRecognizer>();
    // Cancelling by switching every recognizer off and on again would leave this one enabled; it
    // is here to catch that.
    off->setEnabled(false);
    child->addGestureRecognizer(running);
    parent->addGestureRecognizer(off);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, {10, 10}, 1);
    // The finger travels 50 points, enough for the pan to begin. Without a running gesture the
    // cancel below would have nothing to act on.
    ui::test::sendTouch(*window, 1, ui::TouchPhase::moved, {60, 10}, 1.01);
    ASSERT_EQ(states, "1");
    // Called on the parent although the running pan belongs to the child, so the call has to go
    // down through the subviews.
    cancelAllGestureRecognizersInHierarchy(*parent);
    EXPECT_EQ(states, "14") << "the pan in the child's tree was cancelled";
    EXPECT_TRUE(running->isEnabled());
    EXPECT_FALSE(off->isEnabled());
}

TEST(ViewExtensions, AWindowedScreenKeepsNoTopInset) {
    auto controller = std::make_shared<ui::ViewController>();
    // Starts from an inset other than zero; otherwise the expectation would hold even if the
    // update did nothing.
    controller->setAdditionalSafeAreaInsets({.top = 20});
    updateWindowedSafeAreaInset(*controller, 0.5f);
    EXPECT_EQ(controller->additionalSafeAreaInsets(), ui::EdgeInsets{});
}

// Share keeps the open sheet in a single slot that all callers see. The test calls the completion
// handlers itself, in place of a user closing the sheets, and so chooses the order in which they
// end.
TEST(Share, TheOpenSheetIsHeldUntilACompletionRunsAndASecondShareReplacesIt) {
    auto from = std::make_shared<ui::ViewController>();
    from->view()->setFrame({{0, 0}, {400, 300}});
    std::vector<bool> outcomes;
    std::vector<bool> sheetAlive;
    // Records whether each completion was handed its sheet, since the slot may already be empty
    // when it runs.
    const auto note = [&](std::shared_ptr<ui::ActivityViewController> sheet, bool completed) {
        outcomes.push_back(completed);
        sheetAlive.push_back(sheet != nullptr);
    };
    const auto first = Share::share("/tmp/a.png", *from, note);
    EXPECT_EQ(Share::currentController(), first);
    EXPECT_EQ(first->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
    ASSERT_NE(first->sheetPresentationController(), nullptr);
    EXPECT_EQ(first->sheetPresentationController()->preferredCornerRadius, 10);

    const auto second = Share::share("/tmp/b.png", *from, note);
    EXPECT_EQ(Share::currentController(), second) << "the second share replaces the first";
    // The slot holds the second sheet at this point, yet the end of the first one empties it.
    first->completionWithItemsHandler(false);  // the first sheet cancelled
    EXPECT_EQ(Share::currentController(), nullptr) << "any completion clears the slot";
    // The slot is already empty here, and the completion still receives its own sheet, as the
    // second true in sheetAlive shows.
    second->completionWithItemsHandler(true);
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    EXPECT_EQ(sheetAlive, (std::vector<bool>{true, true}));

    // Without an optional completion the sheet's own still clears the slot.
    const auto third = Share::share("/tmp/c.png", *from);
    // This also shows that the handler can be called when no completion was passed to share.
    third->completionWithItemsHandler(false);
    EXPECT_EQ(Share::currentController(), nullptr);
}

}  // namespace
}  // namespace pemlark
