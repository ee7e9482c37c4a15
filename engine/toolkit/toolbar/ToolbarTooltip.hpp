#pragma once
// The text a toolbar button shows beside itself while the pointer rests on it: a rounded label
// laid over the window, above the button where it fits, else below. The toolbar item that shows
// it owns it. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class Label;
}

class ToolbarTooltip final : public ui::View {
public:
    static constexpr double FONT_SIZE = 13;      // points
    static constexpr double PADDING_X = 8;       // points on each side of the text
    static constexpr double PADDING_Y = 5;       // points above and below the text
    static constexpr double GAP = 6;             // points between the button and the tooltip
    static constexpr double MAX_TEXT_WIDTH = 320;  // points; longer texts wrap
    static constexpr const char* ACCESSIBILITY_ID = "toolbar.tooltip";

    // Where a tooltip of the size goes for a button at anchor, both in the coordinates of
    // bounds: centred over the anchor and GAP above it when that fits inside bounds, else GAP
    // below; then moved sideways (and, when it fits neither way, down) into bounds.
    [[nodiscard]] static graphics::Rect placement(graphics::Rect anchor, graphics::Size size, graphics::Rect bounds);

    ToolbarTooltip();
    [[nodiscard]] const std::string& text() const;
    // Sets the text and sizes the tooltip to it.
    void setText(const std::string& text);
    // Lays the tooltip over the window of the anchor view beside it; nothing without a window.
    void show(const ui::View& anchor);
    void hide();
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;

private:
    void applyColors();
    std::shared_ptr<ui::Label> mLabel;
};

}  // namespace pemlark
