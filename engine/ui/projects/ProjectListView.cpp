/*
 * Shows projects as button tiles in a scrolling grid under a title. setItems replaces the tiles
 * and asks for a layout, and layoutSubviews places them by index, with columns giving the tiles
 * per row, then sets the scrollable height. mItems and mTiles run in parallel, index for index. A
 * tapped project tile hands its id to the callback given at construction.
 */
#include "engine/ui/projects/ProjectListView.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Color.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

ProjectListView::ProjectListView(graphics::Rect frame, std::function<void(const GUID&)> onSelect)
    : ui::ScrollView(frame), mOnSelect(std::move(onSelect)) {
    setAccessibilityIdentifier("projects/list");
    mTitle = std::make_shared<ui::Label>();
    mTitle->setText(localized("projects"));
    mTitle->setFont(text::PlatformFont::systemFont(28, text::FontWeightTrait::bold));
    mTitle->setTextColor(ui::Color::named("Foreground").value_or(ui::Color::white(0)));
    mTitle->setAccessibilityIdentifier("projects/title");
}

std::shared_ptr<ProjectListView> ProjectListView::make(graphics::Rect frame, std::function<void(const GUID&)> onSelect) {
    auto list = std::make_shared<ProjectListView>(frame, std::move(onSelect));
    list->addSubview(list->mTitle);
    return list;
}

ProjectListView::~ProjectListView() = default;

int64_t ProjectListView::columns(double width) {
    // The negated test also catches a NaN width, which would otherwise reach the integer cast
    // below.
    if (!(width > SPACING + TILE_WIDTH)) return 1;
    // Two columns need 16 + 220 + 16 + 220 + 16 = 488: a width of 488 gives 472 / 236 = 2, while
    // 487 still gives 1.
    return std::max<int64_t>(1, static_cast<int64_t>(std::floor((width - SPACING) / (TILE_WIDTH + SPACING))));
}

void ProjectListView::setItems(std::vector<Item> items) {
    // Clearing mTiles alone would not take the old buttons out of the view; the title is not in
    // mTiles and stays.
    for (const auto& tile : mTiles) tile->removeFromSuperview();
    mTiles.clear();
    mItems = std::move(items);
    for (const Item& item : mItems) {
        auto tile = ui::Button::make(ui::ButtonType::custom);
        // The damage mark wins over the folder mark when an item has both flags.
        tile->setTitle(item.corrupted ? "⚠ " + item.name : item.folder ? "▸ " + item.name : item.name);
        tile->setTitleColor(ui::Color::named("Foreground"));
        tile->setBackgroundColor(ui::Color::named("Background 3"));
        tile->layer().setCornerRadius(10);
        tile->setAccessibilityIdentifier("projects/item/" + item.id.text());
        if (!item.folder)
            tile->addAction(ui::CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED, [this, id = item.id](ui::Control&) {
                if (mOnSelect) mOnSelect(id);
            });
        addSubview(tile);
        mTiles.push_back(std::move(tile));
    }
    setNeedsLayout();
}

void ProjectListView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    const double width = bounds().size.width;
    mTitle->setFrame({{SPACING, SPACING}, {std::max(0.0, width - 2 * SPACING), TITLE_HEIGHT - SPACING}});
    const int64_t perRow = columns(width);
    for (size_t i = 0; i < mTiles.size(); ++i) {
        const auto column = static_cast<double>(static_cast<int64_t>(i) % perRow);
        const auto row = static_cast<double>(static_cast<int64_t>(i) / perRow);
        // A single column stretches to the margins: a width of 300 gives a tile of 268, and widths
        // under 32 give 0.
        const double tileWidth = perRow == 1 ? std::max(0.0, width - 2 * SPACING) : TILE_WIDTH;
        mTiles[i]->setFrame({{SPACING + column * (TILE_WIDTH + SPACING), TITLE_HEIGHT + row * (TILE_HEIGHT + SPACING)},
                             {tileWidth, TILE_HEIGHT}});
    }
    // Rounds up, so 5 tiles at 2 per row make 3 rows and a height of 56 + 3 * 80 + 16 = 312; with
    // no tiles it is 72.
    const auto rows = static_cast<double>((static_cast<int64_t>(mTiles.size()) + perRow - 1) / perRow);
    setContentSize({width, TITLE_HEIGHT + rows * (TILE_HEIGHT + SPACING) + SPACING});
}

}  // namespace pemlark
