#pragma once
// The colour panel's views: the swatches and the colour type's selector at the top; between them
// and the tab bar a stack of the gradient's stops, the classic, wheel and values pickers, the
// opacity slider, the recent colours, the current palette and the palette library; the palettes'
// add button. It shows the current tab's views, places the selector and the add button for a
// docked or a floating panel, and makes the panel smaller where it is short, fills its window or
// floats. Owned by its panel, which outlives it; built when the panel's view loads; main thread
// only.
#include <memory>
#include <vector>

namespace pemlark {

class Button;
class ClassicColorPickerView;
class ColorPaletteLibraryView;
class ColorPaletteView;
class ColorPickerValuesView;
class ColorPickerViewController;
class ColorTypeSelectionView;
class GradientEditSlider;
class GradientSlider;
class PrimarySecondaryColorsView;
class WheelColorPickerView;

namespace ui {
class LayoutConstraint;
class View;
}  // namespace ui

class ColorPickerLayout final {
public:
    // A panel shorter than this drops its palette strips.
    static constexpr double COMPACT_HEIGHT_LIMIT = 714;

    explicit ColorPickerLayout(ColorPickerViewController& panel) : mPanel(panel) {}

    // Builds the views into the panel's root, each reporting to the panel's part that answers it.
    void build();
    // The views of the panel's current tab; the gradient's stops only for a gradient.
    void showTab(bool gradient);
    // Floating, the selector centred; docked, at the right end, left of the add button on the
    // palettes tab.
    void arrange();
    // Compact or floating, the smaller preferred size and no palette strips.
    void fitSize();

    [[nodiscard]] std::shared_ptr<PrimarySecondaryColorsView> primarySecondaryColorsView() const { return mSwatches.lock(); }
    [[nodiscard]] std::shared_ptr<ColorTypeSelectionView> colorTypeSelectionView() const { return mTypeSelection.lock(); }
    [[nodiscard]] std::shared_ptr<GradientEditSlider> gradientSlider() const { return mGradientSlider.lock(); }
    [[nodiscard]] std::shared_ptr<ClassicColorPickerView> classicColorPickerView() const { return mClassic.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> wheelColorPickerContainerView() const { return mWheelContainer.lock(); }
    [[nodiscard]] std::shared_ptr<WheelColorPickerView> wheelColorPickerView() const { return mWheel.lock(); }
    [[nodiscard]] std::shared_ptr<ColorPickerValuesView> valueSlidersView() const { return mValues.lock(); }
    [[nodiscard]] std::shared_ptr<GradientSlider> opacitySlider() const { return mOpacity.lock(); }
    [[nodiscard]] std::shared_ptr<ColorPaletteView> recentPaletteView() const { return mRecent.lock(); }
    [[nodiscard]] std::shared_ptr<ColorPaletteView> currentPaletteView() const { return mCurrentPalette.lock(); }
    [[nodiscard]] std::shared_ptr<ColorPaletteLibraryView> colorPaletteLibraryView() const { return mLibrary.lock(); }
    [[nodiscard]] std::shared_ptr<Button> addPaletteButton() const { return mAddPalette.lock(); }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> colorTypeSelectionViewRightConstraint() const {
        return mTypeSelectionRight;
    }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> addPaletteButtonRightConstraint() const {
        return mAddPaletteRight.lock();
    }

private:
    ColorPickerViewController& mPanel;
    std::weak_ptr<PrimarySecondaryColorsView> mSwatches;
    std::weak_ptr<ColorTypeSelectionView> mTypeSelection;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> mFloatingPanelConstraints, mDefaultPanelConstraints;
    std::shared_ptr<ui::LayoutConstraint> mTypeSelectionRight;
    std::weak_ptr<GradientEditSlider> mGradientSlider;
    std::weak_ptr<ClassicColorPickerView> mClassic;
    std::weak_ptr<ui::View> mWheelContainer;
    std::weak_ptr<WheelColorPickerView> mWheel;
    std::weak_ptr<ColorPickerValuesView> mValues;
    std::weak_ptr<GradientSlider> mOpacity;
    std::weak_ptr<ColorPaletteView> mRecent, mCurrentPalette;
    std::weak_ptr<ColorPaletteLibraryView> mLibrary;
    std::weak_ptr<Button> mAddPalette;
    std::weak_ptr<ui::LayoutConstraint> mAddPaletteRight;
};

}  // namespace pemlark
