// The expanding tool-options bar and its items: the disclosure width, what addItems leaves to
// refresh, a refresh that collapses a bar no longer expandable, widths in compact mode, enabled
// conditions, expansion (twice, touches below the bar, the mask's outline as drawn), and the
// items' kinds: dropdowns of modes and of actions, the popover button, press animations inside
// and outside a bar, the slider's lift and its history.
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"

#include "ToolkitTestSupport.hpp"
#include "TouchWindow.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/toolbar/DoubleToolbarButton.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {

// A mode of a test tool's dropdown.
enum class ExpandingTestMode : uint8_t { pen, marker, brush };
// Pen gets the brush icon while marker and brush share the eraser, so icons cannot tell those two
// apart; the dropdown test compares titles instead.
std::shared_ptr<const ui::Image> toolbarButtonIcon(ExpandingTestMode mode) {
    return (mode == ExpandingTestMode::pen ? Icon::tools_brush : Icon::tools_eraser).image();
}
// The mode dropdown test passes no titles of its own and expects these strings both on the item
// and in its menu, so a changed word here must change there too.
std::string toolbarButtonLabel(ExpandingTestMode mode) {
    return mode == ExpandingTestMode::pen ? "Pen" : mode == ExpandingTestMode::marker ? "Marker" : "Brush";
}

namespace {

using namespace std::chrono_literals;
using Mode = ExpandingTestMode;

// A bar 680 × 50 at the top of a headless window with a controller to present from.
struct BarFixture : ::testing::Test {
    // The root view fills the 700 × 300 window and the bar takes its top 50 points, which leaves
    // 250 points below for the expanded container and for touches on it. The last update lays the
    // bar out before a test reads frames.
    void SetUp() override {
        test::useProgramLook();
        screen.window->setRootViewController(root);
        root->view()->setFrame({{0, 0}, {700, 300}});
        bar = ExpandingToolbar::make({{0, 0}, {680, 50}});
        root->view()->addSubview(bar);
        screen.window->update();
    }
    // Moves the test's own clock instead of sleeping, then updates the window, so that running
    // animations reach their end values. Tests call it before they read heights or label alphas;
    // what must be seen while an animation still runs is read before it.
    void settle() {
        screen.clock.advance(1s);
        screen.window->update();
    }
    // The tests give the root controller as presenter, so a shown menu is one of its children.
    // Returns the first one found, or null when no menu is up; callers run a window update after
    // the press before they look.
    std::shared_ptr<ActionsPopover> shownMenu() const {
        for (const auto& child : root->children())
            if (auto menu = std::dynamic_pointer_cast<ActionsPopover>(child)) return menu;
        return nullptr;
    }

    // Declared first and so destroyed last: the bar and the root controller go before the window
    // that shows them.
    toolkittest::TouchWindow screen{{700, 300}};
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ExpandingToolbar> bar;
};

// Tries all four combinations of the two flags. disclosureWidth() follows the flags at once,
// whereas the stack's left constraint and spacing are read only after a refresh has carried them
// over.
TEST_F(BarFixture, TheDisclosureWidthIsZeroWheneverTheBarIsNotExpandable) {
    struct Case {
        bool expandable, compact;
        double width;
    };
    // One bar goes through all the cases, so each refresh must also replace what the case before
    // left: the left constraint runs 87, 50, 0, 0 and the spacing 16, 6, 16, 6.
    for (const Case c : {Case{true, false, 87}, Case{true, true, 50}, Case{false, false, 0}, Case{false, true, 0}}) {
        // The flags print as digits: \"10\" is an expandable bar at full size, \"01\" a compact
        // one that cannot expand.
        SCOPED_TRACE(std::to_string(c.expandable) + std::to_string(c.compact));
        bar->expandable = c.expandable;
        bar->compactMode = c.compact;
        EXPECT_EQ(bar->disclosureWidth(), c.width);
        bar->refresh();
        EXPECT_EQ(bar->container()->stackViewLeftConstraint()->constant(), c.width);
        // Spacing depends on compactness alone; a bar that is not expandable still gets 6 or 16.
        EXPECT_EQ(bar->container()->stackView()->spacing(), c.compact ? 6 : 16);
    }
}

TEST_F(BarFixture, AddedItemsWaitForRefreshForWidthsSpacingAndConditions) {
    auto item = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    // Gives the same 100 as the width at creation, so the constraint reads 100 before the refresh
    // whichever of the two is used, and 60 after it.
    item->dynamicPreferredWidth = [] { return 100.0; };
    int enabledAsked = 0;
    // Counts how often it is asked, to show that addItems leaves it alone and one refresh asks
    // exactly once. It answers false, so an early evaluation would also show in the item's alpha.
    item->setEnabledCondition([&] {
        ++enabledAsked;
        return false;
    });
    // Set before the items are added: the width of 100 just after addItems then proves that
    // compact mode is applied by refresh and not by adding.
    bar->compactMode = true;
    bar->addItems({item});
    EXPECT_EQ(item->expandingToolbar(), bar);
    EXPECT_EQ(item->widthConstraint()->constant(), 100);
    EXPECT_EQ(item->alpha(), 1);
    EXPECT_EQ(enabledAsked, 0);
    // 19 is neither of the two spacings a refresh sets, 6 and 16, so it can only be read while
    // none has run on this bar.
    EXPECT_EQ(bar->container()->stackView()->spacing(), 19) << "the container's own until refresh";

    bar->refresh();
    EXPECT_EQ(item->widthConstraint()->constant(), 60) << "100 × 0.6";
    EXPECT_EQ(item->alpha(), 0.6);
    EXPECT_FALSE(item->isUserInteractionEnabled());
    EXPECT_EQ(enabledAsked, 1);
    EXPECT_EQ(item->label()->font()->pointSize(), ExpandingToolbarItem::COMPACT_TITLE_FONT_SIZE);
    // The constraint holds 60 already; the frame follows only once the window has laid out. This
    // update also clears the pending layout, without which the needsLayout check after the next
    // refresh would prove nothing.
    screen.window->update();
    EXPECT_NEAR(item->frame().size.width, 60, 1e-9);
    bar->refresh();
    EXPECT_EQ(item->widthConstraint()->constant(), 60);
    EXPECT_FALSE(bar->container()->stackView()->needsLayout()) << "the same width is not set again";

    // Touches at the disabled item reach none of its buttons.
    const graphics::Point centre = item->convertToView(graphics::Point{30, 20}, nullptr);
    // The point is the middle of an item 60 wide and 40 high, converted to window coordinates
    // because the hit test starts at the window. Nothing hit, or a view behind the item, are both
    // right answers; only the item's own subtree is wrong.
    const auto hit = screen.window->hitTest(centre);
    EXPECT_FALSE(hit && hit->isDescendant(*item)) << "ignored while disabled";
    EXPECT_NE(hit, item->button());

    // Clearing the condition changes nothing by itself. The next refresh has to restore both
    // things the disabled state took away, the full alpha and the user interaction.
    item->enabledCondition = nullptr;
    bar->refresh();
    EXPECT_EQ(item->alpha(), 1) << "no condition: enabled";
    EXPECT_TRUE(item->isUserInteractionEnabled());
}

TEST_F(BarFixture, EachKindKeepsItsShareOfTheWidthInCompactMode) {
    auto single = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    auto twin = DoubleToolbarButton::create(Icon::tools_brush.image(), Icon::tools_eraser.image(), "Both");
    auto slider = ExpandingSliderToolbarItem::create("Size");
    bar->addItems({single, twin, slider});
    bar->compactMode = true;
    bar->refresh();
    EXPECT_EQ(single->widthConstraint()->constant(), 60);
    EXPECT_EQ(twin->widthConstraint()->constant(), 120);
    // The slider keeps 0.8 of its width where the single button keeps 0.6: 206 × 0.8 = 164.8. The
    // tolerance is there because the product is not exact in binary.
    EXPECT_NEAR(slider->widthConstraint()->constant(), 206 * 0.8, 1e-9);
    // Leaving compact mode must give the full widths again, so a refresh has to start from the
    // preferred width and not from the constraint, which still says 60 or 164.8.
    bar->compactMode = false;
    bar->refresh();
    EXPECT_EQ(single->widthConstraint()->constant(), 100);
    EXPECT_EQ(slider->widthConstraint()->constant(), 206);
}

TEST_F(BarFixture, ExpandingGrowsTheContainerAndItemsAndTouchesBelowTheBarReachIt) {
    auto item = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    int presses = 0;
    item->set([&] { ++presses; });
    int changes = 0;
    bar->onExpansionChanged = [&] { ++changes; };
    bar->addItems({item});
    bar->refresh();
    settle();
    EXPECT_EQ(item->label()->alpha(), 0) << "the first refresh collapses";
    // At y 80 the point is under the bar's 50 points but within the 100 of the expanded container.
    // It serves both as a point of the bar and as one of the window, which works because the bar
    // sits at the window's origin.
    const graphics::Point below{bar->frame().origin.x + 300, 80};
    EXPECT_FALSE(bar->pointInside(below));

    // A tap on the triangle opens the bar.
    const auto& triangle = *bar->disclosureButton()->button();
    const graphics::Point tip = triangle.convertToView(graphics::Point{12, 19}, nullptr);
    // Checked before the tap, so that a touch landing on another view fails here and is not
    // mistaken for a toggle that does nothing.
    const auto tapped = screen.window->hitTest(tip);
    EXPECT_EQ(tapped.get(), &triangle);
    screen.touch(ui::TouchPhase::began, tip);
    screen.touch(ui::TouchPhase::ended, tip);
    // The state and the callback change with the tap itself, before any animation time has passed;
    // the heights and the label's alpha are read only after settle().
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_EQ(changes, 1);
    settle();
    EXPECT_EQ(bar->containerHeight()->constant(), ExpandingToolbar::EXPANDED_CONTAINER_HEIGHT);
    EXPECT_EQ(bar->container()->height, 100);
    EXPECT_EQ(item->heightConstraint()->constant(), 60);
    EXPECT_EQ(item->label()->alpha(), 1);
    EXPECT_TRUE(bar->pointInside(below));
    const auto hit = screen.window->hitTest(below);
    ASSERT_TRUE(hit);
    // Either answer will do, since at x 300 the point may lie on the container's bare ground or on
    // something inside it.
    EXPECT_TRUE(hit.get() == bar->container().get() || hit->isDescendant(*bar->container()));

    // A second expand of an item already there starts nothing.
    const auto animator = item->animator();
    // Animators are compared by identity: had the second call started an animation, the item would
    // hold another animator than the one kept from the first expansion.
    item->expand();
    EXPECT_EQ(item->animator(), animator);

    // The item's button under a touch in the grown part.
    const graphics::Rect f = item->convertToView(item->bounds(), nullptr);
    // The touch is 5 points above the item's lower edge, at 55 of its 60 points. A collapsed item
    // is only 40 high, so this spot exists only while the bar is open.
    screen.touch(ui::TouchPhase::began, {f.origin.x + f.size.width / 2, f.maxY() - 5});
    screen.touch(ui::TouchPhase::ended, {f.origin.x + f.size.width / 2, f.maxY() - 5});
    EXPECT_EQ(presses, 1);

    // Closes through the button's method instead of a touch. It must report through the same
    // callback, which brings the count to 2, and lead back to 40 for the item and 50 for the
    // container.
    bar->disclosureButton()->toggle();
    settle();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(item->heightConstraint()->constant(), 40);
    EXPECT_EQ(bar->container()->height, 50);
}

TEST_F(BarFixture, ARefreshOfABarNoLongerExpandableCollapsesItWithAnimationAndHidesTheTriangle) {
    // The bar has to be opened while it is still expandable, as the refresh under test needs
    // something to collapse.
    bar->disclosureButton()->toggle();
    settle();
    ASSERT_TRUE(bar->isExpanded());
    bar->expandable = false;
    bar->refresh();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_FALSE(bar->disclosureButton()->isOpen());
    EXPECT_TRUE(bar->disclosureButton()->isHidden());
    EXPECT_EQ(bar->disclosureButton()->transform(), graphics::AffineTransform::identity);
    // Read before settle(), because a second on the clock would finish the animation and the
    // animator would no longer be active. The flags, the hidden triangle and its reset transform
    // are there at once.
    ASSERT_TRUE(bar->animator());
    EXPECT_EQ(bar->animator()->state(), ui::AnimatingState::active) << "collapsing, animated";
    settle();
    EXPECT_EQ(bar->container()->height, 50);
    bar->expandable = true;
    bar->refresh();
    EXPECT_TRUE(bar->disclosureButton()->isHidden()) << "never shown again";
}

TEST(ExpandingToolbarMask, DrawnAtOneRowItIsTheRectangleAtTwoTheDisclosureColumnIsCutAway) {
    struct Case {
        double height;
        graphics::Point point;
        bool inside;
    };
    // At height 50 the whole 300 × 50 row is inside and y 90 is below the path. At 100 the lower
    // left is missing: (10, 90) is out while (60, 90) and, in the first row, (10, 40) are in. (2,
    // 60) shows that the cut has begun by y 60 at the left edge.
    const Case cases[] = {
        {50, {1, 1}, true},   {50, {1, 49}, true},  {50, {299, 49}, true}, {50, {10, 90}, false},
        {100, {10, 90}, false}, {100, {60, 90}, true}, {100, {10, 40}, true}, {100, {2, 60}, false},
        {100, {299, 99}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        // A context of its own for each case keeps one drawing from showing in the next. It is 100
        // high even for the mask of 50, so that y 90 can be probed there too.
        auto context = graphics::BitmapContext::make(300, 100);
        ASSERT_TRUE(context.ok());
        (*context)->setFillColor({0, 0, 0, 1});
        (*context)->beginPath();
        (*context)->addPath(expandingToolbarMaskPath(300, c.height));
        (*context)->fillPath(graphics::FillRule::winding);
        const std::byte* pixels = (*context)->pixels();
        // Four bytes make a pixel and the fourth is alpha: for (60, 90) the offset is 90 rows plus
        // 60 × 4 + 3 = 243 bytes. The row length comes from the context, as rows may be longer
        // than 300 × 4.
        const auto alpha = uint8_t(pixels[int64_t(c.point.y) * (*context)->bytesPerRow() + int64_t(c.point.x) * 4 + 3]);
        // Half coverage decides, so the test does not depend on the exact alpha of a smoothed
        // edge.
        EXPECT_EQ(alpha > 128, c.inside) << int(alpha);
    }
}

// The setter turns marker into brush, which makes the chosen mode and the resulting one differ.
// Choosing the second entry must therefore end with \"Brush\"; an item that simply showed the
// choice would say \"Marker\".
TEST_F(BarFixture, AModeDropdownShowsWhatTheModelTookAfterAChoice) {
    Mode mode = Mode::pen;
    auto item = SingleToolbarButton::createDropdown<Mode>(
        {Mode::pen, Mode::marker, Mode::brush}, [&] { return mode; },
        [&](const Mode& m) { mode = m == Mode::marker ? Mode::brush : m; },  // the model refuses marker
        root);
    EXPECT_EQ(item->title(), "Pen");
    EXPECT_EQ(item->widthConstraint()->constant(), SingleToolbarButton::DROPDOWN_WIDTH);
    bar->addItems({item});
    bar->refresh();
    item->press();
    screen.window->update();
    const auto menu = shownMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 3u);
    EXPECT_EQ(menu->actions[0].actions[1].title, "Marker");
    EXPECT_EQ(menu->options.actionHeight, 44);
    EXPECT_EQ(menu->options.width, 150);
    // Group 0, action 1: all modes lie in one group in the order given, so this is marker.
    menu->tap(0, 1);
    EXPECT_EQ(mode, Mode::brush);
    EXPECT_EQ(item->title(), "Brush") << "what getCurrentMode gives, not the choice";
    // Changed behind the item's back, without a press or a menu, so only the refresh can bring the
    // title up to date.
    mode = Mode::pen;
    bar->refresh();
    EXPECT_EQ(item->title(), "Pen") << "every refresh shows the current mode";
}

TEST_F(BarFixture, DropdownsOfActionsShowNothingWhenEmptyOrWithoutTheirPresenter) {
    // The closure hands out this vector as it is at the moment of the press, so filling it later
    // shows whether a second press asks again.
    std::vector<ActionsPopover::Group> groups{{}, {}};
    auto item = SingleToolbarButton::createDropdown(Icon::tools_brush.image(), "More", [&] { return groups; }, root,
                                                    ActionsPopover::Options{.width = 260});
    item->press();
    screen.window->update();
    EXPECT_FALSE(shownMenu()) << "only empty groups";
    // The first group stays empty; one action in any group is enough for the menu to appear.
    groups[1].actions.push_back({"Copy", nullptr, [] {}});
    item->press();
    screen.window->update();
    const auto menu = shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->options.width, 260) << "given options replace the defaults";
    // The given options name only a width, so the height is the one Options starts with, 38, and
    // not the 44 of a mode dropdown.
    EXPECT_EQ(menu->options.actionHeight, 38);

    auto presenter = std::make_shared<ui::ViewController>();
    auto orphan = SingleToolbarButton::createDropdown(Icon::tools_brush.image(), "More", [&] { return groups; },
                                                      presenter);
    // Drops the test's own reference. That presenter() is null afterwards shows that the item did
    // not keep the controller alive. The groups hold an action by now, so the lack of a presenter
    // is all that stops the menu.
    presenter.reset();
    orphan->press();  // nothing to present from
    EXPECT_EQ(orphan->presenter(), nullptr);
}

TEST_F(BarFixture, APopoverButtonPresentsWhatItsClosureGives) {
    std::shared_ptr<ui::ViewController> content;
    // The closure sees the variable by reference: while it is null the press gets no content and
    // presents nothing, and once it is set the same item presents that very controller.
    auto item = SingleToolbarButton::createWithPopover(Icon::tools_brush.image(), "Shape", root, [&] {
        return content ? std::optional(SingleToolbarButton::PopoverContent{content, std::nullopt}) : std::nullopt;
    });
    item->press();
    EXPECT_TRUE(root->children().empty());
    content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize({120, 80});
    item->press();
    screen.window->update();
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0], content);
}

TEST_F(BarFixture, PressAnimationsRunOnlyInsideABar) {
    // Never added to a bar, so the pressed look must leave its alpha and transform as they were.
    auto loose = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    loose->setTintToPressed();
    EXPECT_EQ(loose->alpha(), 1);
    EXPECT_EQ(loose->transform(), graphics::AffineTransform::identity);

    auto item = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    auto twin = DoubleToolbarButton::create(Icon::tools_brush.image(), Icon::tools_eraser.image(), "Both");
    bar->addItems({item, twin});
    bar->refresh();
    item->setTintToPressed();
    // Alpha and transform take their pressed values at once, so no settle() is needed. In the
    // transform, a is the horizontal scale and d the vertical one.
    EXPECT_EQ(item->alpha(), 0.6);
    EXPECT_NEAR(item->transform().a, 0.9, 1e-12);
    item->setTintToNormal();
    EXPECT_EQ(item->alpha(), 1);
    EXPECT_EQ(item->transform(), graphics::AffineTransform::identity);
    // Only the pressed half reacts: its image shrinks to 0.8, where a single button shrinks as a
    // whole to 0.9, and the left image keeps its alpha.
    twin->setRightToPressed();
    EXPECT_EQ(twin->rightImage()->alpha(), 0.6);
    EXPECT_NEAR(twin->rightImage()->transform().d, 0.8, 1e-12);
    EXPECT_EQ(twin->leftImage()->alpha(), 1);
    twin->setTransformToNormal();
    EXPECT_EQ(twin->rightImage()->alpha(), 1);
}

TEST_F(BarFixture, APressOnEitherHalfRunsItsClosureAndReevaluatesEveryItem) {
    auto twin = DoubleToolbarButton::create(Icon::tools_brush.image(), Icon::tools_eraser.image(), "Both");
    auto other = SingleToolbarButton::create(Icon::tools_brush, "Brush", 100);
    bool on = false;
    // Depends on a flag that only the left half's closure sets. No refresh is called after the
    // touches, so a changed tint on this item must come from the press on its neighbour.
    other->setTintCondition([&] { return on; });
    std::vector<std::string> pressed;
    twin->setOnLeftPress([&] {
        pressed.push_back("left");
        on = true;
    });
    twin->setOnRightPress([&] { pressed.push_back("right"); });
    bar->addItems({twin, other});
    bar->refresh();
    settle();
    EXPECT_EQ(other->backgroundColor(), ui::Color::clear());
    const graphics::Rect f = twin->convertToView(twin->bounds(), nullptr);
    // 20 points in from either end lie in different halves of the button, left first. The frame
    // was taken after settle(), when layout had placed the button.
    for (const double x : {f.origin.x + 20, f.maxX() - 20}) {
        screen.touch(ui::TouchPhase::began, {x, f.origin.y + 20});
        screen.touch(ui::TouchPhase::ended, {x, f.origin.y + 20});
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(other->backgroundColor(), theme::colors().accent_2) << "the press re-evaluated the tint";
    EXPECT_EQ(other->imageView()->tintColor(), theme::colors().selectedForeground);
}

TEST_F(BarFixture, TheSliderRisesWhenExpandedAndKeepsItsFirstHistory) {
    auto item = ExpandingSliderToolbarItem::create("Size");
    bar->addItems({item});
    bar->refresh();
    // The slider sits on the centre line while the bar is closed; only the expansion moves it, by
    // the lift checked after settle().
    EXPECT_EQ(item->centerYConstraint()->constant(), 0);
    bar->disclosureButton()->toggle();
    settle();
    EXPECT_EQ(item->centerYConstraint()->constant(), ExpandingSliderToolbarItem::EXPANDED_SLIDER_LIFT);
    EXPECT_EQ(item->slider()->thumb()->frame().size.width, 30) << "the big thumb";

    auto first = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    auto second = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    item->connect(first->editHistory());
    item->connect(second->editHistory());
    // The second connect must not replace the first. The recogniser refers to its history weakly,
    // so the managers have to live until this line for lock() to give anything.
    EXPECT_EQ(item->slider()->dragRec()->continuousGestureHistoryContext.history.lock(), first->editHistory());
}

TEST(SingleToolbarButtonLook, ItsTitleIsItsTooltipAndItsIconHasTheSideToolbarsSize) {
    auto item = SingleToolbarButton::create(Icon::tool_controls_subtract, "Subtract", 100);
    EXPECT_EQ(item->toolTip(), "Subtract") << "the collapsed bar shows no label";
    // No bar or window is involved: a frame and a forced layout are enough to place the icon. In a
    // row 40 high an icon of 32 starts at y 4, so that its middle, 4 + 16, is at 20.
    item->setFrame({{0, 0}, {100, ExpandingToolbarItem::COLLAPSED_HEIGHT}});
    item->layoutIfNeeded();
    const graphics::Rect icon = item->imageView()->frame();
    EXPECT_EQ(icon.size, (graphics::Size{32, 32})) << "as large as a side toolbar's icon, not a bare glyph";
    EXPECT_DOUBLE_EQ(icon.minY() + icon.height() / 2, ExpandingToolbarItem::COLLAPSED_HEIGHT / 2) << "centred in the collapsed bar";
    // The tooltip must follow a later title as well, not just the one given at creation.
    item->setTitle("Add");
    EXPECT_EQ(item->toolTip(), "Add");
}

}  // namespace
}  // namespace pemlark
