// The brush editor's enumeration texts, its brush-mode option list and its two tab handlers
// against a host that records what it is asked.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/ui/brushes/BrushEditorOptions.hpp"
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The last text shows that these are display names and not the enumerators' own: secondary reads
// "Dual Brush".
TEST(BrushEditorOptions, EnumerationsShowTheirEnglishNames) {
    EXPECT_EQ(description(BrushMode::pixel), "Pixel");
    EXPECT_EQ(description(BrushMode::vectorShape), "Vector Shape");
    EXPECT_EQ(description(BrushMode::vectorStroke), "Vector Stroke");
    EXPECT_EQ(description(GrainRenderingMode::perStamp), "Per Stamp");
    EXPECT_EQ(description(GrainRenderingMode::perStroke), "Per Stroke");
    EXPECT_EQ(description(SelectedDualBrush::primary), "Primary");
    EXPECT_EQ(description(SelectedDualBrush::secondary), "Dual Brush");
}

TEST(BrushEditorOptions, TheModeListIsOneUntitledGroupOfTheThreeModesMadeOnce) {
    const auto& options = brushModeDropdownOptions();
    // Equal addresses prove that both calls return the same list and not a copy built on each
    // call.
    EXPECT_EQ(&options, &brushModeDropdownOptions());
    ASSERT_EQ(options.size(), 1u);
    EXPECT_FALSE(options[0].title);
    const std::vector<std::pair<std::string, BrushMode>> expected{
        {"Pixel", BrushMode::pixel}, {"Vector Shape", BrushMode::vectorShape}, {"Vector Stroke", BrushMode::vectorStroke}};
    ASSERT_EQ(options[0].items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& item = options[0].items[i];
        EXPECT_EQ(item.title, expected[i].first);
        EXPECT_FALSE(item.icon);
        EXPECT_FALSE(item.font);
        // Given a pointer, any_cast returns null on a wrong type instead of throwing. The
        // assertion therefore ends the test with a plain failure before the cast by value below
        // could throw.
        ASSERT_NE(std::any_cast<BrushMode>(&item.data), nullptr);
        EXPECT_EQ(std::any_cast<BrushMode>(item.data), expected[i].second);
    }
}

TEST(BrushEditorOptions, TabIdsAreDecimalRawValuesOnly) {
    using T = Preferences::BrushEditorTab;
    // A sign is accepted if the number is in range, so "+3" is 3 and "-0" is 0. A second sign, a
    // trailing space, a number above 10 or one too long for 64 bits gives no tab.
    const struct {
        const char* id;
        std::optional<T> tab;
    } cases[] = {{"0", T::stroke}, {"7", T::dualBrush}, {"10", T::general}, {"+3", T::scatter}, {"-0", T::stroke},
                 {"11", {}},       {"12", {}},          {"-1", {}},         {"abc", {}},        {"", {}},
                 {"+", {}},        {"+-1", {}},         {"3 ", {}},         {"99999999999999999999", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(brushEditorTabFromId(GUID(c.id)), c.tab);
    }
    EXPECT_EQ(brushEditorTabId(T::colorDynamics).text(), "9");
}

// Counts the calls and hands out whatever the test has put in. Preferences and constraints start
// out null, which stands for a host without an engine or without a layout.
struct RecordingHost final : BrushEditorTabHost {
    std::shared_ptr<Preferences> preferences;
    int pops = 0, corners = 0, rebuilds = 0;
    std::shared_ptr<ui::LayoutConstraint> left, width;
    std::shared_ptr<Preferences> tabPreferences() const override { return preferences; }
    void popSubInspector() override { ++pops; }
    void updateDualBrushSelectorCorners() override { ++corners; }
    void rebuildTabs() override { ++rebuilds; }
    std::shared_ptr<ui::LayoutConstraint> toolbarLeftConstraint() const override { return left; }
    std::shared_ptr<ui::LayoutConstraint> tabbedViewWidthConstraint() const override { return width; }
};

TEST(BrushEditorOptions, ATabChangeStoresTheTabAndClosesAPageOnlyWhenTheTabChanged) {
    RecordingHost host;
    host.preferences = std::make_shared<Preferences>();
    host.preferences->setBrushEditorTab(Preferences::BrushEditorTab::size);
    brushEditorDidChangeSelectedTab(host, GUID("4"));  // the stored tab: the page stays
    EXPECT_EQ(host.pops, 0);
    // The corners are updated even though the tab is the same and no page was closed.
    EXPECT_EQ(host.corners, 1);
    brushEditorDidChangeSelectedTab(host, GUID("7"));
    EXPECT_EQ(host.preferences->brushEditorTab(), Preferences::BrushEditorTab::dualBrush);
    EXPECT_EQ(host.pops, 1);
    EXPECT_EQ(host.corners, 2);
    // An id without a tab changes nothing at all: the stored tab, the pages and the corners stay
    // as they were.
    for (const char* noTab : {"12", "-1", "abc"}) brushEditorDidChangeSelectedTab(host, GUID(noTab));
    EXPECT_EQ(host.preferences->brushEditorTab(), Preferences::BrushEditorTab::dualBrush);
    EXPECT_EQ(host.pops, 1);
    EXPECT_EQ(host.corners, 2);
    // Without an engine every real tab closes the page.
    host.preferences.reset();
    // Tab 7 is the one stored before, but without preferences there is nothing to compare it with,
    // so the page is closed.
    brushEditorDidChangeSelectedTab(host, GUID("7"));
    EXPECT_EQ(host.pops, 2);
}

TEST(BrushEditorOptions, ATabWidthRebuildsAndMovesTheToolbarAndTheTabbedWidth) {
    RecordingHost host;
    // Both constraints are still null here, yet the tabs are rebuilt.
    brushEditorDidChangeTabWidth(host, 60);  // missing constraints are skipped
    EXPECT_EQ(host.rebuilds, 1);
    const auto a = std::make_shared<ui::View>(), b = std::make_shared<ui::View>();
    host.left = a->leftAnchor().constraint(b->leftAnchor());
    // The starting constant differs from the expected result, so the check shows that it was
    // replaced.
    host.width = a->widthAnchor().constraintEqualToConstant(570);
    brushEditorDidChangeTabWidth(host, 60);
    EXPECT_EQ(host.rebuilds, 2);
    // The toolbar's offset is the tab width itself. The width becomes 410, not 570 plus 60, so the
    // new width isn't simply added to the old constant.
    EXPECT_EQ(host.left->constant(), 60);
    EXPECT_EQ(host.width->constant(), 410);
}

}  // namespace
}  // namespace pemlark
