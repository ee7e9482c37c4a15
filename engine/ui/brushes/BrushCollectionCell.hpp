#pragma once
// One row of the brush library's collections pane: the collection's icon and its name, which the
// screen may make editable for a rename; the edited text is reported once editing ends. Main
// thread only.
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class ImageView;
}
class TextField;

class BrushCollectionCell final : public CollectionViewProCell {
public:
    // Icon and name along the row (points): the icon's left edge and square side, the name's
    // left edge, right inset and height; the name's font size.
    static constexpr double ICON_LEFT = 8, ICON_SIZE = 40;
    static constexpr double NAME_LEFT = 48, NAME_RIGHT_INSET = 14, NAME_HEIGHT = 16;
    static constexpr double NAME_FONT_SIZE = 14, NAME_MINIMUM_FONT_SIZE = 9;
    static constexpr double CORNER_RADIUS = 8;
    // The name's alpha of the foreground colour, selected and not.
    static constexpr double SELECTED_ALPHA = 0.6, UNSELECTED_ALPHA = 0.4;

    struct Layout {
        graphics::Rect icon, name;
        bool operator==(const Layout&) const = default;
    };
    [[nodiscard]] static Layout layoutFor(graphics::Size size);

    explicit BrushCollectionCell(graphics::Rect frame = {});
    ~BrushCollectionCell() override;
    void setUp();

    // Called with the text when an edit ends (an empty text too); cleared when the cell is pooled.
    std::function<void(const std::string&)> onNameEdited;

    [[nodiscard]] const std::shared_ptr<TextField>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& icon() const { return mIcon; }
    [[nodiscard]] bool isSelected() const { return mSelected; }

    void setSelected(bool selected, bool secondary) override;
    void cellWillBePooledForReuse() override;
    void layoutSubviews() override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    // The end of an edit: the field stops taking input, and the text is reported.
    void onNameChanged();

private:
    void applySelectionLook();

    std::shared_ptr<TextField> mLabel;
    std::shared_ptr<ui::ImageView> mIcon;
    bool mSelected = false;
};

}  // namespace pemlark
