/*
 * Draws a slider whose look comes from a colour function: samples of it fill the track layer, and
 * its result at the slider's value fills the thumb. The factories pair such a function with a
 * number of steps, and setGradient hands one to updateGradient, which calls it at once, so colorAt
 * must never be empty. The base slider supplies the value and the dragging, while its own track
 * views stay hidden.
 */
#include "engine/ui/color/GradientSlider.hpp"

#include "engine/toolkit/icons/Pattern.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

const GradientSlider::Gradient& GradientSlider::Gradient::hue() {
    // Hue needs many steps, since the track blends between neighbouring samples and a few of them
    // would miss the colours between; the mixing gradients run straight from one colour to the
    // other, so two steps do.
    static const Gradient gradient{100, [](float t) { return graphicsColor(HSVColor(t, 1, 1).toRGB()); }};
    return gradient;
}

const GradientSlider::Gradient& GradientSlider::Gradient::blackWhite() {
    static const Gradient gradient = between(RGBColor::black, RGBColor::white);
    return gradient;
}

graphics::Color GradientSlider::Gradient::mixed(RGBColor start, RGBColor end, float t) {
    return graphicsColor(RGBColor::mix(start, end, t));
}

graphics::Color GradientSlider::Gradient::mixed(RGBAColor start, RGBAColor end, float t) {
    // Colour and opacity are mixed separately, without weighting the colour by alpha: from alpha
    // 0.2 to 1, t = 0.5 gives 0.6.
    return graphicsColor(RGBColor::mix(start.rgb, end.rgb, t), double(start.a + t * (end.a - start.a)));
}

graphics::Color GradientSlider::Gradient::saturationAt(HSVColor end, float t) {
    return graphicsColor(HSVColor(end.h(), t, end.v()).toRGB());
}

GradientSlider::Gradient GradientSlider::Gradient::between(RGBColor start, RGBColor end) {
    return {2, [start, end](float t) { return mixed(start, end, t); }};
}

GradientSlider::Gradient GradientSlider::Gradient::between(RGBAColor start, RGBAColor end) {
    return {2, [start, end](float t) { return mixed(start, end, t); }};
}

GradientSlider::Gradient GradientSlider::Gradient::saturation(HSVColor end) {
    return {2, [end](float t) { return saturationAt(end, t); }};
}

std::vector<float> GradientSlider::Gradient::samplePositions() const {
    std::vector<float> positions;
    // stops has to be positive; with a negative count t would never reach 1. Two stops give 0, 0.5
    // and 1. The product i × step is rounded, so it may pass 1 without equalling it; the last
    // sample then lies just below 1 and no 1 is added.
    const float step = 1.0f / float(stops);
    bool landsOnOne = false;
    for (int64_t i = 0;; ++i) {
        const float t = float(i) * step;
        if (t == 1.0f) landsOnOne = true;
        if (!(t < 1.0f)) break;
        positions.push_back(t);
    }
    if (landsOnOne) positions.push_back(1.0f);
    return positions;
}

std::shared_ptr<GradientSlider> GradientSlider::make(graphics::Rect frame) {
    auto slider = std::make_shared<GradientSlider>(frame);
    installDragRecognizer(slider);
    return slider;
}

GradientSlider::GradientSlider(graphics::Rect frame)
    : Slider(frame),
      mGradient(Gradient::hue()),
      mCheckerboard(std::make_shared<ui::Layer>()),
      mTrack(std::make_shared<ui::GradientLayer>()) {
    const auto& checker = Pattern::checker_pattern_image();
    mCheckerboard->setBackgroundPattern(checker->pixels(), checker->scale(), 0.2);
    mCheckerboard->setCornerRadius(10);
    mTrack->setCornerRadius(10);
    mTrack->setStartPoint({0, 0});
    mTrack->setEndPoint({1, 0});
    layer().insertSublayer(mCheckerboard, 0);
    layer().insertSublayer(mTrack, 1);
    setDefaultThumbSize({20, 20});
    draggedThumbSize = {30, 30};
    trackLayer()->setHidden(true);
    activeTrackView()->setHidden(true);
    thumb()->layer().setBorderColor(graphics::Color::white());
    thumb()->layer().setBorderWidth(2);
    updateGradient();
}

void GradientSlider::setGradient(Gradient gradient) {
    mGradient = std::move(gradient);
    updateGradient();
}

void GradientSlider::updateGradient() {
    std::vector<graphics::Color> colors;
    for (const float t : mGradient.samplePositions()) colors.push_back(mGradient.colorAt(t));
    mTrack->setColors(std::move(colors));
    // The samples are evenly spaced, so the track needs no locations of its own.
    mTrack->setLocations(std::nullopt);
    thumb()->setBackgroundColor(ui::Color(mGradient.colorAt(value())));
}

void GradientSlider::layoutSubviews() {
    Slider::layoutSubviews();
    const graphics::Rect b = bounds();
    const graphics::Rect track{{0, (b.height() - TRACK_HEIGHT) / 2}, {b.width(), TRACK_HEIGHT}};
    mTrack->setFrame(track);
    mCheckerboard->setFrame(track);
    // The thumb is coloured again here, as the value may have changed since updateGradient last
    // ran.
    thumb()->setBackgroundColor(ui::Color(mGradient.colorAt(value())));
}

SaturationBrightnessHandleView::SaturationBrightnessHandleView(graphics::Rect frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    // Half the width makes a circle only of a square frame, and a later resize leaves the radius
    // as it is.
    layer().setCornerRadius(frame.width() / 2);
    setClipsToBounds(true);
    layer().setBorderColor(graphics::Color::white());
    layer().setBorderWidth(STROKE_WIDTH);
    // The handle takes no touches, so one that starts on it can still reach the view beneath.
    setUserInteractionEnabled(false);
}

}  // namespace pemlark
