#pragma once
// Controls: views that track a touch from its start and report what it did as control events
// (down, drag inside and outside, enter, exit, up inside and outside, cancel) and changes of
// their value, to actions registered for those events. A control is highlighted while a touch
// that began on it is within reach (its bounds grown by TRACKING_REACH); disabled, it tracks
// nothing. Main thread only.
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace pemlark::ui {

// States, combinable as bits; normal is none of them.
enum ControlState : uint8_t {
    CONTROL_STATE_NORMAL = 0,
    CONTROL_STATE_HIGHLIGHTED = 1,
    CONTROL_STATE_DISABLED = 2,
    CONTROL_STATE_SELECTED = 4,
};

// Events, combinable as bits.
enum ControlEvent : uint32_t {
    CONTROL_EVENT_TOUCH_DOWN = 1u << 0,
    CONTROL_EVENT_TOUCH_DOWN_REPEAT = 1u << 1,
    CONTROL_EVENT_TOUCH_DRAG_INSIDE = 1u << 2,
    CONTROL_EVENT_TOUCH_DRAG_OUTSIDE = 1u << 3,
    CONTROL_EVENT_TOUCH_DRAG_ENTER = 1u << 4,
    CONTROL_EVENT_TOUCH_DRAG_EXIT = 1u << 5,
    CONTROL_EVENT_TOUCH_UP_INSIDE = 1u << 6,
    CONTROL_EVENT_TOUCH_UP_OUTSIDE = 1u << 7,
    CONTROL_EVENT_TOUCH_CANCEL = 1u << 8,
    CONTROL_EVENT_VALUE_CHANGED = 1u << 12,
    CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED = 1u << 13,
    // Text fields.
    CONTROL_EVENT_EDITING_DID_BEGIN = 1u << 16,
    CONTROL_EVENT_EDITING_CHANGED = 1u << 17,
    CONTROL_EVENT_EDITING_DID_END = 1u << 18,
    CONTROL_EVENT_EDITING_DID_END_ON_EXIT = 1u << 19,
    CONTROL_EVENT_ALL_EDITING_EVENTS = 0x000F0000u,
    CONTROL_EVENT_ALL_TOUCH_EVENTS = 0x0FFFu,
    CONTROL_EVENT_ALL_EVENTS = 0xFFFFFFFFu,
};

enum class ControlContentHorizontalAlignment : uint8_t { center, left, right, fill, leading, trailing };
enum class ControlContentVerticalAlignment : uint8_t { center, top, bottom, fill };

class Control : public View {
public:
    // Points beyond the bounds a dragged touch still counts as inside.
    static constexpr double TRACKING_REACH = 70;

    explicit Control(graphics::Rect frame = {});

    [[nodiscard]] bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isSelected() const { return mSelected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] uint8_t state() const;
    [[nodiscard]] bool isTracking() const { return mTracking; }
    // Whether the tracked touch is within reach now.
    [[nodiscard]] bool isTouchInside() const { return mTouchInside; }

    [[nodiscard]] ControlContentHorizontalAlignment contentHorizontalAlignment() const { return mHorizontal; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment);
    [[nodiscard]] ControlContentVerticalAlignment contentVerticalAlignment() const { return mVertical; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment alignment);
    // Leading and trailing as left or right in the control's layout direction.
    [[nodiscard]] ControlContentHorizontalAlignment effectiveContentHorizontalAlignment() const;

    // Calls action (with the control) for each of the events; the returned id removes it.
    // Actions run in the order they were added.
    uint64_t addAction(uint32_t events, std::function<void(Control&)> action);
    void removeAction(uint64_t id);
    void removeAllActions();
    // The events that have actions.
    [[nodiscard]] uint32_t allControlEvents() const;
    // Runs the actions of the events now.
    void sendActions(uint32_t events);

    // The tracking steps, for subclasses: whether to track (began), to go on (moved), and the
    // end or cancellation.
    virtual bool beginTracking(const Touch& touch, const TouchEvent& event);
    virtual bool continueTracking(const Touch& touch, const TouchEvent& event);
    virtual void endTracking(const Touch* touch, const TouchEvent* event);
    virtual void cancelTracking(const TouchEvent* event);

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

protected:
    // After the state changed (highlight, selection, enabling): redraw, restyle.
    virtual void stateDidChange() { setNeedsDisplay(); }
    // A lift inside is the primary action too (buttons).
    bool mPrimaryOnUpInside = false;

private:
    [[nodiscard]] bool withinReach(const Touch& touch) const;
    struct Action {
        uint64_t id;
        uint32_t events;
        std::function<void(Control&)> action;
    };
    std::vector<Action> mActions;
    uint64_t mNextAction = 1;
    uint64_t mTrackedTouch = 0;
    bool mEnabled = true, mSelected = false, mHighlighted = false, mTracking = false, mTouchInside = false;
    ControlContentHorizontalAlignment mHorizontal = ControlContentHorizontalAlignment::center;
    ControlContentVerticalAlignment mVertical = ControlContentVerticalAlignment::center;
};

}  // namespace pemlark::ui
