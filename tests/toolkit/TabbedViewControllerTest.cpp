// The tabbed screen: what replacing the tabs and selecting one do, the column's width in compact
// mode and the delegate's width reports, row heights, the dropdown and toolbar forms of the
// tabs, and the rows: icon and name placement in regular and compact layouts (also on pooled
// rows), the highlight with a supplementary view, taps inside it, and the unselected opacity.
#include "engine/toolkit/navigation/TabbedViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/navigation/TabCell.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using Tab = TabbedViewController::Tab;

class TabsHeard final : public TabbedViewControllerDelegate {
public:
    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) override {
        selected.push_back(tab.text());
    }
    void tabbedViewControllerDidChangeTabWidth(TabbedViewController&, double width) override { widths.push_back(width); }
    std::vector<std::string> selected;
    std::vector<double> widths;
};

// A content view that records for which tab it is shown.
class SharedPage final : public ui::View, public TabbedView {
public:
    void setSelectedTabId(const GUID& tab) override { shownFor.push_back(tab.text()); }
    std::vector<std::string> shownFor;
};

Tab makeTab(const std::string& id, bool icon = true) {
    return Tab(GUID(id), "Tab " + id, icon ? Icon::tools_brush.image() : nullptr);
}

class Tabbed : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(graphics::Size{600, 400}, 1);
        tabs = std::make_shared<TabbedViewController>();
        heard = std::make_shared<TabsHeard>();
        tabs->delegate = heard;
    }
    // Loads the view in the window with the tabs, a page per tab, and shows the first.
    void load(std::vector<Tab> list) {
        tabs->setTabs(std::move(list));
        for (const Tab& t : tabs->tabs()) {
            auto page = std::make_shared<ui::View>();
            page->setAccessibilityIdentifier("page." + t.id.text());
            tabs->set(page, t.id);
        }
        tabs->view()->setFrame({{0, 0}, {600, 400}});
        window->addSubview(tabs->view());
        window->layoutIfNeeded();
        tabs->refresh();
        window->layoutIfNeeded();
    }
    std::shared_ptr<TabCell> row(const std::string& id) {
        return std::dynamic_pointer_cast<TabCell>(tabs->tabCollectionView()->cell(GUID(id)));
    }
    std::string shown() {
        const auto v = tabs->currentlyVisibleView();
        return v ? v->accessibilityIdentifier() : "";
    }
    graphics::Rect inContainer(TabCell& cell, ui::View& view) {
        window->layoutIfNeeded();
        return view.convertToView(view.bounds(), cell.container().get());
    }
    void tap(graphics::Point p) {
        ui::test::sendTouch(*window, 1, ui::TouchPhase::began, p, ui::mediaTime());
        testkit::advanceAndDrainSeconds(clock, 0.05);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, p, ui::mediaTime());
        testkit::advanceAndDrainSeconds(clock, 0.5);
        window->layoutIfNeeded();
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TabbedViewController> tabs;
    std::shared_ptr<TabsHeard> heard = std::make_shared<TabsHeard>();
};

TEST_F(Tabbed, ReplacingTabsSelectsTheNewFirstAndSelectingIsReportedOnce) {
    load({makeTab("a"), makeTab("b"), makeTab("c")});
    EXPECT_EQ(tabs->selectedTabId(), GUID("a"));
    EXPECT_EQ(shown(), "page.a");

    tabs->selectTab(GUID("b"));
    EXPECT_EQ(shown(), "page.b");
    EXPECT_EQ(heard->selected, std::vector<std::string>{"b"});
    EXPECT_EQ(tabs->tabCollectionView()->primarySelection(), GUID("b"));
    tabs->selectTab(GUID("b"));
    EXPECT_EQ(heard->selected.size(), 1u) << "reselecting is silent";

    tabs->setTabs({makeTab("c"), makeTab("b")});
    EXPECT_EQ(tabs->selectedTabId(), GUID("c")) << "the new first tab, though b is still listed";
    EXPECT_EQ(shown(), "page.b") << "nothing is shown by replacing the tabs";
    tabs->setTabs({});
    EXPECT_EQ(tabs->selectedTabId(), GUID("c")) << "an empty list keeps the selection";
}

TEST_F(Tabbed, ATabWithoutContentKeepsThePreviousContentAndSaysSo) {
    load({makeTab("a"), makeTab("b"), makeTab("lost")});
    tabs->set(nullptr, GUID("lost"));
    const test::LoggedLines log;
    tabs->selectTab(GUID("lost"));
    const std::string out = log.text();
    EXPECT_NE(out.find("No view registered for tab id lost!"), std::string::npos) << out;
    EXPECT_EQ(shown(), "page.a");
    EXPECT_EQ(tabs->selectedTabId(), GUID("lost"));
    EXPECT_EQ(heard->selected, std::vector<std::string>{"lost"});
    EXPECT_EQ(tabs->tabCollectionView()->primarySelection(), GUID("lost"));
}

TEST_F(Tabbed, OneContentViewServesSeveralTabs) {
    auto page = std::make_shared<SharedPage>();
    tabs->setTabs({makeTab("a"), makeTab("b")});
    tabs->set(page, GUID("a"));
    tabs->set(page, GUID("b"));
    tabs->view()->setFrame({{0, 0}, {600, 400}});
    window->addSubview(tabs->view());
    tabs->refresh();
    tabs->selectTab(GUID("b"));
    EXPECT_EQ(page->shownFor, (std::vector<std::string>{"a", "b"}));
    window->layoutIfNeeded();
    EXPECT_EQ(page->frame(), (graphics::Rect{{200, 0}, {400, 400}})) << "right of the 200-point column";
}

TEST_F(Tabbed, CompactModeNarrowsOrHidesTheColumnAndReportsWidthChanges) {
    struct Case {
        const char* label;
        double factor;
        double compactWidth;
        bool hidden;
        std::vector<double> reported;
    };
    const Case cases[] = {
        {"the default quarter", 0.25, 50, false, {50, 200}},
        {"nothing", 0, 0, true, {0, 200}},
        {"the whole width", 1, 200, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        tabs->options.compactModeTabWidthPercent = c.factor;
        load({makeTab("a"), makeTab("b")});
        tabs->setCompactMode(true);
        tabs->setCompactMode(true);
        window->layoutIfNeeded();
        EXPECT_EQ(tabs->tabWidth(), c.compactWidth);
        EXPECT_EQ(tabs->tabCollectionView()->frame().size.width, c.compactWidth);
        EXPECT_EQ(tabs->tabCollectionView()->isHidden(), c.hidden);
        EXPECT_EQ(tabs->currentlyVisibleView()->frame().origin.x, c.compactWidth) << "the content follows";
        tabs->setCompactMode(false);
        window->layoutIfNeeded();
        EXPECT_EQ(tabs->tabCollectionView()->frame().size.width, 200);
        EXPECT_FALSE(tabs->tabCollectionView()->isHidden());
        EXPECT_EQ(heard->widths, c.reported);
    }
}

TEST_F(Tabbed, RowsAreTabHeightHighUnlessATabSetsItsOwn) {
    Tab tall = makeTab("tall");
    tall.customHeight = 120;
    load({makeTab("a"), tall, makeTab("c")});
    const auto frame = [&](const char* id) { return *tabs->tabCollectionView()->cellAttributesFrame(GUID(id)); };
    EXPECT_EQ(frame("a"), (graphics::Rect{{5, 0}, {190, 45}}));
    EXPECT_EQ(frame("tall"), (graphics::Rect{{5, 45}, {190, 120}}));
    EXPECT_EQ(frame("c"), (graphics::Rect{{5, 165}, {190, 45}}));
    EXPECT_EQ(tabs->sizeForItem({7, 0}).height, 45) << "beyond the list";
}

TEST_F(Tabbed, TheDropdownShowsTheSelectedNameAndSelectsTheChosenTab) {
    const DropdownControl before = tabs->createDropdownControlForTabs("Section");
    EXPECT_EQ(before.current(), "") << "nothing selected yet";
    load({makeTab("a"), makeTab("b")});
    DropdownControl dropdown = tabs->createDropdownControlForTabs("Section");
    EXPECT_EQ(dropdown.id, GUID("tabbedViewController.tabs"));
    EXPECT_EQ(dropdown.label, "Section");
    EXPECT_EQ(dropdown.current(), "Tab a");
    ASSERT_TRUE(dropdown.options);
    ASSERT_EQ(dropdown.options->size(), 1u);
    const auto& items = dropdown.options->front().items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].title, "Tab b");
    EXPECT_TRUE(items[1].icon);
    EXPECT_FALSE(dropdown.disabledIf());

    int dismissed = 0;
    const DropdownControl::DropdownContext context{{}, [&] { ++dismissed; }};
    dropdown.onChange(items[1], context);
    EXPECT_EQ(tabs->selectedTabId(), GUID("b"));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(dropdown.current(), "Tab b");
    dropdown.onChange(DropdownControl::Item{.title = "no tab"}, context);
    EXPECT_EQ(dismissed, 1) << "an item without a tab does nothing";

    tabs->view()->removeFromSuperview();
    tabs.reset();
    EXPECT_EQ(dropdown.current(), "") << "the controller is gone";
    dropdown.onChange(items[0], context);
    EXPECT_EQ(heard->selected, std::vector<std::string>{"b"});
}

TEST_F(Tabbed, ToolbarItemsHighlightExactlyTheSelectedTab) {
    load({makeTab("a"), makeTab("b"), makeTab("c")});
    const auto group = tabs->createToolbarItems();
    ASSERT_EQ(group->items.size(), 3u);
    EXPECT_FALSE(group->condition);
    const auto highlighted = [&] {
        std::string on;
        for (const auto& item : group->items) {
            const auto r = item->highlightedCondition();
            EXPECT_TRUE(r.isStyle);
            if (r.style) {
                on += item->type.button->title().value_or("");
                EXPECT_EQ(r.style->cornerRadius, 8);
                EXPECT_FALSE(r.style->color);
                EXPECT_FALSE(r.style->insets);
            }
        }
        return on;
    };
    EXPECT_EQ(highlighted(), "Tab a");
    group->items[2]->action(*group->items[2]->type.button);
    EXPECT_EQ(tabs->selectedTabId(), GUID("c"));
    EXPECT_EQ(highlighted(), "Tab c");
    EXPECT_TRUE(group->items[0]->enabledCondition());
    EXPECT_FALSE(group->items[0]->hiddenCondition());

    tabs->view()->removeFromSuperview();
    tabs.reset();
    group->items[1]->action(*group->items[1]->type.button);
    EXPECT_EQ(heard->selected, std::vector<std::string>{"c"}) << "nothing once the controller is gone";
}

TEST_F(Tabbed, RowsPlaceIconAndNameForRegularAndCompactLayouts) {
    tabs->options.compactModeTabWidthPercent = 0.5;
    load({makeTab("a"), makeTab("b")});
    auto cell = row("a");
    ASSERT_TRUE(cell);
    EXPECT_EQ(inContainer(*cell, *cell->imageView()), (graphics::Rect{{11, 11.5}, {22, 22}}));
    const graphics::Rect name = inContainer(*cell, *cell->label());
    EXPECT_EQ(name.origin.x, 44) << "11 points right of the icon";
    EXPECT_EQ(name.origin.y, 0);
    EXPECT_EQ(name.size.height, 45);
    EXPECT_EQ(cell->label()->font()->pointSize(), 16);

    tabs->setCompactMode(true);
    cell = row("a");
    window->layoutIfNeeded();
    const graphics::Rect box = cell->container()->bounds();
    EXPECT_EQ(box.size.width, 90) << "the 100-point column less its insets";
    const graphics::Rect icon = inContainer(*cell, *cell->imageView());
    EXPECT_DOUBLE_EQ(icon.origin.x + icon.size.width / 2, box.size.width / 2);
    EXPECT_DOUBLE_EQ(icon.origin.y + icon.size.height / 2, 18);
    const graphics::Rect small = inContainer(*cell, *cell->label());
    EXPECT_DOUBLE_EQ(small.origin.x + small.size.width / 2, box.size.width / 2);
    EXPECT_DOUBLE_EQ(small.origin.y, 27);
    EXPECT_DOUBLE_EQ(small.maxY(), 43);
    EXPECT_NEAR(cell->label()->font()->pointSize(), 11.2, 1e-9);
    EXPECT_EQ(cell->label()->numberOfLines(), 1);
    EXPECT_EQ(cell->label()->textAlignment(), ui::TextAlignment::center);

    // Rows pooled while compact come back in the regular layout.
    tabs->setTabs({makeTab("a")});
    tabs->refresh();
    tabs->setCompactMode(false);
    tabs->setTabs({makeTab("a"), makeTab("b"), makeTab("c")});
    tabs->refresh();
    for (const char* id : {"a", "b", "c"}) {
        SCOPED_TRACE(id);
        auto r = row(id);
        ASSERT_TRUE(r);
        EXPECT_EQ(inContainer(*r, *r->imageView()), (graphics::Rect{{11, 11.5}, {22, 22}}));
        EXPECT_EQ(inContainer(*r, *r->label()).origin.x, 44);
        EXPECT_EQ(r->label()->font()->pointSize(), 16);
        EXPECT_NE(r->label()->textAlignment(), ui::TextAlignment::center);
    }
}

TEST_F(Tabbed, MultilineNamesInCompactRowsWhenAllowed) {
    tabs->options.allowMultilineTabLabels = true;
    load({makeTab("a")});
    tabs->setCompactMode(true);
    EXPECT_EQ(row("a")->label()->numberOfLines(), 2);
}

// A row reused between a tab with an icon and one without keeps one active label-left
// constraint: the one of its current tab.
TEST_F(Tabbed, APooledRowMovingBetweenIconAndNoIconKeepsOneNamePlacement) {
    load({makeTab("i1"), makeTab("n1", false)});
    const auto activeLabelLefts = [](TabCell& cell) {
        int n = 0;
        for (const auto& c : ui::LayoutConstraint::activeConstraints())
            if (c->firstItem().refersTo(cell.label().get()) && c->firstAttribute() == ui::LayoutAttribute::left) ++n;
        return n;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // New ids each round: every row goes back to the pool and comes out for the other kind.
        const std::string iconId = "i" + std::to_string(round + 2), plainId = "n" + std::to_string(round + 2);
        if (round % 2 == 0) tabs->setTabs({makeTab(plainId, false), makeTab(iconId)});
        else tabs->setTabs({makeTab(iconId), makeTab(plainId, false)});
        tabs->refresh();
        auto withIcon = row(iconId), without = row(plainId);
        ASSERT_TRUE(withIcon && without);
        EXPECT_EQ(activeLabelLefts(*withIcon), 1);
        EXPECT_EQ(activeLabelLefts(*without), 1);
        EXPECT_EQ(inContainer(*withIcon, *withIcon->label()).origin.x, 44);
        EXPECT_EQ(inContainer(*without, *without->label()).origin.x, 11);
        EXPECT_TRUE(without->imageView()->isHidden());
    }
}

TEST_F(Tabbed, TheHighlightCoversTheRowOrOnlyItsLabelArea) {
    for (const bool beneath : {true, false}) {
        SCOPED_TRACE(beneath ? "whole row" : "label area");
        SetUp();
        tabs->options.highlightBeneathSupplementaryView = beneath;
        Tab extra = makeTab("x");
        extra.customHeight = 100;
        extra.supplementaryView = std::make_shared<ui::View>();
        load({extra, makeTab("b")});
        auto cell = row("x");
        ASSERT_TRUE(cell && cell->isSelected());
        EXPECT_EQ(inContainer(*cell, *cell->supplementaryView()), (graphics::Rect{{0, 45}, {190, 55}}));
        EXPECT_TRUE(cell->container()->clipsToBounds());
        const graphics::Color accent = cell->resolvedColor(theme::colors().accent_2);
        if (beneath) {
            EXPECT_FALSE(cell->optionalHighlightView());
            EXPECT_EQ(cell->resolvedColor(*cell->container()->backgroundColor()), accent);
        } else {
            ASSERT_TRUE(cell->optionalHighlightView());
            EXPECT_EQ(inContainer(*cell, *cell->optionalHighlightView()), (graphics::Rect{{0, 0}, {190, 45}}));
            EXPECT_EQ(cell->resolvedColor(*cell->optionalHighlightView()->backgroundColor()), accent);
            EXPECT_EQ(cell->resolvedColor(*cell->container()->backgroundColor()).alpha, 0);
        }
    }
}

TEST_F(Tabbed, ATapInsideTheSupplementaryViewSelectsOnlyWhenAllowed) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        SetUp();
        tabs->options.changeTabAfterTappingSupplementaryView = allowed;
        Tab extra = makeTab("x");
        extra.customHeight = 100;
        extra.supplementaryView = std::make_shared<ui::View>();
        load({makeTab("a"), extra});
        auto cell = row("x");
        ASSERT_TRUE(cell);
        tap(cell->convertToView(graphics::Point{60, 80}, nullptr));
        EXPECT_EQ(tabs->selectedTabId(), GUID(allowed ? "x" : "a"));
        tap(cell->convertToView(graphics::Point{60, 20}, nullptr));
        EXPECT_EQ(tabs->selectedTabId(), GUID("x")) << "the label area always selects";
    }
}

TEST_F(Tabbed, UnselectedRowsTakeTheirOpacityAndSelectedOnesTheSelectedColour) {
    tabs->options.tabOpacityWhenNotSelected = 0.5;
    load({makeTab("a"), makeTab("b")});
    const auto on = row("a"), off = row("b");
    EXPECT_EQ(on->label()->alpha(), 1);
    EXPECT_EQ(on->imageView()->alpha(), 1);
    EXPECT_EQ(on->resolvedColor(on->label()->textColor()), on->resolvedColor(theme::colors().selectedForeground));
    EXPECT_EQ(off->label()->alpha(), 0.5);
    EXPECT_EQ(off->imageView()->alpha(), 0.5);
    EXPECT_EQ(off->resolvedColor(off->label()->textColor()), off->resolvedColor(theme::colors().foreground));
}

}  // namespace
}  // namespace pemlark
