#pragma once
// A spinning wheel of rows: the selected row of each component sits on the middle line and its
// neighbours above and below as far as the bounds reach. Its data source says how many rows there
// are, its delegate makes (or refills) the view of each row; row views leave the wheel into a
// pool the delegate is handed back. Main thread only.
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    [[nodiscard]] virtual int64_t numberOfComponentsIn(PickerView& picker) = 0;
    [[nodiscard]] virtual int64_t pickerViewNumberOfRowsInComponent(PickerView& picker, int64_t component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // The view of a row; reusing is a view that left the wheel, to be filled again, or none.
    [[nodiscard]] virtual std::shared_ptr<View> pickerViewViewForRow(PickerView& picker, int64_t row, int64_t component,
                                                                     const std::shared_ptr<View>& reusing) = 0;
    // Points.
    [[nodiscard]] virtual double pickerViewRowHeightForComponent(PickerView&, int64_t) { return 32; }
};

class PickerView : public View {
public:
    explicit PickerView(graphics::Rect frame = {});
    ~PickerView() override;

    // Both held weakly.
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) { mDataSource = std::move(dataSource); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate) { mDelegate = std::move(delegate); }

    // Asks the data source again and rebuilds the shown rows; selections past the new end move to
    // the last row.
    void reloadAllComponents();
    // Within the component's rows (clamped); the wheel is not animated here.
    void selectRow(int64_t row, int64_t component, bool animated);
    // None for a component without rows.
    [[nodiscard]] std::optional<int64_t> selectedRow(int64_t component) const;
    [[nodiscard]] int64_t numberOfComponents() const { return static_cast<int64_t>(mComponents.size()); }
    [[nodiscard]] int64_t numberOfRowsInComponent(int64_t component) const;
    // The view shown for a row, none when the row is off the wheel.
    [[nodiscard]] std::shared_ptr<View> viewForRow(int64_t row, int64_t component) const;

protected:
    void geometryDidChange() override;

private:
    struct Component {
        int64_t rows = 0;
        int64_t selected = 0;
        std::vector<std::pair<int64_t, std::shared_ptr<View>>> shown;  // row and its view
    };
    void layoutRows();

    std::weak_ptr<PickerViewDataSource> mDataSource;
    std::weak_ptr<PickerViewDelegate> mDelegate;
    std::vector<Component> mComponents;
    std::vector<std::shared_ptr<View>> mReusable;
};

}  // namespace pemlark::ui
