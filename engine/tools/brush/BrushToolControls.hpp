#pragma once
// The brush tool's controls: its state (the selected brush and collection, the size and strength
// remembered per brush), the mode the loaded brush draws with, the setup each stroke is made
// from, the toolbar's size, strength and shape items with the preview popover of a slider drag,
// and the fallback to an existing brush. What the screens reach of the tool (BrushToolForScreens).
// A part of its BrushTool, made and owned by it (the tool outlives it). Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/BrushStrokeSetup.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class View;
}  // namespace ui

class BrushPreviewPopover;
class BrushTool;
class ExpandingSliderToolbarItem;
class Popover;

class BrushToolControls final : public BrushToolForScreens {
public:
    // The size range without a loaded brush, and the size of a brush without a shape texture.
    static constexpr int64_t MIN_SIZE_WITHOUT_BRUSH = 1;
    static constexpr int64_t MAX_SIZE_WITHOUT_BRUSH = 512;
    static constexpr int64_t DEFAULT_SIZE_WITHOUT_TEXTURE = 20;
    // Slider drags that stay this close to their start, this briefly, are taps on the thumb.
    static constexpr float SLIDER_TAP_MAX_MOVE = 0.02f;
    static constexpr double SLIDER_TAP_MAX_DURATION = 0.3;

    enum class PreviewMode : uint8_t { size, strength };

    BrushToolControls(BrushTool& tool, BrushToolState state);
    ~BrushToolControls() override;
    BrushToolControls(const BrushToolControls&) = delete;
    BrushToolControls& operator=(const BrushToolControls&) = delete;

    // --- BrushToolForScreens --------------------------------------------------------------------
    [[nodiscard]] const BrushToolState& state() const override { return mState; }
    // Stores the state and refreshes with changeToolState, and with changedSelectedBrush when
    // the selected brush changed.
    void setState(BrushToolState state) override;
    // Makes the selected brush one that exists: the first of its collection, else the fallback.
    void selectExistingBrush() override;
    void refreshIfOnCanvas(RefreshFlags flags) override;
    [[nodiscard]] const std::shared_ptr<Brush>& brush() const override;
    // The size and strength the tool draws the selected brush with, as remembered for it (the
    // setup's defaults before a first entry).
    [[nodiscard]] int64_t brushSize() const override;
    [[nodiscard]] float brushStrength() const override;
    // Clamped to the brush's size range (1 to 512 without a brush) and remembered.
    void setBrushSize(int64_t size) override;
    // Clamped to 0 to 1 and remembered.
    void setBrushStrength(float strength) override;
    void syncSliders() override;

    // The toolbar's items: shape editing, size and strength.
    [[nodiscard]] std::vector<ToolControls> createControls();
    // min + (max − min)·x of the brush's range, as an integer, then setBrushSize.
    void setBrushSizeFromSliderValue(float x);
    // The selected brush's size and strength remembered, at its default size and full strength
    // when it has no entry yet.
    void ensureBrushInfo();
    void storeBrushSize(int64_t size);
    void storeBrushStrength(float strength);

    // The mode the loaded brush draws with: the override for the selected layer's kind (eraser
    // and smudge only), else the brush's own; none without a brush.
    [[nodiscard]] std::optional<BrushMode> loadedBrushMode() const;
    // A brush just loaded: no override, wet strokes stamped in real time for a pixel brush.
    void brushDidLoad();
    // The eraser's and smudge's override for the selected layer's kind.
    void updateModeOverride();
    // The setup of a stroke begun now into a surface under the transform: the remembered size and
    // strength, the editor's colours, the tool's kind, mode and random source, the guides and the
    // canvas's transforms. The sub-tool in use completes it.
    [[nodiscard]] BrushStrokeSetup strokeSetup(const BrushSurfaceTransform& surfaceTransform) const;

    [[nodiscard]] const std::shared_ptr<ExpandingSliderToolbarItem>& sizeSlider() const { return mSizeSlider; }
    [[nodiscard]] const std::shared_ptr<ExpandingSliderToolbarItem>& strengthSlider() const { return mStrengthSlider; }
    [[nodiscard]] const std::shared_ptr<Popover>& previewPopover() const { return mPreviewPopover; }
    [[nodiscard]] const std::shared_ptr<BrushPreviewPopover>& brushPreviewPopover() const {
        return mBrushPreviewPopover;
    }

    // --- The rules, as plain functions --------------------------------------------------------
    // The default size of a brush: lo = min(t, minSize), hi = min(t, maxSize) with t the shape
    // texture's shorter side, w = f·hi + (1 − f)·lo; max(lo, 100) when w > 100, else max(w, lo);
    // a reversed range (minSize above maxSize) is read in order. DEFAULT_SIZE_WITHOUT_TEXTURE
    // without a texture.
    [[nodiscard]] static int64_t defaultBrushSize(int64_t minSize, int64_t maxSize, float relativeDefaultSize,
                                                  std::optional<int64_t> textureSide);
    // size clamped to [lo, hi], the bounds taken in order when reversed.
    [[nodiscard]] static int64_t clampSize(int64_t size, int64_t lo, int64_t hi);
    // The width of the size and strength items at a screen width, with or without the shape
    // button shown.
    [[nodiscard]] static double sliderItemWidth(double screenWidth, bool withShapeButton);

private:
    // One slider's drag: the value and time it began at, and whether it has gone beyond a tap.
    struct SliderDrag {
        float valueAtBegin = 0;
        Date dateAtBegin;
        bool movedMoreThanTap = false;
    };

    void sizeSliderDidChange(const ContinuousValue<float>& value);
    void strengthSliderDidChange(const ContinuousValue<float>& value);
    // A slider's value after set(x): the drag's bookkeeping; with a popover, the popover shown
    // while the drag lasts, and at the end of a tap on the thumb the value before the drag set
    // back and the popover left open, its typed values going to typed; else the popover closed.
    void trackSliderDrag(SliderDrag& drag, const std::shared_ptr<ExpandingSliderToolbarItem>& item, PreviewMode mode,
                         const ContinuousValue<float>& value, bool withPopover, const std::function<void(float)>& set,
                         std::function<void(BrushToolControls&, float)> typed);
    void showBrushPreviewPopover(PreviewMode mode, ContinuousInputState phase, const std::shared_ptr<ui::View>& sourceView,
                                 std::function<void(float)> onValueChanged);
    void dismissPreviewPopover();
    [[nodiscard]] std::pair<int64_t, int64_t> sizeRange() const;
    [[nodiscard]] BrushSettings loadedSettings() const;
    // Refreshes the editor with changeToolState, and changedSelectedBrush when asked.
    void stateDidChange(bool selectedBrushChanged);
    // A size or strength change reaches a recognised shape's redraw.
    void sizeOrStrengthDidChange();

    BrushTool& mTool;
    BrushToolState mState;
    // For the selected layer's kind (eraser and smudge only); none: the brush's own mode.
    std::optional<BrushMode> mModeOverride;
    // A brush loaded in pixel mode stamps wet strokes in real time.
    bool mDrawsRealTime = false;
    std::shared_ptr<ExpandingSliderToolbarItem> mSizeSlider;
    std::shared_ptr<ExpandingSliderToolbarItem> mStrengthSlider;
    std::shared_ptr<Popover> mPreviewPopover;
    std::shared_ptr<BrushPreviewPopover> mBrushPreviewPopover;
    std::shared_ptr<Brush> mFallbackPreviewBrush;
    SliderDrag mSizeDrag;
    SliderDrag mStrengthDrag;
};

}  // namespace pemlark
