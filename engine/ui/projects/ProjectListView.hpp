#pragma once
// The projects as a plain scrolling list of named tiles, in rows that fill the width; a tile
// tapped reports its project. It stands in for the library browser until that one is built.
// Tiles carry the accessibility identifiers "projects/item/<id>", the title "projects/title".
// Main thread only.
#include "engine/foundation/GUID.hpp"
#include "platform/ui/ScrollView.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class Button;
class Label;
}

class ProjectListView final : public ui::ScrollView {
public:
    static constexpr double TILE_WIDTH = 220, TILE_HEIGHT = 64, SPACING = 16, TITLE_HEIGHT = 56;

    struct Item {
        GUID id;
        std::string name;
        bool corrupted = false;
        bool folder = false;  // shown, not opened: the folders' screens are not built
    };

    // Made through make: a view's subviews are added once it is owned (they point back to it).
    static std::shared_ptr<ProjectListView> make(graphics::Rect frame, std::function<void(const GUID&)> onSelect);
    ProjectListView(graphics::Rect frame, std::function<void(const GUID&)> onSelect);
    ~ProjectListView() override;

    void setItems(std::vector<Item> items);
    [[nodiscard]] const std::vector<Item>& items() const { return mItems; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::Button>>& tiles() const { return mTiles; }
    // The columns a width holds: at least one.
    [[nodiscard]] static int64_t columns(double width);

    void layoutSubviews() override;

private:
    std::function<void(const GUID&)> mOnSelect;
    std::shared_ptr<ui::Label> mTitle;
    std::vector<Item> mItems;
    std::vector<std::shared_ptr<ui::Button>> mTiles;
};

}  // namespace pemlark
