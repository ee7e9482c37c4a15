#pragma once
// The colour panel's slider: its track a sampled colour gradient over a checkerboard, its round
// thumb filled with the colour under it (hue, opacity, and the values page's sliders). The
// gradient is a sampling function, so a track can show saturation at a hue or a colour going from
// transparent to opaque. SaturationBrightnessHandleView is the white-ringed handle that marks the
// current colour on the pickers. Main thread only.
#include "engine/foundation/Color.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "platform/ui/core/Color.hpp"

#include <functional>
#include <memory>

namespace pemlark {

namespace ui {
class GradientLayer;
}

class GradientSlider final : public Slider {
public:
    static constexpr double TRACK_HEIGHT = 20;

    // What the track shows: colorAt sampled at stops + 1 evenly spaced points from 0 to 1.
    struct Gradient {
        int64_t stops = 1;
        std::function<graphics::Color(float t)> colorAt;

        static const Gradient& hue();
        static const Gradient& blackWhite();
        static Gradient between(RGBColor start, RGBColor end);
        static Gradient between(RGBAColor start, RGBAColor end);
        static Gradient saturation(HSVColor end);
        // The colour functions of the factories, for single colours of such gradients.
        static graphics::Color mixed(RGBColor start, RGBColor end, float t);
        static graphics::Color mixed(RGBAColor start, RGBAColor end, float t);
        static graphics::Color saturationAt(HSVColor end, float t);
        // The sample positions: i / stops while below 1, then 1 itself when a step lands on it.
        [[nodiscard]] std::vector<float> samplePositions() const;
    };

    static std::shared_ptr<GradientSlider> make(graphics::Rect frame = {});
    explicit GradientSlider(graphics::Rect frame);

    [[nodiscard]] const Gradient& gradient() const { return mGradient; }
    // Stores the gradient and rebuilds the track.
    void setGradient(Gradient gradient);
    // Samples the gradient into the track and recolours the thumb.
    void updateGradient();
    [[nodiscard]] const std::shared_ptr<ui::GradientLayer>& gradientTrackLayer() const { return mTrack; }
    [[nodiscard]] const std::shared_ptr<ui::Layer>& checkerboardLayer() const { return mCheckerboard; }

    void layoutSubviews() override;

private:
    Gradient mGradient;
    std::shared_ptr<ui::Layer> mCheckerboard;
    std::shared_ptr<ui::GradientLayer> mTrack;
};

// A circle with a white ring, filled by its owner with the colour it marks.
class SaturationBrightnessHandleView final : public ui::View {
public:
    static constexpr double STROKE_WIDTH = 2;
    explicit SaturationBrightnessHandleView(graphics::Rect frame);
};

// A solid colour as the views draw it.
[[nodiscard]] inline graphics::Color graphicsColor(RGBColor c, double alpha = 1) { return {c.r(), c.g(), c.b(), alpha}; }
[[nodiscard]] inline graphics::Color graphicsColor(RGBAColor c) { return {c.r(), c.g(), c.b(), c.a}; }

}  // namespace pemlark
