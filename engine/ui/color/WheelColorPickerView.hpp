#pragma once
// The wheel page of the colour panel: a ring of hues (a conic gradient layer) around an
// equilateral triangle of saturation and brightness at the current hue, drawn on the GPU at 4×
// MSAA. Touches on the triangle and the ring report new colours to the panel with their
// gesture's phase; the history handed in makes each drag one undo step. The triangle is drawn
// only when its hue, the layout or the drawable size changes, at the next tick of a 60 fps render
// timer that sleeps while nothing is to be drawn. Main thread only.
#include "engine/ui/color/ColorPickerPictureView.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class EditHistory;
class LongPressGestureRecognizer;
class SaturationBrightnessHandleView;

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

class WheelColorPickerView final : public ColorPickerPictureView {
public:
    static std::shared_ptr<WheelColorPickerView> make(graphics::Rect frame, const std::shared_ptr<EditHistory>& history);
    explicit WheelColorPickerView(graphics::Rect frame);
    ~WheelColorPickerView() override;

    void updateFromCurrentColor();
    [[nodiscard]] const std::shared_ptr<ColorPickerMetalView>& triangleView() const { return picture(); }
    [[nodiscard]] const std::shared_ptr<RingHueSlider>& ring() const { return mRing; }

    void layoutSubviews() override;

private:
    void encodePicture(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target,
                       RGBColor hue) override;
    void touched(LongPressGestureRecognizer& rec);

    std::shared_ptr<RingHueSlider> mRing;
    std::shared_ptr<LongPressGestureRecognizer> mTriangleRec;
    std::shared_ptr<gpu::Texture> mMsaa;
};

}  // namespace pemlark
