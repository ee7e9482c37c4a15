/*
 * Turns the touches that reach a view into control events and runs the actions registered for
 * them. One touch is followed at a time: its identifier is stored when it goes down and looked up
 * in each later touch set, and other touches are ignored. The tracking methods let a subclass
 * refuse or end this. The touch handlers bring tracking and highlight up to date before they send
 * events, so an action sees the control as the touch left it.
 */
#include "platform/ui/controls/Control.hpp"

#include "platform/ui/core/Touch.hpp"

#include <algorithm>

namespace pemlark::ui {

Control::Control(graphics::Rect frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (enabled == mEnabled) return;
    mEnabled = enabled;
    // mEnabled is already false here, so the state shows disabled while the highlight goes off.
    // This path sends no cancel event, and a highlighted control hears stateDidChange twice, once
    // for each change.
    if (!enabled && mTracking) cancelTracking(nullptr);
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == mSelected) return;
    mSelected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == mHighlighted) return;
    mHighlighted = highlighted;
    stateDidChange();
}

// Normal is zero, so the bits simply combine: disabled and selected together give 2 | 4 = 6.
uint8_t Control::state() const {
    uint8_t s = CONTROL_STATE_NORMAL;
    if (mHighlighted) s |= CONTROL_STATE_HIGHLIGHTED;
    if (!mEnabled) s |= CONTROL_STATE_DISABLED;
    if (mSelected) s |= CONTROL_STATE_SELECTED;
    return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment) {
    mHorizontal = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment alignment) {
    mVertical = alignment;
    setNeedsLayout();
}

// Worked out at each call from the current layout direction: trailing is right, but left in a
// right-to-left layout. Center, left, right and fill come back as they are.
ControlContentHorizontalAlignment Control::effectiveContentHorizontalAlignment() const {
    const bool rtl = effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    switch (mHorizontal) {
    case ControlContentHorizontalAlignment::leading:
        return rtl ? ControlContentHorizontalAlignment::right : ControlContentHorizontalAlignment::left;
    case ControlContentHorizontalAlignment::trailing:
        return rtl ? ControlContentHorizontalAlignment::left : ControlContentHorizontalAlignment::right;
    default: return mHorizontal;
    }
}

uint64_t Control::addAction(uint32_t events, std::function<void(Control&)> action) {
    // Ids start at 1 and are not reused, so an id kept after its action was removed removes
    // nothing else.
    const uint64_t id = mNextAction++;
    mActions.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeAction(uint64_t id) {
    std::erase_if(mActions, [id](const Action& a) { return a.id == id; });
}

void Control::removeAllActions() { mActions.clear(); }

uint32_t Control::allControlEvents() const {
    uint32_t events = 0;
    for (const Action& a : mActions) events |= a.events;
    return events;
}

// The control must be owned by a shared_ptr, as shared_from_this throws otherwise.
void Control::sendActions(uint32_t events) {
    // A copy: an action may add or remove actions, or drop the control.
    const auto keep = shared_from_this();
    // An action removed by an earlier one still runs in this round; one added meanwhile waits for
    // the next call.
    const std::vector<Action> actions = mActions;
    for (const Action& a : actions)
        if ((a.events & events) && a.action) a.action(*this);
}

bool Control::beginTracking(const Touch&, const TouchEvent&) { return true; }
bool Control::continueTracking(const Touch&, const TouchEvent&) { return true; }
void Control::endTracking(const Touch*, const TouchEvent*) {}
// An override has to call this one, since the private mTracking would otherwise stay set and block
// the next touch.
void Control::cancelTracking(const TouchEvent*) {
    mTracking = false;
    mTrackedTouch = 0;
    setHighlighted(false);
}

// A control with bounds of 100 by 40 at the origin reaches from -70 to 170 across and from -70 to
// 110 down, edges included.
bool Control::withinReach(const Touch& touch) const {
    const graphics::Point p = touch.location(this);
    const graphics::Rect b = bounds();
    return p.x >= b.minX() - TRACKING_REACH && p.x <= b.maxX() + TRACKING_REACH && p.y >= b.minY() - TRACKING_REACH &&
           p.y <= b.maxY() + TRACKING_REACH;
}

void Control::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (!mEnabled || mTracking || touches.empty()) return;
    const Touch& touch = *touches.front();
    // mTrackedTouch is not set yet while beginTracking runs. When it returns false, no highlight
    // and no event follow.
    mTracking = beginTracking(touch, event);
    if (!mTracking) return;
    mTrackedTouch = touch.identifier();
    mTouchInside = true;
    setHighlighted(true);
    sendActions(CONTROL_EVENT_TOUCH_DOWN);
}

void Control::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (!mTracking) return;
    const auto it = std::find_if(touches.begin(), touches.end(), [&](const auto& t) { return t->identifier() == mTrackedTouch; });
    if (it == touches.end()) return;
    const Touch& touch = **it;
    const bool inside = withinReach(touch);
    // Both crossings compare with the previous value, so they must be worked out before
    // mTouchInside is overwritten.
    const bool entered = inside && !mTouchInside, exited = !inside && mTouchInside;
    mTouchInside = inside;
    // Ending from the subclass sends no event, and the later moves and the lift of this touch stop
    // at the mTracking check.
    if (!continueTracking(touch, event)) {
        mTracking = false;
        endTracking(&touch, &event);
        setHighlighted(false);
        return;
    }
    setHighlighted(inside);
    // A move across the edge sends two events: enter then inside, or exit then outside.
    if (entered) sendActions(CONTROL_EVENT_TOUCH_DRAG_ENTER);
    if (exited) sendActions(CONTROL_EVENT_TOUCH_DRAG_EXIT);
    sendActions(inside ? CONTROL_EVENT_TOUCH_DRAG_INSIDE : CONTROL_EVENT_TOUCH_DRAG_OUTSIDE);
}

void Control::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (!mTracking) return;
    const auto it = std::find_if(touches.begin(), touches.end(), [&](const auto& t) { return t->identifier() == mTrackedTouch; });
    if (it == touches.end()) return;
    const Touch& touch = **it;
    const bool inside = withinReach(touch);
    // Cleared before the actions run, so one that disables the control does not cancel a touch
    // that is already over.
    mTracking = false;
    mTrackedTouch = 0;
    mTouchInside = inside;
    endTracking(&touch, &event);
    setHighlighted(false);
    // Both bits go in one call, so an action registered for both runs once.
    if (inside) sendActions(CONTROL_EVENT_TOUCH_UP_INSIDE | (mPrimaryOnUpInside ? uint32_t(CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED) : 0u));
    else sendActions(CONTROL_EVENT_TOUCH_UP_OUTSIDE);
}

void Control::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (!mTracking) return;
    const auto it = std::find_if(touches.begin(), touches.end(), [&](const auto& t) { return t->identifier() == mTrackedTouch; });
    if (it == touches.end()) return;
    cancelTracking(&event);
    sendActions(CONTROL_EVENT_TOUCH_CANCEL);
}

}  // namespace pemlark::ui
