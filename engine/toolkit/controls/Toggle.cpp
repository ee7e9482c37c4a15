/*
 * Runs the switch from one recogniser and one setter. Touches reach handleDrag, which decides the
 * wanted state and calls setOn; code that changes the state or a track tint ends in setOn too.
 * setOn stores the state first, then moves the handle and colours the track, at once or through
 * two animators. layoutSubviews sizes the handle and rounds the corners, and leaves x alone while
 * a slide is active.
 */
#include "engine/toolkit/controls/Toggle.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

// The object must already be owned by a shared pointer here, because weak_from_this gives nothing
// inside the constructor. The recogniser's callback holds the toggle weakly, since the toggle owns
// the recogniser.
std::shared_ptr<Toggle> Toggle::make(graphics::Rect frame) {
    auto toggle = std::make_shared<Toggle>(Passkey{}, frame);
    toggle->addSubview(toggle->mHandleView);
    std::weak_ptr<ui::View> weak = toggle->weak_from_this();
    auto drag = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& recognizer) {
        if (auto self = std::static_pointer_cast<Toggle>(weak.lock())) self->handleDrag(recognizer);
    });
    // With no minimum press the gesture begins as the finger lands, so taps and drags both arrive
    // in handleDrag.
    drag->minimumPressDuration = 0;
    drag->doesNotGenerateHistoryEdits();
    toggle->addGestureRecognizer(drag);
    toggle->mDrag = std::move(drag);
    toggle->setOn(false, false, false);
    toggle->heightAnchor().constraintEqualToConstant(HEIGHT)->setActive(true);
    return toggle;
}

Toggle::Toggle(Passkey, graphics::Rect frame) : ui::Control(frame), mOffTintColor(themeToggleOffTint()) {
    mHandleView = std::make_shared<ui::View>();
    mHandleView->setBackgroundColor(ui::Color::white(1));
}

Toggle::~Toggle() {
    if (mHandleAnimator) mHandleAnimator->stopAnimation(true);
    if (mColorAnimator) mColorAnimator->stopAnimation(true);
}

void Toggle::setOnTintColor(std::optional<ui::Color> color) {
    mOnTintColor = std::move(color);
    setOn(mIsOn, false, false);
}

void Toggle::setOffTintColor(std::optional<ui::Color> color) {
    mOffTintColor = std::move(color);
    setOn(mIsOn, false, false);
}

std::optional<ui::Color> Toggle::thumbTimtColor() const { return mHandleView->backgroundColor(); }

void Toggle::setThumbTimtColor(std::optional<ui::Color> color) { mHandleView->setBackgroundColor(std::move(color)); }

// On a track 51 wide and 31 high the handle is 31 - 4 = 27 across, so it rests at x = 2 when off
// and at 51 - 2 - 27 = 22 when on.
double Toggle::restingHandleX(bool on) const {
    const graphics::Rect b = bounds();
    return on ? b.width() - HANDLE_INSET - (b.height() - 2 * HANDLE_INSET) : HANDLE_INSET;
}

void Toggle::placeHandle() {
    graphics::Rect frame = mHandleView->frame();
    frame.origin.x = restingHandleX(mIsOn);
    mHandleView->setFrame(frame);
}

void Toggle::applyTrackColor() { setBackgroundColor(mIsOn ? mOnTintColor : mOffTintColor); }

void Toggle::setOn(bool on, bool animated, bool notify) {
    const bool old = mIsOn;
    mIsOn = on;
    if (!(animated && mCurrentAnimationTargetState == on)) {
        if (mHandleAnimator) mHandleAnimator->stopAnimation(true);
        if (mColorAnimator) mColorAnimator->stopAnimation(true);
        mHandleAnimator.reset();
        mColorAnimator.reset();
        if (animated) {
            // Remembered so that a repeated animated call for the same state does not restart the
            // slide. The animation blocks read mIsOn when they run, which is why it is set above.
            mCurrentAnimationTargetState = on;
            std::weak_ptr<ui::View> weak = weak_from_this();
            mHandleAnimator = ui::Animator::make(HANDLE_DURATION, ui::AnimationCurve::easeOut, [weak] {
                if (auto self = std::static_pointer_cast<Toggle>(weak.lock())) self->placeHandle();
            });
            mColorAnimator = ui::Animator::make(COLOR_DURATION, ui::AnimationCurve::easeOut, [weak] {
                if (auto self = std::static_pointer_cast<Toggle>(weak.lock())) self->applyTrackColor();
            });
            mHandleAnimator->startAnimation();
            mColorAnimator->startAnimation();
        } else {
            placeHandle();
            applyTrackColor();
            mCurrentAnimationTargetState.reset();
        }
    }
    // Comes last, so a callback that reads the toggle finds the new state already applied.
    if (notify && on != old && onValueChanged) onValueChanged(on);
}

void Toggle::layoutSubviews() {
    ui::Control::layoutSubviews();
    const double h = bounds().height();
    const double d = h - 2 * HANDLE_INSET;
    graphics::Rect frame = mHandleView->frame();
    frame.size = {d, d};
    frame.origin.y = bounds().minY() + bounds().height() / 2 - d / 2;
    // Unlike a pass that leaves x alone, a resize or a first layout after a change in code
    // also brings the handle to its state's place, unless a slide is taking it there.
    if (!mHandleAnimator || mHandleAnimator->state() != ui::AnimatingState::active)
        frame.origin.x = restingHandleX(mIsOn);
    mHandleView->setFrame(frame);
    mHandleView->layer().setCornerRadius(d / 2);
    layer().setCornerRadius(h / 2);
}

void Toggle::handleDrag(LongPressGestureRecognizer& recognizer) {
    using State = ui::GestureRecognizer::State;
    const double x = recognizer.location(this).x;
    const double w = bounds().width();
    if (recognizer.state() == State::began) {
        // With a width of 51, a finger landing at x = 10 while off sets the threshold to 61:
        // reaching 61 turns it on, going back to 60 turns it off.
        mDragToggleXThreshold = mIsOn ? x - w : x + w;
        mHasToggledStateDuringCurrentDrag = false;
        return;
    }
    const bool wantOn = x >= mDragToggleXThreshold;
    if (wantOn != mIsOn) {
        setOn(wantOn, true, true);
        mHasToggledStateDuringCurrentDrag = true;
    }
    // A release without any flip during the gesture counts as a tap.
    if (recognizer.state() == State::ended && !mHasToggledStateDuringCurrentDrag) setOn(!mIsOn, true, true);
}

}  // namespace pemlark
