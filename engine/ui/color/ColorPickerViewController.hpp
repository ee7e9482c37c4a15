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
#include "engine/ui/color/ColorPickerTabs.hpp"
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class ColorPickerEditing;
class ColorPickerLayout;
class ColorPickerPalettes;
class ColorPickerSlots;
class ScreensEngine;

// The panel's parts: its views (ColorPickerLayout), the tab bar (ColorPickerTabs), the pickers'
// working colour (ColorPickerEditing), the swatches' slots (ColorPickerSlots) and the palette
// strips (ColorPickerPalettes); the editor's tools follow it through colorpickertools.
class ColorPickerViewController final : public ui::ViewController,
                                        public FloatingPanelViewController,
                                        public ColorPickerPanel {
public:
    using Tab = ColorPickerTabs::Tab;
    using SelectedColorSlot = pemlark::SelectedColorSlot;
    enum class SelectedColorType : uint8_t { solid, gradient };

    // A client that is itself a ColorPickerProxy is held as it is; any other is reached weakly
    // through a proxy of the panel's own.
    ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate, std::shared_ptr<ProjectEditContext> editContext,
                              std::shared_ptr<ScreensEngine> engine);
    ~ColorPickerViewController() override;

    std::weak_ptr<Editor> editor;
    bool pipetteTabEnabled = true;
    // The panel as its owners share it; none before one does.
    [[nodiscard]] std::shared_ptr<ColorPickerViewController> self();
    [[nodiscard]] const std::shared_ptr<ProjectEditContext>& editContext() const { return mEditContext; }
    [[nodiscard]] std::shared_ptr<ScreensEngine> engine() const { return mEngine.lock(); }
    [[nodiscard]] const std::shared_ptr<ColorPickerProxy>& delegate() const { return mDelegate; }
    // The creator may replace the client while the panel is open.
    void setDelegate(std::shared_ptr<ColorPickerProxy> delegate) { mDelegate = std::move(delegate); }
    // The popover showing the panel, if one does.
    [[nodiscard]] std::shared_ptr<Popover> hostingPopover() const;

    [[nodiscard]] Tab currentTab() const { return mCurrentTab; }
    void setCurrentTab(Tab tab) { mCurrentTab = tab; }
    void currentTabDidChange();
    [[nodiscard]] SelectedColorSlot selectedColorSlot() const { return mSelectedColorSlot; }
    // Another slot: its colour read anew, the palette strips left as they are.
    void selectSlot(SelectedColorSlot slot);
    [[nodiscard]] SelectedColorType selectedColorType() const { return mSelectedColorType; }
    void setSelectedColorType(SelectedColorType type) { mSelectedColorType = type; }
    [[nodiscard]] bool isFloatingPanel() const { return mIsFloatingPanel; }
    [[nodiscard]] bool pipetteWasEnteredViaColorPicker() const { return mPipetteWasEnteredViaColorPicker; }
    // The client's rectangle for a new gradient; the zero rectangle without a client.
    [[nodiscard]] Rect contentRectForNewGradient();

    // The parts.
    [[nodiscard]] ColorPickerLayout& layout() const { return *mLayout; }
    [[nodiscard]] ColorPickerTabs& tabs() const { return *mTabs; }
    [[nodiscard]] const std::shared_ptr<ColorPickerEditing>& editing() const { return mEditing; }
    [[nodiscard]] const std::shared_ptr<ColorPickerSlots>& colorSlots() const { return mSlots; }
    [[nodiscard]] const std::shared_ptr<ColorPickerPalettes>& palettes() const { return mPalettes; }

    // ColorPickerPanel
    [[nodiscard]] std::optional<ColorEditData>& currentColorEditData() override { return mEditData; }
    [[nodiscard]] int64_t selectedGradientColorIndex() const override { return mSelectedGradientColorIndex; }
    void setSelectedGradientColorIndex(int64_t index) override { mSelectedGradientColorIndex = index; }
    [[nodiscard]] ColorInfo getCurrentColorInfo() override;
    void applyEditColor(ContinuousInputState state) override;
    void sendColor(const ContinuousValue<ColorInfo>& value) override;
    void refreshViews(bool palettes) override;

    // FloatingPanelViewController
    void switchToFloatingPanel() override;

    void viewDidLayoutSubviews() override;
    // Records the colour at the front of the recent colours and gives the editor its tool back.
    void viewWillDisappear(bool animated) override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ColorPickerProxy> mDelegate;
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::weak_ptr<ScreensEngine> mEngine;
    std::unique_ptr<ColorPickerLayout> mLayout;
    std::unique_ptr<ColorPickerTabs> mTabs;
    std::shared_ptr<ColorPickerEditing> mEditing;
    std::shared_ptr<ColorPickerSlots> mSlots;
    std::shared_ptr<ColorPickerPalettes> mPalettes;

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
