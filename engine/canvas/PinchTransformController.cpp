/*
 * Two recognisers feed one delegate call, rescale. setUp attaches a pinch recogniser and a
 * two-touch pan to the view; the pinch handler separates real two-finger steps from the touchless
 * steps of a zooming scroll, and the pan handler takes plain scrolling. The recognisers report
 * totals, so each handler compares the new total with the one stored at the previous action and
 * sends only the difference or ratio. Positions are stored in view points and multiplied by the
 * content scale factor only on the way out.
 */
#include "engine/canvas/PinchTransformController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <cmath>
#include <numbers>

namespace pemlark {

using State = ui::GestureRecognizer::State;

namespace {

// Keeps every touch away from the wheel's pan, which the touch pinch's own translation covers.
class WheelOnlyDelegate final : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldReceive(ui::GestureRecognizer&, const ui::Touch&) override { return false; }
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }
};

}  // namespace

// Construction takes two steps because weak_from_this gives nothing until a shared_ptr owns the
// object, so setUp cannot run inside the constructor. Until it has run both recognisers are null,
// and the destructor and enabled() dereference them unchecked.
std::shared_ptr<PinchTransformController> PinchTransformController::make(
    const std::shared_ptr<ui::View>& view, std::weak_ptr<PinchTransformControllerDelegate> delegate) {
    auto controller = std::make_shared<PinchTransformController>(Passkey{}, view, std::move(delegate));
    controller->setUp();
    return controller;
}

PinchTransformController::PinchTransformController(Passkey, const std::shared_ptr<ui::View>& view,
                                                   std::weak_ptr<PinchTransformControllerDelegate> delegate)
    : mDelegate(std::move(delegate)), mView(view) {}

void PinchTransformController::setUp() {
    // The controller owns the recognisers and they own these callbacks, so a strong capture would
    // form a cycle and the destructor would never run.
    std::weak_ptr<PinchTransformController> weak = weak_from_this();
    mRec = std::make_shared<PinchGestureRecognizer>([weak](PinchGestureRecognizer& rec) {
        if (auto self = weak.lock()) self->handlePinchGesture(rec);
    });
    if (auto view = mView.lock()) view->addGestureRecognizer(mRec);
    auto recDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews);
    // recsToCancel is read at each query, so the owner may fill it after make. Expired entries
    // lock to null and are skipped.
    recDelegate->simultaneous = [weak](ui::GestureRecognizer& a, ui::GestureRecognizer& b) {
        auto self = weak.lock();
        if (!self) return false;
        for (const auto& w : self->recsToCancel) {
            const auto r = w.lock();
            if (r && (r.get() == &a || r.get() == &b)) return true;
        }
        return false;
    };
    setUniversalDelegate(*mRec, recDelegate);
    // The member is weak and the local pointer ends with this function, so recDelegate() yields
    // the object only while something else owns it.
    mRecDelegate = recDelegate;

    // Two touches so that the window hands it the scroll steps (as a two-finger pan).
    mWheelPan = std::make_shared<ui::PanRecognizer>();
    mWheelPan->minimumNumberOfTouches = 2;
    mWheelPan->maximumNumberOfTouches = 2;
    mWheelPanDelegate = std::make_shared<WheelOnlyDelegate>();
    mWheelPan->setDelegate(mWheelPanDelegate);
    mWheelPan->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->handleWheelPan();
    });
    if (auto view = mView.lock()) view->addGestureRecognizer(mWheelPan);
}

PinchTransformController::~PinchTransformController() {
    // Asks the recogniser for its own view instead of using mView, so one that is attached nowhere
    // is simply skipped.
    if (auto view = mRec->view()) view->removeGestureRecognizer(*mRec);
    if (auto view = mWheelPan->view()) view->removeGestureRecognizer(*mWheelPan);
}

bool PinchTransformController::enabled() const { return mRec->isEnabled(); }

// Both recognisers switch together because enabled() reads the pinch alone; switching one by
// itself would leave the answer wrong for the other.
void PinchTransformController::setEnabled(bool enabled) {
    mRec->setEnabled(enabled);
    mWheelPan->setEnabled(enabled);
}

void PinchTransformController::handleWheelPan() {
    const auto view = mView.lock();
    if (!view) return;
    const State state = mWheelPan->state();
    // The total restarts with each pan, so the reference must too, or the first step would jump
    // back by the whole previous scroll. With a content scale of 2, totals of 10 and then 25
    // points give steps of 20 and 30 pixels.
    if (state == State::began) mLastWheelTranslation = {};
    if (state != State::began && state != State::changed) return;
    const graphics::Point t = mWheelPan->translation(view.get());
    Float2 step{static_cast<float>(t.x - mLastWheelTranslation.x), static_cast<float>(t.y - mLastWheelTranslation.y)};
    mLastWheelTranslation = t;
    const float s = static_cast<float>(view->contentScaleFactor());
    step = step * s;
    // The scroll's beginning moves nothing: no step.
    if (!step.isFinite() || (step.x == 0 && step.y == 0)) return;
    if (auto d = delegate()) d->rescale(Float2(mWheelPan->location(view.get())) * s, step, 1, 0, ContinuousInputState::changed);
}

// Divides successive total scales: 1.2 and then 1.5 send factors of 1.2 and 1.25. lastScale is
// shared with the touch pinch, which is why both reset it to 1 when they begin.
void PinchTransformController::handleZoomingScroll(PinchGestureRecognizer& rec) {
    const auto view = mView.lock();
    if (!view) return;
    const State state = rec.state();
    if (state == State::began) lastScale = 1;
    // Any state but began and changed clears the flag, so the scroll's end still arrives here but
    // sends nothing.
    mInZoomingScroll = state == State::began || state == State::changed;
    if (!mInZoomingScroll) return;
    const float k = static_cast<float>(rec.scale());
    float factor = k / lastScale;
    lastScale = k;
    // The scroll's beginning, at a scale of 1, zooms nothing: no step.
    if (!std::isfinite(factor) || factor <= 0 || factor == 1) return;
    const float s = static_cast<float>(view->contentScaleFactor());
    if (auto d = delegate()) d->rescale(Float2(rec.location(view.get())) * s, {0, 0}, factor, 0, ContinuousInputState::changed);
}

void PinchTransformController::handlePinchGesture(PinchGestureRecognizer& rec) {
    const auto view = mView.lock();
    if (!view) return;
    const State state = rec.state();
    // A touchless beginning marks a scroll, and the flag brings its later actions here as well.
    // Without it they would reach the branch below, which drops the changes and reports the end to
    // the delegate as that of a pinch.
    if (rec.numberOfTouches() == 0 && (state == State::began || mInZoomingScroll)) {
        handleZoomingScroll(rec);
        return;
    }
    // Reading the second finger's location needs two touches. The end is still passed on, as a
    // neutral step, so that the delegate can finish the gesture after a finger has lifted.
    if (rec.numberOfTouches() < 2) {
        if (state == State::ended)
            if (auto d = delegate()) d->rescale({0, 0}, {0, 0}, 1, 0, ContinuousInputState::ended);
        return;
    }
    const graphics::Point a = rec.locationOfTouch(0, view.get()), b = rec.locationOfTouch(1, view.get());
    const double dx = a.x - b.x;
    // atan covers only half a turn, so π is added when the first finger lies left of the second:
    // offsets (1, 1) and (-1, -1) give π/4 and 5π/4. A zero dx alone divides to an infinity and
    // gives ±π/2; both offsets zero give NaN.
    const float angle = static_cast<float>(std::atan((a.y - b.y) / dx) + (dx < 0 ? std::numbers::pi : 0.0));
    if (state == State::began) {
        lastScale = 1;
        lastTouch = Float2(rec.location(view.get()));
        // Coincident fingers give no angle: the next step with one sets the reference.
        lastRotation = angle;
        // Leaves before the delegate prepares and before recsToCancel is touched, so a pinch
        // refused here does not interrupt those recognisers.
        if (rec.scale() > 1.5) {
            cancel(rec);
            return;
        }
        if (auto d = delegate()) d->pinchTransformOnBeforeRecognizerCancel();
        for (const auto& w : recsToCancel)
            if (auto r = w.lock()) cancel(*r);
    }
    const Float2 c(rec.location(view.get()));
    const float s = static_cast<float>(view->contentScaleFactor());
    const float k = static_cast<float>(rec.scale());
    // The old references are copied before being overwritten, since the differences below need
    // both. On the beginning action they equal the current centroid and angle, so that step
    // carries no translation or rotation.
    const Float2 previousTouch = lastTouch;
    const float previousScale = lastScale, previousRotation = lastRotation;
    lastTouch = c;
    lastScale = k;
    // An unmeasurable angle leaves the reference alone, so the turn is made up later: angles of
    // 0.2, NaN and 0.5 send rotations of 0 and then 0.3.
    if (std::isfinite(angle)) lastRotation = angle;
    // A step that cannot be measured (coincident fingers, a zero scale before) counts as neutral.
    float factor = k / previousScale;
    if (!std::isfinite(factor)) factor = 1;
    float rotation = angle - previousRotation;
    if (!std::isfinite(rotation)) rotation = 0;
    Float2 translation = (c - previousTouch) * s;
    if (!translation.isFinite()) translation = {0, 0};
    if (auto d = delegate()) d->rescale(c * s, translation, factor, rotation, continuousInputState(state));
}

}  // namespace pemlark
