#include "engine/ui/color/WheelColorPickerView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Drawable.hpp"
#include "platform/ui/core/Layer.hpp"

#include <limits>

namespace pemlark {
namespace {

// 51 hues, t = 0, 0.02, … 1, built once.
const std::vector<graphics::Color>& ringHueColors() {
    static const std::vector<graphics::Color> colors = [] {
        std::vector<graphics::Color> c;
        for (int i = 0; i <= 50; ++i) c.push_back(graphicsColor(HSVColor(float(double(i) * 0.02), 1, 1).toRGB()));
        return c;
    }();
    return colors;
}

std::shared_ptr<LongPressGestureRecognizer> immediatePress(LongPressGestureRecognizer::OnChange onChange) {
    auto rec = std::make_shared<LongPressGestureRecognizer>(std::move(onChange));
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
    mGradient->setEndPoint({1, 0.5});
    layer().addSublayer(mGradient);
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
    view->addSubview(view->mTriangle);
    view->addSubview(view->mHandle);
    std::weak_ptr<WheelColorPickerView> weak = view;
    view->mTriangle->setDelegate(weak);
    view->mRenderTimer = RenderTimer::make(60, nullptr, [weak] {
        const auto self = weak.lock();
        if (self && self->mNeedsRerender) self->mTriangle->draw();
    });
    view->mRenderTimer->setIdleCondition([weak] {
        const auto self = weak.lock();
        return !self || !self->mNeedsRerender || self->mWaitingForSize || self->engine.expired() ||
               self->delegate.expired();
    });
    view->mTriangleRec = immediatePress([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->touched(rec);
    });
    view->mTriangleRec->connect(history);
    view->mTriangle->addGestureRecognizer(view->mTriangleRec);
    view->mTriangle->handle = view->mHandle;
    view->mRing = RingHueSlider::make(view->bounds());
    view->mRing->dragRec()->connect(history);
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
        self->setNeedsRerender();
    };
    return view;
}

WheelColorPickerView::WheelColorPickerView(graphics::Rect frame)
    : ui::View(frame),
      mTriangle(std::make_shared<ColorPickerMetalView>(bounds(), GraphicsDevice::shared().device().value())),
      mHandle(std::make_shared<SaturationBrightnessHandleView>(graphics::Rect{{0, 0}, {HANDLE_SIDE, HANDLE_SIDE}})) {
    setAccessibilityIdentifier("colorPicker/wheel");
    mTriangle->setAccessibilityIdentifier("colorPicker/wheel/triangle");
    mTriangle->setColorPixelFormat(gpu::PixelFormat::bgra8Unorm);
    mTriangle->setClipsToBounds(true);
    mTriangle->setPreferredFramesPerSecond(60);
    mTriangle->setPaused(true);
    mTriangle->setEnableSetNeedsDisplay(false);
    mTriangle->setOpaque(false);
}

WheelColorPickerView::~WheelColorPickerView() = default;

void WheelColorPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    mRing->setFrame(bounds());
    mTriangle->setFrame(colorpicker::triangleFrame(mRing->frame()));
    setNeedsRerender();
    updateFromCurrentColor();
}

void WheelColorPickerView::setNeedsRerender() {
    mNeedsRerender = true;
    if (mRenderTimer) mRenderTimer->wake();
}

void WheelColorPickerView::updateFromCurrentColor() {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor hsv = owner->getCurrentHSVColor();
    const graphics::Point p = colorpicker::trianglePoint(hsv.s(), hsv.v(), mTriangle->bounds().height());
    mHandle->setCenter(mTriangle->convertToView(p, this));
    mHandle->setBackgroundColor(ui::Color(graphicsColor(hsv.toRGB())));
    mRing->updateHandle();
    if (!mLastRenderedColor || mLastRenderedColor->h() != hsv.h()) setNeedsRerender();
    mLastRenderedColor = hsv;
}

void WheelColorPickerView::touched(LongPressGestureRecognizer& rec) {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor hsv =
        colorpicker::triangleColor(rec.location(mTriangle.get()), owner->getCurrentHSVColor().h(), mTriangle->bounds());
    owner->colorPickerViewDidChange(hsv, continuousInputState(rec.state()));
    updateFromCurrentColor();
}

std::shared_ptr<ui::View> WheelColorPickerView::hitTest(graphics::Point p, const ui::Event* event) {
    if (!isHidden() && isUserInteractionEnabled() && pointInsideHandle(*this, mHandle.get(), p)) return mTriangle;
    return ui::View::hitTest(p, event);
}

void WheelColorPickerView::drawableSizeWillChange(ui::MetalView&, graphics::Size size) {
    mWaitingForSize = !(size.width >= 1 && size.height >= 1);
    setNeedsRerender();
}

void WheelColorPickerView::draw(ui::MetalView& view) {
    const auto owner = delegate.lock();
    if (!owner || engine.expired()) return;
    const std::shared_ptr<ui::Drawable> drawable = view.currentDrawable();
    // All in flight: the next tick retries. An empty size: the next size wakes the timer.
    if (!drawable || !drawable->texture()) {
        mWaitingForSize = !(view.drawableSize().width >= 1 && view.drawableSize().height >= 1);
        return;
    }
    const RGBColor hue = HSVColor(owner->getCurrentHSVColor().h(), 1, 1).toRGB();
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeTriangle(*commandBuffer, drawable->texture(), hue, mMsaa);
    commandBuffer->addCompletedHandler([drawable](gpu::CommandBuffer&) { drawable->present(); });
    commandBuffer->commit();
    mNeedsRerender = false;
    ++mDrawCount;
}

}  // namespace pemlark
