#pragma once
// What the interactive window makes of the windowing system's pointer events before the window
// gets them: each pointer's samples gathered over one turn of the event loop (up to an event of
// another kind, which goes after them), so that a pointer delivers one touch event per turn
// carrying its coalesced samples, and the angles of a tilted stylus. Main thread only.
#include "platform/ui/window/Window.hpp"

#include <cstdint>
#include <vector>

namespace pemlark::ui {

class PointerEventQueue {
public:
    // A sample of a pointer. Moves join the pointer's pending moves; a press or a lift closes
    // them, so each input keeps one phase and a press goes out without moves. Moves and lifts of
    // a pointer that is not down and presses of one that is are dropped. The buttons and the
    // modifiers go with the input (joined moves keep the latest modifiers).
    void add(uint64_t pointer, TouchPhase phase, const TouchSample& sample, uint8_t buttonMask = EVENT_BUTTON_MASK_NONE,
             uint32_t modifierFlags = 0);
    // The touch events gathered since the last take, in the order their samples came: each input
    // joins the latest event that has none of its pointer yet, after which the pointer's later
    // inputs follow in later events.
    [[nodiscard]] std::vector<std::vector<TouchInput>> take();
    // Whether the pointer is down (pressed and not yet lifted, counting what is pending).
    [[nodiscard]] bool isDown(uint64_t pointer) const;

private:
    std::vector<TouchInput> mInputs;  // in arrival order
    std::vector<uint64_t> mDown;
};

// A mouse wheel's or touchpad's scroll step as the window gives it on: wheel units (notches,
// fractions from a touchpad) with up and right positive, as SDL reports them. A unit scrolls
// WHEEL_STEP points; Shift turns a vertical wheel horizontal; Ctrl zooms by ZOOM_STEP a unit.
constexpr double WHEEL_STEP = 40;
constexpr double ZOOM_STEP = 1.1;
[[nodiscard]] ScrollInput wheelScrollInput(double unitsX, double unitsY, bool control, bool shift,
                                           graphics::Point location, double timestamp);

// A stylus's altitude (π/2 upright) and azimuth (window space, y down) from its tilts towards x
// and towards y, in degrees from upright.
struct StylusAngles {
    double altitude, azimuth;
};
[[nodiscard]] StylusAngles stylusAnglesFromTilt(double tiltXDegrees, double tiltYDegrees);

}  // namespace pemlark::ui
