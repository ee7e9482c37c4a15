// The spaces of the canvas, the view transform, its limits, its animated changes and the pinch
// steps that change it.
#include "engine/canvas/Canvas.hpp"

#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/canvas/ValueAnimator.hpp"
#include "engine/core/Preferences.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

constexpr float HALF_PI = 1.5707963f;
// A pinch that starts a zoom out this fast and ends within QUICK_PINCH_DURATION is a quick pinch.
constexpr float QUICK_PINCH_FACTOR = 0.85f;
constexpr double QUICK_PINCH_DURATION = 0.4;  // seconds
// About 3.4 degrees on either side of each quarter turn.
constexpr float RIGHT_ANGLE_SNAP = 0.06f;     // radians
constexpr float RIGHT_ANGLE_SNAP_DURATION = 0.12f;

}  // namespace

// Mirroring x maps it to width - x: in bounds 1920 wide, x = 100 lands on 1820. An axis that is
// not flipped passes through unchanged.
AffineTransform Canvas::worldToFlip() const {
    return {mFlipX ? -1.0f : 1.0f, 0, 0, mFlipY ? -1.0f : 1.0f, mFlipX ? mBaseWorldBounds.size.x : 0,
            mFlipY ? mBaseWorldBounds.size.y : 0};
}

AffineTransform Canvas::worldToCanvas() const {
    const AffineTransform view = mWorldFlipToCanvasTransform.getAffineTransform();
    // The right-hand factor acts first, so points are mirrored in project pixels before the view
    // transform places them.
    return mFlipX || mFlipY ? view * worldToFlip() : view;
}

AffineTransform Canvas::canvasToScreen() {
    // With a content scale of 2 the factor is 0.5. The cached value stays until
    // setCanvasToScreen() or a drawable size change writes it again.
    if (!mCanvasToScreen) {
        const float s = static_cast<float>(mView->contentScaleFactor());
        mCanvasToScreen = AffineTransform{1 / s, 0, 0, 1 / s, 0, 0};
    }
    return *mCanvasToScreen;
}

// For a width of 200, x = 0 gives -1 and x = 200 gives 2 / 200 * 200 - 1 = 1. The negative y scale
// turns the downward canvas axis into the upward clip axis. Neither side may be 0, as both are
// divisors.
AffineTransform Canvas::projectionMat() const {
    const float w = static_cast<float>(mSize.x), h = static_cast<float>(mSize.y);
    return {2 / w, 0, 0, -2 / h, -1, 1};
}

// The jitter is the left factor, so it is applied in canvas pixels and does not grow with the
// zoom.
AffineTransform Canvas::viewMat() const { return mTSSAContext.aaOffset() * worldToCanvas(); }

AffineTransform Canvas::inputToWorld() const { return worldToCanvas().inverted(); }

void Canvas::setBaseWorldBounds(const Rect& bounds) {
    mBaseWorldBounds = bounds;
    // The current view transform is not clamped to the new limits; the next rescale() step tests
    // against them.
    mTransformLimits = scaleLimits();
}

Canvas::CanvasTransformLimits Canvas::scaleLimits() const {
    const float w = mBaseWorldBounds.size.x, h = mBaseWorldBounds.size.y;
    // A side that is zero or not a positive finite number has no limits of its own (an empty side
    // alone would make the minimum infinite).
    const auto usable = [](float v) { return std::isfinite(v) && v > 0; };
    if (!usable(w) || !usable(h)) return {};
    const float longer = std::max(w, h), shorter = std::min(w, h);
    // For 1920 x 1080 this gives 10 / 1080 = 0.0093 and 30000 / 1920 = 15.6.
    return {std::min(longer, 10.0f) / shorter, 30000 / longer};
}

// Immediate changes and animation steps both end here. rescale() writes the member directly and
// makes the same two requests itself.
void Canvas::storeViewTransform(const Transform& transform) {
    mWorldFlipToCanvasTransform = transform;
    mRefreshGizmosOnNextRender = true;
    setNeedsRender(std::nullopt, true, true);
}

void Canvas::setWorldFlipToCanvas(const Transform& transform, bool animated, float duration) {
    Transform t = transform;
    const float minScale = mTransformLimits.minScale;
    const auto validScale = [](float v) { return std::isfinite(v) && v > 0; };
    // One bad axis replaces both. A positive finite scale outside the limits is accepted as it is.
    if (!validScale(t.scale.x) || !validScale(t.scale.y)) t.scale = {minScale, minScale};
    if (!t.position.isFinite()) t.position = mWorldFlipToCanvasTransform.position;
    if (!std::isfinite(t.rotation)) t.rotation = mWorldFlipToCanvasTransform.rotation;
    // A new transform replaces the one being eased to: the easing stops where it is.
    if (auto running = mWorldToCanvasTransformAnimation) {
        // The local copy keeps the animator alive: its onEnd resets the member, which could
        // otherwise destroy the animator while its own callback is running.
        running->timer->invalidate();
        if (running->onEnd) running->onEnd();
    }
    if (!animated) {
        storeViewTransform(t);
        return;
    }
    // The easing starts from the stored transform, so replacing an animation halfway causes no
    // jump.
    AnimatedValue<Transform> value{mWorldFlipToCanvasTransform, t,
                                   EasingCurve::withIntensity(EasingCurve::Kind::cubic, EasingMode::easeInOut, 1),
                                   duration, 0};
    // The canvas owns the animator and the animator holds these callbacks, so a strong pointer in
    // them would keep both alive for as long as the animation is held.
    const std::weak_ptr<Canvas> weak = weak_from_this();
    mWorldToCanvasTransformAnimation = ValueAnimator<Transform>::make(
        std::move(value),
        [weak](const Transform& current) {
            if (auto self = weak.lock()) self->storeViewTransform(current);
        },
        [weak] {
            if (auto self = weak.lock()) self->mWorldToCanvasTransformAnimation.reset();
        });
}

void Canvas::pinchTransformOnBeforeRecognizerCancel() {
    const auto d = delegate();
    if (!d) return;
    const auto history = d->editHistory();
    // An edit still open when the pinch takes over is rolled back instead of being left half done.
    if (history && history->hasCurrentEditContext()) history->rollbackCurrentEdits(0, true);
}

void Canvas::rescale(Float2 c, Float2 t, float k, float r, ContinuousInputState phase) {
    if (mLockTransform) return;
    Transform& transform = mWorldFlipToCanvasTransform;
    // A step that cannot be measured counts as neutral, so the view transform stays finite.
    if (!std::isfinite(k)) k = 1;
    if (!std::isfinite(r)) r = 0;
    if (!t.isFinite()) t = {0, 0};
    // With the centre on the position itself, d below is zero, so the step moves the view by t
    // alone.
    if (!c.isFinite()) c = transform.position;

    const auto engine = mEngine.lock();
    const auto preferences = engine ? engine->preferences() : nullptr;
    const Preferences::Gestures gestures = preferences ? preferences->gestures() : Preferences::Gestures::defaultValue;
    if (!gestures.rotateWithPinchZoom || mLockRotation) r = 0;

    const double now = ui::mediaTime();
    if (phase.isBegan()) {
        mRecenterAfterCurrentPinch = false;
        mCurrentPinchStartTime = now;
        // Saved before the first step is applied, so cancelling undoes that step too.
        mWorldToCanvasBeforeCurrentPinch = transform;
    }
    float f = k;
    // The limits are tested on the scale before this step. At or beyond the maximum only zooming
    // out is let through, at or below the minimum only zooming in.
    if (std::max(transform.scale.x, transform.scale.y) >= mTransformLimits.maxScale) {
        f = std::min(k, 1.0f);
    } else if (std::min(transform.scale.x, transform.scale.y) <= mTransformLimits.minScale) {
        f = std::max(k, 1.0f);
    }
    if (f < QUICK_PINCH_FACTOR) mRecenterAfterCurrentPinch = true;
    mWorldToCanvasTransformAnimation.reset();

    // Without rotation the new position is c + d * f + t: for c = (100, 100), a position of (300,
    // 100) and f = 1.5, d is (200, 0) and the position moves to (400, 100).
    const Float2 d = transform.position - c;
    const float phi = std::atan2(d.y, d.x);
    const float length = std::hypot(d.x, d.y);
    const Float2 rotated{length * std::cos(phi + r), length * std::sin(phi + r)};
    transform.position = c + rotated + d * (f - 1) + t;
    transform.rotation += r;
    transform.scale = transform.scale * std::abs(f);
    // A factor of 0 would leave a scale that cannot be inverted; it becomes the minimum scale
    // here.
    if (transform.scale.x <= 0 || transform.scale.y <= 0) {
        transform.scale = {std::max(mTransformLimits.minScale, std::abs(transform.scale.x)),
                           std::max(mTransformLimits.minScale, std::abs(transform.scale.y))};
    }

    if (phase.isEnded()) {
        if (phase.contains(ContinuousInputState::cancelled) && mWorldToCanvasBeforeCurrentPinch) {
            transform = *mWorldToCanvasBeforeCurrentPinch;
        } else {
            if (now - mCurrentPinchStartTime > QUICK_PINCH_DURATION) mRecenterAfterCurrentPinch = false;
            // The remainder is the signed distance to the nearest quarter turn: 1.60 leaves 0.029,
            // which is under the limit, and snaps to 1.5708. A pinch that is still marked for
            // recentring does not snap.
            if (std::abs(std::remainder(transform.rotation, HALF_PI)) < RIGHT_ANGLE_SNAP && !mRecenterAfterCurrentPinch) {
                Transform snapped = transform;
                snapped.rotation = std::round(transform.rotation / HALF_PI) * HALF_PI;
                // The canvas centre stays on the same point of the artwork.
                const Float2 centre = Float2(mSize) * 0.5f;
                const Float2 artwork = transform.getAffineTransform().inverted() * centre;
                snapped.position += centre - snapped.getAffineTransform() * artwork;
                setWorldFlipToCanvas(snapped, true, RIGHT_ANGLE_SNAP_DURATION);
            }
            if (mRecenterAfterCurrentPinch && gestures.quickPinchToFocusCanvasEnabled) {
                transform.rotation = 0;
                if (const auto canvasDelegate = delegate()) canvasDelegate->fitCanvasToVisibleArea(*this);
            }
        }
        mWorldToCanvasBeforeCurrentPinch.reset();
    }
    mRefreshGizmosOnNextRender = true;
    setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
