#pragma once
// How the interactive window reads the windowing system's keys and the pencil's buttons, as
// values for tests. Read by the ui layer's own files and its tests.
#include "platform/ui/core/Responder.hpp"

#include <cstdint>
#include <optional>

namespace pemlark::ui {

// SDL2's key symbol, scan code and modifier state as a key: the scan code is the keyboard
// usage; Ctrl is command, Alt alternate, Super control; the symbol gives the characters ignoring
// modifiers (its lower case), Shift (or Caps Lock on letters) the characters typed as on a US
// keyboard; keys that type no character give their named input.
[[nodiscard]] Key keyFromSdl(int32_t sym, int32_t scancode, uint16_t modifiers);
// SDL2's modifier state as key modifier flags, mapped as keys have them (no numeric pad).
[[nodiscard]] uint32_t modifierFlagsFromSdl(uint16_t modifiers);

// The pencil gesture of a stylus barrel button (X button 2: the lower, a tap when pressed; 3:
// the upper, a squeeze while held); none for other buttons or a device that is no stylus.
struct PencilButtonEvent {
    bool tap = false;  // else a squeeze of the phase
    bool squeezeBegan = false;
};
[[nodiscard]] std::optional<PencilButtonEvent> pencilButtonEvent(int button, bool pressed, bool fromStylus);

}  // namespace pemlark::ui
