/*
 * Builds a menu's view from its groups of actions and answers the collection view's questions
 * about them. The list object turns sections and items into indexes into the menu's groups and
 * reads the menu's actions and options at each call, keeping no copy. loadView makes the header
 * and the list, the first layout pass loads the rows, and a tap comes back through the list object
 * to the menu, which runs the action and closes. Sizes are worked out in menuSize and menuLayout
 * from the same options that the flow layout is given, so the two must change together. Actions
 * and options belong in place before the view loads, because the header and the preferred size are
 * set up only then.
 */
#include "engine/toolkit/popovers/ActionsPopover.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <string>

namespace pemlark {
namespace {

// headerHeight adds up these heights and loadView pins the labels to them, so a label given
// another height must change here and not in its constraint.
constexpr double TITLE_HEIGHT = 20;
constexpr double DESCRIPTION_GAP = 2;
constexpr double DESCRIPTION_HEIGHT = 20;
// Space left and right of a row that has no icon; a row with an icon gets none.
constexpr double ROW_SIDE_MARGIN_WITHOUT_ICON = 8;

// loadView registers the row maker under this identifier and the data source dequeues by it, so
// both must use the same one.
constexpr const char* ACTION_CELL = "cell";

}  // namespace

// The menu's list: sections are groups, items their actions, rows as wide as the menu.
class ActionsPopoverList final : public CollectionViewProDataSource,
                                 public CollectionViewProDelegate,
                                 public CollectionFlowLayoutDelegate {
public:
    explicit ActionsPopoverList(ActionsPopover& menu) : mMenu(menu) {}

    // A group without actions still counts as a section, as it does in menuSize and menuLayout.
    int64_t numberOfSections(CollectionViewPro&) override { return int64_t(mMenu.actions.size()); }
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) override {
        if (section < 0 || size_t(section) >= mMenu.actions.size()) return 0;
        return int64_t(mMenu.actions[size_t(section)].actions.size());
    }
    // Stable per position, so a reload keeps each row's cell.
    GUID collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) override {
        // The id comes from the position alone: the third action of the second group is
        // "action_1_2" whatever its title.
        return GUID("action_" + std::to_string(indexPath.section) + "_" + std::to_string(indexPath.item));
    }
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& list,
                                                                         PMIndexPath indexPath) override {
        auto cell = list.dequeueReusableCell(ACTION_CELL, indexPath);
        // The signs are checked before the casts, because −1 as a size_t would be a huge index. A
        // cell that can't be filled is still returned, since the list expects one for each item.
        if (auto* row = dynamic_cast<ListCellView*>(cell.get()); row && indexPath.section >= 0 && indexPath.item >= 0)
            mMenu.configureRow(*row, size_t(indexPath.section), size_t(indexPath.item));
        return cell;
    }
    void collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) override {
        // The position is read from the cell at the time of the tap, and tap checks the upper
        // bounds.
        if (cell.indexPath.section < 0 || cell.indexPath.item < 0) return;
        mMenu.tap(size_t(cell.indexPath.section), size_t(cell.indexPath.item));
    }

    // The same width as in menuSize, so a row spans the whole menu.
    double contentWidth(CollectionFlowLayout&) override { return mMenu.options.width; }
    graphics::Size sizeForItem(PMIndexPath) override { return {mMenu.options.width, mMenu.options.actionHeight}; }
    bool collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t section) override {
        // Only between sections: with three groups, sections 0 and 1 have a separator and section
        // 2 has none. Adding to section rather than subtracting from the unsigned size also keeps
        // an empty menu from wrapping round.
        return section + 1 < int64_t(mMenu.actions.size());
    }
    // menuSize and menuLayout count this padding twice per separator, once above the line and once
    // below.
    double collectionFlowLayoutSeparatorPaddingAfterSection(int64_t) override { return mMenu.options.separatorPadding; }
    double collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t) override { return mMenu.options.separatorHeight; }

private:
    ActionsPopover& mMenu;  // owns this list
};

// The list object exists from the start, but nothing calls it until loadView hands it to the
// layout and the collection view.
ActionsPopover::ActionsPopover() : mList(std::make_shared<ActionsPopoverList>(*this)) {}

ActionsPopover::~ActionsPopover() = default;


void ActionsPopover::addGroupIfNotEmpty(std::vector<Action> group) {
    // An empty group would add a section with no rows and one more separator. The actions vector
    // is public, so groups put in directly don't pass this check.
    if (!group.empty()) actions.push_back({std::move(group)});
}

double ActionsPopover::headerHeight() const {
    // Without a title the description is ignored too, just as loadView makes no label for it.
    if (!options.title) return 0;
    double h = options.titleInset + TITLE_HEIGHT;
    // With the default inset of 15, a title alone gives 15 + 20 = 35. A description makes it 35 +
    // 15 + 20 + 2 = 72: its label ends at 57 and the second inset is the space below it.
    if (options.description) h += options.titleInset + DESCRIPTION_HEIGHT + DESCRIPTION_GAP;
    return h;
}

graphics::Size ActionsPopover::menuSize() const {
    size_t count = 0;
    for (const Group& g : actions) count += g.actions.size();
    // The subtraction is signed and held at zero, so a menu with no groups has 0 gaps. By default,
    // two groups with three actions between them and no title need 8 + 8 for insets, 9 for the gap
    // and three action heights.
    const double gaps = double(std::max<int64_t>(0, int64_t(actions.size()) - 1));
    return {options.width, headerHeight() + options.topInset + options.bottomInset +
                               (options.separatorHeight + 2 * options.separatorPadding) * gaps +
                               options.actionHeight * double(count)};
}

ActionsPopover::MenuLayout ActionsPopover::menuLayout() const {
    MenuLayout layout;
    // Positions are in the list's content, so the header isn't part of them. With an action height
    // of 40 and the other defaults, a first group of two has rows at 8 and 48 and its separator at
    // 92, and the next group starts at 97.
    double y = options.topInset;
    for (size_t g = 0; g < actions.size(); ++g) {
        for (size_t i = 0; i < actions[g].actions.size(); ++i) {
            layout.rows.push_back({{0, y}, {options.width, options.actionHeight}});
            y += options.actionHeight;
        }
        if (g + 1 < actions.size()) {
            layout.separators.push_back({{0, y + options.separatorPadding}, {options.width, options.separatorHeight}});
            y += options.separatorHeight + 2 * options.separatorPadding;
        }
    }
    return layout;
}

std::shared_ptr<ui::View> ActionsPopover::loadView() {
    modalPresentationStyle = ui::ModalPresentationStyle::popover;
    // Measured once, here; groups added after the view has loaded don't enlarge the menu.
    setPreferredContentSize(menuSize());
    auto view = std::make_shared<ui::View>();
    if (options.accessibilityId) view->setAccessibilityIdentifier(*options.accessibilityId);
    const auto& c = theme::colors();
    const double header = headerHeight();
    if (options.title) {
        auto title = std::make_shared<ui::Label>();
        title->setText(localized(*options.title));
        title->setFont(options.titleFont ? options.titleFont : theme::sized(theme::fontPrimarySemibold(), 19));
        title->setTextColor(options.titleColor.value_or(c.foreground));
        title->setTextAlignment(options.textAlignment);
        title->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(title);
        ui::LayoutConstraint::activate({
            title->heightAnchor().constraintEqualToConstant(TITLE_HEIGHT),
            title->topAnchor().constraint(view->topAnchor(), options.titleInset),
            title->leftAnchor().constraint(view->leftAnchor(), options.titleInset),
            title->rightAnchor().constraint(view->rightAnchor(), -options.titleInset),
        });
        if (options.description) {
            auto description = std::make_shared<ui::Label>();
            description->setText(localized(*options.description));
            description->setFont(options.descriptionFont ? options.descriptionFont : theme::sized(theme::fontPrimary(), 14));
            description->setTextColor(options.descriptionColor.value_or(c.foreground_80));
            description->setTextAlignment(options.textAlignment);
            description->setNumberOfLines(2);
            description->setTranslatesAutoresizingMaskIntoConstraints(false);
            view->addSubview(description);
            ui::LayoutConstraint::activate({
                description->heightAnchor().constraintEqualToConstant(DESCRIPTION_HEIGHT),
                description->topAnchor().constraint(title->bottomAnchor(), DESCRIPTION_GAP),
                description->leftAnchor().constraint(view->leftAnchor(), options.titleInset),
                description->rightAnchor().constraint(view->rightAnchor(), -options.titleInset),
            });
        }
        // The line's centre lies separatorPadding below the header, within the area that the list
        // covers. The list is added later and so sits above it, and its clear background lets the
        // line show.
        if (options.showTitleSeparator) {
            auto line = std::make_shared<ui::View>();
            line->setBackgroundColor(c.separator);
            line->setTranslatesAutoresizingMaskIntoConstraints(false);
            view->addSubview(line);
            ui::LayoutConstraint::activate({
                line->heightAnchor().constraintEqualToConstant(options.separatorHeight),
                line->leftAnchor().constraint(view->leftAnchor()),
                line->rightAnchor().constraint(view->rightAnchor()),
                line->centerYAnchor().constraint(view->topAnchor(), header + options.separatorPadding),
            });
        }
    }
    auto layout = std::make_unique<CollectionFlowLayout>();
    // The delegate is set while the layout is still in hand, because the next statement moves it
    // into the collection view.
    layout->delegate = mList;
    auto list = CollectionViewPro::make({}, std::move(layout), std::make_unique<CollectionFadeAnimation>());
    list->setBackgroundColor(ui::Color::clear());
    list->setBounceVertical(false);
    list->contentInset = {options.topInset, 0, options.bottomInset, 0};
    // Registered before the data source is set, so that the identifier is known by the time a cell
    // is dequeued.
    list->registerCell(ACTION_CELL, [] { return ListCellView::make(); });
    list->dataSource = mList;
    list->delegate = mList;
    list->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(list);
    // The list starts right below the header and fills the rest; its own top inset then comes
    // before the first row.
    ui::fill(view, list, {header, 0, 0, 0});
    // Only a weak reference is kept. The view hierarchy owns the list, and collectionView gives
    // null once it is gone.
    mCollectionView = list;
    return view;
}

void ActionsPopover::viewDidLayoutSubviews() {
    if (mDidPerformInitialLayout) return;
    // Rows are loaded once the list has been through a layout. The flag is set before the reload,
    // so a layout pass that the reload sets off doesn't start another.
    mDidPerformInitialLayout = true;
    if (const auto list = collectionView()) list->reloadData(false);
}

void ActionsPopover::configureRow(ListCellView& row, size_t group, size_t index) const {
    // Covers a row whose position no longer exists because the actions have changed.
    if (group >= actions.size() || index >= actions[group].actions.size()) return;
    const Action& action = actions[group].actions[index];
    const ui::Color tint = options.tintColor.value_or(theme::colors().foreground);
    // Cells are reused, so each property is set whether or not the action needs it; one set only
    // for some actions would keep the value of the cell's previous action.
    row.label()->setText(localized(action.title));
    row.label()->setFont(options.font ? options.font : theme::fontPrimary());
    row.label()->setTextColor(tint);
    row.label()->setTextAlignment(options.textAlignment);
    row.label()->setAdjustsFontSizeToFitWidth(true);
    row.label()->setMinimumScaleFactor(0.5);
    row.imageView()->setImage(action.icon);
    row.imageView()->setHidden(!action.icon);
    row.imageView()->setTintColor(tint);
    row.setBackgroundColor(ui::Color::clear());
    // Built from the title as stored, not as localised, so it stays the same across languages when
    // the title is a key.
    row.setAccessibilityIdentifier("actions." + action.title);
    const double side = action.icon ? 0 : ROW_SIDE_MARGIN_WITHOUT_ICON;
    row.setStackMargins({0, side, 0, side});
}

std::vector<std::shared_ptr<ListCellView>> ActionsPopover::rows() const {
    std::vector<std::shared_ptr<ListCellView>> out;
    const auto list = collectionView();
    if (!list) return out;
    for (const auto& [id, cell] : list->cells())
        if (auto row = std::dynamic_pointer_cast<ListCellView>(cell)) out.push_back(std::move(row));
    // The list's cells are keyed by id, whose order isn't that of the menu. Pairs compare the
    // section first, so (0, 3) comes before (1, 0).
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::pair(a->indexPath.section, a->indexPath.item) < std::pair(b->indexPath.section, b->indexPath.item);
    });
    return out;
}

void ActionsPopover::tap(size_t group, size_t index) {
    if (group >= actions.size() || index >= actions[group].actions.size()) return;
    // The action runs before the menu starts to close, so it still finds the menu on screen. An
    // action without a handler just closes it.
    if (const auto& press = actions[group].actions[index].onPress) press();
    // Inside a popover the content's superview is the popover, which then has to close itself;
    // shown in another way, the controller dismisses itself.
    if (auto* popover = dynamic_cast<Popover*>(view()->superview().get())) popover->dismiss(true);
    else dismiss(true);
}

std::shared_ptr<Popover> present(ui::ViewController& presenter, const std::shared_ptr<ActionsPopover>& menu,
                                 const std::shared_ptr<ui::View>& source, std::optional<graphics::Rect> sourceRect,
                                 std::vector<PopoverArrowDirection> arrowDirections, bool onlyPresentIfNotEmpty) {
    if (!menu) return nullptr;
    // True for a menu with no groups as well as for one whose groups are all empty.
    const bool empty = std::all_of(menu->actions.begin(), menu->actions.end(),
                                   [](const ActionsPopover::Group& g) { return g.actions.empty(); });
    if (onlyPresentIfNotEmpty && empty) return nullptr;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = source;
    popover->sourceRect = sourceRect;
    popover->options.consumesTapForDismiss = true;
    popover->options.permittedArrowDirections = std::move(arrowDirections);
    popover->options.dismissAnimatedOnTap = true;
    // Copied now, so changing these menu options later doesn't affect a popover already made.
    popover->options.backgroundColor = menu->options.backgroundColor;
    popover->options.parentSafeAreaOverride = menu->options.parentSafeAreaOverride;
    present(presenter, popover, true);
    return popover;
}

std::optional<ui::Color> canvasMenuTint() {
    const std::optional<ui::Color> foreground = ui::Color::named("Foreground");
    // Without the named colour the result is empty, and a menu given an empty tintColor falls back
    // to the theme's foreground.
    return foreground ? std::optional(foreground->withAlphaComponent(0.8)) : std::nullopt;
}

}  // namespace pemlark
