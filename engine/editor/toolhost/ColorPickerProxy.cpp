/*
 * Forwards each request of the colour panel to the client that target() finds at that moment, and
 * answers with a fixed value when there is none. The choice is made anew per call, so two calls in
 * a row can reach different clients if the weak one dies between them.
 */
#include "engine/editor/toolhost/ColorPickerProxy.hpp"

namespace pemlark {

Fill ColorInfo::toFill() const {
    if (rgba) return Fill::color(*rgba);
    if (gradient) return Fill::gradient(*gradient);
    return Fill::color(RGBAColor::black);
}

std::shared_ptr<ColorPickerDelegate> ColorPickerProxy::target() const {
    // Locking once both tests and holds the client, so the returned pointer keeps it alive for the
    // whole forwarded call.
    if (auto weak = weakDelegate.lock()) return weak;
    return strongDelegate;
}

ColorInfo ColorPickerProxy::getPrimaryColor() {
    const auto t = target();
    return t ? t->getPrimaryColor() : ColorInfo{RGBAColor::black, std::nullopt};
}

std::optional<ColorInfo> ColorPickerProxy::getSecondaryColor() {
    const auto t = target();
    return t ? t->getSecondaryColor() : std::nullopt;
}

void ColorPickerProxy::colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) {
    if (const auto t = target()) t->colorPickerDidSelectPrimaryColor(color);
}

void ColorPickerProxy::colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) {
    if (const auto t = target()) t->colorPickerDidSelectSecondaryColor(color);
}

bool ColorPickerProxy::colorPickerCanSelectTransparency() {
    const auto t = target();
    return t && t->colorPickerCanSelectTransparency();
}

bool ColorPickerProxy::colorPickerCanSelectGradient() {
    const auto t = target();
    return t && t->colorPickerCanSelectGradient();
}

bool ColorPickerProxy::colorPickerShouldSelectInitialColorSlotBasedOnTransparency() {
    const auto t = target();
    return t && t->colorPickerShouldSelectInitialColorSlotBasedOnTransparency();
}

Rect ColorPickerProxy::getContentRectForNewGradient() {
    const auto t = target();
    // Zero only without a client; one that does not override this gets the base class's 1000 by
    // 1000 rectangle.
    return t ? t->getContentRectForNewGradient() : Rect::zero;
}

}  // namespace pemlark
