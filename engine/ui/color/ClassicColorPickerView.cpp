/*
 * Lets the user pick a colour from a square and a hue slider beneath it. The view stores no colour
 * itself: a touch or slider change reads the delegate's current HSV colour, replaces part of it,
 * reports the result with its input state, then refreshes the controls from what the delegate now
 * holds. Once the delegate is gone, input and refreshes do nothing.
 */
#include "engine/ui/color/ClassicColorPickerView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/ui/core/Layer.hpp"

#include <limits>

namespace pemlark {

std::shared_ptr<ClassicColorPickerView> ClassicColorPickerView::make(graphics::Rect frame,
                                                                     const std::shared_ptr<EditHistory>& history) {
    auto view = std::make_shared<ClassicColorPickerView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mHueSlider);
    view->addSubview(view->picture());
    // Added after the picture so that the handle is drawn above it.
    view->addSubview(view->handle());
    // The view owns the slider and the recognizer, so a strong capture in their callbacks would
    // form a cycle and keep the view alive.
    std::weak_ptr<ClassicColorPickerView> weak = view;
    view->startDrawing(weak);
    view->mHueSlider->connect(history);
    view->mHueSlider->onValueChanged = [weak](const ContinuousValue<float>& v) {
        if (const auto self = weak.lock()) self->hueChanged(v.currentValue, v.state);
    };
    view->mSquareRec = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->touched(rec);
    });
    // With no minimum duration a touch counts at once, so a plain tap picks a colour; the
    // unlimited movement lets a drag travel any distance.
    view->mSquareRec->minimumPressDuration = 0;
    view->mSquareRec->allowableMovement = std::numeric_limits<double>::max();
    view->mSquareRec->connect(history);
    view->picture()->addGestureRecognizer(view->mSquareRec);
    return view;
}

ClassicColorPickerView::ClassicColorPickerView(graphics::Rect frame)
    : ColorPickerPictureView(frame, "colorPicker/classic/square"), mHueSlider(GradientSlider::make()) {
    setAccessibilityIdentifier("colorPicker/classic");
    picture()->layer().setCornerRadius(3);
    mHueSlider->setAccessibilityIdentifier("colorPicker/classic/hue");
    mHueSlider->setGradient(GradientSlider::Gradient::hue());
}

ClassicColorPickerView::~ClassicColorPickerView() = default;

void ClassicColorPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    // A view shorter than the inset gets a square of zero height, not a negative one.
    const double squareHeight = std::max(0.0, b.height() - SQUARE_BOTTOM_INSET);
    picture()->setFrame({{0, 0}, {b.width(), squareHeight}});
    mHueSlider->setFrame({{0, squareHeight + SLIDER_GAP}, {b.width(), SLIDER_HEIGHT}});
    // Must follow the new frames, because the handle's position is computed from the picture's
    // size.
    updateFromCurrentColor();
}

void ClassicColorPickerView::updateFromCurrentColor() {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor hsv = owner->getCurrentHSVColor();
    const graphics::Rect square = picture()->bounds();
    // The handle is a sibling of the picture, not its child, so the point is converted from the
    // picture's coordinates into this view's.
    handle()->setCenter(picture()->convertToView(colorpicker::squarePoint(hsv, square.size), this));
    handle()->setBackgroundColor(ui::Color(graphicsColor(hsv.toRGB())));
    mHueSlider->setValue(hsv.h());
    mHueSlider->setNeedsLayout();
    showColor(hsv);
}

void ClassicColorPickerView::touched(LongPressGestureRecognizer& rec) {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor current = owner->getCurrentHSVColor();
    // The location is taken in the picture's own coordinates to match the size passed along, and
    // the current hue is carried over.
    const HSVColor hsv = colorpicker::squareColor(rec.location(picture().get()), current.h(), picture()->bounds().size);
    owner->colorPickerViewDidChange(hsv, continuousInputState(rec.state()));
    updateFromCurrentColor();
}

void ClassicColorPickerView::hueChanged(float hue, ContinuousInputState state) {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor current = owner->getCurrentHSVColor();
    // Saturation and value stay as they are: moving the hue to 0.6 turns (0.1, 0.5, 0.8) into
    // (0.6, 0.5, 0.8).
    owner->colorPickerViewDidChange(HSVColor(hue, current.s(), current.v()), state);
    updateFromCurrentColor();
    // The square is drawn for one hue, so a new hue needs a redraw; a touch in the square passes
    // on the existing hue and requests none here.
    setNeedsDisplay();
}

void ClassicColorPickerView::encodePicture(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target,
                                           RGBColor hue) {
    colorpicker::encodeSquare(commandBuffer, target, hue);
}

}  // namespace pemlark
