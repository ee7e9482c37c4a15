// Declarative toolbars: placement with fixed, flexible and centred items, label widths, groups and
// states evaluated at every refresh, highlights and tints, presses and popovers, the title, and
// a picture of a toolbar in light and dark.
#include "engine/toolkit/toolbar/Toolbar.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using Item = std::shared_ptr<ToolbarItem>;

// A label button of the width (its own frame), as tall as the toolbar.
Item labelOf(double width, bool centred = false) {
    // The fixed width replaces the measured width of the title, so the expected positions do not
    // depend on a font.
    auto item = ToolbarItem::title("x", {.fixedButtonWidth = width});
    // The centring call hands back an item, which lets both branches return the same type.
    return centred ? item->tryToKeepCentered() : item;
}
Item flexible() { return ToolbarItem::flexibleSpace(); }

std::shared_ptr<Toolbar> horizontalBar(std::vector<Item> items, double width = 300) {
    auto bar = Toolbar::make(Toolbar::Direction::horizontal);
    // The frame comes before the groups, because giving the groups lays them out at once, against
    // the size the bar has then.
    bar->view()->setFrame({{0, 0}, {width, 50}});
    // One group with an empty condition, which counts as shown.
    bar->setGroups({ToolbarItemGroup::make({}, std::move(items))});
    return bar;
}

// The frames of the toolbar's buttons along the axis: (start, length).
std::vector<std::pair<double, double>> spans(const Toolbar& bar) {
    // Spaces have no button and are passed over, as are buttons outside the view tree, which is
    // how hidden items and left-out groups appear. The order is that of the items and not of their
    // positions.
    std::vector<std::pair<double, double>> out;
    for (const auto& group : bar.groups())
        for (const auto& item : group->items)
            if (item->type.button && item->type.button->superview())
                out.emplace_back(item->type.button->frame().minX(), item->type.button->frame().width());
    return out;
}

// Flexible spaces share what the fixed lengths leave over, except around a centred item, where
// they are split unevenly to bring that item to the middle of the bar.
TEST(Toolbar, PlacesItemsBackToBackWithFlexibleAndCentredSpaces) {
    struct Case {
        const char* label;
        std::vector<Item> items;
        std::vector<std::pair<double, double>> expected;
    };
    // All bars are 300 long, so a centred 50 should start at (300 - 50) / 2 = 125. With 40 before
    // and 100 after, 110 is free: 125 - 40 = 85 goes before and 25 after. With 200 after, just 10
    // is free, less than the 85 needed, so each space gets 5 and the item starts at 45. With 200
    // before, the middle is already passed: the first space gets 0 and the second all 30.
    const Case cases[] = {
        {"one label between two flexible spaces", {flexible(), labelOf(50), flexible()}, {{125, 50}}},
        {"a centred item between equal neighbours",
         {labelOf(40), flexible(), labelOf(50, true), flexible(), labelOf(40)},
         {{0, 40}, {125, 50}, {260, 40}}},
        {"a centred item with a wider last one: 85 before, 25 after",
         {labelOf(40), flexible(), labelOf(50, true), flexible(), labelOf(100)},
         {{0, 40}, {125, 50}, {200, 100}}},
        {"centring needs more than the free space: even shares",
         {labelOf(40), flexible(), labelOf(50, true), flexible(), labelOf(200)},
         {{0, 40}, {45, 50}, {100, 200}}},
        {"the items before already pass the middle: nothing before, all after",
         {labelOf(200), flexible(), labelOf(50, true), flexible(), labelOf(20)},
         {{0, 200}, {200, 50}, {280, 20}}},
        {"no flexible space before the centred item", {labelOf(40), labelOf(50, true), flexible()}, {{0, 40}, {40, 50}}},
        {"no flexible spaces: packed from the leading margin", {labelOf(40), labelOf(50)}, {{0, 40}, {40, 50}}},
        {"fixed spaces count as lengths", {ToolbarItem::space(10), labelOf(40), ToolbarItem::space(5), labelOf(50)},
         {{10, 40}, {55, 50}}},
        {"items that do not fit run beyond the end", {labelOf(200), flexible(), labelOf(200)}, {{0, 200}, {200, 200}}},
        {"a hidden flexible space takes nothing",
         {ToolbarItem::flexibleSpace([] { return true; }), labelOf(50), flexible()}, {{0, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The bar receives the very items of the case, since copying the list copies pointers.
        // Each case therefore makes its own and uses them for one bar.
        auto bar = horizontalBar(c.items);
        EXPECT_EQ(spans(*bar), c.expected);
        for (const auto& group : bar->groups())
            for (const auto& item : group->items)
                if (item->type.button) {
                    EXPECT_EQ(item->type.button->frame().height(), 50) << "as tall as the bar";
                }
    }
}

TEST(Toolbar, MarginsVerticalBarsAndScrolling) {
    if (!test::useProgramLook()) PEMLARK_MISSING() << "Adwaita is not installed";
    // Leading and trailing margins along the axis; the cross margins do not count.
    auto bar = horizontalBar({flexible(), labelOf(50), flexible()});
    // Top, left, bottom, right. Along the axis 300 - 20 - 80 = 200 remains; the label leaves 150,
    // 75 for each space, so it starts at 20 + 75 = 95.
    bar->layoutMargins = {30, 20, 30, 80};
    // The margins are a plain field and setting them moves nothing; the refresh applies them.
    bar->refresh();
    EXPECT_EQ(spans(*bar), (std::vector<std::pair<double, double>>{{95, 50}}));

    // A vertical bar of width 50: image buttons are 50 × 50, placed down the column.
    auto column = Toolbar::make(Toolbar::Direction::vertical);
    column->view()->setFrame({{0, 0}, {50, 300}});
    auto a = ToolbarItem::image(Icon::tools_brush.image());
    auto b = ToolbarItem::image(Icon::tools_eraser.image());
    // An image button is as long as the bar is thick, here 50. The second therefore starts at 50 +
    // 8 = 58.
    column->setGroups({ToolbarItemGroup::make({}, {a, ToolbarItem::space(8), b})});
    EXPECT_EQ(a->type.button->frame(), (graphics::Rect{{0, 0}, {50, 50}}));
    EXPECT_EQ(b->type.button->frame(), (graphics::Rect{{0, 58}, {50, 50}}));

    // A scrollable bar: the content runs to the end of the last item, the leading margin included.
    auto scrolling = Toolbar::make(Toolbar::Direction::horizontal, {.scrollable = true});
    scrolling->view()->setFrame({{0, 0}, {100, 40}});
    // Set before the groups, so the layout that follows uses them without a separate refresh.
    scrolling->layoutMargins = {0, 10, 0, 10};
    scrolling->setGroups({ToolbarItemGroup::make({}, {labelOf(80), labelOf(80)})});
    ASSERT_TRUE(scrolling->scrollView());
    // 10 + 80 + 80 = 170. The trailing margin of 10 is not part of the content's length.
    EXPECT_EQ(scrolling->scrollView()->contentSize(), (graphics::Size{170, 40}));
}

// Squeezing takes length from the buttons alone; the space between them keeps its 8 points.
TEST(Toolbar, AColumnTooShortForItsButtonsSqueezesThemEvenlyDownToAMinimum) {
    struct Case {
        const char* label;
        double height;
        double button;  // the length of each button down the column
    };
    // Five 50-point buttons and an 8-point space in columns of several heights.
    const Case cases[] = {
        {"room enough", 300, 50},
        {"short", 208, 40},
        {"too short for the minimum", 100, Toolbar::MINIMUM_SQUEEZED_BUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto column = Toolbar::make(Toolbar::Direction::vertical);
        column->view()->setFrame({{0, 0}, {50, c.height}});
        std::vector<std::shared_ptr<ToolbarItem>> items;
        for (int i = 0; i < 5; ++i) items.push_back(ToolbarItem::image(Icon::tools_brush.image()));
        // Both lists point to the same buttons. The space goes into the copy alone, so the loop
        // below can go through the buttons by index.
        std::vector<std::shared_ptr<ToolbarItem>> laid = items;
        laid.insert(laid.begin() + 2, ToolbarItem::space(8));
        column->setGroups({ToolbarItemGroup::make({}, laid)});
        // The expected start of the next button, carried on from the end of the last one. The
        // space sits after the second button, hence the extra 8 at index 1; at a height of 208 the
        // starts are 0, 40, 88, 128 and 168.
        double y = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const graphics::Rect f = items[i]->type.button->frame();
            EXPECT_DOUBLE_EQ(f.height(), c.button) << "button " << i;
            EXPECT_DOUBLE_EQ(f.width(), 50) << "as wide as the column";
            EXPECT_DOUBLE_EQ(f.minY(), y) << "button " << i;
            y = f.maxY() + (i == 1 ? 8 : 0);
        }
    }
}

// A scrollable column squeezes its buttons as far as a plain one, and scrolls to the rest; grown to
// hold them all, it shows them from the start again.
TEST(Toolbar, AScrollableColumnTooShortForItsSqueezedButtonsScrollsToTheRest) {
    auto column = Toolbar::make(Toolbar::Direction::vertical, {.scrollable = true});
    column->view()->setFrame({{0, 0}, {50, 100}});
    std::vector<std::shared_ptr<ToolbarItem>> items;
    for (int i = 0; i < 5; ++i) items.push_back(ToolbarItem::image(Icon::tools_brush.image()));
    column->setGroups({ToolbarItemGroup::make({}, items)});
    // Kept as a name so the expectations follow the constant: five buttons at the minimum make a
    // content of 5 * m, and the last one starts at 4 * m.
    const double m = Toolbar::MINIMUM_SQUEEZED_BUTTON;
    EXPECT_EQ(items[4]->type.button->frame(), (graphics::Rect{{0, 4 * m}, {50, m}}));
    const std::shared_ptr<ui::ScrollView>& scroll = column->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->contentSize(), (graphics::Size{50, 5 * m}));
    // Scrolls to the very end: the largest offset is the content's length minus the visible 100.
    scroll->setBounds({{0, 5 * m - 100}, {50, 100}});
    column->view()->setFrame({{0, 0}, {50, 300}});
    // Gives the scroll view its new height but keeps the old offset, so that it is left to the
    // refresh to return to the start.
    scroll->setBounds({scroll->contentOffset(), {50, 300}});
    column->refresh();
    // At 300 the five buttons fit at full length, 5 * 50 = 250, and the last one starts at 4 * 50
    // = 200. Nothing is left to scroll to, so the offset must be 0.
    EXPECT_EQ(items[4]->type.button->frame(), (graphics::Rect{{0, 200}, {50, 50}})) << "unsqueezed";
    EXPECT_EQ(scroll->contentOffset(), (graphics::Point{0, 0}));
}

// A button keeps its size while a press or hover scales it: refreshes meanwhile (a popover opening
// from it) place it by its own size, so opening a menu again and again never widens it.
TEST(Toolbar, AScaledButtonKeepsItsSizeAcrossRefreshes) {
    auto help = ToolbarItem::title("Help");
    auto bar = horizontalBar({help, flexible(), labelOf(40)});
    // Taken from the bounds, which a transform leaves alone; the frame is the box around the
    // scaled button.
    const graphics::Size natural = help->type.button->bounds().size;
    help->type.button->setTransform({1.08, 0, 0, 1.08, 0, 0});
    // Several refreshes, because an error here adds up: reading the size back from the scaled
    // frame would widen the button by 1.08 each time, about 1.26 after three.
    for (int refresh = 0; refresh < 3; ++refresh) bar->refresh();
    EXPECT_EQ(help->type.button->bounds().size, natural);
    // The transform has to go before the frame can be compared with the natural size.
    help->type.button->setTransform({});
    EXPECT_EQ(help->type.button->frame(), (graphics::Rect{{0, 0}, natural}));
}

TEST(Toolbar, LabelWidthsFollowTheTitleTheLimitAndTheInsets) {
    auto probe = ToolbarItem::title("Brush size and strength");
    // An item sizes its button when it is made, before any toolbar holds it, so the natural width
    // can be read straight away.
    const double natural = probe->type.button->frame().width();
    ASSERT_GT(natural, 92) << "a title wider than the limit";
    auto capped = ToolbarItem::title("Brush size and strength")->set(80);
    // Setting the limit is followed by an explicit update of the frame, as there is no toolbar
    // here whose refresh would do it.
    capped->updateButtonFrame(*capped->type.button);
    // The title is wider than 80, so the limit decides. The height stands at 50, and its source
    // says that the toolbar determines it.
    EXPECT_EQ(capped->type.button->frame().size, (graphics::Size{80, 50}));
    EXPECT_EQ(capped->type.size.height, ToolbarItem::DimensionSource::toolbar);

    // The insets are added once to each dimension: 80 + 10 = 90 wide and 50 + 6 = 56 high. With
    // insets the height comes from the button's own frame and no longer from the toolbar.
    auto inset = ToolbarItem::title("Brush size and strength", {.buttonInsets = graphics::Point{10, 6}});
    inset->set(80);
    inset->updateButtonFrame(*inset->type.button);
    EXPECT_EQ(inset->type.button->frame().size, (graphics::Size{90, 56}));
    EXPECT_EQ(inset->type.size.height, ToolbarItem::DimensionSource::ownFrame);

    // The dynamic width wins over the fixed one, and a changed dynamic label sizes the button.
    std::string text = "A";
    // The closure reads the variable by reference, so a later change of the text is picked up at
    // the next refresh. The variable has to outlive the refreshes of the bar.
    auto dynamic = ToolbarItem::title("A", {.dynamicLabel = [&] { return text; }, .fixedButtonWidth = 40});
    auto bar = horizontalBar({dynamic});
    EXPECT_EQ(dynamic->type.button->frame().width(), 40);
    std::optional<double> width = 70;
    auto sized = ToolbarItem::title("B", {.fixedButtonWidth = 40, .dynamicButtonWidth = [&] { return width; }});
    EXPECT_EQ(sized->type.button->frame().width(), 70);
    // The dynamic width may return no value. The fixed 40 then applies again, once the frame is
    // updated.
    width.reset();
    sized->updateButtonFrame(*sized->type.button);
    EXPECT_EQ(sized->type.button->frame().width(), 40) << "no dynamic value: the fixed width";
    text = "A much longer title";
    // With the fixed width still in place the button would stay at 40 whatever its title. Clearing
    // it lets the new title set the width.
    dynamic->fixedButtonWidth.reset();
    bar->refresh();
    EXPECT_EQ(dynamic->type.button->title(), text);
    EXPECT_GT(dynamic->type.button->frame().width(), 100);
}

// Conditions are closures that a toolbar asks again at each refresh. Changing a variable they read
// does nothing on screen until that refresh.
TEST(Toolbar, EveryRefreshEvaluatesGroupsAndStatesAgain) {
    bool showMiddle = true, enabled = true, hidden = false;
    int contexts = 0;
    auto first = labelOf(40), middle = labelOf(60), last = labelOf(50);
    // Conditions can also be set on a finished item, here before the bar gets its groups and first
    // evaluates them.
    last->enabledCondition = [&] { return enabled; };
    last->hiddenCondition = [&] { return hidden; };
    // The context closure counts the refreshes: one when the bar is made and one when it gets its
    // groups. Setting the frame in between adds none.
    auto bar = Toolbar::make(Toolbar::Direction::horizontal, {.refreshContext = [&] { ++contexts; }});
    bar->view()->setFrame({{0, 0}, {300, 50}});
    bar->setGroups({ToolbarItemGroup::make({}, {first}), ToolbarItemGroup::make([&] { return showMiddle; }, {middle}),
                    ToolbarItemGroup::make({}, {last})});
    EXPECT_EQ(contexts, 2) << "made, then given the groups";
    EXPECT_EQ(spans(*bar), (std::vector<std::pair<double, double>>{{0, 40}, {40, 60}, {100, 50}}));
    // The item learns its toolbar when the groups are set. The link is weak, so an item does not
    // keep its bar alive.
    EXPECT_EQ(first->toolbar.lock(), bar);

    showMiddle = false;
    enabled = false;
    bar->refresh();
    EXPECT_EQ(contexts, 3);
    // A left-out group loses its buttons from the view tree. Its 60 points are given up too, so
    // the last label moves from 100 to 40.
    EXPECT_EQ(middle->type.button->superview(), nullptr) << "the group is left out";
    EXPECT_EQ(spans(*bar), (std::vector<std::pair<double, double>>{{0, 40}, {40, 50}})) << "the rest close up";
    EXPECT_FALSE(last->type.button->isEnabled());

    hidden = true;
    bar->refresh();
    EXPECT_TRUE(last->type.button->isHidden());
    // A hidden item is marked hidden and also taken out of the view tree.
    EXPECT_EQ(last->type.button->superview(), nullptr);
}

// Each image button is 50 long, so the six start at 0, 50, 100, 150, 200 and 250; the expected
// highlight frames are measured from these.
TEST(Toolbar, HighlightsAndTints) {
    if (!test::useProgramLook()) PEMLARK_MISSING() << "Adwaita is not installed";
    bool lit = true;
    auto plain = ToolbarItem::image(Icon::tools_pointer.image());
    auto highlighted = ToolbarItem::image(Icon::tools_brush.image(), {.highlighted = [&] {
        return ToolbarItem::HighlightStyleConditionResult::highlightedIf(lit);
    }});
    // Colour, corner radius and insets, the insets as top, left, bottom, right with four different
    // values so that a mix-up would show.
    const ToolbarItem::HighlightStyle custom{ui::Color(1, 0, 0, 1), 10.0, ui::EdgeInsets{1, 2, 3, 4}};
    auto styled = ToolbarItem::image(Icon::tools_eraser.image(), {.highlighted = [&] {
        return ToolbarItem::HighlightStyleConditionResult::styled(custom);
    }});
    auto unstyled = ToolbarItem::image(Icon::tools_fill.image(), {.highlighted = [] {
        return ToolbarItem::HighlightStyleConditionResult::styled(std::nullopt);
    }});
    auto ownTint = ToolbarItem::image(Icon::tools_text.image());
    ownTint->tintColor = ui::Color(0, 1, 0, 1);
    auto group = ToolbarItemGroup::make({}, {plain, highlighted, styled, unstyled, ownTint});
    // Gives a tint to the whole group. An item's own tint goes before it, and so does the tint of
    // a highlight; the last item is in another group and falls back to the toolbar's default.
    group->tint(ui::Color(0, 0, 1, 1));
    auto defaulted = ToolbarItem::image(Icon::tools_path.image());
    auto bar = Toolbar::make(Toolbar::Direction::horizontal);
    bar->view()->setFrame({{0, 0}, {400, 50}});
    bar->setGroups({group, ToolbarItemGroup::make({}, {defaulted})});

    EXPECT_EQ(highlighted->highlightView->superview(), bar->view());
    // The default insets are 3 on every side: the button at 50 gives 50 + 3 = 53 and 50 - 6 = 44.
    EXPECT_EQ(highlighted->highlightView->frame(), (graphics::Rect{{53, 3}, {44, 44}}));
    EXPECT_EQ(highlighted->highlightView->layer().cornerRadius(), 4);
    EXPECT_EQ(highlighted->highlightView->backgroundColor(), themeToolbarItemHighlight());
    EXPECT_EQ(highlighted->type.button->tintColor(), themeSelectedForeground());
    // Later subviews are drawn over earlier ones, so the highlight must come first or it would
    // cover the icon. A highlight that is missing yields the end of the list and fails the
    // comparison as well.
    const auto& subviews = bar->view()->subviews();
    const auto behind = std::find(subviews.begin(), subviews.end(), highlighted->highlightView);
    const auto button = std::find(subviews.begin(), subviews.end(), highlighted->type.button);
    EXPECT_LT(behind, button) << "the highlight lies behind its button";

    // From the button at 100: x 100 + 2 = 102, y 1, width 50 - 2 - 4 = 44 and height 50 - 1 - 3 =
    // 46.
    EXPECT_EQ(styled->highlightView->frame(), (graphics::Rect{{102, 1}, {44, 46}}));
    EXPECT_EQ(styled->highlightView->layer().cornerRadius(), 10);
    EXPECT_EQ(styled->highlightView->backgroundColor(), ui::Color(1, 0, 0, 1));
    EXPECT_EQ(unstyled->highlightView->superview(), nullptr) << "a style without a value does not highlight";
    EXPECT_EQ(plain->highlightView->superview(), nullptr);

    EXPECT_EQ(plain->type.button->tintColor(), ui::Color(0, 0, 1, 1)) << "the group's tint";
    EXPECT_EQ(ownTint->type.button->tintColor(), ui::Color(0, 1, 0, 1)) << "the item's own";
    EXPECT_EQ(defaulted->type.button->tintColor(), Toolbar::defaultTintColor());
    // The default belongs to the class and not to one bar. A bar that already exists takes it up
    // at its next refresh.
    Toolbar::setDefaultTintColor(themeForeground().withAlphaComponent(0.7));
    bar->refresh();
    EXPECT_EQ(defaulted->type.button->tintColor(), themeForeground().withAlphaComponent(0.7)) << "read at every refresh";
    // Set back because later tests in the same process would otherwise get the changed tint.
    Toolbar::setDefaultTintColor(themeForeground());

    // Once the condition fails, the highlight view leaves the tree and the button returns to the
    // tint of its group.
    lit = false;
    bar->refresh();
    EXPECT_EQ(highlighted->highlightView->superview(), nullptr);
    EXPECT_EQ(highlighted->type.button->tintColor(), ui::Color(0, 0, 1, 1));
}

// Sends real touches to toolbars in a window. The presenter's view fills that window and holds
// both the bar and the popovers, so a popover can be found among its subviews.
class ToolbarPresses : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{400, 300}, 1);
        presenter = std::make_shared<ui::ViewController>();
        window->addSubview(presenter->view());
        presenter->view()->setFrame(window->bounds());
    }
    std::shared_ptr<Toolbar> place(std::vector<Item> items) {
        // Counts the refreshes, including the one on creation and the one when the groups are set;
        // a test that wants the effect of a press resets the counter first.
        auto bar = Toolbar::make(Toolbar::Direction::horizontal, {.refreshContext = [this] { ++refreshes; }});
        presenter->view()->addSubview(bar->view());
        bar->view()->setFrame({{0, 0}, {400, 50}});
        bar->setGroups({ToolbarItemGroup::make({}, std::move(items))});
        return bar;
    }
    void tap(const Item& item, double hold = 0.05) {
        const graphics::Rect b = item->type.button->bounds();
        // The centre of the button in its own coordinates, converted to the window's, which the
        // touches use.
        const graphics::Point at = item->type.button->convertToView(graphics::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2}, nullptr);
        const double t = ui::mediaTime();
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, at, t);
        // A short hold does not move the clock at all: the finger goes down and up at the same
        // instant. Just a hold above 0.1 s steps the time while the finger is down, which gives a
        // long press the chance to fire.
        if (hold > 0.1) testkit::advanceAndDrainSeconds(clock, hold);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, at, ui::mediaTime());
    }
    // The popover shown over the presenter's view, if any.
    std::shared_ptr<Popover> shownPopover() const {
        // Finds the first popover by its type. It returns null when there is none, so tests can
        // check for absence as well.
        for (const auto& v : presenter->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<Popover>(v)) return p;
        return nullptr;
    }
    ToolbarItem::PopoverProvider popoverOf(std::shared_ptr<ui::ViewController> content) {
        // The content is captured by value and shared with the closure, so it lives as long as the
        // item that holds the provider.
        return [this, content] { return ToolbarItem::PopoverContent{presenter, content, std::nullopt}; };
    }

    // Made before the window and destroyed after it, since the members are torn down in reverse
    // order.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    int refreshes = 0;
    uint64_t touch = 0;
};

TEST_F(ToolbarPresses, APressRunsTheActionAndRefreshesItsToolbar) {
    std::string log;
    auto item = labelOf(60);
    item->action = [&](Button& b) { log += b.title().value_or("?"); };
    auto bar = place({item});
    // Drops the refreshes counted while the bar was being set up, so that the 1 below is due to
    // the press.
    refreshes = 0;
    tap(item);
    EXPECT_EQ(log, "x");
    EXPECT_EQ(refreshes, 1);
    // The bar's view is still held by the presenter's view, so the button stays in the window and
    // can be pressed. What goes is the toolbar that the item refers to weakly.
    bar.reset();
    tap(item);  // the toolbar is gone: the action still runs, nothing refreshes
    EXPECT_EQ(log, "xx");
}

TEST_F(ToolbarPresses, PopoversShowOnlyWithTheirConditionAndAPresenter) {
    auto content = std::make_shared<ui::ViewController>();
    // A popover without its condition never shows.
    auto noCondition = labelOf(50);
    // Set on the finished item, without the condition that the next item gets along with its
    // popover.
    noCondition->popover = popoverOf(content);
    // With one that holds, a press shows it.
    auto shown = ToolbarItem::title("p", {.if_ = ToolbarItem::True, .popover = popoverOf(content)});
    // Without a presenter nothing is shown.
    auto nowhere = ToolbarItem::title("n", {.if_ = ToolbarItem::True, .popover = [content] {
        return ToolbarItem::PopoverContent{nullptr, content, std::nullopt};
    }});
    auto bar = place({noCondition, shown, nowhere});
    tap(noCondition);
    EXPECT_EQ(shownPopover(), nullptr);
    // The two items that should show nothing are tapped before the one that does, so no open
    // popover can mislead their checks.
    tap(nowhere);
    EXPECT_EQ(shownPopover(), nullptr);
    tap(shown);
    const auto popover = shownPopover();
    ASSERT_TRUE(popover);
    // The popover shows the provider's controller and is anchored to the button that was pressed.
    EXPECT_EQ(popover->viewController, content);
    EXPECT_EQ(popover->sourceView.lock(), shown->type.button);
}

// When an item has both, the length of the press decides between them. A popover alone opens on a
// plain tap.
TEST_F(ToolbarPresses, WithAnActionAndAPopoverATapActsAndALongPressOpens) {
    int acted = 0;
    auto content = std::make_shared<ui::ViewController>();
    auto item = ToolbarItem::title("both", {.action = [&](Button&) { ++acted; }, .if_ = ToolbarItem::True,
                                            .popover = popoverOf(content)});
    // The recognizer exists as soon as the item is made with both an action and a popover, before
    // it is in a toolbar.
    ASSERT_TRUE(item->longPressRecognizer());
    EXPECT_FALSE(item->longPressRecognizer()->continuousGestureHistoryContext.history.lock());
    auto bar = place({item});
    tap(item);
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(shownPopover(), nullptr);
    // The clock moves 0.6 s with the finger still down, long enough for the long press to be
    // recognised.
    tap(item, 0.6);
    EXPECT_TRUE(shownPopover());
    EXPECT_FALSE(labelOf(40)->longPressRecognizer()) << "only items with both have the long press";
}

TEST(Toolbar, TitlesAndAccessibilityIdentifiers) {
    auto bar = horizontalBar({labelOf(40)});
    // Without a title there is no spacer; the optional is empty rather than 0.
    EXPECT_FALSE(bar->titleSpacerWidth());
    bar->layoutMargins.left = 10;
    // Lays the title out at once, with the margin set just before: it starts at 24, which is 14
    // past the margin of 10, and is as tall as the bar.
    bar->setTitle("Layers");
    ASSERT_TRUE(bar->titleLabel());
    EXPECT_EQ(bar->titleLabel()->text(), "Layers");
    EXPECT_EQ(bar->titleLabel()->frame().minX(), 24);
    EXPECT_EQ(bar->titleLabel()->frame().height(), 50);
    EXPECT_GT(*bar->titleSpacerWidth(), 20);
    // The spacer is as wide as the title's label, so the room kept for the title follows its text.
    EXPECT_EQ(*bar->titleSpacerWidth(), bar->titleLabel()->frame().width());
    bar->refresh();
    EXPECT_EQ(bar->titleLabel()->superview(), bar->view()) << "a refresh keeps the title";

    // The identifier has to be on the view before the item is made, since the item takes it over
    // at that moment.
    auto badge = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {20, 20}});
    badge->setAccessibilityIdentifier("toolbar.badge");
    auto viewItem = ToolbarItem::buttonView(badge);
    EXPECT_EQ(viewItem->accessibilityId, "toolbar.badge");
    // The wrapped view stops taking touches, which leaves them to the button around it.
    EXPECT_FALSE(badge->isUserInteractionEnabled());
    auto plain = labelOf(30);
    // The call can stand in a chain because it returns the same item, not a copy.
    EXPECT_EQ(plain->withAccessibilityId("toolbar.plain"), plain);
    EXPECT_FALSE(plain->accessibilityId) << "the builder stores nothing";
    auto ids = horizontalBar({viewItem, plain});
    // The item's identifier has reached its button by the time the toolbar has placed it.
    EXPECT_EQ(viewItem->type.button->accessibilityIdentifier(), "toolbar.badge");
}

TEST(Toolbar, APictureOfAToolbarInLightAndDark) {
    if (!test::useProgramLook()) PEMLARK_MISSING() << "Adwaita is not installed";
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    // Four pictures, each appearance at each scale, with a new window for every one, as the scale
    // is fixed when the window is made.
    for (const bool dark : {false, true})
        for (const int scale : {1, 2}) {
            auto window = std::make_shared<ui::Window>(graphics::Size{520, 50}, scale);
            window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
            auto bar = Toolbar::make(Toolbar::Direction::horizontal);
            window->addSubview(bar->view());
            bar->view()->setFrame(window->bounds());
            bar->layoutMargins = {0, 8, 0, 8};
            // One closure without captures, used for the brush to show a lit button in the
            // picture.
            auto hl = [] { return ToolbarItem::HighlightStyleConditionResult::highlightedIf(true); };
            // The centred title cannot reach the middle here. The margin of 8 and the five buttons
            // before it take 8 + 5 * 50 = 258 of the 260 points to the middle, so the first
            // flexible space gets nothing and what is free goes to the second.
            bar->setGroups({ToolbarItemGroup::make({}, {ToolbarItem::image(Icon::features_undo.image()),
                                                        ToolbarItem::image(Icon::features_redo.image()),
                                                        ToolbarItem::flexibleSpace(),
                                                        ToolbarItem::image(Icon::tools_brush.image(), {.highlighted = hl}),
                                                        ToolbarItem::image(Icon::tools_eraser.image()),
                                                        ToolbarItem::image(Icon::tools_smudge.image()),
                                                        ToolbarItem::title("Frame 12")->tryToKeepCentered(),
                                                        ToolbarItem::image(Icon::tools_fill.image()),
                                                        ToolbarItem::flexibleSpace(),
                                                        ToolbarItem::image(Icon::features_layers.image()),
                                                        ToolbarItem::image(Icon::general_more.image())})});
            // The name carries appearance and scale, for example "toolbar-dark@2x", so that the
            // four pictures do not overwrite one another.
            test::expectWindowGolden(*window, dir, "toolkit",
                                     std::string("toolbar-") + (dark ? "dark" : "light") + "@" + std::to_string(scale) + "x");
        }
}

}  // namespace
}  // namespace pemlark
