/*
 * Lets the user pick a hue on a ring, and a saturation and brightness on the triangle inside it.
 * Neither part stores a colour: both read the current one from the delegate and report touches to
 * colorPickerViewDidChange(), the ring through its two callbacks and the triangle through
 * touched(). After a report the handle is placed from what the delegate then returns, not from the
 * touch. WheelColorPickerView must come from make(), since layoutSubviews() uses mRing, which is
 * created there.
 */
#include "engine/ui/color/WheelColorPickerView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Layer.hpp"

#include <limits>

namespace pemlark {
namespace {

// 51 hues, t = 0, 0.02, … 1, built once.
const std::vector<graphics::Color>& ringHueColors() {
    // i = 50 gives hue 1, the same red as hue 0, so the conic gradient closes without a seam.
    static const std::vector<graphics::Color> colors = [] {
        std::vector<graphics::Color> c;
        for (int i = 0; i <= 50; ++i) c.push_back(graphicsColor(HSVColor(float(double(i) * 0.02), 1, 1).toRGB()));
        return c;
    }();
    return colors;
}

std::shared_ptr<LongPressGestureRecognizer> immediatePress(LongPressGestureRecognizer::OnChange onChange) {
    auto rec = std::make_shared<LongPressGestureRecognizer>(std::move(onChange));
    // A zero duration begins the gesture on touch down, and unlimited movement keeps it from
    // failing as the finger travels: the long press works as a drag that also takes a plain tap.
    rec->minimumPressDuration = 0;
    rec->allowableMovement = std::numeric_limits<double>::max();
    return rec;
}

}  // namespace

// MARK: RingHueSlider

std::shared_ptr<RingHueSlider> RingHueSlider::make(graphics::Rect frame) {
    auto ring = std::make_shared<RingHueSlider>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    ring->addSubview(ring->mHandle);
    std::weak_ptr<RingHueSlider> weak = ring;
    ring->mDragRec = immediatePress([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->dragged(rec);
    });
    ring->addGestureRecognizer(ring->mDragRec);
    return ring;
}

RingHueSlider::RingHueSlider(graphics::Rect frame)
    : ui::View(frame),
      mGradient(std::make_shared<ui::GradientLayer>()),
      mMask(std::make_shared<ui::ShapeLayer>()),
      mHandle(std::make_shared<SaturationBrightnessHandleView>(graphics::Rect{{0, 0}, {50, 50}})) {
    setAccessibilityIdentifier("colorPicker/wheel/ring");
    mGradient->setType(ui::GradientLayer::Type::conic);
    mGradient->setColors(ringHueColors());
    mGradient->setStartPoint({0.5, 0.5});
    // In a conic gradient the start point is the centre and the end point gives the direction of
    // the first colour, so hue 0 points right.
    mGradient->setEndPoint({1, 0.5});
    layer().addSublayer(mGradient);
    // With the non-zero rule the two ellipses would fill as one disc and leave no hole for the
    // triangle.
    mMask->setFillRule(graphics::FillRule::evenOdd);
    layer().setMask(mMask);
}

void RingHueSlider::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    const double m = std::min(b.width(), b.height()), inset = colorpicker::RING_WIDTH_FRACTION * m;
    mGradient->setFrame(b);
    mGradient->setCornerRadius(b.width() / 2);
    // The ring between the outer and the inner circle (even-odd).
    graphics::Path path;
    path.addEllipse(b);
    path.addEllipse({{b.minX() + inset, b.minY() + inset}, {b.width() - 2 * inset, b.height() - 2 * inset}});
    mMask->setPath(path);
    mMask->setFrame(b);
    const graphics::Point c = mHandle->center();
    // The handle is as wide as the ring, and has to be sized before updateHandle(), which takes
    // its corner radius from these bounds.
    mHandle->setBounds({{0, 0}, {inset, inset}});
    mHandle->setCenter(c);
    updateHandle();
}

void RingHueSlider::updateHandle() {
    const float a = hue();
    mHandle->setCenter(colorpicker::ringHandleCenter(a, bounds()));
    mHandle->setBackgroundColor(ui::Color(graphicsColor(HSVColor(a, 1, 1).toRGB())));
    mHandle->layer().setCornerRadius(mHandle->bounds().width() / 2);
}

void RingHueSlider::dragged(LongPressGestureRecognizer& rec) {
    const float value = colorpicker::ringHue(rec.location(this), bounds());
    // The value is reported first: updateHandle() asks hue() again, so the handle shows the hue
    // that the owner now holds.
    if (onValueChanged) onValueChanged({value, continuousInputState(rec.state())});
    updateHandle();
}

bool RingHueSlider::pointInside(graphics::Point p, const ui::Event*) const {
    return colorpicker::ringContains(p, bounds());
}

// MARK: WheelColorPickerView

std::shared_ptr<WheelColorPickerView> WheelColorPickerView::make(graphics::Rect frame,
                                                                 const std::shared_ptr<EditHistory>& history) {
    auto view = std::make_shared<WheelColorPickerView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->picture());
    view->addSubview(view->handle());
    std::weak_ptr<WheelColorPickerView> weak = view;
    view->startDrawing(weak);
    view->mTriangleRec = immediatePress([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->touched(rec);
    });
    view->mTriangleRec->connect(history);
    view->picture()->addGestureRecognizer(view->mTriangleRec);
    view->mRing = RingHueSlider::make(view->bounds());
    view->mRing->dragRec()->connect(history);
    // The ring goes on top and covers the whole view, but its pointInside() refuses points in the
    // hole, so those touches reach the triangle below.
    view->addSubview(view->mRing);
    view->mRing->hue = [weak] {
        const auto self = weak.lock();
        const auto owner = self ? self->delegate.lock() : nullptr;
        return owner ? owner->getCurrentHSVColor().h() : 0.0f;
    };
    view->mRing->onValueChanged = [weak](const ContinuousValue<float>& v) {
        const auto self = weak.lock();
        const auto owner = self ? self->delegate.lock() : nullptr;
        if (!owner) return;
        const HSVColor current = owner->getCurrentHSVColor();
        owner->colorPickerViewDidChange(HSVColor(v.currentValue, current.s(), current.v()), v.state);
        // The triangle is painted for a single hue, so a new one needs a new picture.
        self->setNeedsRerender();
    };
    return view;
}

WheelColorPickerView::WheelColorPickerView(graphics::Rect frame)
    : ColorPickerPictureView(frame, "colorPicker/wheel/triangle") {
    setAccessibilityIdentifier("colorPicker/wheel");
    picture()->setOpaque(false);
}

WheelColorPickerView::~WheelColorPickerView() = default;

void WheelColorPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    mRing->setFrame(bounds());
    // Order matters: the triangle's frame derives from the ring's, and updateFromCurrentColor()
    // then reads the height of the picture.
    picture()->setFrame(colorpicker::triangleFrame(mRing->frame()));
    setNeedsRerender();
    updateFromCurrentColor();
}

void WheelColorPickerView::updateFromCurrentColor() {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor hsv = owner->getCurrentHSVColor();
    const graphics::Point p = colorpicker::trianglePoint(hsv.s(), hsv.v(), picture()->bounds().height());
    // trianglePoint() answers in the picture's coordinates, while the handle is a subview of this
    // view.
    handle()->setCenter(picture()->convertToView(p, this));
    handle()->setBackgroundColor(ui::Color(graphicsColor(hsv.toRGB())));
    mRing->updateHandle();
    showColor(hsv);
}

void WheelColorPickerView::touched(LongPressGestureRecognizer& rec) {
    const auto owner = delegate.lock();
    if (!owner) return;
    // The triangle yields only saturation and brightness, so the hue is passed in from the current
    // colour and a touch here keeps it.
    const HSVColor hsv =
        colorpicker::triangleColor(rec.location(picture().get()), owner->getCurrentHSVColor().h(), picture()->bounds());
    owner->colorPickerViewDidChange(hsv, continuousInputState(rec.state()));
    updateFromCurrentColor();
}

void WheelColorPickerView::encodePicture(gpu::CommandBuffer& commandBuffer, const std::shared_ptr<gpu::Texture>& target,
                                         RGBColor hue) {
    colorpicker::encodeTriangle(commandBuffer, target, hue, mMsaa);
}

}  // namespace pemlark
