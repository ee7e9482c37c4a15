#include "engine/ui/color/ClassicColorPickerView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/ui/core/Drawable.hpp"
#include "platform/ui/core/Layer.hpp"

#include <limits>

namespace pemlark {

std::shared_ptr<ClassicColorPickerView> ClassicColorPickerView::make(graphics::Rect frame,
                                                                     const std::shared_ptr<EditHistory>& history) {
    auto view = std::make_shared<ClassicColorPickerView>(frame);
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mHueSlider);
    view->addSubview(view->mSquare);
    view->addSubview(view->mHandle);
    std::weak_ptr<ClassicColorPickerView> weak = view;
    view->mSquare->setDelegate(weak);
    view->mRenderTimer = RenderTimer::make(60, nullptr, [weak] {
        const auto self = weak.lock();
        if (self && self->mNeedsRerender) self->mSquare->draw();
    });
    // Asleep while nothing is to be drawn: an open idle picker wakes no loop turn.
    view->mRenderTimer->setIdleCondition([weak] {
        const auto self = weak.lock();
        return !self || !self->mNeedsRerender || self->mWaitingForSize || self->engine.expired() ||
               self->delegate.expired();
    });
    view->mHueSlider->connect(history);
    view->mHueSlider->onValueChanged = [weak](const ContinuousValue<float>& v) {
        if (const auto self = weak.lock()) self->hueChanged(v.currentValue, v.state);
    };
    view->mSquareRec = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->touched(rec);
    });
    view->mSquareRec->minimumPressDuration = 0;
    view->mSquareRec->allowableMovement = std::numeric_limits<double>::max();
    view->mSquareRec->connect(history);
    view->mSquare->addGestureRecognizer(view->mSquareRec);
    view->mSquare->handle = view->mHandle;
    return view;
}

ClassicColorPickerView::ClassicColorPickerView(graphics::Rect frame)
    : ui::View(frame),
      mSquare(std::make_shared<ColorPickerMetalView>(bounds(), GraphicsDevice::shared().device().value())),
      mHueSlider(GradientSlider::make()),
      mHandle(std::make_shared<SaturationBrightnessHandleView>(graphics::Rect{{0, 0}, {HANDLE_SIDE, HANDLE_SIDE}})) {
    setAccessibilityIdentifier("colorPicker/classic");
    mSquare->setAccessibilityIdentifier("colorPicker/classic/square");
    mSquare->setColorPixelFormat(gpu::PixelFormat::bgra8Unorm);
    mSquare->setClipsToBounds(true);
    mSquare->layer().setCornerRadius(3);
    mSquare->setPreferredFramesPerSecond(60);
    mSquare->setPaused(true);
    mSquare->setEnableSetNeedsDisplay(false);
    mHueSlider->setAccessibilityIdentifier("colorPicker/classic/hue");
    mHueSlider->setGradient(GradientSlider::Gradient::hue());
}

ClassicColorPickerView::~ClassicColorPickerView() = default;

void ClassicColorPickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    const double squareHeight = std::max(0.0, b.height() - SQUARE_BOTTOM_INSET);
    mSquare->setFrame({{0, 0}, {b.width(), squareHeight}});
    mHueSlider->setFrame({{0, squareHeight + SLIDER_GAP}, {b.width(), SLIDER_HEIGHT}});
    updateFromCurrentColor();
}

void ClassicColorPickerView::setNeedsRerender() {
    mNeedsRerender = true;
    if (mRenderTimer) mRenderTimer->wake();
}

void ClassicColorPickerView::updateFromCurrentColor() {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor hsv = owner->getCurrentHSVColor();
    const graphics::Rect square = mSquare->bounds();
    mHandle->setCenter(mSquare->convertToView(colorpicker::squarePoint(hsv, square.size), this));
    mHandle->setBackgroundColor(ui::Color(graphicsColor(hsv.toRGB())));
    mHueSlider->setValue(hsv.h());
    mHueSlider->setNeedsLayout();
    if (!mLastRenderedColor || mLastRenderedColor->h() != hsv.h()) setNeedsRerender();
    mLastRenderedColor = hsv;
}

void ClassicColorPickerView::touched(LongPressGestureRecognizer& rec) {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor current = owner->getCurrentHSVColor();
    const HSVColor hsv = colorpicker::squareColor(rec.location(mSquare.get()), current.h(), mSquare->bounds().size);
    owner->colorPickerViewDidChange(hsv, continuousInputState(rec.state()));
    updateFromCurrentColor();
}

void ClassicColorPickerView::hueChanged(float hue, ContinuousInputState state) {
    const auto owner = delegate.lock();
    if (!owner) return;
    const HSVColor current = owner->getCurrentHSVColor();
    owner->colorPickerViewDidChange(HSVColor(hue, current.s(), current.v()), state);
    updateFromCurrentColor();
    setNeedsDisplay();
}

std::shared_ptr<ui::View> ClassicColorPickerView::hitTest(graphics::Point p, const ui::Event* event) {
    if (!isHidden() && isUserInteractionEnabled() && pointInsideHandle(*this, mHandle.get(), p)) return mSquare;
    return ui::View::hitTest(p, event);
}

// A new size needs a new picture: the last one would be shown stretched.
void ClassicColorPickerView::drawableSizeWillChange(ui::MetalView&, graphics::Size size) {
    mWaitingForSize = !(size.width >= 1 && size.height >= 1);
    setNeedsRerender();
}

void ClassicColorPickerView::draw(ui::MetalView& view) {
    const auto owner = delegate.lock();
    if (!owner || engine.expired()) return;
    const std::shared_ptr<ui::Drawable> drawable = view.currentDrawable();
    // No drawable now: all in flight, and the next tick retries; or an empty size, and the next
    // size wakes the timer (retrying every tick would never end while the page is hidden).
    if (!drawable || !drawable->texture()) {
        mWaitingForSize = !(view.drawableSize().width >= 1 && view.drawableSize().height >= 1);
        return;
    }
    const RGBColor hue = HSVColor(owner->getCurrentHSVColor().h(), 1, 1).toRGB();
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeSquare(*commandBuffer, drawable->texture(), hue);
    commandBuffer->addCompletedHandler([drawable](gpu::CommandBuffer&) { drawable->present(); });
    commandBuffer->commit();
    mNeedsRerender = false;
    ++mDrawCount;
}

}  // namespace pemlark
