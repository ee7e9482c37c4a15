/*
 * Keeps the row count, the selected row and the shown views of each component, and lays the rows
 * out around the middle line of the bounds. A reload, a valid selection and a change of geometry
 * all end in layoutRows, which takes the shown views down and asks the delegate for the rows in
 * reach. The views pass through one pool shared by the components. Until reloadAllComponents has
 * found components, selectRow does nothing.
 */
#include "platform/ui/controls/PickerView.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

PickerView::PickerView(graphics::Rect frame) : View(frame) { setClipsToBounds(true); }

PickerView::~PickerView() = default;

void PickerView::reloadAllComponents() {
    const auto source = mDataSource.lock();
    const int64_t count = source ? std::max<int64_t>(0, source->numberOfComponentsIn(*this)) : 0;
    std::vector<Component> next(static_cast<size_t>(count));
    for (int64_t c = 0; c < count; ++c) {
        Component& component = next[static_cast<size_t>(c)];
        component.rows = std::max<int64_t>(0, source->pickerViewNumberOfRowsInComponent(*this, c));
        // mComponents is still the old list here, so a component that survives the reload keeps
        // its selection. The clamp below turns a selection of 9 into 3 when 4 rows are left, and
        // into 0 when there are none.
        if (c < numberOfComponents()) component.selected = mComponents[static_cast<size_t>(c)].selected;
        component.selected = std::clamp<int64_t>(component.selected, 0, std::max<int64_t>(component.rows - 1, 0));
    }
    // Done before the old list is replaced, else its views would stay subviews with no record of
    // them.
    for (Component& old : mComponents)
        for (auto& [row, view] : old.shown) {
            view->removeFromSuperview();
            mReusable.push_back(std::move(view));
        }
    mComponents = std::move(next);
    layoutRows();
}

void PickerView::selectRow(int64_t row, int64_t component, bool) {
    if (component < 0 || component >= numberOfComponents()) return;
    Component& c = mComponents[static_cast<size_t>(component)];
    c.selected = std::clamp<int64_t>(row, 0, std::max<int64_t>(c.rows - 1, 0));
    layoutRows();
}

std::optional<int64_t> PickerView::selectedRow(int64_t component) const {
    if (component < 0 || component >= numberOfComponents()) return std::nullopt;
    const Component& c = mComponents[static_cast<size_t>(component)];
    // selected is 0 here too, so only the row count tells an empty component from one on its first
    // row.
    if (c.rows == 0) return std::nullopt;
    return c.selected;
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) const {
    if (component < 0 || component >= numberOfComponents()) return 0;
    return mComponents[static_cast<size_t>(component)].rows;
}

std::shared_ptr<View> PickerView::viewForRow(int64_t row, int64_t component) const {
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    for (const auto& [r, view] : mComponents[static_cast<size_t>(component)].shown)
        if (r == row) return view;
    return nullptr;
}

void PickerView::geometryDidChange() { layoutRows(); }

void PickerView::layoutRows() {
    const auto delegate = mDelegate.lock();
    const graphics::Rect b = bounds();
    const double columnWidth = mComponents.empty() ? 0 : b.size.width / static_cast<double>(mComponents.size());
    for (size_t c = 0; c < mComponents.size(); ++c) {
        Component& component = mComponents[c];
        // Rows leave the wheel into the pool; the ones still shown are refilled in place.
        std::vector<std::pair<int64_t, std::shared_ptr<View>>> previous = std::move(component.shown);
        component.shown.clear();
        for (auto& [row, view] : previous) {
            view->removeFromSuperview();
            mReusable.push_back(std::move(view));
        }
        if (!delegate || component.rows == 0) continue;
        const auto index = static_cast<int64_t>(c);
        const double rowHeight = std::max(1.0, delegate->pickerViewRowHeightForComponent(*this, index));
        const double middle = b.minY() + b.size.height / 2;
        // With bounds 100 high and rows of 32, 1.56 rounds up to 2, so with row 5 selected rows 3
        // to 7 are shown if they exist. Rounding up takes in rows cut by the edges.
        const auto reach = static_cast<int64_t>(std::ceil(b.size.height / 2 / rowHeight));
        const int64_t first = std::max<int64_t>(0, component.selected - reach);
        const int64_t last = std::min<int64_t>(component.rows - 1, component.selected + reach);
        for (int64_t row = first; row <= last; ++row) {
            std::shared_ptr<View> reusing;
            if (!mReusable.empty()) {
                reusing = std::move(mReusable.back());
                mReusable.pop_back();
            }
            std::shared_ptr<View> view = delegate->pickerViewViewForRow(*this, row, index, reusing);
            // The row stays blank, and a pooled view offered for it has already left the pool.
            if (!view) continue;
            // In the same example the middle is 50: the selected row starts at 34 and the next at
            // 66.
            const double top = middle + static_cast<double>(row - component.selected) * rowHeight - rowHeight / 2;
            view->setFrame({{b.minX() + columnWidth * static_cast<double>(c), top}, {columnWidth, rowHeight}});
            addSubview(view);
            component.shown.emplace_back(row, std::move(view));
        }
    }
}

}  // namespace pemlark::ui
