/*
 * Asks an X window to close by sending it a client message over a connection opened for this one
 * call; true means the window was found, not that it has closed.
 */
#include "tests/testkit/ui/DesktopClose.hpp"

#include <X11/Xlib.h>

namespace pemlark::ui::test {

bool closeAsTheDesktopDoes(const std::string& display, unsigned long window) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(connection, window, &attributes) != 0;
    if (exists) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server hands the message to the client that created the
        // window, whatever events it selected.
        XSendEvent(connection, window, False, NoEventMask, &event);
        XSync(connection, False);
    }
    XCloseDisplay(connection);
    return exists;
}

}  // namespace pemlark::ui::test
