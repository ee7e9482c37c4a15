#pragma once
// The colour panel: edits one colour of one client at a time (the editor's brush colours, an
// inspector colour control, a path or text layer's colours, a marker, the onion skins), reached
// only through a ColorPickerProxy. Five tabs (classic square, wheel, values, pick, palettes)
// around the primary and secondary swatches, the solid/linear/radial selector, the gradient stop
// strip, an opacity slider and strips of the recent colours and the current palette. Every change
// leaves as a ContinuousValue carrying its gesture's phase, so that a client merges a drag into one
// undo step. The panel keeps a working colour whose hue survives greys; it keeps the editor's
// pipette and gradient tools in step and records its colour among the recent colours on closing.
// It lives in a Popover that may be torn off into a floating panel. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class Button;
class ClassicColorPickerView;
class ColorPaletteLibraryView;
class ColorPickerValuesView;
class ColorPickerViewController;
class ColorTypeSelectionView;
class GradientEditSlider;
class GradientSlider;
class ScreensEngine;
class WheelColorPickerView;
enum class ToolType : int64_t;

namespace ui {
class LayoutConstraint;
class StackView;
}  // namespace ui

// One entry of the panel's tab bar: an icon button above a caption.
class TabButton final : public ui::View {
public:
    static std::shared_ptr<TabButton> make(graphics::Rect frame);
    explicit TabButton(graphics::Rect frame);

    std::optional<int64_t> tab;  // a ColorPickerViewController::Tab; none until the panel sets it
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

class ColorPickerViewController final : public ui::ViewController,
                                        public FloatingPanelViewController,
                                        public PrimarySecondaryColorsViewDelegate,
                                        public ColorPickerViewDelegate,
                                        public ColorPaletteViewDelegate,
                                        public ColorPickerPanel {
public:
    enum class Tab : int64_t { classic, wheel, values, pick, palettes };
    static constexpr std::array<Tab, 5> ALL_TABS{Tab::classic, Tab::wheel, Tab::values, Tab::pick, Tab::palettes};
    // "color_picker.classic" …, also the caption's localisation key.
    [[nodiscard]] static std::string_view rawValue(Tab tab);
    [[nodiscard]] static std::optional<Tab> tabFromRaw(std::string_view raw);
    using SelectedColorSlot = pemlark::SelectedColorSlot;
    enum class SelectedColorType : uint8_t { solid, gradient };

    static constexpr double COMPACT_HEIGHT_LIMIT = 714;

    // A client that is itself a ColorPickerProxy is held as it is; any other is reached weakly
    // through a proxy of the panel's own.
    ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate, std::shared_ptr<ProjectEditContext> editContext,
                              std::shared_ptr<ScreensEngine> engine);
    ~ColorPickerViewController() override;

    std::weak_ptr<Editor> editor;
    bool pipetteTabEnabled = true;
    [[nodiscard]] const std::shared_ptr<ProjectEditContext>& editContext() const { return mEditContext; }
    [[nodiscard]] const std::shared_ptr<ColorPickerProxy>& delegate() const { return mDelegate; }
    // The creator may replace the client while the panel is open.
    void setDelegate(std::shared_ptr<ColorPickerProxy> delegate) { mDelegate = std::move(delegate); }

    [[nodiscard]] Tab currentTab() const { return mCurrentTab; }
    void setCurrentTab(Tab tab) { mCurrentTab = tab; }
    void currentTabDidChange();
    [[nodiscard]] SelectedColorSlot selectedColorSlot() const { return mSelectedColorSlot; }
    [[nodiscard]] SelectedColorType selectedColorType() const { return mSelectedColorType; }
    void setSelectedColorType(SelectedColorType type) { mSelectedColorType = type; }
    [[nodiscard]] bool isFloatingPanel() const { return mIsFloatingPanel; }
    [[nodiscard]] bool pipetteWasEnteredViaColorPicker() const { return mPipetteWasEnteredViaColorPicker; }

    // The views, for the tests and the tools.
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
    [[nodiscard]] const std::vector<std::shared_ptr<TabButton>>& tabButtons() const { return mTabButtons; }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> colorTypeSelectionViewRightConstraint() const {
        return mTypeSelectionRight;
    }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> addPaletteButtonRightConstraint() const {
        return mAddPaletteRight.lock();
    }
    // The client's rectangle for a new gradient; the zero rectangle without a client.
    [[nodiscard]] Rect contentRectForNewGradient();

    // ColorPickerPanel
    [[nodiscard]] std::optional<ColorEditData>& currentColorEditData() override { return mEditData; }
    [[nodiscard]] int64_t selectedGradientColorIndex() const override { return mSelectedGradientColorIndex; }
    void setSelectedGradientColorIndex(int64_t index) override { mSelectedGradientColorIndex = index; }
    [[nodiscard]] ColorInfo getCurrentColorInfo() override;
    void applyEditColor(ContinuousInputState state) override;
    void sendColor(const ContinuousValue<ColorInfo>& value) override;
    void refreshViews(bool palettes) override;

    // Gradient tool and pipette.
    void activateGradientTool();
    void deactivateGradientTool();
    void updatePopoverPassthroughViews();

    // The opacity slider's and the add-palette button's handlers.
    void opacityChanged(float value, ContinuousInputState state);
    void addPalette();

    // FloatingPanelViewController
    void switchToFloatingPanel() override;

    // PrimarySecondaryColorsViewDelegate
    [[nodiscard]] ColorInfo getPrimaryColorForDisplay() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override;
    [[nodiscard]] SelectedColorSlot getSelectedColorSlot() override { return mSelectedColorSlot; }
    void selectPrimaryColorSlot() override;
    void selectSecondaryColorSlot() override;
    void swapColors() override;

    // ColorPickerViewDelegate
    [[nodiscard]] HSVColor getCurrentHSVColor() override;
    void colorPickerViewDidChange(HSVColor hsv, ContinuousInputState state) override;
    void colorPickerViewDidSelect(const ColorPaletteColor& paletteColor) override;

    // ColorPaletteViewDelegate
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override { return shared_from_this(); }
    [[nodiscard]] std::shared_ptr<ColorPalette> getPalette(ColorPaletteView& view) override;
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

    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<ScreensEngine> screensEngine() const;
    [[nodiscard]] std::shared_ptr<EditHistory> history() const;
    [[nodiscard]] std::shared_ptr<Popover> hostingPopover() const;
    [[nodiscard]] bool selectedToolIs(ToolType type) const;
    void setColorType(SelectedColorType type);
    void refreshVisibility(bool gradient);
    void refreshArrangement();
    void refreshSize();
    void selectSlot(SelectedColorSlot slot);

    std::shared_ptr<ColorPickerProxy> mDelegate;
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::weak_ptr<ScreensEngine> mEngine;

    std::weak_ptr<ui::StackView> mStack;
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
    std::vector<std::shared_ptr<TabButton>> mTabButtons;

    SelectedColorSlot mSelectedColorSlot = SelectedColorSlot::primary;
    SelectedColorType mSelectedColorType = SelectedColorType::solid;
    int64_t mSelectedGradientColorIndex = 0;
    std::optional<ColorEditData> mEditData;
    Tab mCurrentTab = Tab::classic;
    bool mPipetteWasEnteredViaColorPicker = false;
    bool mIsFloatingPanel = false;
    bool mDidPerformInitialLayout = false;
    std::optional<graphics::Size> mPreviousBoundsSize;
};

}  // namespace pemlark
