#pragma once
// The one quick-action button of a layer row (the visibility toggle): shown while the row has a
// toggle, its icon and tint from the toggle's value; a press flips the value and refreshes the
// row through its list. A tap on the shown button is the button's alone. Owned by its cell.
// Main thread only.
#include "platform/graphics/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class Image;
class View;
}  // namespace ui
class Button;
class LayerCell;

class LayerCellQuickAction {
public:
    struct Toggle {
        std::shared_ptr<const ui::Image> enabledIcon, disabledIcon;
        std::function<void(bool)> onValueChanged;
        std::function<bool()> value;
    };

    // Builds the button in its press wrapper, hidden.
    explicit LayerCellQuickAction(LayerCell& cell);

    [[nodiscard]] const std::optional<Toggle>& toggle() const { return mToggle; }
    void set(std::optional<Toggle> toggle);
    // Shown while there is a toggle; the icon and tint follow the value.
    void updateVisibility();
    // The icon and tint of the value, on the cell's selected state.
    void refresh();
    void press();
    // Whether a point of the cell lies on the shown button.
    [[nodiscard]] bool contains(graphics::Point p) const;
    [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }
    [[nodiscard]] const std::shared_ptr<ui::View>& wrapper() const { return mWrapper; }

private:
    LayerCell& mCell;
    std::optional<Toggle> mToggle;
    std::shared_ptr<ui::View> mWrapper;
    std::shared_ptr<Button> mButton;
};

}  // namespace pemlark
