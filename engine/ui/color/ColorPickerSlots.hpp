#pragma once
// The colour panel's primary and secondary slots as its swatches show them: the primary swatch
// shows the working colour while the primary slot is edited, a tap selects a slot, and the swap
// exchanges the client's two colours as one undo step. Owned by its panel, which outlives it; the
// swatches hold it as their delegate; main thread only.
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"

namespace pemlark {

class ColorPickerViewController;

class ColorPickerSlots final : public PrimarySecondaryColorsViewDelegate {
public:
    explicit ColorPickerSlots(ColorPickerViewController& panel) : mPanel(panel) {}

    [[nodiscard]] ColorInfo getPrimaryColorForDisplay() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override;
    [[nodiscard]] SelectedColorSlot getSelectedColorSlot() override;
    void selectPrimaryColorSlot() override;
    void selectSecondaryColorSlot() override;
    void swapColors() override;

private:
    ColorPickerViewController& mPanel;
};

}  // namespace pemlark
