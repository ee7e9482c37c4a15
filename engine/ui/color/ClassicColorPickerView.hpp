#pragma once
// The classic page of the colour panel: a square of saturation (left to right) and brightness
// (bottom to top) at the current hue, drawn on the GPU, with a hue slider below. Touches and
// slider drags report new colours to the panel with their gesture's phase; the history handed in
// makes each drag one undo step. The square is drawn only when its hue changes, at the next tick
// of a 60 fps render timer that sleeps while nothing is to be drawn. Main thread only.
#include "engine/foundation/Color.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class ColorPickerMetalView;
class EditHistory;
class GradientSlider;
class LongPressGestureRecognizer;
class RenderTimer;
class ScreensEngine;
class SaturationBrightnessHandleView;

class ClassicColorPickerView final : public ui::View,
                                     public IColorPickerView,
                                     public ui::MetalViewDelegate {
public:
    static constexpr double HANDLE_SIDE = 20;
    static constexpr double SLIDER_GAP = 12, SLIDER_HEIGHT = 26, SQUARE_BOTTOM_INSET = 38;

    static std::shared_ptr<ClassicColorPickerView> make(graphics::Rect frame, const std::shared_ptr<EditHistory>& history);
    explicit ClassicColorPickerView(graphics::Rect frame);
    ~ClassicColorPickerView() override;

    std::weak_ptr<ColorPickerViewDelegate> delegate;
    // Drawn only while the engine is set (the panel sets it).
    std::weak_ptr<ScreensEngine> engine;

    // Places and colours the handle and the hue slider from the delegate's colour; a new hue
    // marks the square for drawing.
    void updateFromCurrentColor();
    [[nodiscard]] bool needsRerender() const { return mNeedsRerender; }
    [[nodiscard]] int64_t drawCount() const { return mDrawCount; }
    [[nodiscard]] const std::shared_ptr<ColorPickerMetalView>& squareView() const { return mSquare; }
    [[nodiscard]] const std::shared_ptr<GradientSlider>& hueSlider() const { return mHueSlider; }
    [[nodiscard]] const std::shared_ptr<SaturationBrightnessHandleView>& handle() const { return mHandle; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& renderTimer() const { return mRenderTimer; }

    void layoutSubviews() override;
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;

    // MetalViewDelegate
    void drawableSizeWillChange(ui::MetalView& view, graphics::Size size) override;
    void draw(ui::MetalView& view) override;

private:
    void touched(LongPressGestureRecognizer& rec);
    void hueChanged(float hue, ContinuousInputState state);
    void setNeedsRerender();

    std::shared_ptr<ColorPickerMetalView> mSquare;
    std::shared_ptr<GradientSlider> mHueSlider;
    std::shared_ptr<SaturationBrightnessHandleView> mHandle;
    std::shared_ptr<LongPressGestureRecognizer> mSquareRec;
    std::shared_ptr<RenderTimer> mRenderTimer;
    std::optional<HSVColor> mLastRenderedColor;
    bool mNeedsRerender = true;
    // The last draw found no drawable size (hidden, laid out empty): the timer sleeps until a
    // new size comes.
    bool mWaitingForSize = false;
    int64_t mDrawCount = 0;
};

}  // namespace pemlark
