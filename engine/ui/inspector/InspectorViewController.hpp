#pragma once
// The root page of the inspector: every group a section of a collection view and every control a
// cell of the class its cell identifier names, with a two-tab selector when a second list of
// groups is given. A refresh diffs the controls by id, so a control that keeps its id keeps its
// cell, and every visible cell re-reads its control's state. Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class LayoutConstraint;
}
class KeyboardScrollOffsetView;
class PropertyInspectorView;
template <class T>
class SegmentedControl;

class InspectorViewController final : public ui::ViewController,
                                      public CollectionViewProDataSource,
                                      public CollectionViewProDelegate,
                                      public CollectionFlowLayoutDelegate {
public:
    struct Options {
        double toolbarHeight = theme::TOOLBAR_HEIGHT;
        double topContentInset = 15;
        double dropdownLeftInset = 0;
        bool alwaysBounce = true;
    };
    struct TabTitles {
        std::string primary, secondary;
    };
    using TabSelector = SegmentedControl<int64_t>;

    static constexpr double TAB_SELECTOR_HEIGHT = 32;
    static constexpr double TAB_SELECTOR_SPACE = 36;  // the collection moves down by this much
    static constexpr double SECTION_SPACING = 10;     // the invisible separator after each section

    InspectorViewController();
    ~InspectorViewController() override;

    [[nodiscard]] const Options& options() const { return mOptions; }
    // Reapplies the top content inset.
    void setOptions(Options options);
    [[nodiscard]] const std::optional<double>& overrideTopContentInset() const { return mOverrideTopContentInset; }
    void setOverrideTopContentInset(std::optional<double> inset);

    std::vector<InspectorControlGroup> primaryControlGroups;
    std::optional<std::vector<InspectorControlGroup>> secondaryControlGroups;
    std::weak_ptr<PropertyInspectorView> inspectorView;
    [[nodiscard]] const TabTitles& tabTitles() const { return mTabTitles; }

    [[nodiscard]] std::shared_ptr<TabSelector> tabSelector() const { return mTabSelector; }
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& collectionViewTopConstraint() const {
        return mCollectionViewTopConstraint;
    }

    // Rebuilds the collection from the current groups and refreshes a pushed Refreshable page.
    void refresh();
    // Keeps the second tab selected across the change when it was.
    void setTabTitles(std::string primary, std::string secondary);
    // Scrolls (animated) to the first control of the first group with the title.
    void scrollToGroup(const std::string& title);
    void pushSubInspector(const std::shared_ptr<ui::ViewController>& controller);

    // The second list while its tab is selected, else the first.
    [[nodiscard]] const std::vector<InspectorControlGroup>& controlGroups() const;
    // None for a negative or out-of-range index.
    [[nodiscard]] const AnyInspectorControl* control(PMIndexPath indexPath) const;
    static void registerControlCells(CollectionViewPro& collectionView);

    // CollectionViewProDataSource
    int64_t numberOfSections(CollectionViewPro& collectionView) override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProRefreshCell(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    // CollectionViewProDelegate
    void collectionViewProWillScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView) override;
    // CollectionFlowLayoutDelegate
    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    double contentWidth(CollectionFlowLayout& layout) override;
    double rowSpacing(CollectionFlowLayout& layout) override;
    double rowSpacingBefore(PMIndexPath indexPath, CollectionFlowLayout& layout) override;
    double itemSpacing(CollectionFlowLayout& layout) override;
    bool collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t section) override;
    double collectionFlowLayoutSeparatorPaddingAfterSection(int64_t section) override;
    double collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t section) override;
    ui::Color collectionFlowLayoutSeparatorColorAfterSection(int64_t section) override;
    std::optional<SectionBackgroundConfig> collectionFlowLayoutSectionBackgroundForSection(int64_t section) override;
    std::optional<SectionTitleConfig> collectionFlowLayoutTitleForSection(int64_t section) override;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    [[nodiscard]] const InspectorControlGroup* group(int64_t section) const;
    [[nodiscard]] bool secondTabSelected() const;
    void applyTopContentInset();

    Options mOptions;
    std::optional<double> mOverrideTopContentInset;
    std::shared_ptr<TabSelector> mTabSelector;
    TabTitles mTabTitles;
    std::weak_ptr<CollectionViewPro> mCollectionView;
    std::shared_ptr<ui::LayoutConstraint> mCollectionViewTopConstraint;
    std::shared_ptr<KeyboardScrollOffsetView> mContainer;
    bool mNeedsInitialRefresh = true;
    double mLaidOutWidth = 0;
    // The cell identifier each control id had at the last reload; ids whose kind changed since
    // leave the collection for one reload, so that their cells are made anew of the right class.
    std::unordered_map<GUID, std::string_view> mShownCellIds;
    std::unordered_set<GUID> mLeaving;
    graphics::Size mLaidOutCollectionSize;
};

}  // namespace pemlark
