/*
 * Shows a row's badges in one or two columns of image views, recycling the views between calls.
 * set rebuilds the columns and keeps a copy of the icons, which setSelected uses to tint the same
 * views again; layout only places them. mFirst holds the first two icons and mSecond the rest, in
 * the order of mValues, and the indexing relies on that.
 */
#include "engine/ui/layers/LayerCellBadges.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/controls/ImageView.hpp"

#include <utility>

namespace pemlark {

std::shared_ptr<ui::ImageView> LayerCellBadges::takeImageView() {
    if (!mCachedImageViews.empty()) {
        auto view = mCachedImageViews.back();
        mCachedImageViews.pop_back();
        return view;
    }
    auto view = std::make_shared<ui::ImageView>();
    view->setContentMode(ui::ContentMode::scaleAspectFit);
    return view;
}

void LayerCellBadges::set(const std::optional<std::vector<Icon>>& icons, ui::View& container, bool selected) {
    const size_t n = icons ? icons->size() : 0;
    mShowsFirstColumn = n > 0;
    // False the first time a row gets three icons; the loop below then sets both flags when it
    // reaches the third.
    mShowsSecondColumn = mHasSecondColumn && n >= 3;
    // All old views go to the cache before new ones are taken, so going from three badges to two
    // creates no view and leaves one cached.
    for (auto* column : {&mFirst, &mSecond}) {
        for (const auto& view : *column) {
            view->removeFromSuperview();
            mCachedImageViews.push_back(view);
        }
        column->clear();
    }
    mValues = icons.value_or(std::vector<Icon>{});
    const auto& c = theme::colors();
    for (size_t i = 0; i < n; ++i) {
        if (i == 2 && !mHasSecondColumn) {
            mHasSecondColumn = true;
            mShowsSecondColumn = true;
        }
        const Icon& icon = (*icons)[i];
        auto view = takeImageView();
        view->setImage(icon.image);
        // A disabled state wins over selection: its badge stays faint in a selected row too.
        view->setTintColor(!icon.stateEnabled ? c.foreground_40 : selected ? c.selectedForeground : c.foreground);
        container.addSubview(view);
        (i < 2 ? mFirst : mSecond).push_back(std::move(view));
    }
}

void LayerCellBadges::setSelected(bool selected) {
    const auto& c = theme::colors();
    for (size_t i = 0; i < mValues.size(); ++i) {
        const auto& view = i < 2 ? mFirst[i] : mSecond[i - 2];
        view->setTintColor(!mValues[i].stateEnabled ? c.foreground_40
                           : selected                ? c.selectedForeground
                                                     : c.foreground);
    }
}

void LayerCellBadges::layout(const graphics::Rect& firstColumn, const graphics::Rect& secondColumn) {
    for (size_t column = 0; column < 2; ++column) {
        const auto& views = column == 0 ? mFirst : mSecond;
        const graphics::Rect frame = column == 0 ? firstColumn : secondColumn;
        const double h = 22;
        // Centres the stack on the column: in a frame 44 high, two icons start at its top and a
        // single one starts 11 below it.
        const double top = frame.origin.y + (frame.size.height - h * double(views.size())) / 2;
        for (size_t i = 0; i < views.size(); ++i) views[i]->setFrame({{frame.origin.x, top + h * double(i)}, {22, h}});
    }
}

}  // namespace pemlark
