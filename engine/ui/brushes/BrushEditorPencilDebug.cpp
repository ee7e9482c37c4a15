/*
 * Turns the touches on the pad into four lines of force and angle text. The observer hands each
 * touch set to the overlay, which takes the first touch, reads it, widens the stored extremes by
 * it and writes the text anew. A began set resets the extremes first, so they cover one touch
 * sequence. The free functions hold no state between calls, apart from two formats built once.
 */
#include "engine/ui/brushes/BrushEditorPencilDebug.hpp"

#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <utility>

namespace pemlark {
namespace {

// Below this a device's maximum force is taken as this, so a device without force reads 0.
constexpr double PENCIL_DEBUG_MIN_MAXIMUM_FORCE = 0.0001;
// Forces are kept as fractions and scaled only for display, as the force format just appends its
// suffix: 0.5 becomes 50 and reads "50%".
constexpr float PENCIL_DEBUG_PERCENT = 100;

const AbsoluteFloatFormat& pencilDebugForceFormat() {
    static const AbsoluteFloatFormat format(AbsoluteFloatFormatOptions{.decimals = 0, .suffix = "%"});
    return format;
}

const AngleFloatFormat& pencilDebugAngleFormat() {
    static const AngleFloatFormat format(AngleFloatFormat::Unit::degrees, 0);
    return format;
}

// The scale applies to the value and both extremes alike, so the three stay comparable; angles
// pass 1 and leave the conversion to their format.
std::string pencilDebugLine(const char* title, const ValueFormat<float>& format, float value, float min, float max,
                            float scale) {
    return std::string(title) + format.format(value * scale) + "\t Min: " + format.format(min * scale) +
           "\t Max: " + format.format(max * scale);
}

}  // namespace

PencilDebugReading pencilDebugReading(const ui::Touch& touch) {
    PencilDebugReading r;
    // A force of 2 with a maximum of 4 gives 0.5. With a maximum of 0 the divisor is 0.0001, so a
    // force of 0 gives 0 and not the NaN of 0 / 0.
    r.axisForce = float(touch.force() / std::max(touch.maximumPossibleForce(), PENCIL_DEBUG_MIN_MAXIMUM_FORCE));
    r.perpForce = float(normalizedForce(touch));
    r.tilt = float(touch.altitudeAngle());
    // The local pointer keeps the view alive while the azimuth is worked out in its coordinates.
    const std::shared_ptr<ui::View> view = touch.view();
    r.azimuth = float(touch.azimuthAngle(view.get()));
    return r;
}

void widenPencilDebugInfo(PencilDebugInfo& info, const PencilDebugReading& reading) {
    info.minForce = std::min(info.minForce, reading.axisForce);
    info.maxForce = std::max(info.maxForce, reading.axisForce);
    info.minPerpForce = std::min(info.minPerpForce, reading.perpForce);
    info.maxPerpForce = std::max(info.maxPerpForce, reading.perpForce);
    info.minTilt = std::min(info.minTilt, reading.tilt);
    info.maxTilt = std::max(info.maxTilt, reading.tilt);
}

std::string pencilDebugText(const PencilDebugReading& reading, const PencilDebugInfo& info) {
    const AbsoluteFloatFormat& force = pencilDebugForceFormat();
    const AngleFloatFormat& angle = pencilDebugAngleFormat();
    return pencilDebugLine("Axis Force: ", force, reading.axisForce, info.minForce, info.maxForce, PENCIL_DEBUG_PERCENT) +
           "\n" +
           pencilDebugLine("Perp. Force: ", force, reading.perpForce, info.minPerpForce, info.maxPerpForce,
                           PENCIL_DEBUG_PERCENT) +
           "\n" + pencilDebugLine("Tilt: ", angle, reading.tilt, info.minTilt, info.maxTilt, 1) + "\n" +
           "Azimuth: " + angle.format(reading.azimuth);
}

PencilDebugTouchObserver::PencilDebugTouchObserver(Handler began, Handler moved)
    : mBegan(std::move(began)), mMoved(std::move(moved)) {
    // Otherwise a recognised gesture would cancel the touches that the view itself is handling.
    setCancelsTouchesInView(false);
}

void PencilDebugTouchObserver::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent&) {
    if (mBegan) mBegan(touches);
}

void PencilDebugTouchObserver::touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent&) {
    if (mMoved) mMoved(touches);
}

// Both answers are no, so this observer and the recognisers that draw can follow the same touches
// side by side.
bool PencilDebugTouchObserver::canPrevent(ui::GestureRecognizer&) { return false; }
bool PencilDebugTouchObserver::canBePrevented(ui::GestureRecognizer&) { return false; }

std::shared_ptr<PencilDebugOverlay> PencilDebugOverlay::make(const std::shared_ptr<ui::View>& padView) {
    auto overlay = std::make_shared<PencilDebugOverlay>(Passkey{});
    const std::shared_ptr<ui::TextView>& text = overlay->mTextView;
    text->setAccessibilityIdentifier("brush_editor/pencil_debug");
    // Without this the text view, which covers much of the pad, would take the touches meant for
    // drawing.
    text->setUserInteractionEnabled(false);
    text->setEditable(false);
    text->setSelectable(false);
    text->setFont(text::PlatformFont::monospacedSystemFont(FONT_SIZE));
    text->setTextColor(theme::colors().foreground);
    text->setBackgroundColor(ui::Color::clear());
    text->setTranslatesAutoresizingMaskIntoConstraints(false);
    padView->addSubview(text);
    ui::LayoutConstraint::activate({text->topAnchor().constraint(padView->topAnchor(), TOP_OFFSET),
                                    text->leftAnchor().constraint(padView->leftAnchor()),
                                    text->rightAnchor().constraint(padView->rightAnchor()),
                                    text->heightAnchor().constraint(padView->heightAnchor())});
    // The pad's view keeps the recogniser and thereby these closures. A strong pointer would keep
    // the overlay alive as long as that view; with a weak one the closures do nothing once its
    // owner lets go.
    const std::weak_ptr<PencilDebugOverlay> weak = overlay;
    padView->addGestureRecognizer(std::make_shared<PencilDebugTouchObserver>(
        [weak](const ui::TouchSet& touches) {
            if (const auto self = weak.lock()) self->touchesBegan(touches);
        },
        [weak](const ui::TouchSet& touches) {
            if (const auto self = weak.lock()) self->touchesMoved(touches);
        }));
    return overlay;
}

PencilDebugOverlay::PencilDebugOverlay(Passkey) : mTextView(ui::TextView::make({})) {}

void PencilDebugOverlay::touchesBegan(const ui::TouchSet& touches) {
    // Reset before show(), so that the new touch's first reading sets the extremes. An empty set
    // resets them too but leaves the old text standing.
    mInfo = PencilDebugInfo{};
    show(touches.empty() ? nullptr : touches.front().get());
}

void PencilDebugOverlay::touchesMoved(const ui::TouchSet& touches) {
    show(touches.empty() ? nullptr : touches.front().get());
}

void PencilDebugOverlay::show(const ui::Touch* touch) {
    if (!touch) return;
    const PencilDebugReading reading = pencilDebugReading(*touch);
    widenPencilDebugInfo(mInfo, reading);
    mTextView->setText(pencilDebugText(reading, mInfo));
}

}  // namespace pemlark
