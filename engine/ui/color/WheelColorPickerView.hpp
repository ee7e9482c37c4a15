#pragma once
// The wheel page of the colour panel: a ring of hues (a conic gradient layer) around an
// equilateral triangle of saturation and brightness at the current hue, drawn on the GPU at 4×
// MSAA. Touches on the triangle and the ring report new colours to the panel with their
// gesture's phase; the history handed in makes each drag one undo step. The triangle is drawn
// only when its hue, the layout or the drawable size changes, at the next tick of a 60 fps render
// timer that sleeps while nothing is to be drawn. Main thread only.
#include "engine/foundation/Color.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class ColorPickerMetalView;
class EditHistory;
class LongPressGestureRecognizer;
class RenderTimer;
class ScreensEngine;
class SaturationBrightnessHandleView;

namespace gpu {
class Texture;
}
namespace ui {
class GradientLayer;
class ShapeLayer;
}  // namespace ui

// The hue ring: claims only ring points; its handle sits on the hue.
class RingHueSlider final : public ui::View {
public:
    static std::shared_ptr<RingHueSlider> make(graphics::Rect frame);
    explicit RingHueSlider(graphics::Rect frame);

    std::function<float()> hue = [] { return 0.0f; };
    std::function<void(const ContinuousValue<float>&)> onValueChanged;
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] const std::shared_ptr<SaturationBrightnessHandleView>& handle() const { return mHandle; }

    void updateHandle();
    void dragged(LongPressGestureRecognizer& rec);
    void layoutSubviews() override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    std::shared_ptr<ui::GradientLayer> mGradient;
    std::shared_ptr<ui::ShapeLayer> mMask;
    std::shared_ptr<SaturationBrightnessHandleView> mHandle;
    std::shared_ptr<LongPressGestureRecognizer> mDragRec;
};

class WheelColorPickerView final : public ui::View,
                                   public IColorPickerView,
                                   public ui::MetalViewDelegate {
public:
    static constexpr double HANDLE_SIDE = 20;

    static std::shared_ptr<WheelColorPickerView> make(graphics::Rect frame, const std::shared_ptr<EditHistory>& history);
    explicit WheelColorPickerView(graphics::Rect frame);
    ~WheelColorPickerView() override;

    std::weak_ptr<ColorPickerViewDelegate> delegate;
    std::weak_ptr<ScreensEngine> engine;

    void updateFromCurrentColor();
    [[nodiscard]] bool needsRerender() const { return mNeedsRerender; }
    [[nodiscard]] int64_t drawCount() const { return mDrawCount; }
    [[nodiscard]] const std::shared_ptr<ColorPickerMetalView>& triangleView() const { return mTriangle; }
    [[nodiscard]] const std::shared_ptr<RingHueSlider>& ring() const { return mRing; }
    [[nodiscard]] const std::shared_ptr<SaturationBrightnessHandleView>& handle() const { return mHandle; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& renderTimer() const { return mRenderTimer; }

    void layoutSubviews() override;
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;

    // MetalViewDelegate
    void drawableSizeWillChange(ui::MetalView& view, graphics::Size size) override;
    void draw(ui::MetalView& view) override;

private:
    void touched(LongPressGestureRecognizer& rec);
    void setNeedsRerender();

    std::shared_ptr<ColorPickerMetalView> mTriangle;
    std::shared_ptr<SaturationBrightnessHandleView> mHandle;
    std::shared_ptr<RingHueSlider> mRing;
    std::shared_ptr<LongPressGestureRecognizer> mTriangleRec;
    std::shared_ptr<RenderTimer> mRenderTimer;
    std::shared_ptr<gpu::Texture> mMsaa;
    std::optional<HSVColor> mLastRenderedColor;
    bool mNeedsRerender = true;
    // The last draw found no drawable size (hidden, laid out empty): the timer sleeps until a
    // new size comes.
    bool mWaitingForSize = false;
    int64_t mDrawCount = 0;
};

}  // namespace pemlark
