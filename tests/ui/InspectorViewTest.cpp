// The inspector view and its root page: the title toolbar and the navigation bar as pages are
// pushed and popped, the tab selector shown or hidden with the collection moved by 36, the top
// inset a first group overrides, the offset kept within a shorter list, section backgrounds and
// titles (a title's button keeping its press), refreshes while hidden, scrolling to a group,
// scrolls stopped while a cell is busy, positions without a control, and the tabbed inspector
// that swaps one inspector's groups by tab.
#include "InspectorTestSupport.hpp"

#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// Control ids are the prefix with a counter, so viewGroup("A", 2, "a") holds a0 and a1, and the
// tests look cells up by these ids. Groups shown together need different prefixes even when their
// titles are equal. Each toggle reads false and drops its changes, so a touch on one alters
// nothing.
InspectorControlGroup viewGroup(const std::string& title, int controls, const std::string& prefix) {
    std::vector<AnyInspectorControl> list;
    for (int i = 0; i < controls; ++i)
        list.push_back(ToggleControl{.id = GUID(prefix + std::to_string(i)), .label = prefix + std::to_string(i),
                                     .current = [] { return false; }, .onChange = [](bool) {}});
    return InspectorControlGroup(title, nullptr, 0, {}, std::move(list));
}

// A page that refreshes with the inspector, and may close when it is hidden.
class ViewTestPage final : public ui::ViewController, public Refreshable, public InspectorAwareViewController {
public:
    explicit ViewTestPage(bool dismisses) : mDismisses(dismisses) { title = "page"; }
    // Counts the calls, so that a test can tell a refresh that reached this page from one that
    // went to another page of the stack.
    void refresh() override { ++refreshes; }
    // Fixed at construction: a page made with true is popped by refreshWhileHidden() when it is on
    // top, one made with false stays.
    [[nodiscard]] bool dismissesWhenInspectorIsHidden() const override { return mDismisses; }
    int refreshes = 0;

private:
    bool mDismisses;
};

class InspectorView : public inspectortest::InspectorTest {};

// Follows one push and one pop. The title toolbar and the navigation bar trade places, and the
// screen's delegate counters show that each change was announced exactly once.
TEST_F(InspectorView, PushingShowsTheBarAndHidesTheTitleToolbarUntilTheRootShowsAgain) {
    InspectorHost host;
    host.show({viewGroup("A", 2, "a")});
    ASSERT_TRUE(host.inspector->toolbar());
    const auto& bar = host.inspector->toolbar()->view();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(host.root().collectionView()->frame().origin.y, 50) << "below the 50-point toolbar";

    // The push slides on the manual clock, so settle() has to step that clock to the end of the
    // slide before the bars are in their final state.
    host.root().pushSubInspector(std::make_shared<ViewTestPage>(false));
    host.settle();
    EXPECT_EQ(host.depth(), 2u);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(host.inspector->navigationController()->isNavigationBarHidden);
    EXPECT_EQ(host.screen->barShown, 1);

    host.tap(*host.inspector->navigationController()->backButton());
    host.settle();
    EXPECT_EQ(host.depth(), 1u);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(host.inspector->navigationController()->isNavigationBarHidden);
    EXPECT_EQ(host.screen->barHidden, 1);
}

// Without the toolbar the tabs move from 50 to 0 and the collection from 86 to 36. The navigation
// bar must still come with a pushed page, as it holds the way back.
TEST_F(InspectorView, WithoutToolbarEverythingStartsAtTheTop) {
    PropertyInspectorView::Options options;
    options.showToolbar = false;
    InspectorHost host({360, 640}, options);
    host.show({viewGroup("A", 1, "a")}, std::vector{viewGroup("B", 1, "b")});
    EXPECT_FALSE(host.inspector->toolbar());
    EXPECT_EQ(host.root().options().toolbarHeight, 0);
    EXPECT_EQ(host.root().tabSelector()->frame().origin.y, 0);
    EXPECT_EQ(host.root().collectionView()->frame().origin.y, 36);
    host.root().pushSubInspector(std::make_shared<ViewTestPage>(false));
    host.settle();
    EXPECT_FALSE(host.inspector->navigationController()->isNavigationBarHidden);
}

TEST_F(InspectorView, ASecondListShowsTheTabsAndMovesTheCollectionDown) {
    InspectorHost host;
    const auto tabs = [&] { return host.root().tabSelector(); };
    host.show({viewGroup("A", 2, "a")}, std::vector{viewGroup("B", 3, "b")});
    host.root().setTabTitles("Path", "Animation layer");
    EXPECT_FALSE(tabs()->isHidden());
    // 86 is the 50-point toolbar plus 36 for the tabs. Once the second list is gone the constant
    // falls back to 50.
    EXPECT_EQ(host.root().collectionViewTopConstraint()->constant(), 86);
    EXPECT_TRUE(host.collection().cell(GUID("a0")));

    tabs()->setSelectedIndex(1);
    // The refresh takes the rows from the newly selected list, and update() lays them out. The
    // lookups by id below need both, since they find live cells.
    host.root().refresh();
    host.update();
    EXPECT_TRUE(host.collection().cell(GUID("b2")));
    EXPECT_FALSE(host.collection().cell(GUID("a0")));
    host.root().setTabTitles("Text", "Animation layer");
    EXPECT_EQ(tabs()->selectedIndex(), 1) << "new titles keep the second tab";
    EXPECT_EQ(tabs()->segments()[0].title, "Text");

    // Leaving out the second argument passes an empty optional, which means no second list at all.
    // The selected index stays 1, so the choice of list cannot rest on the index alone.
    host.show({viewGroup("A", 2, "a")});
    EXPECT_TRUE(tabs()->isHidden());
    EXPECT_EQ(host.root().collectionViewTopConstraint()->constant(), 50);
    EXPECT_TRUE(host.collection().cell(GUID("a0"))) << "the first list, though the second tab is still selected";
}

// A list scrolled down, then a shorter one (the other tab, or the panel of another layer): the
// offset comes back within the new content, so that its top shows; a longer list keeps it.
TEST_F(InspectorView, AShorterListShowsFromWhereItsContentAllowsAndALongerOneKeepsTheOffset) {
    InspectorHost host;
    host.show({viewGroup("A", 30, "a")}, std::vector{viewGroup("B", 2, "b")});
    ui::ScrollView& scroll = *host.collection().scrollView();
    const double bottom = scroll.contentSize().height - scroll.bounds().height();
    // A guard on the setup: 30 rows of 47 points make 1410, and the window is 640 high, so at
    // least 770 points lie out of view. Without such a range the offsets below would prove
    // nothing.
    ASSERT_GT(bottom, 600);
    scroll.setContentOffset({0, bottom}, false);
    host.update();

    host.root().tabSelector()->setSelectedIndex(1);
    host.root().refresh();
    host.update();
    // Two rows of 47 points fit in the view, so the largest offset their content allows is 0 and
    // the old one cannot stand.
    EXPECT_EQ(scroll.contentOffset().y, 0) << "the second tab's two rows show";
    EXPECT_TRUE(host.collection().cell(GUID("b0")));

    host.root().tabSelector()->setSelectedIndex(0);
    host.root().refresh();
    // The offset is set afresh, as the short tab brought it to 0. 400 lies well within the range
    // of the 30 rows, so the longer list has no cause to move it.
    scroll.setContentOffset({0, 400}, false);
    host.update();
    host.show({viewGroup("A", 30, "a"), viewGroup("C", 1, "c")}, std::vector{viewGroup("B", 2, "b")});
    EXPECT_EQ(scroll.contentOffset().y, 400) << "a longer list stays where it was";
    host.show({viewGroup("A", 12, "a")}, std::vector{viewGroup("B", 2, "b")});
    // The expected end is worked out from the live layout: content height less visible height, and
    // 0 when the content is the shorter of the two.
    EXPECT_EQ(scroll.contentOffset().y, std::max(scroll.contentSize().height - scroll.bounds().height(), 0.0))
        << "a shorter one ends at its end";
}

TEST_F(InspectorView, AFirstGroupOverridesTheTopInsetUntilAnotherGroupComesFirst) {
    InspectorHost host;
    // An override of 0 is a real value and differs from no override, which gives the usual 15.
    host.show({viewGroup("A", 1, "a").modify([](InspectorControlGroup& g) { g.overrideInspectorTopPadding = 0; })});
    EXPECT_EQ(host.collection().contentInset.top, 0);
    // The same group with the same override now comes second, where the override has no effect:
    // the top inset is 15 again.
    host.show({viewGroup("B", 1, "b"), viewGroup("A", 1, "a").modify([](InspectorControlGroup& g) { g.overrideInspectorTopPadding = 0; })});
    EXPECT_EQ(host.collection().contentInset.top, 15);
    EXPECT_EQ(host.collection().contentInset.bottom, 15);
}

// A control kind of a cell not built here, for the layout questions alone.
struct EffectsListProbe {
    // A cell id, a cell height and an id are enough for AnyInspectorControl to hold a kind of
    // control, as with BusyControl further down.
    static constexpr std::string_view cellId = "effectsListControl";
    static constexpr double cellHeight = 120;
    GUID id;
};

TEST_F(InspectorView, SectionBackgroundsAndTitles) {
    PropertyInspectorView::Options options;
    options.sectionBackgroundInset = 9;
    InspectorHost host({360, 640}, options);
    auto button = std::make_shared<ui::PushButton>();
    std::vector<InspectorControlGroup> groups{
        InspectorControlGroup("Plain", button, 6, [](ui::View&) {}, {ToggleControl{.id = GUID("t")}}),
        InspectorControlGroup(std::vector<AnyInspectorControl>{ToggleControl{.id = GUID("u")}})
            .modify([](InspectorControlGroup& g) { g.visibleBackground = false; g.title = "Bare"; }),
        InspectorControlGroup("Effects", nullptr, 0, {}, {EffectsListProbe{GUID("e")}}),
    };
    // The groups are put straight into the root's field, past setControlGroups(), and the layout's
    // questions are then asked by hand, section by section.
    InspectorViewController& root = host.root();
    root.primaryControlGroups = groups;  // only asked, never shown

    const auto plain = root.collectionFlowLayoutSectionBackgroundForSection(0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->cornerRadius, 10);
    // The edges run top, left, bottom, right. Both 9s come from sectionBackgroundInset, and the
    // negative top takes the background 4 points above the section.
    EXPECT_EQ(plain->inset, (ui::EdgeInsets{-4, 9, 16, 9}));
    EXPECT_FALSE(root.collectionFlowLayoutSectionBackgroundForSection(1)) << "no background";
    // A section with an effects list gets 18 below where the plain one gets 16.
    EXPECT_EQ(root.collectionFlowLayoutSectionBackgroundForSection(2)->inset.bottom, 18) << "an effects list";
    // There are three groups, so section 7 does not exist: the answer is empty and nothing is read
    // past the end.
    EXPECT_FALSE(root.collectionFlowLayoutSectionBackgroundForSection(7));

    const auto title = root.collectionFlowLayoutTitleForSection(0);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title, "Plain");
    EXPECT_EQ(title->height, 30);
    EXPECT_EQ(title->inset, (ui::EdgeInsets{6, 18, 6, 18}));
    EXPECT_EQ(title->button, button);
    EXPECT_EQ(title->trailingButtonPadding, 6);
    EXPECT_TRUE(title->onTap);
    EXPECT_TRUE(root.collectionFlowLayoutTitleForSection(1)) << "a hidden background keeps its title";
    EXPECT_TRUE(root.collectionFlowLayoutShouldShowSeparatorAfterSection(1));
    EXPECT_EQ(root.collectionFlowLayoutSeparatorPaddingAfterSection(1), 10);
    // A separator is reported after the section, yet with a line height of 0: what it adds is the
    // padding of 10 and no visible line.
    EXPECT_EQ(root.collectionFlowLayoutSeparatorLineHeightAfterSection(1), 0);
    // Emptied before the host is torn down, as its destructor still drains the main queue and no
    // cell is registered here for the probe's kind.
    root.primaryControlGroups.clear();
}

// A press on a title's button is the button's alone; the rest of the title row taps.
TEST_F(InspectorView, ATitlesButtonTakesItsPressAndTheRestOfTheTitleTaps) {
    InspectorHost host;
    int presses = 0, taps = 0;
    auto button = Button::make(ui::ButtonType::system, {{0, 0}, {38, 38}});
    button->setOnPress([&] { ++presses; });
    host.show({InspectorControlGroup("Effects", button, -4, [&](ui::View&) { ++taps; }, {ToggleControl{.id = GUID("t")}})});
    // The button sits directly in the title's view, so its superview is the title row that the
    // second tap needs.
    const auto title = std::dynamic_pointer_cast<CollectionFlowLayout::SectionTitle>(button->superview());
    ASSERT_TRUE(title);
    host.tap(*button);
    // Steps 0.6 seconds of clock time, so that a tap reported late would be counted before the
    // checks.
    host.settle();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 0) << "the button's press does not tap the title too";
    // 20 points from the left edge at mid-height is clear of the button. tapAt() takes window
    // points, hence the conversion to nullptr.
    host.tapAt(title->convertToView(graphics::Point{20, title->bounds().height() / 2}, nullptr));
    host.settle();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(InspectorView, PositionsWithoutAControlGetAPlainCellARandomIdAndNoSize) {
    InspectorHost host;
    host.show({viewGroup("A", 1, "a")});
    InspectorViewController& root = host.root();
    CollectionViewPro& c = host.collection();
    // The list holds one group of one control. The paths miss it in three ways: the first index
    // too large, the second too large, and a negative one.
    for (const PMIndexPath p : {PMIndexPath{5, 0}, PMIndexPath{0, 3}, PMIndexPath{-1, 0}}) {
        EXPECT_EQ(root.control(p), nullptr);
        // The same path is asked twice. A fixed id would be shared by several missing positions,
        // while cells are found by their id.
        EXPECT_NE(root.collectionViewProIdForItemAt(c, p), root.collectionViewProIdForItemAt(c, p)) << "random each call";
        EXPECT_EQ(root.sizeForItem(p), (graphics::Size{0, 0}));
        const auto cell = root.collectionViewProCellForItemAt(c, p);
        EXPECT_TRUE(std::dynamic_pointer_cast<InspectorControlCell>(cell));
        EXPECT_FALSE(std::dynamic_pointer_cast<ToggleControlCell>(cell));
    }
    // The one real position, for contrast: the full width of 360 and a toggle's height of 47.
    EXPECT_EQ(root.sizeForItem({0, 0}), (graphics::Size{360, 47}));
}

TEST_F(InspectorView, RefreshesReachAPushedRefreshablePageAndHiddenRefreshesCloseOnlyPagesThatAskForIt) {
    InspectorHost host;
    host.show({viewGroup("A", 1, "a")});
    host.inspector->refreshWhileHidden();
    EXPECT_EQ(host.depth(), 1u) << "only the root: nothing";

    auto keeps = std::make_shared<ViewTestPage>(false);
    host.root().pushSubInspector(keeps);
    host.settle();
    host.inspector->refresh();
    EXPECT_EQ(keeps->refreshes, 1);
    host.inspector->refreshWhileHidden();
    host.settle();
    EXPECT_EQ(host.depth(), 2u);

    auto closes = std::make_shared<ViewTestPage>(true);
    host.root().pushSubInspector(closes);
    host.settle();
    // The count still stands at 1 after the hidden refresh above and the push of another page, so
    // neither of them calls refresh() on this page.
    EXPECT_EQ(keeps->refreshes, 1) << "only the top page refreshes";
    host.inspector->refreshWhileHidden();
    host.settle();
    // The stack was root, keeps, closes. One hidden refresh takes off the top page and stops
    // there, although another page lies beneath it.
    EXPECT_EQ(host.top(), keeps.get());
}

TEST_F(InspectorView, ScrollToGroupFindsTheFirstGroupOfThatTitle) {
    // Ten rows of 47 points make 470, more than the window's 300, so there is something to scroll.
    InspectorHost host({360, 300});
    host.show({viewGroup("Top", 6, "a"), viewGroup("Far", 2, "far"), viewGroup("Far", 2, "second")});
    const auto scroll = host.collection().scrollView();
    host.root().scrollToGroup("Nowhere");
    host.settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    host.root().scrollToGroup("Far");
    host.settle();
    const auto frame = host.collection().cellAttributesFrame(GUID("far0"));
    ASSERT_TRUE(frame);
    EXPECT_GT(scroll->contentOffset().y, 0);
    // The two bounds together place the whole first row of the group within 300 points below the
    // offset, without fixing the exact resting place.
    EXPECT_LE(scroll->contentOffset().y, frame->minY());
    EXPECT_GE(scroll->contentOffset().y + 300, frame->maxY());
}

// A control whose cell says it is busy with a gesture of its own.
struct BusyControl {
    // Must equal the name given to registerCell() in the test, which is how the collection finds
    // the cell for this control.
    static constexpr std::string_view cellId = "busy";
    static constexpr double cellHeight = 47;
    GUID id;
};
class BusyCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;
    // Asked by the inspector when a scroll is under way: false while busy brings the scroll to a
    // stop.
    [[nodiscard]] bool allowsScrolling() const override { return !busy; }
    bool busy = false;
};

TEST_F(InspectorView, AScrollStopsWhileACellIsBusy) {
    InspectorHost host({360, 300});
    // Registered before the groups are shown, because laying them out already asks for a cell of
    // this kind.
    host.collection().registerCell("busy", [] { return InspectorControlCell::make<BusyCell>(); });
    std::vector<AnyInspectorControl> controls{BusyControl{GUID("busy")}};
    for (int i = 0; i < 12; ++i) controls.push_back(ToggleControl{.id = GUID("t" + std::to_string(i)), .current = [] { return false; }});
    host.show({InspectorControlGroup(std::move(controls))});
    const auto scroll = host.collection().scrollView();
    // Sends a new contact through ten even moves, 15 points each for 250 to 100, stamped from
    // host.time 16 ms apart. The window is updated after each move, and settle() lets the scroll
    // come to rest.
    const auto drag = [&](double from, double to) {
        host.time += 0.1;
        ui::test::sendTouch(*host.window, ++host.touch, ui::TouchPhase::began, {300, from}, host.time);
        for (int i = 1; i <= 10; ++i) {
            host.time += 0.016;
            ui::test::sendTouch(*host.window, host.touch, ui::TouchPhase::moved, {300, from + (to - from) * i / 10}, host.time);
            host.window->update();
        }
        host.time += 0.016;
        ui::test::sendTouch(*host.window, host.touch, ui::TouchPhase::ended, {300, to}, host.time);
        host.settle();
    };
    drag(250, 100);
    const double free = scroll->contentOffset().y;
    EXPECT_GT(free, 50) << "a free drag scrolls";
    scroll->setContentOffset({0, 0});
    host.update();
    host.cell<BusyCell>(GUID("busy"))->busy = true;
    drag(250, 100);
    // Compared with half of the free drag and not with 0, as the list may move a little before the
    // stop takes hold.
    EXPECT_LT(scroll->contentOffset().y, free / 2) << "stopped while the cell is busy";
    // The stop must not outlast the gesture: scrolling is enabled again for the next one.
    EXPECT_TRUE(scroll->isScrollEnabled());
}

TEST_F(InspectorView, OnlyDropdownRowsAreConfiguredAgainOnARefresh) {
    InspectorHost host;
    int sliderConfigures = 0, dropdownOptions = 0;
    // Builds new controls with the same ids at each call, so the second show() meets rows that
    // already exist.
    const auto groups = [&] {
        return std::vector{InspectorControlGroup(std::vector<AnyInspectorControl>{
            SliderControl{.id = GUID("s"), .current = [] { return 0.5f; }, .configure = [&](Slider&) { ++sliderConfigures; }},
            DropdownControl{.id = GUID("d"), .current = [] { return std::string("x"); },
                            .dynamicOptions = [&] { ++dropdownOptions; return std::vector<DropdownControl::Group>{}; }},
        })};
    };
    host.show(groups());
    // Taken after the first show(), since what counts is the change made by the second and not how
    // often the first one asks.
    const int configures = sliderConfigures, options = dropdownOptions;
    host.show(groups());
    EXPECT_EQ(sliderConfigures, configures) << "the slider row kept its configuration";
    EXPECT_GT(dropdownOptions, options) << "the dropdown row read its options again";
}

using InspectorViewDeathTest = InspectorView;

TEST_F(InspectorViewDeathTest, ACellGivenAnotherKindOfControlStops) {
    // In this style the child process runs the test binary anew up to the statement, which is the
    // sounder way when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto cell = InspectorControlCell::make<ToggleControlCell>();
            cell->configure(SliderControl{});
        },
        "another type");
}

TEST_F(InspectorView, TheTabbedInspectorShowsTheSelectedTabsGroups) {
    InspectorHost host;
    PropertyInspectorView::Options options;  // asks for a toolbar: the tabbed inspector has none
    auto tabbed = TabbedInspectorView::create(*host.screen, options);
    host.screen->view()->addSubview(tabbed);
    tabbed->setFrame(host.screen->view()->bounds());
    const auto inspector = tabbed->inspectorView();
    ASSERT_TRUE(inspector);
    EXPECT_FALSE(inspector->toolbar());
    EXPECT_EQ(inspector->inspector()->options().toolbarHeight, 0);

    ::testing::internal::CaptureStdout();
    // No tab is selected yet, so the refresh prints its message and returns. The whole output is
    // compared, so a second message would fail the test too.
    tabbed->refresh();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown tab id!\n") << "before any tab";

    tabbed->tabs.insert_or_assign(GUID("general"), std::vector{viewGroup("General", 2, "g")});
    tabbed->tabs.insert_or_assign(GUID("empty"), std::vector<InspectorControlGroup>{});
    tabbed->setSelectedTabId(GUID("general"));
    host.update();
    EXPECT_TRUE(inspector->inspector()->collectionView()->cell(GUID("g1")));

    // Changing the map alone does not reach the rows. They follow on the next refresh or choice of
    // tab.
    tabbed->tabs.insert_or_assign(GUID("general"), std::vector{viewGroup("General", 2, "h")});
    host.update();
    EXPECT_TRUE(inspector->inspector()->collectionView()->cell(GUID("g1"))) << "no refresh, no change";

    ::testing::internal::CaptureStdout();
    tabbed->setSelectedTabId(GUID("unknown"));
    host.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown tab id!\n");
    EXPECT_TRUE(inspector->inspector()->collectionView()->cell(GUID("g1"))) << "the previous groups stay";

    ::testing::internal::CaptureStdout();
    // A known tab with an empty list is not an unknown one: nothing is printed and the rows are
    // cleared, where the unknown id left the old rows in place.
    tabbed->setSelectedTabId(GUID("empty"));
    host.update();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(inspector->inspector()->collectionView()->cells().empty());
    EXPECT_TRUE(inspector->inspector()->tabSelector()->isHidden());
}

}  // namespace
}  // namespace pemlark
