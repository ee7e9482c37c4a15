#pragma once
// The row of a colour or gradient: the label and, at the right edge, a swatch of the current
// value; pressing the swatch opens the colour picker in a popover anchored at it. The row is the
// picker's client: it answers from its control and forwards each picked colour with the phase of
// its gesture, but only while it still shows the control it opened the picker for. Main thread
// only.
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class ColorButtonView;

class ColorControlCell final : public InspectorControlCell, public ColorPickerDelegate {
public:
    static constexpr double SWATCH_BOX = 50;        // the toolbar's square
    static constexpr double SWATCH_RIGHT_GAP = 8;   // from the cell's right edge

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::optional<ColorControl>& control() const { return mControl; }
    [[nodiscard]] const std::shared_ptr<ColorButtonView>& colorButtonView() const { return mColorButtonView; }
    [[nodiscard]] const std::optional<GUID>& controlIdWhenColorPickerWasOpened() const {
        return mControlIdWhenColorPickerWasOpened;
    }

    [[nodiscard]] bool hasLabel() const override { return true; }
    void build() override;
    // The swatch follows at the next refresh.
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

    // The picker in a popover from the swatch; none without the inspector, its view, the
    // delegate or the delegate's engine.
    [[nodiscard]] std::optional<ToolbarItem::PopoverContent> makeColorPickerPopover();

    // ColorPickerDelegate
    [[nodiscard]] ColorInfo getPrimaryColor() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override { return std::nullopt; }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override;
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    [[nodiscard]] bool colorPickerCanSelectTransparency() override;
    [[nodiscard]] bool colorPickerCanSelectGradient() override;
    [[nodiscard]] bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }
    [[nodiscard]] Rect getContentRectForNewGradient() override;

private:
    std::shared_ptr<Toolbar> mToolbar;
    std::optional<ColorControl> mControl;
    std::shared_ptr<ColorButtonView> mColorButtonView;
    std::optional<GUID> mControlIdWhenColorPickerWasOpened;
};

}  // namespace pemlark
