/*
 * Keeps a column of tab rows and one content view in step with a selected tab id. Loading builds
 * the title and the column and keeps weak handles to their width constraints, which a change of
 * mode later re-values instead of building the layout again. Row taps, toolbar items and dropdown
 * choices go through selectTab, which stores the id, reloads the column, swaps the content and
 * tells the delegate last. The column's callbacks read the tab list by index when they are called,
 * so a new list shows only after a reload.
 */
#include "engine/toolkit/navigation/TabbedViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/navigation/TabCell.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double TABS_TITLE_HEIGHT = 65;
constexpr double TABS_TITLE_FONT_SIZE = 24;
constexpr double TABS_COLUMN_TOP_WITHOUT_TITLE = 10;
constexpr double TABS_COLUMN_BOTTOM_INSET = 10;
constexpr double TABS_TOOLBAR_HIGHLIGHT_RADIUS = 8;
constexpr graphics::Point TABS_TOOLBAR_BUTTON_INSETS{30, -6};

}  // namespace

// The empty body makes this callback optional for a delegate; the selection callback is pure
// virtual and must be implemented.
void TabbedViewControllerDelegate::tabbedViewControllerDidChangeTabWidth(TabbedViewController&, double) {}

TabbedViewController::Options::Options()
    : font(theme::sized(theme::fontPrimary(), 16)),
      tabBackgroundColor(theme::colors().background_2.withAlphaComponent(0.8)) {}

TabbedViewController::TabbedViewController() = default;
TabbedViewController::~TabbedViewController() = default;

// The delegate is not told and the old content stays in front. Show the new first tab with
// refresh(): selectTab() with its id would return early, because the id is already the selected
// one.
void TabbedViewController::setTabs(std::vector<Tab> tabs) {
    mTabs = std::move(tabs);
    if (!mTabs.empty()) mSelectedTabId = mTabs.front().id;
}

void TabbedViewController::setCompactMode(bool compact) {
    if (compact == mCompactMode) return;
    // Must be set before the update, which reads the flag to choose the width.
    mCompactMode = compact;
    updateTabWidth();
}

// Only the map changes. A view replaced for the selected tab appears at the next refresh(), since
// selecting that tab again does nothing.
void TabbedViewController::set(const std::shared_ptr<ui::View>& view, const GUID& tab) {
    mTabViews.insert_or_assign(tab, view);
}

// The sign is checked before the cast, as -1 would become a huge size_t. With three tabs, 0 to 2
// give a tab while -1 and 3 give null. The pointer goes into mTabs, so it must not be kept across
// setTabs().
const TabbedViewController::Tab* TabbedViewController::tab(int64_t index) const {
    if (index < 0 || index >= int64_t(mTabs.size())) return nullptr;
    return &mTabs[size_t(index)];
}

void TabbedViewController::viewDidLoad() {
    ui::View& root = *view();
    const auto self = std::static_pointer_cast<TabbedViewController>(shared_from_this());
    mTabWidth = options.tabWidth;
    double top = TABS_COLUMN_TOP_WITHOUT_TITLE;
    std::shared_ptr<ui::Label> title;
    if (options.title) {
        title = std::make_shared<ui::Label>(
            graphics::Rect{{options.titleLeftInset, options.titleTopInset}, {mTabWidth, TABS_TITLE_HEIGHT}});
        root.addSubview(title);
        mTitleLabel = title;
        title->setText(*options.title);
        title->setFont(theme::sized(theme::fontPrimaryBold(), TABS_TITLE_FONT_SIZE));
        title->setTextColor(theme::colors().foreground_90);
        // Runs after the default text, font and colour are set, so the owner's styling wins.
        if (options.styleTitle) options.styleTitle(*title);
        title->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The inset is taken off so that the label ends where the column does: with the defaults
        // 200 - 14 = 186 wide, from 14 to 200.
        auto width = title->widthAnchor().constraintEqualToConstant(mTabWidth - options.titleLeftInset);
        ui::LayoutConstraint::activate({
            title->leftAnchor().constraint(root.leftAnchor(), options.titleLeftInset),
            title->topAnchor().constraint(root.topAnchor(), options.titleTopInset),
            width,
            title->heightAnchor().constraintEqualToConstant(TABS_TITLE_HEIGHT),
        });
        mTitleLabelWidthConstraint = width;
        // Read from the label's frame, before any layout pass, so the rect given at construction
        // has to agree with the constraints. With the defaults the column starts at 0 + 65 = 65,
        // instead of 10 without a title.
        top = title->frame().maxY();
    }

    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->delegate = self;
    auto column = CollectionViewPro::make({{0, top}, {mTabWidth, root.bounds().size.height}}, std::move(layout),
                                          std::make_unique<CollectionFadeAnimation>());
    column->setBounceVertical(false);
    column->dataSource = self;
    column->delegate = self;
    column->contentInset = {0, options.tabHorizontalInset, TABS_COLUMN_BOTTOM_INSET, options.tabHorizontalInset};
    column->registerCell(CELL, [] { return TabCell::make(); });
    column->setAccessibilityIdentifier("tabbedViewController.tabs");
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(column);
    auto width = column->widthAnchor().constraintEqualToConstant(mTabWidth);
    ui::LayoutConstraint::activate({
        column->leftAnchor().constraint(root.leftAnchor()),
        column->topAnchor().constraint(root.topAnchor(), top),
        column->bottomAnchor().constraint(root.bottomAnchor()),
        width,
    });
    mTabCollectionViewWidthConstraint = width;
    mTabCollectionView = column;

    root.setBackgroundColor(options.tabBackgroundColor);
    column->setBackgroundColor(options.tabBackgroundColor);
    // The column was added after the title and would otherwise lie above it.
    if (title) root.bringSubviewToFront(*title);
}

// Also how new tabs or views reach the screen. The delegate is not told, because the selection
// itself does not change here.
void TabbedViewController::refresh() {
    const auto column = mTabCollectionView.lock();
    if (!column) return;
    column->reloadData(false);
    if (mSelectedTabId) {
        column->selectCell(*mSelectedTabId, false);
        showView(*mSelectedTabId);
    }
}

void TabbedViewController::selectTab(const GUID& tab) {
    if (mSelectedTabId == tab) return;
    // Stored before the reload, so that code running during the reload or in the delegate already
    // sees the new selection.
    mSelectedTabId = tab;
    if (const auto column = mTabCollectionView.lock()) {
        column->reloadData(false);
        column->selectCell(tab, false);
    }
    showView(tab);
    if (const auto d = delegate.lock()) d->tabbedViewControllerDidChangeSelectedTab(*this, tab);
}

void TabbedViewController::showView(const GUID& tab) {
    const auto found = mTabViews.find(tab);
    // A missing or null view leaves the earlier content on screen, since it is removed only
    // further down.
    if (found == mTabViews.end() || !found->second) {
        Logger::shared().error("No view registered for tab id " + tab.text() + "!");
        return;
    }
    const std::shared_ptr<ui::View>& content = found->second;
    // Comes before the early return below, because one view may be registered for tabs A and B:
    // going from A to B then moves no view, yet the view must learn that it now serves B.
    if (auto* tabbed = dynamic_cast<TabbedView*>(content.get())) tabbed->setSelectedTabId(tab);
    ui::View& root = *view();
    // Shown already, in front: it stays where it is, with its constraints.
    if (mCurrentlyVisibleView.lock() == content && content->superview().get() == &root && root.subviews().back() == content)
        return;
    // Also reached when the same view has been covered by a later sibling or moved to another
    // parent; it is then taken out and added again in front.
    if (const auto shown = mCurrentlyVisibleView.lock()) shown->removeFromSuperview();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(content);
    auto left = content->leftAnchor().constraint(root.leftAnchor(), mTabWidth);
    ui::LayoutConstraint::activate({
        left,
        content->topAnchor().constraint(root.topAnchor()),
        content->rightAnchor().constraint(root.rightAnchor()),
        content->bottomAnchor().constraint(root.bottomAnchor()),
    });
    // Each swap makes a new left constraint, so the handle must be replaced too, or a later width
    // change would miss the visible content.
    mViewLeftConstraint = left;
    mCurrentlyVisibleView = content;
}

void TabbedViewController::updateTabWidth() {
    const double old = mTabWidth;
    // With the defaults, compact mode gives 200 * 0.25 = 50. It starts from the option and not
    // from the current width, so repeated switching does not shrink the column further.
    const double width = options.tabWidth * (mCompactMode ? options.compactModeTabWidthPercent : 1);
    const auto column = mTabCollectionView.lock();
    if (column) column->setHidden(mCompactMode && width == 0);
    mTabWidth = width;
    if (const auto c = mViewLeftConstraint.lock()) c->setConstant(width);
    if (const auto c = mTitleLabelWidthConstraint.lock()) c->setConstant(width - options.titleLeftInset);
    if (const auto c = mTabCollectionViewWidthConstraint.lock()) c->setConstant(width);
    if (const auto title = mTitleLabel.lock()) {
        title->setAdjustsFontSizeToFitWidth(mCompactMode);
        title->setNumberOfLines(mCompactMode ? options.titleLabelLinesInCompactMode : 1);
    }
    // The constraints must be resolved before the reload: sizeForItem() reads the column's bounds,
    // and would otherwise still size the rows for the old width.
    if (isViewLoaded()) view()->layoutIfNeeded();
    refresh();
    // Told last, when the layout is already in its new state, and only for a real change: with a
    // compact factor of 1 both modes are 200 wide and the delegate hears nothing.
    if (width != old)
        if (const auto d = delegate.lock()) d->tabbedViewControllerDidChangeTabWidth(*this, width);
}

std::shared_ptr<ToolbarItemGroup> TabbedViewController::createToolbarItems() {
    // The closures hold the controller weakly, so items kept elsewhere don't prolong its life.
    // Names and ids are copied now, so items must be created again after setTabs(); the highlight
    // looks up the selection whenever it is evaluated.
    const std::weak_ptr<TabbedViewController> weak = std::static_pointer_cast<TabbedViewController>(shared_from_this());
    std::vector<std::shared_ptr<ToolbarItem>> items;
    for (const Tab& t : mTabs) {
        ToolbarItem::TitleOptions o;
        o.font = theme::fontPrimarySemibold();
        o.buttonInsets = TABS_TOOLBAR_BUTTON_INSETS;
        o.highlighted = [weak, id = t.id] {
            const auto self = weak.lock();
            if (self && self->mSelectedTabId == id)
                return ToolbarItem::HighlightStyleConditionResult::styled(
                    ToolbarItem::HighlightStyle{.cornerRadius = TABS_TOOLBAR_HIGHLIGHT_RADIUS});
            return ToolbarItem::HighlightStyleConditionResult::styled(std::nullopt);
        };
        o.enabledIf = &ToolbarItem::True;
        o.hiddenIf = &ToolbarItem::False;
        o.action = [weak, id = t.id](Button&) {
            if (const auto self = weak.lock()) self->selectTab(id);
        };
        items.push_back(ToolbarItem::title(t.name, std::move(o)));
    }
    return ToolbarItemGroup::make({}, std::move(items));
}

DropdownControl TabbedViewController::createDropdownControlForTabs(const std::string& label) {
    const std::weak_ptr<TabbedViewController> weak = std::static_pointer_cast<TabbedViewController>(shared_from_this());
    DropdownControl control{.id = GUID(DROPDOWN_ID)};
    control.label = label;
    // Looks the name up in the live tab list at each call, unlike the items below, which are a
    // copy made now. It is empty when the controller is gone or the selected id is not in the
    // list.
    control.current = [weak]() -> std::string {
        const auto self = weak.lock();
        if (!self || !self->mSelectedTabId) return "";
        for (const Tab& t : self->mTabs)
            if (t.id == *self->mSelectedTabId) return t.name;
        return "";
    };
    control.onChange = [weak](const DropdownControl::Item& item, const DropdownControl::DropdownContext& context) {
        // The pointer form of any_cast gives null for an item holding some other type, instead of
        // throwing.
        const auto* tab = std::any_cast<Tab>(&item.data);
        if (!tab) return;
        if (const auto self = weak.lock()) self->selectTab(tab->id);
        if (context.dismiss) context.dismiss();
    };
    DropdownControl::Group group;
    // The whole Tab travels in data, so the control's options share ownership of its icon and
    // supplementary view.
    for (const Tab& t : mTabs) group.items.push_back({.title = t.name, .icon = t.icon, .data = t});
    control.options = std::vector<DropdownControl::Group>{std::move(group)};
    control.disabledIf = [] { return false; };
    return control;
}

int64_t TabbedViewController::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    return int64_t(mTabs.size());
}

GUID TabbedViewController::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (const Tab* t = tab(indexPath.item)) return t->id;
    return GUID();
}

std::shared_ptr<CollectionViewProCell> TabbedViewController::collectionViewProCellForItemAt(
    CollectionViewPro& collectionView, PMIndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCell(CELL, indexPath);
    if (auto* row = dynamic_cast<TabCell*>(cell.get())) {
        row->tabbedViewController = std::static_pointer_cast<TabbedViewController>(shared_from_this());
        // A pooled row may have shown another tab before, so it is filled again for this index on
        // each request.
        row->configure(*this, indexPath.item);
    }
    return cell;
}

void TabbedViewController::collectionViewProRefreshCell(CollectionViewPro&, CollectionViewProCell& cell) {
    if (auto* row = dynamic_cast<TabCell*>(&cell)) row->refreshLayout(*this, cell.indexPath.item);
}

void TabbedViewController::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    // The row may refuse the tap by its location. A cell of another type skips that test and
    // selects by its id.
    if (const auto* row = dynamic_cast<TabCell*>(&cell); row && !row->tapSelects(*this)) return;
    selectTab(cell.id);
}

graphics::Size TabbedViewController::sizeForItem(PMIndexPath indexPath) {
    const auto column = mTabCollectionView.lock();
    // The insets on both sides come off: 200 - 2 * 5 = 190, or 40 in a compact column of 50. The
    // stored width stands in until the column exists.
    const double width = (column ? column->bounds().size.width : mTabWidth) - 2 * options.tabHorizontalInset;
    const Tab* t = tab(indexPath.item);
    return {width, t && t->customHeight ? *t->customHeight : options.tabHeight};
}

}  // namespace pemlark
