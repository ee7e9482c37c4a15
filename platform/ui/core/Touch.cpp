/*
 * Keeps the state of a contact in window points and converts it to a view's coordinates only when
 * asked. A live touch is updated in place, while snapshots are new objects sharing its identifier,
 * view and window. Events look up a touch's coalesced and predicted samples by the object itself.
 */
#include "platform/ui/core/Touch.hpp"

#include "platform/ui/core/View.hpp"

#include <cmath>

namespace pemlark::ui {

std::optional<TouchType> touchTypeFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<TouchType>(raw);
}

namespace {

graphics::Point fromWindow(graphics::Point p, const View* view) {
    return view ? view->convertFromView(p, nullptr) : p;
}

}  // namespace

Touch::Touch(uint64_t identifier, TouchPhase phase, const TouchSample& sample, std::weak_ptr<View> view,
             std::weak_ptr<Window> window, double screenScale, uint8_t buttonMask)
    : mIdentifier(identifier), mPhase(phase), mSample(sample), mPreviousLocation(sample.preciseLocation),
      mView(std::move(view)), mWindow(std::move(window)), mScreenScale(screenScale > 0 ? screenScale : 1),
      mButtonMask(buttonMask) {}

// Rounds in window space, then converts: at scale 2, x 10.3 becomes 21 / 2 = 10.5.
graphics::Point Touch::location(const View* view) const {
    const graphics::Point p = mSample.preciseLocation;
    const graphics::Point rounded{std::round(p.x * mScreenScale) / mScreenScale,
                                  std::round(p.y * mScreenScale) / mScreenScale};
    return fromWindow(rounded, view);
}

graphics::Point Touch::preciseLocation(const View* view) const { return fromWindow(mSample.preciseLocation, view); }

graphics::Point Touch::previousLocation(const View* view) const { return fromWindow(mPreviousLocation, view); }

// Translation is left out because a direction has no position. With a window-to-view transform of
// a 0, b -1, c 1, d 0, azimuth 0 gives atan2(-1, 0), or -π/2.
double Touch::azimuthAngle(const View* view) const {
    if (!view) return mSample.azimuthAngle;
    // The direction through the linear part of window-to-view.
    const graphics::AffineTransform t = inverted(view->transformToRoot());
    const double x = std::cos(mSample.azimuthAngle), y = std::sin(mSample.azimuthAngle);
    return std::atan2(t.b * x + t.d * y, t.a * x + t.c * y);
}

// The old location must be saved before the sample is replaced.
void Touch::update(TouchPhase phase, const TouchSample& sample) {
    mPreviousLocation = mSample.preciseLocation;
    mPhase = phase;
    mSample = sample;
}

// The constructor sets the previous location to the sample's own, so this touch's is copied over
// it.
std::shared_ptr<Touch> Touch::snapshot(TouchPhase phase, const TouchSample& sample) const {
    auto t = std::make_shared<Touch>(mIdentifier, phase, sample, mView, mWindow, mScreenScale, mButtonMask);
    t->mPreviousLocation = mPreviousLocation;
    return t;
}

TouchSet TouchEvent::allTouches() const {
    TouchSet out;
    out.reserve(mEntries.size());
    for (const Entry& e : mEntries) out.push_back(e.touch);
    return out;
}

uint8_t TouchEvent::buttonMask() const {
    uint8_t mask = EVENT_BUTTON_MASK_NONE;
    for (const Entry& e : mEntries) mask |= e.touch->buttonMask();
    return mask;
}

// Compares addresses, so a snapshot of a carried touch finds nothing.
std::optional<TouchSet> TouchEvent::coalescedTouches(const Touch& touch) const {
    for (const Entry& e : mEntries)
        if (e.touch.get() == &touch) return e.coalesced;
    return std::nullopt;
}

// None also when the touch is carried but its entry has no prediction.
std::optional<TouchSet> TouchEvent::predictedTouches(const Touch& touch) const {
    for (const Entry& e : mEntries)
        if (e.touch.get() == &touch) return e.predicted;
    return std::nullopt;
}

}  // namespace pemlark::ui
