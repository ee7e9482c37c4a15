#pragma once
// The colour panel's palette strips, the recent colours and the current palette, and the colour
// the palette library's strips insert: the palette each strip shows, the panel's colour as an
// empty swatch stores it, a picked swatch taken as the working colour, and a palette deleted
// (after a warning), shared, imported or added, the panel refreshed after. Owned by its panel,
// which outlives it; the strips and the library hold it as their delegate; main thread only.
#include "engine/ui/color/ColorPaletteView.hpp"

namespace pemlark {

class ColorPickerViewController;

class ColorPickerPalettes final : public ColorPaletteViewDelegate {
public:
    explicit ColorPickerPalettes(ColorPickerViewController& panel) : mPanel(panel) {}

    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    // The recent colours or the current palette; an empty one where the engine has none.
    [[nodiscard]] std::shared_ptr<ColorPalette> getPalette(ColorPaletteView& view) override;
    // The panel's colour; a gradient's stops, never its type or ends.
    [[nodiscard]] std::optional<ColorPaletteColor> getColorForInsertion(ColorPaletteView& view) override;
    [[nodiscard]] bool colorPaletteViewCanDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    [[nodiscard]] bool isCurrentPalette(ColorPaletteView&) override { return false; }
    void colorPaletteViewSetAsCurrent(ColorPaletteView&) override {}
    void colorPaletteViewDidSelect(ColorPaletteView& view, const ColorPaletteColor& color) override;
    void colorPaletteViewDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    void colorPaletteViewShare(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    void colorPaletteViewImportNewPalette(ColorPaletteView& view) override;
    void colorPaletteViewWillBeginDrag(ColorPaletteView&) override {}
    void colorPaletteViewDidEndDrag(ColorPaletteView&) override {}
    // The add button's handler: a new palette, first and current.
    void addPalette();

private:
    ColorPickerViewController& mPanel;
};

}  // namespace pemlark
