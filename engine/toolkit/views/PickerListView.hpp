#pragma once
// A narrow list of the cases of an enumeration to pick one from: press-animated round-cornered
// text rows, the selected case highlighted. One class serves every such list (the export
// screen's file types, the easing popover's curve options); it can also describe itself as the
// equivalent dropdown control of the inspector. The highlight follows the selection only on
// refresh() (a tap refreshes). The picker owns its list; rows refer back weakly. Main thread only.
#include "engine/foundation/StringInitializable.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "platform/ui/core/View.hpp"

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pemlark {

// What a picker needs of its item type besides parseFromString: every case, in order (at least
// one), and the description that is both a row's title and its identifier (parsing it gives
// the case back). Specialised per enumeration.
template <class T>
struct PickerItemTraits;

template <class T>
concept PickerListItem = StringParseable<T> && std::equality_comparable<T> && requires(const T& item) {
    { PickerItemTraits<T>::allCases() } -> std::convertible_to<std::span<const T>>;
    { PickerItemTraits<T>::description(item) } -> std::convertible_to<std::string>;
};

struct PickerListViewOptions {
    double width = 100;  // content width of the list
    double cellWidth = 76;
    double cellHeight = 44;
    std::shared_ptr<const text::PlatformFont> font;  // none: the rows' own
    ui::EdgeInsets contentInset;
    bool scrollToSelectedAfterFirstLayout = false;
};

// A picker of any item type, as its rows and owners see it.
class AnyPickerListView {
public:
    virtual ~AnyPickerListView() = default;
    [[nodiscard]] virtual const PickerListViewOptions& pickerOptions() const = 0;
    [[nodiscard]] virtual DropdownControl createDropdownControlForOptions(const std::string& label) = 0;
};

// The list itself, over the items' descriptions; PickerListView<T> maps them to cases.
class PickerListViewBase : public ui::View,
                           public AnyPickerListView,
                           public CollectionViewProDataSource,
                           public CollectionViewProDelegate,
                           public CollectionFlowLayoutDelegate {
public:
    static constexpr const char* CELL = "cell";
    static constexpr const char* DROPDOWN_ID = "fileTypePicker.options";

    explicit PickerListViewBase(graphics::Rect frame);
    ~PickerListViewBase() override;

    PickerListViewOptions options;

    [[nodiscard]] const PickerListViewOptions& pickerOptions() const override { return options; }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }
    [[nodiscard]] bool didInitiallyScrollToSelected() const { return mDidInitiallyScrollToSelected; }

    // Content insets from the options, a reload, then the selected item's row highlighted.
    virtual void refresh();
    virtual void scrollToSelected(bool animated);
    [[nodiscard]] DropdownControl createDropdownControlForOptions(const std::string& label) override;

    void layoutSubviews() override;
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    double contentWidth(CollectionFlowLayout& layout) override;

protected:
    // Made by the factory once the picker is shared.
    void setUp();
    [[nodiscard]] virtual int64_t itemCount() const = 0;
    [[nodiscard]] virtual std::string itemDescription(int64_t index) const = 0;
    [[nodiscard]] virtual std::any itemData(int64_t index) const = 0;
    [[nodiscard]] virtual std::string selectedDescription() const = 0;
    // Selects the case the text parses to; false when it parses to none.
    virtual bool selectDescription(std::string_view description, ui::View* cell) = 0;
    // Selects the case the data carries; false when it carries none.
    virtual bool selectData(const std::any& data) = 0;

private:
    std::shared_ptr<CollectionViewPro> mCollectionView;
    bool mDidInitiallyScrollToSelected = false;
};

template <PickerListItem T>
class PickerListView final : public PickerListViewBase {
    struct Passkey {};

public:
    static std::shared_ptr<PickerListView> make(graphics::Rect frame = {}) {
        auto picker = std::make_shared<PickerListView>(Passkey{}, frame);
        picker->setUp();
        return picker;
    }
    PickerListView(Passkey, graphics::Rect frame)
        : PickerListViewBase(frame),
          allItems(PickerItemTraits<T>::allCases().begin(), PickerItemTraits<T>::allCases().end()),
          selectedItem(PickerItemTraits<T>::allCases().front()) {}

    // When the selection changes to another case.
    std::function<void(T)> onValueChanged;
    // After every selection, changed or not, with the tapped row when there is one.
    std::function<void(T, ui::View*)> onCellTapped;
    std::vector<T> allItems;
    T selectedItem;

    virtual void select(T item, ui::View* cell) {
        const T previous = selectedItem;
        selectedItem = item;
        if (!(item == previous) && onValueChanged) onValueChanged(item);
        if (onCellTapped) onCellTapped(item, cell);
    }

protected:
    [[nodiscard]] int64_t itemCount() const override { return int64_t(allItems.size()); }
    [[nodiscard]] std::string itemDescription(int64_t index) const override {
        return PickerItemTraits<T>::description(allItems[size_t(index)]);
    }
    [[nodiscard]] std::any itemData(int64_t index) const override { return allItems[size_t(index)]; }
    [[nodiscard]] std::string selectedDescription() const override {
        return PickerItemTraits<T>::description(selectedItem);
    }
    bool selectDescription(std::string_view description, ui::View* cell) override {
        const std::optional<T> item = parseFromString<T>(description);
        if (!item) return false;
        select(*item, cell);
        return true;
    }
    bool selectData(const std::any& data) override {
        const T* item = std::any_cast<T>(&data);
        if (!item) return false;
        select(*item, nullptr);
        return true;
    }
};

}  // namespace pemlark
