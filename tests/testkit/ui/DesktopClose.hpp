#pragma once
// The close button of a window's frame, as a desktop's window manager presses it: the
// WM_DELETE_WINDOW message of the window's protocols, sent to the window on an X display.
#include <string>

namespace pemlark::ui::test {

// Sends the close request to the X window; false when the display or the window is not there.
bool closeAsTheDesktopDoes(const std::string& display, unsigned long window);

}  // namespace pemlark::ui::test
