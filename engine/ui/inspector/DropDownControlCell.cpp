/*
 * Shows the current choice in a row and runs the list pages that change it. The control's
 * callbacks are the source of truth: apply reads the value and the groups, the row caches the
 * groups, and a lift hands them to a new list. A tapped item travels from the collection through
 * the list's onChange closure, which checks that the row still stands behind the list, to the
 * control's handler. Refreshing the row sends new groups and ids down to the open list. Matching
 * between value and item is by title throughout.
 */
#include "engine/ui/inspector/DropDownControlCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/navigation/PageClosing.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>
#include <cctype>

namespace pemlark {

namespace {

// The list's button above it, inset from the sides.
constexpr double DROPDOWN_BUTTON_INSET = 14;
}  // namespace

ValueLabelAndDisclosureArrow makeValueLabelAndDisclosureArrow(ui::StackView& stack) {
    const auto& c = theme::colors();
    auto value = std::make_shared<ui::Label>();
    value->setTextAlignment(ui::TextAlignment::right);
    value->setFont(theme::sized(theme::fontPrimary(), DropDownControlCell::VALUE_FONT_SIZE));
    value->setTextColor(c.foreground);
    stack.addArrangedSubview(value);
    // The gap belongs to the value label, so it falls between the label and the arrow appended
    // next.
    stack.setCustomSpacing(12, *value);

    const auto arrow = addDisclosureArrow(stack);
    return {value, arrow};
}

// --- The row ------------------------------------------------------------------------------------

void DropDownControlCell::build() {
    InspectorControlCell::build();
    auto parts = makeValueLabelAndDisclosureArrow(*stackView());
    // The row keeps both views weakly; the stack they were added to owns them.
    mValueLabel = parts.valueLabel;
    mDisclosureArrow = parts.disclosureArrow;
}

void DropDownControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<DropdownControl>(any);
    apply();
}

// Needs mControl to be set: configure assigns it just before, and refresh returns early without
// it.
void DropDownControlCell::apply() {
    const DropdownControl& c = *mControl;
    const std::string value = c.current ? c.current() : std::string();
    if (const auto l = label()) l->setText(c.label);
    // Fixed options win over dynamic ones; with neither the list is empty. Dynamic options are
    // asked for again at each apply, so their groups can change from one refresh to the next.
    mGroups = c.options ? *c.options : c.dynamicOptions ? c.dynamicOptions() : std::vector<DropdownControl::Group>{};
    const auto shown = valueLabel();
    if (!shown) return;
    shown->setText(value);
    // The platform's label font unless the matching item brings its own; the last group with a
    // matching item that has a font wins. Set only when it changes: a new font lays the row out.
    std::shared_ptr<const text::PlatformFont> font;
    for (const DropdownControl::Group& group : mGroups) {
        // Within a group the first item with the title counts. If group 0 has a match with a font
        // and group 1 a match without one, the font of group 0 stays, since a match without a font
        // clears nothing.
        const auto match = std::find_if(group.items.begin(), group.items.end(),
                                        [&](const DropdownControl::Item& item) { return item.title == value; });
        if (match != group.items.end() && match->font) font = match->font;
    }
    const auto& current = shown->font();
    if (!font) {
        if (current) shown->setFont(nullptr);
    } else if (!current || current->fontName() != font->fontName() || current->pointSize() != VALUE_FONT_SIZE) {
        shown->setFont(font->withSize(VALUE_FONT_SIZE));
    }
}

void DropDownControlCell::refresh() {
    InspectorControlCell::refresh();
    if (!mControl) return;
    apply();
    // Runs after apply, so the list gets the groups just read. The dynamic id must be in place
    // before reload, because the row ids are built from it.
    if (const auto list = presentedDropdown()) {
        list->dynamicId = mControl->dynamicId ? mControl->dynamicId() : std::nullopt;
        list->groups = mGroups;
        list->current = mControl->current;
        list->reload();
    }
    const bool disabled = mControl->disabledIf && mControl->disabledIf();
    const auto l = label();
    if (l) l->setAlpha(disabled ? disabledAlpha() : 1.0);
    // The value copies the label's alpha, so both dim together.
    if (const auto shown = valueLabel()) shown->setAlpha(l ? l->alpha() : 1.0);
    setUserInteractionEnabled(!disabled);
}

std::shared_ptr<DropdownViewController> DropDownControlCell::presentedDropdown() const {
    return std::dynamic_pointer_cast<DropdownViewController>(openedPage());
}

DropdownControl::DropdownContext DropDownControlCell::makeContext() {
    const std::weak_ptr<DropDownControlCell> weak = std::static_pointer_cast<DropDownControlCell>(shared_from_this());
    DropdownControl::DropdownContext context;
    context.pushSuboptions = [weak](std::vector<DropdownControl::Group> groups) {
        const auto self = weak.lock();
        if (!self) return;
        const auto owner = self->inspector.lock();
        // The sub-list is tied to the page the row has open, not to itself, and is not recorded as
        // the opened page. The row's refresh therefore goes on updating the first list, and taps
        // in the sub-list stay valid as long as that first list is presented.
        if (owner) owner->pushSubInspector(self->makeList(std::move(groups), self->openedPage()));
    };
    context.dismiss = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Pops one page, the topmost: called from a sub-list it goes back one level, not all the
        // way to the inspector.
        if (const auto view = self->inspectorView()) view->navigationController()->popViewController(true);
    };
    return context;
}

std::shared_ptr<DropdownViewController> DropDownControlCell::makeDropdownViewController(
    std::vector<DropdownControl::Group> listGroups) {
    return makeList(std::move(listGroups), {});
}

// Builds the first list and the sub-lists alike; the opening page decides whose presence a tap
// depends on. The control's settings are copied here, while later changes to the groups, the
// current value and the dynamic id come from refresh.
std::shared_ptr<DropdownViewController> DropDownControlCell::makeList(std::vector<DropdownControl::Group> listGroups,
                                                                      std::weak_ptr<ui::ViewController> opening) {
    auto list = std::make_shared<DropdownViewController>();
    const std::weak_ptr<DropDownControlCell> weak = std::static_pointer_cast<DropDownControlCell>(shared_from_this());
    if (mControl) {
        list->controlId = mControl->id;
        list->current = mControl->current;
        list->button = mControl->button;
        list->cellLineBreakMode = mControl->lineBreakMode;
        list->title = mControl->label;
    }
    list->groups = std::move(listGroups);
    // The first list of an opening stands for itself.
    if (opening.expired()) opening = list;
    // The list owns this closure, so it holds the list weakly through the opening; a strong
    // pointer would be a cycle. The control's id is captured as it is now, to be compared with the
    // id the row has at the time of the tap.
    list->onChange = [weak, opening, id = list->controlId](const DropdownControl::Item& item) {
        const auto self = weak.lock();
        const auto first = opening.lock();
        // A row pooled since, or given another control, no longer answers for the list: the tap
        // would reach the handler of another row with an item it does not know.
        if (!self || !first || !self->presents(*first) || !self->mControl || self->mControl->id != id) {
            closePageSoon(opening);
            return;
        }
        if (!self->mControl->onChange) return;
        const DropdownControl control = *self->mControl;  // the handler may reconfigure the cell
        control.onChange(item, self->makeContext());
    };
    const auto owner = inspector.lock();
    // Has to be set before the page's view loads, since viewDidLoad writes the inset into the
    // constraints once.
    list->leftInset = owner ? owner->options().dropdownLeftInset : 0;
    return list;
}

void DropDownControlCell::presentDropdown() {
    setHighlighted(false);
    auto list = makeDropdownViewController(mGroups);
    if (const auto owner = inspector.lock()) owner->pushSubInspector(list);
    // presentedDropdown looks the list up through this record; without it refresh would not reach
    // the list.
    setOpenedPage(list);
}

void DropDownControlCell::touchesBegan(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(true); }
// The highlight from touchesBegan is cleared inside presentDropdown.
void DropDownControlCell::touchesEnded(const ui::TouchSet&, const ui::TouchEvent&) { presentDropdown(); }
void DropDownControlCell::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(false); }

// --- The list's rows ----------------------------------------------------------------------------

namespace {

class DropdownListRow final : public ListCellView {
public:
    using ListCellView::ListCellView;
    // The stack is built once the object is complete: a virtual call from a base constructor would
    // not reach the stackInsets below.
    static std::shared_ptr<DropdownListRow> make() {
        auto row = std::make_shared<DropdownListRow>();
        row->buildStack();
        return row;
    }
    [[nodiscard]] ui::EdgeInsets stackInsets() const override { return {0, 16, 0, 16}; }
};

}  // namespace

// Cells must come from here: one that is merely constructed has no row or lines, and setSelected
// and layoutSubviews use them unchecked.
std::shared_ptr<DropdownListItemCell> DropdownListItemCell::make() {
    auto cell = std::make_shared<DropdownListItemCell>();
    cell->setUp();
    cell->build();
    return cell;
}

void DropdownListItemCell::build() {
    const auto& c = theme::colors();
    auto row = DropdownListRow::make();
    row->setBackgroundColor(c.background_3);
    row->touchDownHighlightColor = c.accent_4;
    addSubview(row);
    mRow = row;
    // Added after the row, so the lines lie above it.
    for (auto* line : {&mTopLine, &mBottomLine}) {
        *line = std::make_shared<ui::View>();
        (*line)->setBackgroundColor(c.background_4);
        (*line)->setUserInteractionEnabled(false);
        addSubview(*line);
    }
}

void DropdownListItemCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    mRow->setSelected(selected, secondary);
}

void DropdownListItemCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    const graphics::Size size = bounds().size;
    mRow->setFrame({{0, 0}, size});
    // Both lines straddle the cell's edge by half a point. In a 44-point cell the bottom line
    // covers 43.5 to 44.5, which is where the top line of a cell directly below also falls, so the
    // two appear as one.
    mTopLine->setFrame({{0, -0.5}, {size.width, 1}});
    mBottomLine->setFrame({{0, size.height - 0.5}, {size.width, 1}});
}

// --- The list -----------------------------------------------------------------------------------

DropdownViewController::DropdownViewController() = default;

DropdownViewController::~DropdownViewController() = default;

void DropdownViewController::viewDidLoad() {
    const auto& c = theme::colors();
    ui::View& root = *view();
    root.setBackgroundColor(c.background_3);
    const auto self = std::static_pointer_cast<DropdownViewController>(shared_from_this());
    if (button) {
        // The control shares one button among the lists it opens, so it may still sit in an
        // earlier page.
        button->removeFromSuperview();
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        root.addSubview(button);
        styleCTAButton(*button);
        button->setBackgroundColor(c.foreground_10);
        button->setTintColor(c.foreground_90);
        ui::LayoutConstraint::activate({
            button->leftAnchor().constraint(root.leftAnchor(), leftInset + DROPDOWN_BUTTON_INSET),
            button->rightAnchor().constraint(root.rightAnchor(), -DROPDOWN_BUTTON_INSET),
            button->topAnchor().constraint(root.topAnchor(), TOP),
            button->heightAnchor().constraintEqualToConstant(theme::ACTION_BUTTON_HEIGHT),
        });
    }
    auto layout = std::make_unique<CollectionFlowLayout>();
    // Has to happen before the move below, which leaves this pointer empty.
    layout->delegate = self;
    auto collection = CollectionViewPro::make(root.bounds(), std::move(layout), std::make_unique<CollectionFadeAnimation>());
    collection->dataSource = self;
    collection->delegate = self;
    collection->setBackgroundColor(c.background_2);
    collection->setBounceHorizontal(false);
    collection->registerCell(CELL, [] { return DropdownListItemCell::make(); });
    collection->setAccessibilityIdentifier("dropdown.list");
    collection->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(collection);
    // With a button the list hangs from the button's top, not its bottom: the button starts at 50
    // and the list at 50 + 50 = 100. Without one the list starts at 50.
    ui::LayoutConstraint::activate({
        collection->leftAnchor().constraint(root.leftAnchor(), leftInset),
        collection->rightAnchor().constraint(root.rightAnchor()),
        collection->bottomAnchor().constraint(root.bottomAnchor()),
        button ? collection->topAnchor().constraint(button->topAnchor(), TOP)
               : collection->topAnchor().constraint(root.topAnchor(), TOP),
    });
    // Must precede the two calls below, which find the collection through this weak pointer; the
    // root view owns it.
    mCollectionView = collection;
    reload();
    scrollToSelectedItem();
}

void DropdownViewController::viewDidLayoutSubviews() {
    // Once it has its real size, and again at a new width (rows are as wide as the view).
    if (const auto collection = collectionView(); collection && collection->bounds().size != mLaidOutCollectionSize) {
        mLaidOutCollectionSize = collection->bounds().size;
        collection->setNeedsLayout();
    }
    const graphics::Size size = view()->bounds().size;
    // Only a new width reloads the rows. Going from 320 by 400 to 320 by 500 stops here, after the
    // layout request above; going to 375 wide reloads and scrolls to the current item again.
    if (size.width <= 0 || size.height <= 0 || (mLayoutReady && size.width == mLaidOutWidth)) return;
    mLayoutReady = true;
    mLaidOutWidth = size.width;
    reload();
    scrollToSelectedItem();
}

// Does nothing before the view has loaded, so the row may refresh a list that is not on screen
// yet. Selection is set afresh from the current value, and cleared when no title matches, so no
// old mark survives.
void DropdownViewController::reload() {
    const auto collection = collectionView();
    if (!collection) return;
    collection->reloadData(false);
    if (const auto selected = selectedItemId()) collection->selectCell(*selected, false);
    else collection->deselectAllCells();
}

// Ids go by position, not by title: control "A" with dynamic id "B" gives "A_B_0_2" for the third
// item of the first group, and "A__0_2" without a dynamic id. A changed dynamic id thus renames
// the rows even where positions stay the same.
GUID DropdownViewController::rowId(int64_t group, int64_t itemIndex) const {
    if (!controlId) return GUID();
    return GUID(controlId->text() + "_" + (dynamicId ? dynamicId->text() : std::string()) + "_" + std::to_string(group) +
                "_" + std::to_string(itemIndex));
}

std::optional<GUID> DropdownViewController::selectedItemId() {
    if (!current || !collectionView()) return std::nullopt;
    const std::string value = current();
    // Groups are searched in order, so of two items with the same title, only the earlier is
    // marked.
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].items.size(); ++i)
            if (groups[g].items[i].title == value) return rowId(int64_t(g), int64_t(i));
    return std::nullopt;
}

void DropdownViewController::scrollToSelectedItem() {
    const auto collection = collectionView();
    const auto selected = selectedItemId();
    if (!collection || !selected) return;
    const auto frame = collection->cellAttributesFrame(*selected);
    const auto scroll = collection->scrollView();
    // Skipped while the layout has no frame for the row; viewDidLayoutSubviews tries again once
    // the view has a size.
    if (frame && scroll) scroll->scrollRectToVisible(*frame, false);
}

// Returns null outside the groups. The pointer leads into the groups vector and dangles once that
// is replaced, so it must not be kept across a handler call.
const DropdownControl::Item* DropdownViewController::item(PMIndexPath indexPath) const {
    if (indexPath.section < 0 || size_t(indexPath.section) >= groups.size()) return nullptr;
    const auto& items = groups[size_t(indexPath.section)].items;
    if (indexPath.item < 0 || size_t(indexPath.item) >= items.size()) return nullptr;
    return &items[size_t(indexPath.item)];
}

int64_t DropdownViewController::numberOfSections(CollectionViewPro&) { return int64_t(groups.size()); }

int64_t DropdownViewController::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) {
    if (section < 0 || size_t(section) >= groups.size()) return 0;
    return int64_t(groups[size_t(section)].items.size());
}

GUID DropdownViewController::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    return rowId(indexPath.section, indexPath.item);
}

std::shared_ptr<CollectionViewProCell> DropdownViewController::collectionViewProCellForItemAt(CollectionViewPro& collection,
                                                                                            PMIndexPath indexPath) {
    // The cast relies on viewDidLoad registering this cell type under the same identifier.
    const auto cell = std::static_pointer_cast<DropdownListItemCell>(collection.dequeueReusableCell(CELL, indexPath));
    if (const DropdownControl::Item* it = item(indexPath)) {
        const auto& row = *cell->row();
        row.label()->setText(it->title);
        if (row.imageView()->image() != it->icon) row.imageView()->setImage(it->icon);
        // A new font lays the row out again: set only when it changes.
        static const auto rowFont = theme::sized(theme::fontPrimary(), 16);
        const auto& font = it->font ? it->font : rowFont;
        if (row.label()->font() != font) row.label()->setFont(font);
        if (cellLineBreakMode && row.label()->lineBreakMode() != *cellLineBreakMode)
            row.label()->setLineBreakMode(*cellLineBreakMode);
        row.label()->setTextColor(theme::colors().foreground);
        row.imageView()->setTintColor(theme::colors().foreground);
        cell->setAccessibilityIdentifier("dropdown.item." + it->title);
    }
    return cell;
}

void DropdownViewController::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    const DropdownControl::Item* it = item(cell.indexPath);
    if (!it) return;
    const DropdownControl::Item tapped = *it;  // the handler may replace the groups
    if (onChange) onChange(tapped);
    // Reads the current value again, so the mark shows what the control now holds, even if the
    // handler did not take the tapped item.
    reload();
}

// Rows fill the collection's width, which starts at the left inset: a view 320 wide with an inset
// of 20 gives 300. contentWidth must use the same formula.
graphics::Size DropdownViewController::sizeForItem(PMIndexPath) {
    return {view()->bounds().size.width - leftInset, DropdownListItemCell::HEIGHT};
}

double DropdownViewController::contentWidth(CollectionFlowLayout&) { return view()->bounds().size.width - leftInset; }

std::optional<SectionTitleConfig> DropdownViewController::collectionFlowLayoutTitleForSection(int64_t section) {
    if (section < 0 || size_t(section) >= groups.size()) return std::nullopt;
    const auto& title = groups[size_t(section)].title;
    if (!title || title->empty()) return std::nullopt;
    SectionTitleConfig config;
    config.title = *title;
    // Works byte by byte. The unsigned char parameter matters, as std::toupper is undefined for
    // negative values other than EOF; in the default C locale only ASCII letters change, so
    // multi-byte characters stay intact.
    std::transform(config.title.begin(), config.title.end(), config.title.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    config.height = 40;
    config.font = theme::sized(theme::fontPrimaryMedium(), 14);
    config.color = theme::colors().foreground_70;
    config.inset = {6, 16, 0, 16};
    return config;
}

}  // namespace pemlark
