#pragma once
// The classic page of the colour panel: a square of saturation (left to right) and brightness
// (bottom to top) at the current hue, drawn on the GPU, with a hue slider below. Touches and
// slider drags report new colours to the panel with their gesture's phase; the history handed in
// makes each drag one undo step. The square is drawn only when its hue changes, at the next tick
// of a 60 fps render timer that sleeps while nothing is to be drawn. Main thread only.
#include "engine/ui/color/ColorPickerPictureView.hpp"

#include <memory>

namespace pemlark {

class EditHistory;
class GradientSlider;
class LongPressGestureRecognizer;

class ClassicColorPickerView final : public ColorPickerPictureView {
public:
    static constexpr double SLIDER_GAP = 12, SLIDER_HEIGHT = 26, SQUARE_BOTTOM_INSET = 38;

    static std::shared_ptr<ClassicColorPickerView> make(graphics::Rect frame, const std::shared_ptr<EditHistory>& history);
    explicit ClassicColorPickerView(graphics::Rect frame);
    ~ClassicColorPickerView() override;

    // Places and colours the handle and the hue slider from the delegate's colour; a new hue
    // marks the square for drawing.
    void updateFromCurrentColor();
    [[nodiscard]] const std::shared_ptr<ColorPickerMetalView>& squareView() const { return picture(); }
    [[nodiscard]] const std::shared_ptr<GradientSlider>& hueSlider() const { return mHueSlider; }

    void layoutSubviews() override;

private:
    void encodePicture(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target,
                       RGBColor hue) override;
    void touched(LongPressGestureRecognizer& rec);
    void hueChanged(float hue, ContinuousInputState state);

    std::shared_ptr<GradientSlider> mHueSlider;
    std::shared_ptr<LongPressGestureRecognizer> mSquareRec;
};

}  // namespace pemlark
