/*
 * Shows lists of control groups as a scrolling page and answers the collection view's questions
 * about them. Loading the view builds the container, the tab selector and the collection; after
 * that, refresh is what brings changed groups, a tab switch or a new width to the screen. During a
 * reload the collection calls back for ids, cells, sizes and section decoration, and the answers
 * are looked up by index path in the list of the selected tab. The group lists are plain public
 * fields, so assigning them shows nothing until refresh is called.
 */
#include "engine/ui/inspector/InspectorViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/inspector/ButtonControlCells.hpp"
#include "engine/ui/inspector/ColorControlCell.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/EffectsListControlCell.hpp"
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/inspector/LibraryControlCell.hpp"
#include "engine/ui/inspector/NoteControlCell.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/SubInspectorControlCells.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {
namespace {

constexpr double INSPECTOR_BOTTOM_INSET = 15;
constexpr double TAB_SELECTOR_SIDE_INSET = 7;

// The factory goes through make, so a new cell already has its views when the collection first
// configures it.
template <class Cell>
void registerInspectorCell(CollectionViewPro& view, std::string_view id) {
    view.registerCell(std::string(id), [] { return InspectorControlCell::make<Cell>(); });
}

}  // namespace

InspectorViewController::InspectorViewController() = default;

InspectorViewController::~InspectorViewController() = default;

// Only the top inset takes effect at once. The collection's top follows a new toolbarHeight at the
// next refresh, while alwaysBounce is read in viewDidLoad alone.
void InspectorViewController::setOptions(Options options) {
    mOptions = options;
    applyTopContentInset();
}

// Lasts until the next refresh, which sets the override again from the first group of the shown
// list.
void InspectorViewController::setOverrideTopContentInset(std::optional<double> inset) {
    mOverrideTopContentInset = inset;
    applyTopContentInset();
}

// The override wins over the option: an override of 4 with an option of 15 gives 4, and no
// override gives 15. Before the view is loaded there is nothing to change, and viewDidLoad applies
// the same choice itself.
void InspectorViewController::applyTopContentInset() {
    const auto view = collectionView();
    if (!view) return;
    const double top = mOverrideTopContentInset.value_or(mOptions.topContentInset);
    if (view->contentInset.top == top) return;
    view->contentInset.top = top;
    view->setNeedsLayout();
}

// Each identifier must be paired with the cell class that takes that control type, since a cell
// given another type stops the program in its configure. A new kind of control needs a line here
// before a group may contain it. Cells registered here must derive from InspectorControlCell,
// because the data source casts them without a check.
void InspectorViewController::registerControlCells(CollectionViewPro& view) {
    registerInspectorCell<SliderControlCell>(view, SliderControl::cellId);
    registerInspectorCell<DropDownControlCell>(view, DropdownControl::cellId);
    registerInspectorCell<ToggleControlCell>(view, ToggleControl::cellId);
    registerInspectorCell<TransformControlCell>(view, TransformControl::cellId);
    registerInspectorCell<ColorControlCell>(view, ColorControl::cellId);
    registerInspectorCell<InputControlCell<std::string>>(view, InputControl<std::string>::cellId);
    registerInspectorCell<InputControlCell<float>>(view, InputControl<float>::cellId);
    registerInspectorCell<InputControlCell<int64_t>>(view, InputControl<int64_t>::cellId);
    registerInspectorCell<DualInputControlCell<int64_t>>(view, DualInputControl<int64_t>::cellId);
    registerInspectorCell<DualInputControlCell<float>>(view, DualInputControl<float>::cellId);
    registerInspectorCell<LibraryControlCell>(view, LibraryControl::cellId);
    registerInspectorCell<SegmentControlCell>(view, SegmentControl::cellId);
    registerInspectorCell<ButtonControlCell>(view, ButtonControl::cellId);
    registerInspectorCell<ButtonStackControlCell>(view, ButtonStackControl::cellId);
    registerInspectorCell<SubInspectorControlCell>(view, SubInspectorControl::cellId);
    registerInspectorCell<KeyboardShortcutControlCell>(view, KeyboardShortcutControl::cellId);
    registerInspectorCell<SectionSeparatorControlCell>(view, SectionSeparatorControl::cellId);
    registerInspectorCell<EffectsListControlCell>(view, EffectsListControl::cellId);
    registerInspectorCell<FrameMarkerPickerControlCell>(view, FrameMarkerPickerControl::cellId);
    registerInspectorCell<NoteControlCell>(view, NoteControl::cellId);
}

void InspectorViewController::viewDidLoad() {
    title = localized("properties");
    const auto self = std::static_pointer_cast<InspectorViewController>(shared_from_this());
    // The tab callback holds the controller weakly: the controller owns the selector and the
    // selector owns the callback, so a strong capture would keep all of them alive for good.
    const std::weak_ptr<InspectorViewController> weak = self;
    ui::View& root = *view();

    auto container = std::make_shared<KeyboardScrollOffsetView>(root.bounds());
    container->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    root.addSubview(container);
    mContainer = container;

    // The selector is made even when there is no second list; refresh hides or shows it as
    // secondaryControlGroups comes and goes. The values 0 and 1 follow the order of the tabs,
    // which secondTabSelected relies on.
    mTabSelector = TabSelector::create({{mTabTitles.primary, 0}, {mTabTitles.secondary, 1}});
    mTabSelector->setSelectedIndex(0);
    mTabSelector->onValueChanged = [weak](const int64_t&) {
        if (const auto s = weak.lock()) s->refresh();
    };
    mTabSelector->setAccessibilityIdentifier("inspector.tabSelector");
    container->addSubview(mTabSelector);
    ui::LayoutConstraint::activate({
        mTabSelector->topAnchor().constraint(container->topAnchor(), mOptions.toolbarHeight),
        mTabSelector->leftAnchor().constraint(container->leftAnchor(), TAB_SELECTOR_SIDE_INSET),
        mTabSelector->rightAnchor().constraint(container->rightAnchor(), -TAB_SELECTOR_SIDE_INSET),
        mTabSelector->heightAnchor().constraintEqualToConstant(TAB_SELECTOR_HEIGHT),
    });

    auto layout = std::make_unique<CollectionFlowLayout>();
    // Set before the layout is moved into the collection, after which this pointer is empty.
    layout->delegate = self;
    auto collection = CollectionViewPro::make(root.bounds(), std::move(layout), std::make_unique<CollectionFadeAnimation>());
    // Cell classes are registered before the data source is connected, so that no request for a
    // cell can meet an unknown identifier.
    registerControlCells(*collection);
    collection->dataSource = self;
    collection->delegate = self;
    collection->contentInset = {mOverrideTopContentInset.value_or(mOptions.topContentInset), 0, INSPECTOR_BOTTOM_INSET, 0};
    collection->setBounceVertical(mOptions.alwaysBounce);
    // A shorter list (the other tab, another layer's panel) shows from within its own content.
    collection->options.resetsScrollOffsetAfterContentSizeChange = true;
    if (const auto scroll = collection->scrollView()) {
        scroll->setAlwaysBounceVertical(mOptions.alwaysBounce);
        scroll->setDelaysContentTouches(true);
        container->scrollView = scroll;
    }
    collection->setAccessibilityIdentifier("inspector.collection");
    collection->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(collection);
    // Kept as a member because refresh moves the collection down when the tab selector is shown.
    mCollectionViewTopConstraint = collection->topAnchor().constraint(container->topAnchor(), mOptions.toolbarHeight);
    ui::LayoutConstraint::activate({
        collection->leftAnchor().constraint(container->leftAnchor()),
        collection->rightAnchor().constraint(container->rightAnchor()),
        collection->bottomAnchor().constraint(container->bottomAnchor()),
        mCollectionViewTopConstraint,
    });
    // A weak reference is enough, as the container now holds the collection as its subview.
    mCollectionView = collection;
    // The collection was added after the selector and would otherwise lie above it where the two
    // overlap.
    container->bringSubviewToFront(*mTabSelector);
}

void InspectorViewController::viewDidLayoutSubviews() {
    // Rows are as wide as the view: a new width lays them out again.
    const double width = view()->bounds().width();
    // Refreshing can cause another layout pass. The flag and the width are stored before the call,
    // so that pass returns here instead of refreshing again, while the flag makes the first pass
    // refresh even at width 0.
    if (!mNeedsInitialRefresh && width == mLaidOutWidth) return;
    mNeedsInitialRefresh = false;
    mLaidOutWidth = width;
    refresh();
}

// Catches up with state that changed while the page was covered, for instance by a pushed
// sub-inspector.
void InspectorViewController::viewDidAppear(bool) { refresh(); }

// The selector may still stand on the second tab after the second list has been removed; the first
// list is then used. controlGroups dereferences the optional on the strength of this check.
bool InspectorViewController::secondTabSelected() const {
    return secondaryControlGroups && mTabSelector && mTabSelector->selectedIndex() >= 1;
}

// Returns a reference into the public lists, so it must not be held across an assignment to them
// or a change of tab.
const std::vector<InspectorControlGroup>& InspectorViewController::controlGroups() const {
    return secondTabSelected() ? *secondaryControlGroups : primaryControlGroups;
}

// The negative check comes before the cast, which would turn -1 into a huge index. The pointer is
// good only until the groups change.
const InspectorControlGroup* InspectorViewController::group(int64_t section) const {
    const auto& groups = controlGroups();
    if (section < 0 || size_t(section) >= groups.size()) return nullptr;
    return &groups[size_t(section)];
}

const AnyInspectorControl* InspectorViewController::control(PMIndexPath indexPath) const {
    const InspectorControlGroup* g = group(indexPath.section);
    if (!g || indexPath.item < 0 || size_t(indexPath.item) >= g->controls.size()) return nullptr;
    return &g->controls[size_t(indexPath.item)];
}

// Works from the outside in: the frame around the list first, then the top inset, the rows, and
// last a page pushed over this one.
void InspectorViewController::refresh() {
    if (mTabSelector) mTabSelector->setHidden(!secondaryControlGroups);
    if (mCollectionViewTopConstraint) {
        // With a toolbar height of 44 the collection starts at 44 without tabs and at 80 with
        // them.
        const double top = mOptions.toolbarHeight + (secondaryControlGroups ? TAB_SELECTOR_SPACE : 0);
        if (mCollectionViewTopConstraint->constant() != top) mCollectionViewTopConstraint->setConstant(top);
    }
    const auto& groups = controlGroups();
    // Only the first group can change the inset above the list. With no groups, or none given by
    // that group, the option's value returns.
    setOverrideTopContentInset(groups.empty() ? std::nullopt : groups.front().overrideInspectorTopPadding);
    if (const auto collection = collectionView()) {
        // Holds string views, not copies, so a cell identifier has to outlive its control, as the
        // static identifiers used for registration do.
        std::unordered_map<GUID, std::string_view> shown;
        for (const InspectorControlGroup& g : groups)
            for (const AnyInspectorControl& c : g.controls) {
                shown.insert_or_assign(c.id(), c.cellId());
                // If an id belonged to a slider at the last reload and now belongs to a dropdown,
                // the identifiers differ and the id is marked as leaving. An id seen for the first
                // time is not marked.
                const auto before = mShownCellIds.find(c.id());
                if (before != mShownCellIds.end() && before->second != c.cellId()) mLeaving.insert(c.id());
            }
        if (!mLeaving.empty()) {
            // In this first reload the data source gives a default GUID for the marked ids, so
            // their old cells drop out. The set must be cleared before the second reload, which
            // then meets the real ids as new ones and takes cells of the right class. Without the
            // extra pass the id would keep its old cell, and configuring that with the new control
            // would be fatal.
            collection->reloadData(false);
            mLeaving.clear();
        }
        mShownCellIds = std::move(shown);
        collection->reloadData(false);
        // A reload inside a layout pass may meet the collection before it has its size: its next
        // pass picks the live cells again.
        if (collection->scrollView() && collection->scrollView()->bounds().size != mLaidOutCollectionSize) {
            // Stored before asking for layout, so later refreshes at the same size do not ask
            // again.
            mLaidOutCollectionSize = collection->scrollView()->bounds().size;
            collection->setNeedsLayout();
        }
    }

    const auto view = inspectorView.lock();
    if (!view) return;
    const auto& stack = view->navigationController()->viewControllers();
    // Only the topmost page is refreshed. Leaving out this controller keeps refresh from calling
    // itself, and pages that do not implement Refreshable are passed over.
    if (stack.size() > 1 && stack.back().get() != this)
        if (auto* page = dynamic_cast<Refreshable*>(stack.back().get())) page->refresh();
}

void InspectorViewController::setTabTitles(std::string primary, std::string secondary) {
    // Read before the segments are replaced, because set may disturb the selection. With no second
    // list this is false and the first tab is selected.
    const bool second = secondTabSelected();
    mTabTitles = {std::move(primary), std::move(secondary)};
    // Before the view is loaded the titles are only stored; viewDidLoad creates the selector with
    // them.
    if (!mTabSelector) return;
    mTabSelector->set({{mTabTitles.primary, 0}, {mTabTitles.secondary, 1}});
    mTabSelector->setSelectedIndex(second ? 1 : 0);
}

void InspectorViewController::scrollToGroup(const std::string& groupTitle) {
    const auto collection = collectionView();
    if (!collection) return;
    const auto& groups = controlGroups();
    // Looks only in the list of the selected tab. A group without a title compares unequal to any
    // string, so it cannot be found even by an empty one.
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const InspectorControlGroup& g) { return g.title == groupTitle; });
    if (found == groups.end() || found->controls.empty()) return;
    const std::optional<graphics::Rect> frame = collection->cellAttributesFrame(found->controls.front().id());
    const auto scroll = collection->scrollView();
    if (!frame || !scroll) return;
    // A row of 900 in a collection 600 high asks for its upper 600 only, so that the requested
    // area fits and begins at the top of the row.
    const double height = std::min(frame->size.height, collection->bounds().size.height);
    scroll->scrollRectToVisible({frame->origin, {frame->size.width, height}}, true);
}

void InspectorViewController::pushSubInspector(const std::shared_ptr<ui::ViewController>& controller) {
    const auto view = inspectorView.lock();
    // The navigation controller belongs to the owning view, so pushing without one is a
    // programming error, unlike refresh, which simply skips that step.
    precondition(view != nullptr, "InspectorViewController::pushSubInspector: the inspector has no owning view");
    view->navigationController()->pushViewController(controller, true);
    // Once: the navigation's will-show has shown the bar already.
    if (view->navigationController()->isNavigationBarHidden) view->didPushSubInspector();
}

int64_t InspectorViewController::numberOfSections(CollectionViewPro&) { return int64_t(controlGroups().size()); }

int64_t InspectorViewController::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) {
    const InspectorControlGroup* g = group(section);
    // Sections come from numberOfSections over the same list, so a miss here means the groups
    // changed between the two calls.
    precondition(g != nullptr, "InspectorViewController: a section outside the current groups");
    return int64_t(g->controls.size());
}

GUID InspectorViewController::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const AnyInspectorControl* c = control(indexPath);
    // A default GUID stands both for an index with no control and for an id that is leaving in the
    // first of refresh's two reloads.
    return c && !mLeaving.contains(c->id()) ? c->id() : GUID();
}

std::shared_ptr<CollectionViewProCell> InspectorViewController::collectionViewProCellForItemAt(
    CollectionViewPro& collection, PMIndexPath indexPath) {
    const AnyInspectorControl* c = control(indexPath);
    if (!c) {
        // An index without a control still gets a cell, an empty one. It does not come from the
        // collection's pool, so its index path is set by hand.
        auto plain = InspectorControlCell::make<InspectorControlCell>();
        plain->indexPath = indexPath;
        return plain;
    }
    const auto cell = std::static_pointer_cast<InspectorControlCell>(
        collection.dequeueReusableCell(std::string(c->cellId()), indexPath));
    // Must come before the next calls: the cell finds the view's options through this link, and
    // without it applyLabelStyle would quietly do nothing or a reused cell would keep an earlier
    // link.
    cell->inspector = std::static_pointer_cast<InspectorViewController>(shared_from_this());
    cell->setAccessibilityIdentifier("inspector." + c->id().text());
    cell->applyLabelStyle();
    cell->configure(*c);
    return cell;
}

void InspectorViewController::collectionViewProRefreshCell(CollectionViewPro&, CollectionViewProCell& cell) {
    const AnyInspectorControl* c = control(cell.indexPath);
    // The cell's type is checked as well as the control's, because the index path may now lead to
    // a different kind of control than the cell was made for, and a mismatch in configure is
    // fatal. Dropdown cells alone are configured again here.
    if (c && c->is<DropdownControl>() && cell.cellType == DropdownControl::cellId)
        if (auto* inspectorCell = dynamic_cast<InspectorControlCell*>(&cell)) inspectorCell->configure(*c);
}

void InspectorViewController::collectionViewProWillScroll(CollectionViewPro& collection, ui::ScrollView& scrollView) {
    for (const InspectorControlGroup& g : controlGroups()) {
        for (const AnyInspectorControl& c : g.controls) {
            // Rows that have no cell at the moment give null and are skipped.
            const auto cell = std::dynamic_pointer_cast<InspectorControlCell>(collection.cell(c.id()));
            if (cell && !cell->allowsScrolling()) {
                // Turning scrolling off ends the drag in progress, and turning it on again at once
                // leaves the list ready for the next one. The break leaves only the current group,
                // so a busy cell in another group repeats the pair with the same end state.
                scrollView.setScrollEnabled(false);
                scrollView.setScrollEnabled(true);
                break;
            }
        }
    }
}

// The height is the control's own, so no cell has to exist to lay out the list. An index without a
// control takes no space.
graphics::Size InspectorViewController::sizeForItem(PMIndexPath indexPath) {
    const AnyInspectorControl* c = control(indexPath);
    if (!c) return {};
    return {view()->bounds().size.width, c->cellHeight()};
}

double InspectorViewController::contentWidth(CollectionFlowLayout&) { return view()->bounds().size.width; }
double InspectorViewController::rowSpacing(CollectionFlowLayout&) { return 0; }
double InspectorViewController::rowSpacingBefore(PMIndexPath, CollectionFlowLayout&) { return 0; }
double InspectorViewController::itemSpacing(CollectionFlowLayout&) { return 0; }
// Sections are set apart by separators that draw nothing: a clear line of height 0 with 10 points
// of padding.
bool InspectorViewController::collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t) { return true; }
double InspectorViewController::collectionFlowLayoutSeparatorPaddingAfterSection(int64_t) { return SECTION_SPACING; }
double InspectorViewController::collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t) { return 0; }
ui::Color InspectorViewController::collectionFlowLayoutSeparatorColorAfterSection(int64_t) { return ui::Color::clear(); }

std::optional<SectionBackgroundConfig> InspectorViewController::collectionFlowLayoutSectionBackgroundForSection(
    int64_t section) {
    const InspectorControlGroup* g = group(section);
    if (!g || !g->visibleBackground) return std::nullopt;
    const auto view = inspectorView.lock();
    // The same option insets the content background of the cells, which keeps a highlighted row in
    // line with the section behind it.
    const double side = view ? view->options().sectionBackgroundInset : 7;
    const bool holdsEffectsList = std::any_of(g->controls.begin(), g->controls.end(), [](const AnyInspectorControl& c) {
        // This text has to match the identifier of the effects list control. If they differ, the
        // group quietly gets 16 instead of 18 in the third inset.
        return c.cellId() == "effectsListControl";
    });
    return SectionBackgroundConfig{theme::colors().propertySectionBackground, 10,
                                   {-4, side, holdsEffectsList ? 18.0 : 16.0, side}};
}

std::optional<SectionTitleConfig> InspectorViewController::collectionFlowLayoutTitleForSection(int64_t section) {
    const InspectorControlGroup* g = group(section);
    if (!g || !g->title) return std::nullopt;
    const auto view = inspectorView.lock();
    SectionTitleConfig config;
    config.title = *g->title;
    config.height = 30;
    // The title font can be chosen by the owning view; the semibold 16 serves only when there is
    // none.
    config.font = view ? view->options().sectionTitleFont : theme::sized(theme::fontPrimarySemibold(), 16);
    config.color = theme::colors().sectionTitle;
    // The 18 at the sides equals the cells' default margin, so a title starts in line with the row
    // labels below it.
    config.inset = {6, 18, 6, 18};
    config.button = g->titleButton;
    config.trailingButtonPadding = g->titleButtonPadding;
    config.onTap = g->onTap;
    return config;
}

}  // namespace pemlark
