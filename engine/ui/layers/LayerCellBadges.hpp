#pragma once
// The quick-look badges of a layer row (lock, alpha lock, fill…): up to two icons a column, a
// second column once a row has shown three or more, faint when their state is off. The image
// views are kept for reuse when the badges change. Owned by its cell, which places the columns.
// Main thread only.
#include "platform/graphics/Geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Image;
class ImageView;
class View;
}  // namespace ui

class LayerCellBadges {
public:
    struct Icon {
        std::shared_ptr<const ui::Image> image;
        bool stateEnabled = true;
    };

    // Replaces the badges, adding their views to the container; none: no badges.
    void set(const std::optional<std::vector<Icon>>& icons, ui::View& container, bool selected);
    // The tints of the selected row or of one not selected.
    void setSelected(bool selected);
    // Each column's icons centred on its frame, one under the other.
    void layout(const graphics::Rect& firstColumn, const graphics::Rect& secondColumn);

    [[nodiscard]] const std::vector<std::shared_ptr<ui::ImageView>>& icons(int column) const {
        return column == 0 ? mFirst : mSecond;
    }
    // The columns shown: 0, 1 or 2.
    [[nodiscard]] int64_t shownColumns() const { return mShowsSecondColumn ? 2 : mShowsFirstColumn ? 1 : 0; }
    [[nodiscard]] bool hasSecondColumn() const { return mHasSecondColumn; }
    [[nodiscard]] size_t cachedImageViewCount() const { return mCachedImageViews.size(); }

private:
    std::shared_ptr<ui::ImageView> takeImageView();

    std::vector<std::shared_ptr<ui::ImageView>> mFirst, mSecond;
    bool mHasSecondColumn = false, mShowsFirstColumn = false, mShowsSecondColumn = false;
    std::vector<std::shared_ptr<ui::ImageView>> mCachedImageViews;
    std::vector<Icon> mValues;
};

}  // namespace pemlark
