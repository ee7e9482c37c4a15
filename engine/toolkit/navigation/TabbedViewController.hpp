#pragma once
// The container screen of the settings, the export screen and the brush editor: a column of tabs
// on the left (a list of TabCell rows under an optional title) and the selected tab's content
// view to its right. In compact widths the column narrows to a fraction of its width (down to
// nothing) and its rows put the icon above the name; the tabs can then also be described as
// toolbar items or as a dropdown control the owner places elsewhere. The controller owns its
// options, tabs and content views; views and constraints are the hierarchy's. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Image;
class Label;
class LayoutConstraint;
}  // namespace ui
class TabbedViewController;
class ToolbarItemGroup;

class TabbedViewControllerDelegate {
public:
    virtual ~TabbedViewControllerDelegate() = default;
    virtual void tabbedViewControllerDidChangeSelectedTab(TabbedViewController& controller, const GUID& tab) = 0;
    virtual void tabbedViewControllerDidChangeTabWidth(TabbedViewController& controller, double width);
};

// A content view that serves several tabs is told, each time it is shown, for which one.
class TabbedView {
public:
    virtual ~TabbedView() = default;
    virtual void setSelectedTabId(const GUID& tab) = 0;
};

class TabbedViewController : public ui::ViewController,
                             public CollectionViewProDataSource,
                             public CollectionViewProDelegate,
                             public CollectionFlowLayoutDelegate {
public:
    struct Tab {
        Tab(GUID id, std::string name, std::shared_ptr<const ui::Image> icon)
            : id(std::move(id)), name(std::move(name)), icon(std::move(icon)) {}
        GUID id;
        std::string name;  // already localised
        // Left of the name (compact: above it), tinted with the tab's text colour.
        std::shared_ptr<const ui::Image> icon;
        // The row's height instead of tabHeight.
        std::optional<double> customHeight;
        // Shown in the row below the label area.
        std::shared_ptr<ui::View> supplementaryView;
    };

    // Points; factors are fractions.
    struct Options {
        Options();
        double tabWidth = 200;
        double compactModeTabWidthPercent = 0.25;
        double tabHeight = 45;
        double tabHorizontalInset = 5;
        std::shared_ptr<const text::PlatformFont> font;  // the primary font at 16
        ui::Color tabBackgroundColor;                    // Background 2 at alpha 0.8
        double tabOpacityWhenNotSelected = 1;
        double iconSize = 22;
        double iconMargin = 11;
        double labelLeftMargin = 0;
        double cornerRadius = 10;
        std::optional<std::string> title;
        // Restyles the title label once it exists.
        std::function<void(ui::Label&)> styleTitle;
        double titleLeftInset = 14;
        double titleTopInset = 0;
        int64_t titleLabelLinesInCompactMode = 1;
        bool allowMultilineTabLabels = false;
        bool changeTabAfterTappingSupplementaryView = true;
        // The highlight covers the whole row, or only its label area.
        bool highlightBeneathSupplementaryView = true;
    };

    static constexpr const char* CELL = "cell";
    static constexpr const char* DROPDOWN_ID = "tabbedViewController.tabs";

    TabbedViewController();
    ~TabbedViewController() override;

    // Take effect when the view loads and at the next width update or reload.
    Options options;
    std::weak_ptr<TabbedViewControllerDelegate> delegate;

    [[nodiscard]] const std::vector<Tab>& tabs() const { return mTabs; }
    // Selects the new first tab (an empty list keeps the selection); reloads nothing.
    void setTabs(std::vector<Tab> tabs);
    [[nodiscard]] bool compactMode() const { return mCompactMode; }
    // A change runs the width update; the view must be loaded.
    void setCompactMode(bool compact);
    // Registers the content view of a tab, replacing an earlier one.
    void set(const std::shared_ptr<ui::View>& view, const GUID& tab);

    // Reloads the column, marks the selected row and shows its content (a content view shown
    // already stays in place, told the tab again). The view must be loaded.
    void refresh();
    // Nothing for the selected tab; else selects it, shows its content and tells the delegate.
    void selectTab(const GUID& tab);

    // One group of one title item per tab; the selected tab's is highlighted with radius 8.
    [[nodiscard]] std::shared_ptr<ToolbarItemGroup> createToolbarItems();
    [[nodiscard]] DropdownControl createDropdownControlForTabs(const std::string& label);

    [[nodiscard]] const std::optional<GUID>& selectedTabId() const { return mSelectedTabId; }
    // The column width in force.
    [[nodiscard]] double tabWidth() const { return mTabWidth; }
    [[nodiscard]] std::shared_ptr<ui::Label> titleLabel() const { return mTitleLabel.lock(); }
    [[nodiscard]] std::shared_ptr<CollectionViewPro> tabCollectionView() const { return mTabCollectionView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> currentlyVisibleView() const { return mCurrentlyVisibleView.lock(); }
    [[nodiscard]] const std::unordered_map<GUID, std::shared_ptr<ui::View>>& tabViews() const { return mTabViews; }
    [[nodiscard]] const Tab* tab(int64_t index) const;

    // The column's data source and delegates.
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProRefreshCell(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    graphics::Size sizeForItem(PMIndexPath indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void showView(const GUID& tab);
    void updateTabWidth();

    std::vector<Tab> mTabs;
    std::unordered_map<GUID, std::shared_ptr<ui::View>> mTabViews;
    std::weak_ptr<ui::Label> mTitleLabel;
    std::weak_ptr<CollectionViewPro> mTabCollectionView;
    std::optional<GUID> mSelectedTabId;
    std::weak_ptr<ui::View> mCurrentlyVisibleView;
    bool mCompactMode = false;
    double mTabWidth = 0;
    std::weak_ptr<ui::LayoutConstraint> mViewLeftConstraint;
    std::weak_ptr<ui::LayoutConstraint> mTitleLabelWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> mTabCollectionViewWidthConstraint;
};

}  // namespace pemlark
