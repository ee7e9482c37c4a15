#pragma once
// What the window asks of the responders' bookkeeping. Read by the ui layer's own files.
#include "platform/ui/core/Responder.hpp"

namespace pemlark::ui {

// The window is going away: it has no first responder any more.
void forgetFirstResponder(const Window& window);
// The responder is first nowhere any more, whatever it says (it left its window).
void dropFirstResponder(const Responder& responder);

}  // namespace pemlark::ui
