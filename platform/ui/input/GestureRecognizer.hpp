#pragma once
// Gesture recognisers with the platform's state machine. A recogniser attached to a view gets
// the touches that begin on the view or its subviews (if its touch types and its delegate allow)
// before the view does, and moves through possible → began → changed… → ended or cancelled, or
// possible → failed (possible → ended recognises at once). Subclasses set the state; the window
// then settles the gesture: a recogniser that must wait for others to fail waits (its targets
// hear a beginning made while it waited before its later state; it fails when one it waits for
// recognises), one that begins fails the others that may not recognise with it, the targets hear
// every reported state, and a recogniser that is done is reset and gets none of that gesture's
// touches again. A recogniser waiting for the next tap of a sequence stays in the gesture between
// its touches; a touch that begins without reaching it, or that it does not take as its next tap,
// ends the sequence before the touch is handed out.
// Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Touch.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class GestureRecognizer;
class View;
class Window;

// The delegate's four questions; each default is the platform's.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceive(GestureRecognizer& recognizer, const Touch& touch);
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                                                GestureRecognizer& other);
    virtual bool gestureRecognizerShouldRequireFailure(GestureRecognizer& recognizer, GestureRecognizer& other);
    virtual bool gestureRecognizerShouldBeRequiredToFail(GestureRecognizer& recognizer, GestureRecognizer& other);
};

// A hover over a view: a stylus near the screen or a pointer, without contact.
struct HoverSample {
    enum class Phase : uint8_t { moved, ended };
    Phase phase = Phase::moved;
    double timestamp = 0;
    graphics::Point location;  // window points
    TouchType type = TouchType::pencil;
    double zOffset = 0;  // 0 at the screen to 1 at the farthest distance sensed
    double altitudeAngle = 1.5707963267948966;
    double azimuthAngle = 0;  // window space
    double rollAngle = 0;
};

// A step of a mouse wheel or touchpad scroll over the window. Without zoom the window gives it to
// the nearest view under the pointer that scrolls itself (a scroll view), else to the nearest
// pan recogniser made for two touches, as a two-finger pan; with zoom (Ctrl held, a touchpad
// pinch) to the nearest pinch recogniser, as a pinch about the pointer.
struct ScrollInput {
    double timestamp = 0;
    graphics::Point location;  // the pointer, window points
    // Points to scroll by: positive y towards the content's end (the content moves up), positive
    // x towards its right.
    graphics::Point delta;
    bool zoom = false;
    double magnification = 1;  // with zoom: the factor of this step (above 1 zooms in)
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    // Raw values as the platform numbers them.
    enum class State : int64_t { possible = 0, began = 1, changed = 2, ended = 3, cancelled = 4, failed = 5 };
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer();
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    [[nodiscard]] State state() const { return mState; }
    // Every change of state goes through here, from inside or outside; overriders call it.
    virtual void setState(State state);

    // Disabling cancels a gesture that began (fails one that did not) and drops its touches.
    [[nodiscard]] bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);

    [[nodiscard]] std::shared_ptr<View> view() const { return mView.lock(); }

    // Targets hear each reported state with the recogniser; the id removes one.
    uint64_t addTarget(Action action);
    void removeTarget(uint64_t id);

    // Touch types whose touches the recogniser is given (all four at first).
    [[nodiscard]] const std::vector<TouchType>& allowedTouchTypes() const { return mAllowedTouchTypes; }
    void setAllowedTouchTypes(std::vector<TouchType> types) { mAllowedTouchTypes = std::move(types); }
    [[nodiscard]] bool allows(TouchType type) const;
    // The buttons a contact must be pressed with to reach the recogniser (EventButtonMask): with
    // the secondary button, only the contacts of a secondary press; else (the primary, the
    // default) every other contact, fingers and pens too.
    [[nodiscard]] uint8_t buttonMaskRequired() const { return mButtonMaskRequired; }
    void setButtonMaskRequired(uint8_t mask) { mButtonMaskRequired = mask; }
    [[nodiscard]] bool allowsButtons(uint8_t buttonMask) const;
    // The keyboard's modifiers (KeyModifierFlags) of the last touch event it was given.
    [[nodiscard]] uint32_t modifierFlags() const { return mModifierFlags; }
    // The time (media clock) of the last touch event it was given: when the contact moved, not
    // when a busy program got round to handling it.
    [[nodiscard]] double eventTimestamp() const { return mEventTimestamp; }
    // When set (the default), the view's touches are cancelled once the gesture is recognised.
    [[nodiscard]] bool cancelsTouchesInView() const { return mCancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { mCancelsTouchesInView = cancels; }

    // Held weakly.
    [[nodiscard]] std::shared_ptr<GestureRecognizerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { mDelegate = std::move(delegate); }
    // This recogniser begins only after other has failed (held weakly).
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other);
    // Objects the recogniser keeps alive for its own lifetime.
    void setAccessibilityElements(std::vector<std::shared_ptr<void>> elements) {
        mAccessibilityElements = std::move(elements);
    }
    [[nodiscard]] const std::vector<std::shared_ptr<void>>& accessibilityElements() const {
        return mAccessibilityElements;
    }

    // The touches of the gesture still down.
    [[nodiscard]] const TouchSet& touches() const { return mTouches; }
    [[nodiscard]] int64_t numberOfTouches() const { return static_cast<int64_t>(mTouches.size()); }
    // The centroid of the touches in a view's coordinates (null: the window's); once the last
    // touch lifted or was cancelled, the centroid of those that went last, until the recogniser
    // is reset (so the final action reads where the gesture ended).
    [[nodiscard]] virtual graphics::Point location(const View* view) const;
    [[nodiscard]] graphics::Point locationOfTouch(int64_t index, const View* view) const;

    // Overridden by subclasses; the base does nothing.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEstimatedPropertiesUpdated(const TouchSet& touches);
    // After a gesture is done, before the recogniser is possible again.
    virtual void reset();
    // Whether it waits, its touches lifted, for the next tap of a sequence it has begun.
    [[nodiscard]] virtual bool awaitsNextTap() const { return false; }
    // Whether touches that begin, while it awaits its next tap, at a time (the touches' own) may
    // be that tap; when they may not, the sequence ends before any recogniser hears of them.
    [[nodiscard]] virtual bool takesAsNextTap(const TouchSet& /*touches*/, double /*timestamp*/) const { return true; }
    // Static failure and prevention rules of subclasses.
    [[nodiscard]] virtual bool shouldRequireFailureOf(GestureRecognizer& other);
    [[nodiscard]] virtual bool shouldBeRequiredToFailBy(GestureRecognizer& other);
    [[nodiscard]] virtual bool canPrevent(GestureRecognizer& other);
    [[nodiscard]] virtual bool canBePrevented(GestureRecognizer& by);

    // While set, the view under a touch gets its began only once this recogniser has failed, the
    // touch has lifted, or DELAY seconds have passed; a recognition first means the view never
    // hears of the touch.
    static constexpr double TOUCHES_BEGAN_DELAY = 0.15;
    [[nodiscard]] bool delaysTouchesBegan() const { return mDelaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { mDelaysTouchesBegan = delays; }

    // Scroll steps reach recognisers that accept them (see ScrollInput). As touches do, the first
    // step begins the gesture at rest (no translation, a scale of 1) and its targets hear that
    // before the step moves it: every step, the first too, is a change, so one step alone acts
    // as each of a series does. The window ends a scroll SCROLL_END_DELAY seconds after its last
    // step, or when the next step goes elsewhere. The base keeps the pointer as the location
    // while there are no touches.
    static constexpr double SCROLL_END_DELAY = 0.2;
    [[nodiscard]] virtual bool acceptsScroll(const ScrollInput& input) const;
    virtual void scrollBegan(const ScrollInput& input);
    // Moves a gesture that scrollBegan began; nothing otherwise.
    virtual void scrollMoved(const ScrollInput& input);
    virtual void scrollEnded(const ScrollInput& input);

    // Hovers reach only recognisers that accept them.
    [[nodiscard]] virtual bool acceptsHover() const { return false; }
    virtual void hoverMoved(const HoverSample& hover, bool entered);
    virtual void hoverEnded(const HoverSample& hover);

private:
    friend class GestureArena;
    friend class View;

    State mState = State::possible;
    State mReportedState = State::possible;
    bool mChangedAgain = false;
    bool mBeganUnreported = false;  // set to began while its targets had heard nothing of the gesture
    bool mEnabled = true;
    bool mCancelsTouchesInView = true;
    bool mDelaysTouchesBegan = false;
    uint8_t mButtonMaskRequired = EVENT_BUTTON_MASK_PRIMARY;
    uint32_t mModifierFlags = 0;
    double mEventTimestamp = 0;
    std::optional<graphics::Point> mScrollLocation;  // window points, during a scroll
    std::weak_ptr<View> mView;
    std::weak_ptr<GestureRecognizerDelegate> mDelegate;
    std::vector<std::pair<uint64_t, Action>> mTargets;
    uint64_t mNextTargetId = 1;
    std::vector<TouchType> mAllowedTouchTypes{TouchType::direct, TouchType::indirect, TouchType::pencil,
                                              TouchType::indirectPointer};
    std::vector<std::weak_ptr<GestureRecognizer>> mRequiredToFail;
    std::vector<std::shared_ptr<void>> mAccessibilityElements;
    TouchSet mTouches;
    TouchSet mLiftedTouches;  // the touches that left since the set was last empty
    std::weak_ptr<Window> mWindow;  // the window whose touches it gets
};

// "possible", "began", "changed", "ended", "cancelled", "failed".
[[nodiscard]] std::string_view toString(GestureRecognizer::State state);

}  // namespace pemlark::ui
