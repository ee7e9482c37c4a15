#pragma once
// The row of a choice from a list, and the list it opens. The row shows the label, the current
// value's text and a disclosure arrow; a tap pushes a DropdownViewController on the inspector's
// stack, which marks the item whose title equals the current value and hands a tapped item to the
// control's handler with a context to close the list, go one level deeper, or neither. While the
// list is shown every inspector reload refreshes it; the row pooled for reuse closes it, and a tap
// on a list the row no longer presents reaches no control. Main thread only.
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class Button;
class ListCellView;

// The value label (right-aligned, 12 points before the arrow) and the 10-point disclosure arrow of
// a chooser row, appended to the stack.
struct ValueLabelAndDisclosureArrow {
    std::shared_ptr<ui::Label> valueLabel;
    std::shared_ptr<ui::ImageView> disclosureArrow;
};
ValueLabelAndDisclosureArrow makeValueLabelAndDisclosureArrow(ui::StackView& stack);

class DropdownViewController;

class DropDownControlCell final : public InspectorControlCell {
public:
    static constexpr double VALUE_FONT_SIZE = 20;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<ui::Label> valueLabel() const { return mValueLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ImageView> disclosureArrow() const { return mDisclosureArrow.lock(); }
    [[nodiscard]] const std::optional<DropdownControl>& control() const { return mControl; }
    // The list the row pushed itself (its opened page), while it exists.
    [[nodiscard]] std::shared_ptr<DropdownViewController> presentedDropdown() const;
    [[nodiscard]] const std::vector<DropdownControl::Group>& groups() const { return mGroups; }

    [[nodiscard]] bool hasLabel() const override { return true; }
    [[nodiscard]] bool hasContentBackground() const override { return true; }
    // A lift anywhere after a touch on the row opens the list; no tap recogniser.
    [[nodiscard]] bool handlesTaps() const override { return false; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

    void presentDropdown();
    // A list bound to the row's control: its taps reach the control while the row presents the
    // list, or (for a list of sub-options) the first list of the same opening.
    [[nodiscard]] std::shared_ptr<DropdownViewController> makeDropdownViewController(std::vector<DropdownControl::Group> groups);
    // What a tapped item's handler gets: both callbacks hold this cell weakly.
    [[nodiscard]] DropdownControl::DropdownContext makeContext();

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    void apply();
    [[nodiscard]] std::shared_ptr<DropdownViewController> makeList(std::vector<DropdownControl::Group> groups,
                                                                 std::weak_ptr<ui::ViewController> opening);

    std::weak_ptr<ui::Label> mValueLabel;
    std::optional<DropdownControl> mControl;
    std::weak_ptr<ui::ImageView> mDisclosureArrow;
    std::vector<DropdownControl::Group> mGroups;
};

// One row of the list: a list row with 16-point side insets and hairlines at its top and bottom.
class DropdownListItemCell final : public CollectionViewProCell {
public:
    static constexpr double HEIGHT = 44;

    using CollectionViewProCell::CollectionViewProCell;
    static std::shared_ptr<DropdownListItemCell> make();

    [[nodiscard]] const std::shared_ptr<ListCellView>& row() const { return mRow; }
    void setSelected(bool selected, bool secondary) override;
    void layoutSubviews() override;

private:
    void build();
    std::shared_ptr<ListCellView> mRow;
    std::shared_ptr<ui::View> mTopLine, mBottomLine;
};

class DropdownViewController final : public ui::ViewController,
                                     public CollectionViewProDataSource,
                                     public CollectionViewProDelegate,
                                     public CollectionFlowLayoutDelegate {
public:
    static constexpr const char* CELL = "cell";
    static constexpr double TOP = 50;  // the list (or the button) starts this far down

    DropdownViewController();
    ~DropdownViewController() override;

    std::optional<GUID> controlId;
    // Set only by the row's refresh while the list is shown.
    std::optional<GUID> dynamicId;
    std::vector<DropdownControl::Group> groups;
    std::function<std::string()> current;
    std::function<void(const DropdownControl::Item&)> onChange;
    std::shared_ptr<Button> button;
    std::optional<ui::LineBreakMode> cellLineBreakMode;
    double leftInset = 0;
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }

    // The id of the first item whose title equals current(); none without a match.
    [[nodiscard]] std::optional<GUID> selectedItemId();
    void scrollToSelectedItem();
    // Reloads without animation and marks the current item.
    void reload();

    // CollectionViewProDataSource
    int64_t numberOfSections(CollectionViewPro& collectionView) override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    // CollectionViewProDelegate
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    // CollectionFlowLayoutDelegate
    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    double contentWidth(CollectionFlowLayout& layout) override;
    std::optional<SectionTitleConfig> collectionFlowLayoutTitleForSection(int64_t section) override;

    // The row id of an item.
    [[nodiscard]] GUID rowId(int64_t group, int64_t item) const;

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    [[nodiscard]] const DropdownControl::Item* item(PMIndexPath indexPath) const;
    std::weak_ptr<CollectionViewPro> mCollectionView;
    bool mLayoutReady = false;
    double mLaidOutWidth = 0;
    graphics::Size mLaidOutCollectionSize;  // the live cells follow a new size
};

}  // namespace pemlark
