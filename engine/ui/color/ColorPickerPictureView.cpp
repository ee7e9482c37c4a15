/*
 * Draws a picker's picture on demand: a change marks the picture as stale and wakes the render
 * timer, whose next tick draws it and clears the mark. The mark stays set whenever a draw gives up
 * early, so a later tick tries again. The timer's idle condition reads the same state as the draw,
 * so state has to be updated before the timer is woken.
 */
#include "engine/ui/color/ColorPickerPictureView.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/ui/color/ColorPickerMetalView.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/ui/core/Drawable.hpp"

namespace pemlark {

ColorPickerPictureView::ColorPickerPictureView(graphics::Rect frame, const std::string& pictureIdentifier)
    : ui::View(frame),
      mPicture(std::make_shared<ColorPickerMetalView>(bounds(), GraphicsDevice::shared().device().value())),
      mHandle(std::make_shared<SaturationBrightnessHandleView>(graphics::Rect{{0, 0}, {HANDLE_SIDE, HANDLE_SIDE}})) {
    mPicture->setAccessibilityIdentifier(pictureIdentifier);
    mPicture->setColorPixelFormat(gpu::PixelFormat::bgra8Unorm);
    mPicture->setClipsToBounds(true);
    mPicture->setPreferredFramesPerSecond(60);
    // With its own loop paused and redraw requests off, the view draws only when the timer calls
    // draw().
    mPicture->setPaused(true);
    mPicture->setEnableSetNeedsDisplay(false);
    mPicture->handle = mHandle;
}

ColorPickerPictureView::~ColorPickerPictureView() = default;

// Separate from the constructor because no weak pointer to the page exists until a shared pointer
// owns it. Until this has run, changes only set the mark.
void ColorPickerPictureView::startDrawing(const std::weak_ptr<ColorPickerPictureView>& weak) {
    mPicture->setDelegate(weak);
    mRenderTimer = RenderTimer::make(60, nullptr, [weak] {
        const auto self = weak.lock();
        if (self && self->mNeedsRerender) self->mPicture->draw();
    });
    // Asleep while nothing is to be drawn: an open idle picker wakes no loop turn.
    mRenderTimer->setIdleCondition([weak] {
        const auto self = weak.lock();
        return !self || !self->mNeedsRerender || self->mWaitingForSize || self->engine.expired() ||
               self->delegate.expired();
    });
}

void ColorPickerPictureView::setNeedsRerender() {
    // Marked before the wake, or the idle condition could still see nothing to draw and let the
    // timer sleep on.
    mNeedsRerender = true;
    if (mRenderTimer) mRenderTimer->wake();
}

void ColorPickerPictureView::showColor(const HSVColor& hsv) {
    // Only the hue is compared, since the picture spans all saturations and brightnesses: going
    // from brightness 0.2 to 0.9 at one hue draws nothing. The first colour always marks the
    // picture.
    if (!mLastRenderedColor || mLastRenderedColor->h() != hsv.h()) setNeedsRerender();
    mLastRenderedColor = hsv;
}

std::shared_ptr<ui::View> ColorPickerPictureView::hitTest(graphics::Point p, const ui::Event* event) {
    // Asked before the base class, which would not find a handle that reaches past this page's
    // bounds.
    if (!isHidden() && isUserInteractionEnabled() && pointInsideHandle(*this, mHandle.get(), p)) return mPicture;
    return ui::View::hitTest(p, event);
}

void ColorPickerPictureView::drawableSizeWillChange(ui::MetalView&, graphics::Size size) {
    // Cleared before the wake, as a timer that still waits for a size counts as idle.
    mWaitingForSize = !(size.width >= 1 && size.height >= 1);
    setNeedsRerender();
}

void ColorPickerPictureView::draw(ui::MetalView& view) {
    const auto owner = delegate.lock();
    if (!owner || engine.expired()) return;
    const std::shared_ptr<ui::Drawable> drawable = view.currentDrawable();
    // No drawable now: all in flight, and the next tick retries; or an empty size, and the next
    // size wakes the timer (retrying every tick would never end while the page is hidden).
    if (!drawable || !drawable->texture()) {
        mWaitingForSize = !(view.drawableSize().width >= 1 && view.drawableSize().height >= 1);
        return;
    }
    // Only the hue is taken from the current colour; saturation and brightness are set to full.
    const RGBColor hue = HSVColor(owner->getCurrentHSVColor().h(), 1, 1).toRGB();
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    encodePicture(*commandBuffer, drawable->texture(), hue);
    // The handler's copy keeps the drawable alive until the GPU is done, and presenting waits for
    // that moment.
    commandBuffer->addCompletedHandler([drawable](gpu::CommandBuffer&) { drawable->present(); });
    commandBuffer->commit();
    // Reached only after the commit, so the early returns above leave the picture marked.
    mNeedsRerender = false;
    ++mDrawCount;
}

}  // namespace pemlark
