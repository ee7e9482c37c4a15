/*
 * Shows one row per case and leaves the typed selection to the subclass, exchanging only
 * descriptions and opaque data with it. A row's id is made from its description: a tap sends the
 * id's text to selectDescription, and refresh then reloads and highlights the row whose id matches
 * the selected description. Descriptions must therefore be distinct and parse back to their case.
 * A dropdown's change goes through selectData instead and does not refresh the list.
 */
#include "engine/toolkit/views/PickerListView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {
namespace {

constexpr double PICKER_CELL_CORNER_RADIUS = 8;
constexpr double PICKER_LABEL_SIDE_INSET = 13;
constexpr double PICKER_LABEL_HEIGHT = 24;
constexpr double PICKER_UNSELECTED_ALPHA = 0.5;

// One case of the list: its description on a round-cornered ground, press-animated.
class PickerOptionCell final : public CollectionViewProCell {
public:
    explicit PickerOptionCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {}
    static std::shared_ptr<PickerOptionCell> make() {
        auto cell = std::make_shared<PickerOptionCell>();
        cell->setUp();
        cell->build();
        return cell;
    }
    // Laid out by frames (layoutSubviews): lists scroll cells in and out, and frames cost a list
    // nothing to solve. The wrapper keeps its own pin of the container.
    void build() {
        auto plain = std::make_shared<ui::View>();
        plain->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The container is the view that wrap returns, so the corner radius and the label go on
        // that one.
        auto [view, wrapper] = AnimatedPressView::wrap(plain);
        // Turned back on because layoutSubviews places the wrapper by frame, not by constraints.
        wrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
        addSubview(wrapper);
        mWrapper = wrapper;
        view->layer().setCornerRadius(PICKER_CELL_CORNER_RADIUS);
        mContainer = view;
        auto label = std::make_shared<ui::Label>();
        label->setFont(theme::sized(theme::fontPrimary(), 16));
        view->addSubview(label);
        mLabel = label;
        applyLook();
    }

    std::weak_ptr<AnyPickerListView> listView;
    [[nodiscard]] std::shared_ptr<ui::Label> label() const { return mLabel.lock(); }
    [[nodiscard]] bool isSelected() const { return mIsSelected; }

    // The second argument is ignored, so the change is immediate. The ground colour is set only
    // here, while applyLook handles the alpha and the text colour.
    void setSelected(bool selected, bool) override {
        mIsSelected = selected;
        if (const auto c = mContainer.lock())
            c->setBackgroundColor(selected ? theme::colors().accent_2 : ui::Color::clear());
        applyLook();
    }
    // The label 13 points inside the container's sides, 24 high, centred on the cell.
    void layoutSubviews() override {
        // At the default 76 by 44, the label starts at x 13 and y (44 − 24) / 2 = 10 and is 76 −
        // 26 = 50 wide. A cell narrower than 26 gives width 0 rather than a negative one.
        const graphics::Size size = bounds().size;
        if (const auto w = mWrapper.lock()) w->setFrame({{0, 0}, size});
        if (const auto l = mLabel.lock())
            l->setFrame({{PICKER_LABEL_SIDE_INSET, (size.height - PICKER_LABEL_HEIGHT) / 2},
                         {std::max(0.0, size.width - 2 * PICKER_LABEL_SIDE_INSET), PICKER_LABEL_HEIGHT}});
        CollectionViewProCell::layoutSubviews();
        updateLayout();
    }
    void onCollectionViewDidScroll() override { updateLayout(); }

private:
    // Reads the theme at each call, so layout and scrolling also bring the text colour up to date.
    void applyLook() {
        const auto& c = theme::colors();
        setAlpha(mIsSelected ? 1 : PICKER_UNSELECTED_ALPHA);
        if (const auto l = mLabel.lock()) l->setTextColor(mIsSelected ? c.selectedForeground : c.foreground);
    }
    void updateLayout() {
        applyLook();
        const auto list = listView.lock();
        const auto l = mLabel.lock();
        if (!list || !l) return;
        const auto& font = list->pickerOptions().font;
        // Set only when it differs, since this runs on every scroll notification. With no font in
        // the options the label keeps its present one, even if that came from earlier options.
        if (font && font != l->font()) l->setFont(font);
    }

    // The subview tree keeps these views alive; the weak pointers only find them again, hence the
    // checks at each use.
    std::weak_ptr<ui::Label> mLabel;
    std::weak_ptr<ui::View> mContainer;
    std::weak_ptr<ui::View> mWrapper;
    bool mIsSelected = false;
};

}  // namespace

PickerListViewBase::PickerListViewBase(graphics::Rect frame) : ui::View(frame) {}
PickerListViewBase::~PickerListViewBase() = default;

// Needs shared_from_this, so it cannot run from the constructor. It must come before refresh,
// scrolling or layout, which all use the collection view made here.
void PickerListViewBase::setUp() {
    const auto self = std::static_pointer_cast<PickerListViewBase>(shared_from_this());
    setBackgroundColor(theme::colors().background_3.withAlphaComponent(0.5));
    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->delegate = self;
    mCollectionView = CollectionViewPro::make({}, std::move(layout), std::make_unique<CollectionFadeAnimation>());
    mCollectionView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mCollectionView);
    mCollectionView->delegate = self;
    mCollectionView->dataSource = self;
    // Registered as a factory so that each new cell goes through make and gets its wrapper and
    // label.
    mCollectionView->registerCell(CELL, [] { return PickerOptionCell::make(); });
    ui::fill(self, mCollectionView);
}

void PickerListViewBase::refresh() {
    mCollectionView->contentInset = options.contentInset;
    // The reload comes before the selection, so that the id is looked up among the current rows.
    mCollectionView->reloadData(false);
    mCollectionView->selectCell(GUID(selectedDescription()), false);
}

void PickerListViewBase::scrollToSelected(bool animated) {
    const auto& selected = mCollectionView->primarySelection();
    if (!selected) return;
    // Takes the frame from the layout state rather than from a cell, so a row that has no cell at
    // the moment can still be scrolled to. With no selection or no known frame, nothing moves.
    const ItemAttributes* a = mCollectionView->layoutState().find(*selected);
    const auto scroll = mCollectionView->scrollView();
    if (a && scroll) scroll->scrollRectToVisible(a->frame, animated);

}

DropdownControl PickerListViewBase::createDropdownControlForOptions(const std::string& label) {
    // The control may outlive the picker: its callbacks then report an empty text and ignore
    // changes. The items are copied now, so later changes to the cases do not reach a control
    // already made.
    const std::weak_ptr<PickerListViewBase> weak = std::static_pointer_cast<PickerListViewBase>(shared_from_this());
    DropdownControl control{.id = GUID(DROPDOWN_ID)};
    control.label = label;
    control.current = [weak]() -> std::string {
        const auto self = weak.lock();
        return self ? self->selectedDescription() : "";
    };
    control.onChange = [weak](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        if (const auto self = weak.lock()) self->selectData(item.data);
    };
    DropdownControl::Group group;
    for (int64_t i = 0; i < itemCount(); ++i) group.items.push_back({.title = itemDescription(i), .data = itemData(i)});
    control.options = std::vector<DropdownControl::Group>{std::move(group)};
    control.disabledIf = [] { return false; };
    return control;
}

void PickerListViewBase::layoutSubviews() {
    ui::View::layoutSubviews();
    // The list lays itself out as it reloads, before refresh() marks the selection: the first
    // pass that counts is the first one with a highlighted row to scroll to.
    if (options.scrollToSelectedAfterFirstLayout && !mDidInitiallyScrollToSelected &&
        mCollectionView->primarySelection()) {
        // Set before the nested layout, so that a pass it causes here cannot scroll a second time.
        // The list is then laid out so that the selected row's frame is known.
        mDidInitiallyScrollToSelected = true;
        mCollectionView->layoutIfNeeded();
        scrollToSelected(false);
    }
}

int64_t PickerListViewBase::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) { return itemCount(); }

GUID PickerListViewBase::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (indexPath.item < 0 || indexPath.item >= itemCount()) return GUID();
    return GUID(itemDescription(indexPath.item));
}

std::shared_ptr<CollectionViewProCell> PickerListViewBase::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                         PMIndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCell(CELL, indexPath);
    if (auto* row = dynamic_cast<PickerOptionCell*>(cell.get())) {
        // Set on each request, since the cell may be new or reused. The row reads its font through
        // this link.
        row->listView = std::static_pointer_cast<PickerListViewBase>(shared_from_this());
        if (indexPath.item >= 0 && indexPath.item < itemCount()) {
            const std::string title = itemDescription(indexPath.item);
            if (const auto l = row->label()) l->setText(title);
            row->setAccessibilityIdentifier("picker." + title);
        }
    }
    return cell;
}

void PickerListViewBase::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    // Holds the cell to the end of the method: the selection callback receives a raw pointer to
    // it, and the reload in refresh may let it go.
    const std::shared_ptr<ui::View> keep = cell.shared_from_this();
    // Callbacks run inside this call, before refresh, so they still see the old highlight. Text
    // that parses to no case changes nothing and skips the reload.
    if (!selectDescription(cell.id.text(), &cell)) return;
    refresh();
}

// Every row has the same size, read from the options whenever the layout asks.
graphics::Size PickerListViewBase::sizeForItem(PMIndexPath) { return {options.cellWidth, options.cellHeight}; }

double PickerListViewBase::contentWidth(CollectionFlowLayout&) { return options.width; }

}  // namespace pemlark
