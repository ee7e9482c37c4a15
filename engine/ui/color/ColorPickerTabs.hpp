#pragma once
// The colour panel's tab bar: five buttons along its bottom, an icon above a caption, the current
// tab's brighter; the pick tab dimmed and deaf to touches where the editor has no pipette; floating,
// the captions hidden and the icons taller. Owned by its panel, which outlives it; built when the
// panel's view loads; main thread only.
#include "platform/ui/core/View.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class Button;
class ColorPickerViewController;

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

// One entry of the panel's tab bar: an icon button above a caption.
class TabButton final : public ui::View {
public:
    static std::shared_ptr<TabButton> make(graphics::Rect frame);
    explicit TabButton(graphics::Rect frame);

    std::optional<int64_t> tab;  // a ColorPickerTabs::Tab; none until the panel sets it
    std::weak_ptr<ColorPickerViewController> colorPicker;
    [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& buttonHeightConstraint() const { return mHeight; }
    // The panel's current tab becomes this one (classic without one).
    void press();

protected:
    void tintColorDidChange() override;

private:
    std::shared_ptr<Button> mButton;
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::LayoutConstraint> mHeight;
};

class ColorPickerTabs final {
public:
    enum class Tab : int64_t { classic, wheel, values, pick, palettes };
    static constexpr std::array<Tab, 5> ALL_TABS{Tab::classic, Tab::wheel, Tab::values, Tab::pick, Tab::palettes};
    // "color_picker.classic" …, also the caption's localisation key.
    [[nodiscard]] static std::string_view rawValue(Tab tab);
    [[nodiscard]] static std::optional<Tab> tabFromRaw(std::string_view raw);

    explicit ColorPickerTabs(ColorPickerViewController& panel) : mPanel(panel) {}

    // The bar along the bottom of the panel's root, one button a tab.
    void build(ui::View& root);
    // The buttons' look for the panel's current tab and for a docked or floating panel.
    void refresh();
    [[nodiscard]] const std::vector<std::shared_ptr<TabButton>>& buttons() const { return mButtons; }

private:
    ColorPickerViewController& mPanel;
    std::vector<std::shared_ptr<TabButton>> mButtons;
};

}  // namespace pemlark
